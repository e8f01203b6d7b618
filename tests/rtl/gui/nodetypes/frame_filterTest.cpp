/*
 * Drives a node-type filter frame through real Qt events and checks which types stay ticked. The
 * fixture gives a kernel double a metabase module with four node types, initialises the frame from
 * it and shows it, so each test starts with three ticked rows. Tests then press in the grid, send
 * keys to it or click the two buttons, and read the result back through Ticks(), whose order is
 * the row order.
 */
#include "rtl/gui/nodetypes/frame_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include "../../../QtTestApp.h"
#include "../../IniInfoDouble.h"
#include "../../KernelDouble.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/intf/script/runtime_intf.h"

namespace kiv {
namespace {

// Bases are constructed before members, so inheriting this makes the QApplication exist before the
// fixture's frame member, a widget, is built.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

struct FilterFixture : ::testing::Test, WithApp {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<test::IniInfoDouble> ini{new test::IniInfoDouble};
    TFilterFrame frame;

    FilterFixture() {
        ini->Type(2)->Title = "Папка";
        ini->Type(5)->Title = "Ссылка";
        ini->Type(7)->Title = "Таблица";
        ini->Type(9)->Title = "Форма";
        // The module has to be in place before Init, which is handed nothing but the kernel to get
        // the types from.
        kernel->modules["metabase"] = ComPtr<IUnknown>(static_cast<IIniInfoProvider*>(ini.Get()));
        frame.Init(kernel.Get());
        frame.show();
        QApplication::processEvents();
    }
    std::vector<bool> Ticks() const {
        std::vector<bool> ticks;
        for (const TNodeTypeInfoRec& r : frame.NodeTypesInfo) ticks.push_back(r.NodeCheck);
        return ticks;
    }
    void Press(int row, int x, Qt::MouseButtons buttons = Qt::LeftButton) {
        QWidget* viewport = frame.GridOperNodeType->viewport();
        // The height comes from the row's own cell, so only x decides whether the press lands on
        // the check box.
        const QPointF at(x, frame.GridOperNodeType->Model().CellRect(0, row).center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at),
                          buttons & Qt::RightButton ? Qt::RightButton : Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent delivers synchronously, so Ticks() can be read as soon as Press returns.
        QApplication::sendEvent(viewport, &press);
    }
};

TEST_F(FilterFixture, TheTypesButFiveAreListedTickedWithRowsOfTheTextHeight) {
    ASSERT_EQ(frame.NodeTypesInfo.size(), 3u);
    // With type 5 left out, types 2, 7 and 9 take indexes 0, 1 and 2, so index 1 is type 7.
    EXPECT_EQ(frame.NodeTypesInfo[1].NodeTitle, "Таблица");
    EXPECT_EQ(Ticks(), std::vector<bool>(3, true));
    EXPECT_EQ(frame.GridOperNodeType->RowCount(), 3);
    EXPECT_EQ(frame.GridOperNodeType->DefaultRowHeight(), QFontMetrics(frame.GridOperNodeType->font()).height() + 4);
    EXPECT_EQ(frame.SpeedButton1->toolTip(), "Выбрать все");
    EXPECT_EQ(frame.SpeedButton2->toolTip(), "Отменить выбор для всех");
    // At the frame's own size the buttons stand where the form put them.
    frame.resize(403, 282);
    QApplication::processEvents();
    EXPECT_EQ(frame.SpeedButton2->geometry(), QRect(8, 259, 23, 22));
    EXPECT_EQ(frame.SpeedButton1->geometry(), QRect(34, 259, 23, 22));
    EXPECT_EQ(frame.GridOperNodeType->geometry().width(), 403);
}

TEST_F(FilterFixture, APressOnTheCheckBoxTogglesAndElsewhereNot) {
    struct Case {
        int x;
        Qt::MouseButtons buttons;
        bool toggles;
    };
    // Both edges are probed from each side: x from 3 to 15 toggles, 2 and 16 do not. The last case
    // is inside the box but has the right button down too.
    const Case cases[] = {
        {2, Qt::LeftButton, false},  {3, Qt::LeftButton, true},   {15, Qt::LeftButton, true},
        {16, Qt::LeftButton, false}, {40, Qt::LeftButton, false}, {5, Qt::LeftButton | Qt::RightButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Ticks carry over between cases, so each one starts from all ticked and a toggle shows as
        // row 2 unticked.
        frame.SetAll(true);
        Press(2, c.x, c.buttons);
        EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, !c.toggles}));
    }
}

TEST_F(FilterFixture, KeysAndTheButtonsTickAndUntick) {
    frame.GridOperNodeType->Model().SetRow(1);
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_F2}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(frame.GridOperNodeType, &e);
    }
    // Row 1 starts ticked, so three toggles take it off, on and off again; the other rows must not
    // move.
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true}));
    frame.SpeedButton2->click();
    EXPECT_EQ(Ticks(), std::vector<bool>(3, false));
    frame.SpeedButton1->click();
    EXPECT_EQ(Ticks(), std::vector<bool>(3, true));
}

}  // namespace
}  // namespace kiv
