// The toolbar dock: rows by number and positions in them, a toolbar that floats away or is
// destroyed leaving its row, the visibility a move keeps, vertical toolbars on the sides, the
// allowed areas and the full-size rows.
#include "rtl/gui/docks/ToolDock.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QMenuBar>
#include <QToolBar>
#include <cstdint>
#include <memory>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

class ToolDock : public ::testing::Test {
protected:
    // Qt cannot construct a widget before a QApplication exists, so App() runs here, ahead of the
    // first test body.
    static void SetUpTestSuite() { testing::App(); }
};

TEST_F(ToolDock, RowsAreNumbersAndPositionsShiftOnInsert) {
    QWidget window;
    TToolDock dock(tdsTop, &window);
    // Declared after the dock and so destroyed before it. A docked toolbar is parented under the
    // dock, which would otherwise delete objects that live on the stack.
    QToolBar a, b, c, d;
    EXPECT_EQ(dock.HighestRow(), 0);
    // Row 1 gets a, then b at position 0, which pushes a to 1. Position 7 in the empty row 3 is
    // cut to 0, and row -2 becomes row 0.
    dock.Insert(&a, 1, 0);
    dock.Insert(&b, 1, 0);
    dock.Insert(&c, 3, 7);
    dock.Insert(&d, -2, 0);
    struct Case {
        QToolBar* bar;
        int row;
        int position;
    };
    for (const Case& e : {Case{&a, 1, 1}, Case{&b, 1, 0}, Case{&c, 3, 0}, Case{&d, 0, 0}}) {
        EXPECT_EQ(dock.RowOf(e.bar), e.row);
        EXPECT_EQ(dock.PositionOf(e.bar), e.position);
        EXPECT_EQ(TToolDock::CurrentDock(e.bar), &dock);
    }
    EXPECT_EQ(dock.HighestRow(), 3);
    EXPECT_EQ(dock.ToolbarCount(), 4);
    // The order is by row, then by position: d from row 0, b and a from row 1, c from row 3.
    EXPECT_EQ(dock.Toolbars(), (std::vector<QWidget*>{&d, &b, &a, &c}));
    QToolBar far;
    dock.Insert(&far, INT32_MAX, 0);
    EXPECT_EQ(dock.RowOf(&far), TToolDock::kMaxRow) << "a stored row of any size has a room";
    dock.Remove(&far);
    EXPECT_FALSE(dock.Holds(&far));

    // Moved within the dock: out of its old place first.
    dock.Insert(&a, 0, 0);
    EXPECT_EQ(dock.ToolbarCount(), 4);
    EXPECT_EQ(dock.PositionOf(&d), 1);
    EXPECT_EQ(dock.PositionOf(&b), 0);
}

TEST_F(ToolDock, AToolbarThatLeavesDropsOutOfItsRow) {
    QWidget window;
    TToolDock top(tdsTop, &window), left(tdsLeft, &window);
    auto floated = std::make_unique<QToolBar>();
    auto destroyed = std::make_unique<QToolBar>();
    QToolBar moved;
    top.Insert(floated.get(), 0, 0);
    top.Insert(destroyed.get(), 0, 1);
    top.Insert(&moved, 2, 0);
    // Nobody calls Remove here, so the dock must notice by itself both this reparenting and the
    // destruction below. An entry left behind for the latter would be a dangling pointer.
    floated->setParent(&window, Qt::Tool);
    EXPECT_FALSE(top.Holds(floated.get()));
    EXPECT_EQ(TToolDock::CurrentDock(floated.get()), nullptr);
    destroyed.reset();
    EXPECT_EQ(top.ToolbarCount(), 1);
    // Inserting into one dock takes the toolbar out of the other, and the side dock turns it
    // vertical; going back to the top dock turns it horizontal again.
    left.Insert(&moved, 0, 0);
    EXPECT_EQ(top.ToolbarCount(), 0);
    EXPECT_EQ(top.HighestRow(), 0) << "an empty row takes no room";
    EXPECT_EQ(TToolDock::CurrentDock(&moved), &left);
    EXPECT_EQ(moved.orientation(), Qt::Vertical);
    top.Insert(&moved, 0, 0);
    EXPECT_EQ(moved.orientation(), Qt::Horizontal);
}

TEST_F(ToolDock, AMoveKeepsWhetherTheToolbarWasHidden) {
    QWidget window;
    window.show();
    TToolDock dock(tdsBottom, &window);
    dock.show();
    QToolBar fresh, hidden, shown;
    hidden.setParent(&window, Qt::Tool);
    hidden.hide();
    shown.setParent(&window, Qt::Tool);
    shown.show();
    for (QToolBar* bar : {&fresh, &hidden, &shown}) dock.Insert(bar, 0, 0);
    // isHidden() reports the toolbar's own state, whatever its parents show. Only hidden had an
    // explicit hide() before the move, so it alone stays hidden.
    EXPECT_FALSE(fresh.isHidden()) << "a window never shown is not hidden by a call";
    EXPECT_TRUE(hidden.isHidden());
    EXPECT_FALSE(shown.isHidden());
    EXPECT_FALSE(shown.isWindow());
}

TEST_F(ToolDock, AllowedAreasAndFullSizeRows) {
    QWidget window;
    TToolDock right(tdsRight, &window);
    QToolBar topOnly, any;
    QMenuBar menu;
    // An untouched QToolBar allows every area and a QMenuBar has no such property, so the right
    // dock takes both.
    topOnly.setAllowedAreas(Qt::TopToolBarArea);
    EXPECT_FALSE(right.Accepts(&topOnly));
    EXPECT_TRUE(right.Accepts(&any));
    EXPECT_TRUE(right.Accepts(&menu));

    TToolDock top(tdsTop, &window);
    QToolBar wide, narrow;
    top.BeginUpdate();
    top.Insert(&wide, 0, 0);
    top.Insert(&narrow, 1, 0);
    // Setting this after the insert is early enough, because the rows are built when EndUpdate
    // runs.
    TToolDock::SetFullSize(&wide, true);
    EXPECT_EQ(top.layout()->count(), 0) << "laid out once, at the end of the bracket";
    top.EndUpdate();
    ASSERT_EQ(top.layout()->count(), 2);
    auto* wideRow = qobject_cast<QBoxLayout*>(top.layout()->itemAt(0)->layout());
    auto* narrowRow = qobject_cast<QBoxLayout*>(top.layout()->itemAt(1)->layout());
    ASSERT_TRUE(wideRow && narrowRow);
    EXPECT_EQ(wideRow->count(), 1) << "a full-size toolbar takes the row";
    EXPECT_EQ(wideRow->stretch(0), 1);
    EXPECT_EQ(narrowRow->count(), 2) << "else the row ends in a stretch";
    EXPECT_TRUE(TToolDock::IsFullSize(&wide));
    EXPECT_FALSE(TToolDock::IsFullSize(&narrow));
}

}  // namespace
}  // namespace kiv
