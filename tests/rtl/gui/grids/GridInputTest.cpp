/*
 * Drives a grid widget with synthetic keys, mouse events and timer ticks, then checks the current
 * cell, anchor, scroll position and gesture state. A gesture runs as Press, DragTo,
 * GestureTimerTick where timed scrolling matters, then Release; ticks are called by hand so that
 * the number of scroll steps is exact. Shift with an arrow moves the current cell and keeps the
 * anchor, while a drag or Shift click moves the anchor and keeps the current cell. The
 * GridNavigate tests need no widget: they call free functions on a bare model, with hooks in place
 * of the window.
 */
#include "rtl/gui/grids/GridInput.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "../../../QtTestApp.h"
#include "InputGrid.h"
#include "rtl/gui/mouse/MouseWheel.h"

namespace kiv {
namespace {

using kiv::testing::App;
using kiv::testing::TInputGrid;

// A base class is constructed before the members of the derived class, so App() has run by the
// time the fixture builds its grid. A Qt widget must not be constructed before the QApplication
// exists.
struct WithApp {
    WithApp() { App(); }
};

class GridInput : public ::testing::Test, WithApp {
protected:
    // Googletest builds a new fixture for each TEST_F, so options, widths and scroll position do
    // not carry over between tests. Steps within one test do build on each other.
    TInputGrid grid;
};

// Geometry of the grid: columns 1..5 and rows 1..13 are fully visible at the start, so a page
// is 4 columns and 12 rows; the first row can go down to 17, the first column to 3.
TEST_F(GridInput, EveryNavigationKeyMovesTheCurrentCellAndScrolls) {
    struct Case {
        const char* what;
        // Added to kDefaultGridOptions, so 0 means the defaults alone.
        TGridOptions extra;
        // Counts the fixed column too: 8 leaves columns 1 to 7 to move in, and 2 leaves column 1
        // alone, the case in which Shift+Tab steps back by a row.
        int cols;
        TGridCoord start, topLeft;
        int key;
        Qt::KeyboardModifiers mods;
        // A page is added to the row and then clamped: PgDn from row 1 gives 1 + 12 = 13, but from
        // row 25 it would give 37 and so stops at the last row, 29.
        TGridCoord expect;
        // Clamped apart from the current cell. Ctrl+Right pages by 4 columns, so the cell goes
        // from 1 to 5, while the first column would also become 5 but stops at 3, where columns 3
        // to 7 fill the view.
        TGridCoord expectTopLeft;
    } cases[] = {
        {"Down", 0, 8, {1, 1}, {1, 1}, Qt::Key_Down, {}, {1, 2}, {1, 1}},
        {"Up at the first row", 0, 8, {1, 1}, {1, 1}, Qt::Key_Up, {}, {1, 1}, {1, 1}},
        {"Up", 0, 8, {1, 5}, {1, 1}, Qt::Key_Up, {}, {1, 4}, {1, 1}},
        {"Left at the first column", 0, 8, {1, 1}, {1, 1}, Qt::Key_Left, {}, {1, 1}, {1, 1}},
        {"Right", 0, 8, {1, 1}, {1, 1}, Qt::Key_Right, {}, {2, 1}, {1, 1}},
        {"Right at the last column", 0, 8, {7, 1}, {3, 1}, Qt::Key_Right, {}, {7, 1}, {3, 1}},
        {"Right scrolls into view", 0, 8, {5, 1}, {1, 1}, Qt::Key_Right, {}, {6, 1}, {2, 1}},
        {"Down at the last row", 0, 8, {1, 29}, {1, 17}, Qt::Key_Down, {}, {1, 29}, {1, 17}},
        {"End", 0, 8, {2, 3}, {1, 1}, Qt::Key_End, {}, {7, 3}, {3, 1}},
        {"Home", 0, 8, {7, 3}, {3, 1}, Qt::Key_Home, {}, {1, 3}, {1, 1}},
        {"PgDn", 0, 8, {1, 1}, {1, 1}, Qt::Key_PageDown, {}, {1, 13}, {1, 13}},
        {"PgDn near the end", 0, 8, {1, 25}, {1, 17}, Qt::Key_PageDown, {}, {1, 29}, {1, 17}},
        {"PgUp", 0, 8, {1, 20}, {1, 13}, Qt::Key_PageUp, {}, {1, 8}, {1, 1}},
        {"Ctrl+End", 0, 8, {2, 3}, {1, 1}, Qt::Key_End, Qt::ControlModifier, {2, 29}, {1, 17}},
        {"Ctrl+Home", 0, 8, {2, 20}, {1, 10}, Qt::Key_Home, Qt::ControlModifier, {2, 1}, {1, 1}},
        {"Ctrl+PgUp", 0, 8, {2, 10}, {1, 5}, Qt::Key_PageUp, Qt::ControlModifier, {2, 5}, {1, 5}},
        {"Ctrl+PgDn", 0, 8, {2, 6}, {1, 5}, Qt::Key_PageDown, Qt::ControlModifier, {2, 17}, {1, 5}},
        {"Ctrl+Down scrolls only", 0, 8, {2, 6}, {1, 1}, Qt::Key_Down, Qt::ControlModifier, {2, 6}, {1, 2}},
        {"Ctrl+Up at the top", 0, 8, {2, 6}, {1, 1}, Qt::Key_Up, Qt::ControlModifier, {2, 6}, {1, 1}},
        {"Ctrl+Up", 0, 8, {2, 6}, {1, 4}, Qt::Key_Up, Qt::ControlModifier, {2, 6}, {1, 3}},
        {"Ctrl+Right", 0, 8, {1, 1}, {1, 1}, Qt::Key_Right, Qt::ControlModifier, {5, 1}, {3, 1}},
        {"Ctrl+Left", 0, 8, {7, 1}, {3, 1}, Qt::Key_Left, Qt::ControlModifier, {3, 1}, {1, 1}},
        {"Ctrl+Right under row select",
         goRowSelect,
         8,
         {1, 1},
         {1, 1},
         Qt::Key_Right,
         Qt::ControlModifier,
         {1, 1},
         {1, 1}},
        {"Left under row select", goRowSelect, 8, {1, 5}, {1, 1}, Qt::Key_Left, {}, {1, 4}, {1, 1}},
        {"Right under row select", goRowSelect, 8, {1, 5}, {1, 1}, Qt::Key_Right, {}, {1, 6}, {1, 1}},
        {"End under row select", goRowSelect, 8, {1, 5}, {1, 1}, Qt::Key_End, {}, {1, 29}, {1, 17}},
        {"Home under row select", goRowSelect, 8, {1, 5}, {1, 1}, Qt::Key_Home, {}, {1, 1}, {1, 1}},
        {"Tab", goTabs, 8, {3, 4}, {1, 1}, Qt::Key_Tab, {}, {3, 5}, {1, 1}},
        {"Tab from the last row", goTabs, 8, {3, 29}, {1, 17}, Qt::Key_Tab, {}, {3, 1}, {1, 1}},
        {"Shift+Tab with several columns",
         goTabs,
         8,
         {3, 4},
         {1, 1},
         Qt::Key_Backtab,
         Qt::ShiftModifier,
         {3, 4},
         {1, 1}},
        {"Shift+Tab with one column", goTabs, 2, {1, 4}, {1, 1}, Qt::Key_Backtab, Qt::ShiftModifier, {1, 3}, {1, 1}},
        {"Shift+Tab from the first row",
         goTabs,
         2,
         {1, 1},
         {1, 1},
         Qt::Key_Backtab,
         Qt::ShiftModifier,
         {1, 29},
         {1, 17}},
        {"Alt+Down does not move", 0, 8, {1, 1}, {1, 1}, Qt::Key_Down, Qt::AltModifier, {1, 1}, {1, 1}},
    };
    // The cases share one grid, so each of them sets options, column count, scroll position and
    // current cell again before its key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.SetOptions(kDefaultGridOptions | c.extra);
        grid.SetColCount(c.cols);
        grid.Model().MoveTopLeft(c.topLeft.X, c.topLeft.Y);
        grid.MoveCurrent(c.start.X, c.start.Y, false, true);
        // Set a second time because placing the current cell may disturb the scroll position. The
        // assertion below then ends the test if the starting position in the table cannot be
        // reached, since the expected results would mean nothing from elsewhere.
        grid.Model().MoveTopLeft(c.topLeft.X, c.topLeft.Y);
        ASSERT_EQ(grid.TopLeft(), c.topLeft);
        QTest::keyClick(&grid, static_cast<Qt::Key>(c.key), c.mods);
        EXPECT_EQ(grid.Current(), c.expect);
        EXPECT_EQ(grid.TopLeft(), c.expectTopLeft);
        // A key without Shift must bring the anchor along, or a range would be left behind. Rows
        // alone are compared, because under row select the selection spans columns that the
        // current cell does not.
        if (!(c.mods & Qt::ShiftModifier)) {
            EXPECT_EQ(grid.Model().Anchor().Y, grid.Current().Y);
        }
    }
}

TEST_F(GridInput, ArrowsStepOverUnitedBlocks) {
    // Columns 2..4 and rows 3..5 form one block rooted at (2, 3).
    grid.info = [](int c, int r, TCellInfo& i) {
        // The root stores how many cells follow it, the others store the way back to it as zero or
        // negative steps. Root (2, 3) gets Right 2 and Down 2; cell (4, 5) gets -2 and -2; cell
        // (3, 3) gets -1 and 0.
        if (c >= 2 && c <= 4 && r >= 3 && r <= 5) {
            i.Root = c == 2 && r == 3;
            i.Right = i.Root ? 2 : 2 - c;
            i.Down = i.Root ? 2 : 3 - r;
        }
    };
    grid.MoveCurrent(2, 3, true, true);
    QTest::keyClick(&grid, Qt::Key_Right);
    // The step starts behind the whole block: column 2 plus 2 united cells plus 1 is 5. Downwards
    // the same sum from row 3 gives 6.
    EXPECT_EQ(grid.Current(), (TGridCoord{5, 3}));
    grid.MoveCurrent(2, 3, true, true);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 6}));
}

TEST_F(GridInput, ShiftArrowsExtendARange) {
    grid.MoveCurrent(2, 2, true, true);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 3, 3}));
    // Shift has moved the current cell to (3, 3) and left the anchor at (2, 2). The plain key goes
    // on from (3, 3), not from the anchor, and shrinks the range to the single cell (3, 4).
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Selection(), (TGridRect{3, 4, 3, 4}));
}

TEST_F(GridInput, CanGridAcceptKeyCanRefuseAKey) {
    class Refusing : public TInputGrid {
    protected:
        // Asked before the key has any effect, so a false here leaves the current cell alone. Down
        // is the one key refused; Right below shows that other keys still get through.
        bool CanGridAcceptKey(platform::TVirtualKey k, platform::TShiftState) override {
            return k != platform::VK_DOWN;
        }
    } g;
    g.MoveCurrent(1, 1, true, true);
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.Current(), (TGridCoord{1, 1}));
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.Current(), (TGridCoord{2, 1}));
}

TEST_F(GridInput, DragSelectsARangeAndTheTimerScrollsIt) {
    QSignalSpy clicks(&grid, &TGenericGrid::Click);
    grid.Press(grid.CellCenter(2, 2));
    EXPECT_EQ(grid.GridState(), TGridState::gsSelecting);
    // The timer starts with the press, not when the pointer first leaves the view, and runs until
    // the release.
    EXPECT_TRUE(grid.timerRunning);
    grid.DragTo(grid.CellCenter(4, 5));
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 4, 5}));
    // Below the last fully visible row each tick takes the anchor one row further.
    const QPoint below(grid.CellCenter(4, 5).x(), 298);
    // Rows are 20 pixels high with a one-pixel line, so row 14 starts at 21 + 13 * 21 = 294 and y
    // 298 lies in its cut-off part.
    grid.DragTo(below);
    // Read after the drag, so that the counts below measure the ticks alone and not what the move
    // itself did to the anchor.
    const int32_t anchorRow = grid.Model().Anchor().Y;
    for (int i = 0; i < 3; ++i) grid.GestureTimerTick();
    EXPECT_EQ(grid.Model().Anchor().Y, anchorRow + 3);
    EXPECT_GT(grid.TopRow(), 1);
    grid.Release(below);
    EXPECT_FALSE(grid.timerRunning);
    EXPECT_EQ(grid.GridState(), TGridState::gsNormal);
    EXPECT_EQ(clicks.count(), 1);
    // The current cell stays where the button went down; the drag has moved the anchor, the
    // opposite end of the range.
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 2}));
    // The release point counts once more; a tick in the normal state does nothing.
    const TGridCoord released = grid.Model().Anchor();
    EXPECT_EQ(released.Y, anchorRow + 4);
    // A tick that arrives late must not go on scrolling, so the state decides and not just the
    // stopped timer.
    grid.GestureTimerTick();
    EXPECT_EQ(grid.Model().Anchor(), released);
}

TEST_F(GridInput, TimedScrollStopsAtTheEdges) {
    grid.Press(grid.CellCenter(1, 1));
    grid.DragTo({30, 5});  // above and left of the data
    grid.GestureTimerTick();
    // The anchor is already in the first data row and column, so the tick has nowhere to go and
    // must not enter the fixed cells.
    EXPECT_EQ(grid.Model().Anchor(), (TGridCoord{1, 1}));
    grid.Release({30, 5});
}

TEST_F(GridInput, ShiftClickMovesTheAnchorOnly) {
    grid.MoveCurrent(2, 2, true, true);
    grid.Press(grid.CellCenter(3, 4), Qt::ShiftModifier);
    grid.Release(grid.CellCenter(3, 4));
    // Without Shift the press would make (3, 4) current; with it the range grows from (2, 2),
    // which stays current.
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 2}));
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 3, 4}));
}

TEST_F(GridInput, DraggingLinesSizesColumnsAndRows) {
    grid.SetOptions(kDefaultGridOptions | goColSizing | goRowSizing);
    // Column 1 spans 65..128; its line is at 129.
    grid.DragTo({130, 5});
    EXPECT_EQ(grid.Area()->cursor().shape(), Qt::SplitHCursor);
    // The press is one pixel to the right of the line at 129, and that distance is kept during the
    // drag. With the pointer at 150 the line is therefore drawn at 149.
    grid.Press({130, 5});
    EXPECT_EQ(grid.GridState(), TGridState::gsColSizing);
    grid.DragTo({150, 5});
    ASSERT_EQ(grid.FeedbackLines().size(), 1u);
    EXPECT_EQ(grid.FeedbackLines()[0].line.x1(), 149);
    grid.Release({150, 5});
    // The new width runs from the left edge of the column to the line: 149 - 65 = 84.
    EXPECT_EQ(grid.GetColWidths(1), 84);
    EXPECT_TRUE(grid.FeedbackLines().empty());
    EXPECT_EQ(grid.GridState(), TGridState::gsNormal);
    // Row 1 spans 21..40; its line is at 41.
    grid.DragTo({10, 41});
    EXPECT_EQ(grid.Area()->cursor().shape(), Qt::SplitVCursor);
    grid.Press({10, 41});
    EXPECT_EQ(grid.GridState(), TGridState::gsRowSizing);
    grid.DragTo({10, 61});
    grid.Release({10, 61});
    // Here the press hits the line exactly, so nothing is subtracted: 61 - 21 = 40.
    EXPECT_EQ(grid.GetRowHeights(1), 40);
    // Down to one pixel or less keeps the width.
    grid.Press({150, 5});
    // The line of column 1 now lies at 149, so the press at 150 again holds it one pixel off. At
    // 66 the line would be at 65, a width of 0, which is not applied.
    grid.DragTo({66, 5});
    grid.Release({66, 5});
    EXPECT_EQ(grid.GetColWidths(1), 84);
    // Inside a cell there is no line.
    grid.DragTo({100, 5});
    EXPECT_EQ(grid.Area()->cursor().shape(), Qt::ArrowCursor);
    // With the sizing options gone, a press on the very same spot must not start a sizing.
    grid.SetOptions(kDefaultGridOptions);
    grid.Press({150, 5});
    EXPECT_NE(grid.GridState(), TGridState::gsColSizing);
    grid.Release({150, 5});
}

TEST_F(GridInput, DraggingHeadersMovesColumnsAndRows) {
    grid.SetOptions(kDefaultGridOptions | goColMoving | goRowMoving);
    grid.Press(grid.CellCenter(2, 0));
    EXPECT_EQ(grid.GridState(), TGridState::gsColMoving);
    EXPECT_TRUE(grid.timerRunning);
    EXPECT_EQ(grid.FeedbackLines().size(), 1u);
    // For a column move only the column of the drop point matters; row 3 is ignored. The row move
    // below likewise ignores column 2.
    grid.DragTo(grid.CellCenter(4, 3));
    EXPECT_EQ(grid.FeedbackLines().size(), 1u);
    grid.Release(grid.CellCenter(4, 3));
    EXPECT_FALSE(grid.timerRunning);
    EXPECT_TRUE(grid.FeedbackLines().empty());
    ASSERT_EQ(grid.columnMoves.size(), 1u);
    // The pair holds the old index and the index under the drop point, not a position between two
    // columns.
    EXPECT_EQ(grid.columnMoves[0], std::make_pair(2, 4));

    grid.Press(grid.CellCenter(0, 6));
    EXPECT_EQ(grid.GridState(), TGridState::gsRowMoving);
    grid.DragTo(grid.CellCenter(2, 3));
    grid.Release(grid.CellCenter(2, 3));
    ASSERT_EQ(grid.rowMoves.size(), 1u);
    EXPECT_EQ(grid.rowMoves[0], std::make_pair(6, 3));

    // Dropped where it started: nothing moves.
    grid.Press(grid.CellCenter(3, 0));
    grid.Release(grid.CellCenter(3, 0));
    // Still the one move from the first part of the test.
    EXPECT_EQ(grid.columnMoves.size(), 1u);
}

TEST_F(GridInput, MovingScrollsAtTheFarEdgeOnTheTimer) {
    grid.SetOptions(kDefaultGridOptions | goRowMoving);
    grid.Press(grid.CellCenter(0, 3));
    grid.DragTo({10, 298});  // row 14, beyond the fully visible rows
    for (int i = 0; i < 2; ++i) grid.GestureTimerTick();
    // Two ticks have scrolled a single row, which brings row 14 fully into view.
    EXPECT_EQ(grid.TopRow(), 2);
    grid.Release({10, 298});
    ASSERT_EQ(grid.rowMoves.size(), 1u);
    EXPECT_EQ(grid.rowMoves[0].first, 3);
    // With row 2 on top, y 298 lies over row 15, yet the target is row 14, the last one shown in
    // full.
    EXPECT_EQ(grid.rowMoves[0].second, 14);
}

TEST_F(GridInput, CollapseButtonTogglesOnlyWithThePlainLeftButton) {
    grid.SetOptions(kDefaultGridOptions | goCollapsing);
    grid.collapsible = true;
    // Two pixels inside the top left corner of the header cell, where the collapse button is.
    const QPoint corner = grid.CellRect(3, 0).topLeft() + QPoint(2, 2);
    grid.Press(corner, Qt::ShiftModifier);
    grid.Release(corner);
    EXPECT_FALSE(grid.wasCollapsed());
    EXPECT_EQ(grid.GetColWidths(3), 64);
    grid.Press(corner);
    grid.Release(corner);
    EXPECT_TRUE(grid.wasCollapsed());
    EXPECT_EQ(grid.GetColWidths(3), TGridModel::kCollapsedWidth);
    // Collapsing changes the width of column 3 but not its left edge, so the button is still at
    // the same place and the old corner also serves for the release.
    grid.Press(grid.CellRect(3, 0).topLeft() + QPoint(2, 2));
    grid.Release(corner);
    EXPECT_EQ(grid.GetColWidths(3), 64);
}

TEST_F(GridInput, DoubleClickInsideARangeCollapsesItAndFires) {
    QSignalSpy dbl(&grid, &TGenericGrid::DblClick);
    grid.SetSelection({1, 2, 3, 4});
    // The cell lies inside the range of columns 1 to 3 and rows 2 to 4, so the range has to be
    // given up for it.
    QTest::mouseDClick(grid.Area(), Qt::LeftButton, {}, grid.CellCenter(2, 3));
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 3}));
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 3, 2, 3}));
    // QTest sends ordinary presses and releases around the double click, so the exact count is
    // left open.
    EXPECT_GE(dbl.count(), 1);
}

TEST_F(GridInput, ClickWithoutRangeSelectMovesAndFires) {
    // Without range select a press starts no selecting gesture, so the cell moves and Click fires
    // with the state back at normal afterwards.
    grid.SetOptions(kDefaultGridOptions & ~goRangeSelect);
    QSignalSpy clicks(&grid, &TGenericGrid::Click);
    QTest::mouseClick(grid.Area(), Qt::LeftButton, {}, grid.CellCenter(3, 2));
    EXPECT_EQ(grid.Current(), (TGridCoord{3, 2}));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(grid.GridState(), TGridState::gsNormal);
    // A fixed cell is not selectable.
    QTest::mouseClick(grid.Area(), Qt::LeftButton, {}, grid.CellCenter(0, 0));
    EXPECT_EQ(grid.Current(), (TGridCoord{3, 2}));
}

TEST_F(GridInput, EditButtonIsTrackedUntilTheRelease) {
    grid.editStyle = TEditStyle::esEllipsis;
    grid.MoveCurrent(2, 2, true, true);
    // The button sits at the right end of the cell, so two pixels in from the right hit it and two
    // pixels in from the left miss it.
    const QRect r = grid.CellRect(2, 2);
    const QPoint on(r.right() - 2, r.center().y()), off(r.left() + 2, r.center().y());
    grid.Press(on);
    EXPECT_EQ(grid.buttonClicks, 0);
    // Leaving the button does not cancel the tracking. What counts is where the pointer is at the
    // release, so coming back still gives a click.
    grid.DragTo(off);
    grid.DragTo(on);
    grid.Release(on);
    EXPECT_EQ(grid.buttonClicks, 1);
    // Released away from the button: no click.
    grid.Press(on);
    grid.DragTo(off);
    grid.Release(off);
    EXPECT_EQ(grid.buttonClicks, 1);
    // Escape ends the tracking.
    grid.Press(on);
    // The key arrives while the mouse button is held. The release that follows is on the button
    // but must no longer count.
    QTest::keyClick(&grid, Qt::Key_Escape);
    grid.Release(on);
    EXPECT_EQ(grid.buttonClicks, 1);
    // A press on the cell outside the button is an ordinary press.
    QTest::mouseClick(grid.Area(), Qt::LeftButton, {}, off);
    EXPECT_EQ(grid.buttonClicks, 1);
    EXPECT_EQ(grid.GridState(), TGridState::gsNormal);
}

TEST_F(GridInput, EditButtonHitTestByStyle) {
    // Covers x 10 to 25 and y 10 to 29. A spin button is split in half at y 20: row 19 still
    // belongs to the upper part, row 20 is the first of the lower one.
    const QRect r(10, 10, 16, 20);
    struct Case {
        TEditStyle style;
        QPoint at;
        TEditButtonState expect;
    } cases[] = {
        {TEditStyle::esSimple, {12, 12}, TEditButtonState::ebsNormal},
        {TEditStyle::esEllipsis, {12, 12}, TEditButtonState::ebsDown},
        {TEditStyle::esPickList, {12, 25}, TEditButtonState::ebsDown},
        {TEditStyle::esDropDown, {40, 12}, TEditButtonState::ebsNormal},
        {TEditStyle::esSpin, {12, 12}, TEditButtonState::ebsTopDown},
        {TEditStyle::esSpin, {12, 20}, TEditButtonState::ebsBottomDown},
    };
    // The style decides as well as the point: esSimple has no button, so even a point inside the
    // rectangle gives ebsNormal.
    for (const Case& c : cases) EXPECT_EQ(grid.EditButtonHitTest(r, c.at, c.style), c.expect);
}

TEST_F(GridInput, WheelScrollsOrMovesTheRow) {
    grid.Wheel(-120);
    EXPECT_EQ(grid.TopRow(), 2);
    grid.Wheel(120);
    // The first turn back returns to row 1; the second finds no row to scroll to and must change
    // nothing.
    grid.Wheel(120);
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(grid.Current(), (TGridCoord{1, 1}));
    // From here the wheel moves the current cell, with the same stop at the first data row.
    grid.FMouseWheellChangeRow = true;
    grid.Wheel(-120);
    EXPECT_EQ(grid.Current(), (TGridCoord{1, 2}));
    grid.Wheel(120);
    grid.Wheel(120);
    EXPECT_EQ(grid.Current(), (TGridCoord{1, 1}));
    // The message of the wheel under the mouse is taken.
    grid.FMouseWheellChangeRow = false;
    // Sent to the grid itself instead of its area. Result tells the sender that the grid has used
    // the wheel, so it is checked along with the scrolling.
    TWheelUnderMouseEvent e(-120);
    QApplication::sendEvent(&grid, &e);
    EXPECT_TRUE(e.Result);
    EXPECT_EQ(grid.TopRow(), 2);
}

TEST_F(GridInput, HintsGoThroughDoShowHint) {
    QString seen;
    grid.setToolTip("grid");
    grid.OnShowHint = [&](TGenericGrid*, QString& hint, bool& canShow) {
        // The handler is given the tool tip of the grid as the starting text and may replace it.
        seen = hint;
        hint = "cell";
        canShow = true;
    };
    QHelpEvent e(QEvent::ToolTip, grid.CellCenter(2, 2), grid.Area()->mapToGlobal(grid.CellCenter(2, 2)));
    QApplication::sendEvent(grid.Area(), &e);
    EXPECT_EQ(seen, "grid");
    seen.clear();
    QHelpEvent outside(QEvent::ToolTip, QPoint(399, 299), grid.Area()->mapToGlobal(QPoint(399, 299)));
    // Two columns end at x 129, so the point (399, 299) no longer lies on a cell and the handler
    // must not be called. Clearing seen first is what makes that visible.
    grid.SetColCount(2);
    QApplication::sendEvent(grid.Area(), &outside);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(GridInput, SizingHitTestZones) {
    grid.SetOptions(kDefaultGridOptions | goColSizing);
    // The line of column 1 is at 129 and can be caught up to 3 pixels to either side, from 126 to
    // 132. The line of column 2 is at 194. At y 50 the pointer is below the header, where column
    // lines cannot be caught.
    struct Case {
        int x, y;
        TGridState state;
        int index;
    } cases[] = {
        {126, 5, TGridState::gsColSizing, 1}, {132, 5, TGridState::gsColSizing, 1}, {125, 5, TGridState::gsNormal, -1},
        {133, 5, TGridState::gsNormal, -1},   {194, 5, TGridState::gsColSizing, 2}, {130, 50, TGridState::gsNormal, -1},
        {40, 5, TGridState::gsNormal, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Works from the model, the point and the options alone, so no press or hover is needed.
        const TGridSizingHit hit = CalcSizingState(grid.Model(), c.x, c.y, grid.Options());
        EXPECT_EQ(hit.State, c.state);
        EXPECT_EQ(hit.Index, c.index);
    }
}

// The key moves on a model alone, without a window.
class BareModel : public TGridModel {
public:
    bool fixedSelectable = false;
    BareModel() {
        SetColCount(8);
        SetRowCount(30);
        SetDefaultColWidth(64);
        SetDefaultRowHeight(20);
    }
    QSize ClientSize() const override { return {400, 300}; }
    int32_t MeasureTextHeight() const override { return 16; }
    void GetSelectableArea(TGridRect& a) const override {
        TGridModel::GetSelectableArea(a);
        // Lets the fixed column take the current cell, which the test needs as a starting point
        // for leaving it.
        if (fixedSelectable) a.Left = 0;
    }
};

TEST(GridNavigate, TabStopsFixedColumnsAndUnknownKeys) {
    BareModel m;
    std::vector<TGridCoord> focused;
    TGridNavHooks hooks;
    int stop = 4;
    // Captures stop by reference, so a later assignment to it moves the tab stop without setting
    // the hook again.
    hooks.GetTabStops = [&](int32_t c) { return c == stop; };
    hooks.GetHomeCol = [] { return 1; };
    hooks.FocusCell = [&](int32_t c, int32_t r, bool anchor) {
        // Keeps the cell that was asked for, before the model gets a chance to change it.
        focused.push_back({c, r});
        m.MoveCurrent(c, r, true, anchor);
    };
    m.MoveCurrent(1, 5, true, true);
    EXPECT_TRUE(GridNavigate(m, platform::VK_TAB, 0, hooks));
    EXPECT_EQ(m.Current(), (TGridCoord{4, 5}));
    stop = 2;
    m.MoveCurrent(5, 5, true, true);
    // Column 2 lies behind column 5, so the search runs past the end of row 5 and finds the stop
    // in row 6.
    GridNavigate(m, platform::VK_TAB, 0, hooks);
    EXPECT_EQ(m.Current(), (TGridCoord{2, 6})) << "the next stop lies in the next row";
    // Leaving the fixed column lands on the first scrolled column, not on one scrolled away.
    m.fixedSelectable = true;
    m.MoveCurrent(0, 5, false, true);
    m.MoveTopLeft(3, 1);
    focused.clear();
    GridNavigate(m, platform::VK_RIGHT, 0, hooks);
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_EQ(focused[0], (TGridCoord{3, 5}));
    focused.clear();
    // False means that the key was not used, and then no cell may have been focused either. Tab
    // with Alt counts as such a key.
    EXPECT_FALSE(GridNavigate(m, platform::VK_F2, 0, hooks));
    EXPECT_FALSE(GridNavigate(m, platform::VK_TAB, platform::ssAlt, hooks));
    EXPECT_TRUE(focused.empty());
}

TEST(GridNavigate, SizedExtentIsMeasuredFromTheNearEdge) {
    BareModel m;
    // Column 1 starts at 65, so a line at 149 gives 84. Row 2 starts at 42, so a line at 72 gives
    // 30.
    EXPECT_EQ(SizedExtent(m, TGridState::gsColSizing, 1, 149), 84);
    EXPECT_EQ(SizedExtent(m, TGridState::gsColSizing, 0, 30), 30);
    EXPECT_EQ(SizedExtent(m, TGridState::gsRowSizing, 2, 72), 30);
    m.MoveTopLeft(3, 1);
    EXPECT_EQ(SizedExtent(m, TGridState::gsColSizing, 3, 105), 40) << "a scrolled cell starts at the fixed boundary";
}

TEST_F(GridInput, AnEmptyGridIgnoresThePress) {
    QSignalSpy clicks(&grid, &TGenericGrid::Click);
    // In this mode a click on a cell fires Click once, so a count of 0 comes from the grid being
    // empty.
    grid.SetOptions(kDefaultGridOptions & ~goRangeSelect);
    grid.SetColCount(0);
    QTest::mouseClick(grid.Area(), Qt::LeftButton, {}, {100, 100});
    EXPECT_EQ(clicks.count(), 0);
}

}  // namespace
}  // namespace kiv
