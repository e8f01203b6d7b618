// Virtual-key codes and shift states as the classic window API numbers them, taken from Qt's key
// and mouse events, so that keyboard handling written against those codes reads the same here.
#pragma once

#include <Qt>
#include <cstdint>

namespace kiv::platform {

using TVirtualKey = uint16_t;

inline constexpr TVirtualKey VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                             VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                             VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                             VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71,
                             VK_F3 = 0x72, VK_F24 = 0x87, VK_APPS = 0x5D;
// Letters and digits are their upper-case character codes ('A' .. 'Z', '0' .. '9').

// Bits of a shift state, in the order of the classic component library's set.
enum TShiftFlag : uint8_t {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
using TShiftState = uint8_t;

// The virtual-key code of a Qt key; 0 for a key without one.
TVirtualKey VirtualKeyFromQt(int qtKey);

// The shift state of the modifiers and mouse buttons held.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

// Whether the user holds a Shift key now; never without a display to ask.
bool ShiftKeyHeld();

}  // namespace kiv::platform
