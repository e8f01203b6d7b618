/*
 * Checks how Qt input is translated into Windows terms: key codes into virtual keys, and modifiers
 * with mouse buttons into one set of shift-state flags.
 */
#include "platform/ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace kiv::platform {
namespace {

TEST(KeyCodes, QtKeysMapToVirtualKeys) {
    // The mapping is not one to one: Return and Enter both give VK_RETURN, and Backtab gives
    // VK_TAB, so the virtual key alone does not tell them apart. A key the mapping leaves out,
    // such as volume up, gives 0.
    const struct {
        int qt;
        TVirtualKey vk;
    } cases[] = {
        {Qt::Key_A, 'A'},
        {Qt::Key_Z, 'Z'},
        {Qt::Key_0, '0'},
        {Qt::Key_9, '9'},
        {Qt::Key_F1, VK_F1},
        {Qt::Key_F12, 0x7B},
        {Qt::Key_F24, VK_F24},
        {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_PageUp, VK_PRIOR},
        {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_Home, VK_HOME},
        {Qt::Key_End, VK_END},
        {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},
        {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Delete, VK_DELETE},
        {Qt::Key_Insert, VK_INSERT},
        {Qt::Key_Space, VK_SPACE},
        {Qt::Key_Backspace, VK_BACK},
        {Qt::Key_Menu, VK_APPS},
        {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Alt, VK_MENU},
        {Qt::Key_VolumeUp, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.qt), c.vk) << std::hex << c.qt;
}

TEST(KeyCodes, ModifiersAndButtonsMakeTheShiftState) {
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier), 0);
    // Flags are combined with OR, and the buttons may be left out of the call when there are none
    // to report.
    EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier | Qt::ControlModifier), ssShift | ssCtrl);
    EXPECT_EQ(ShiftStateFromQt(Qt::AltModifier, Qt::LeftButton | Qt::MiddleButton), ssAlt | ssLeft | ssMiddle);
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier, Qt::RightButton), ssRight);
}

}  // namespace
}  // namespace kiv::platform
