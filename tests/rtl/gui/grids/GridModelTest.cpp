/*
 * Tests the grid model without a window: a subclass answers the questions the model asks its host
 * and records the requests it makes, such as repaints, pixel scrolls, scroll bar settings and
 * notifications. A test sets up a model, calls Clear to drop what the setup recorded, acts, and
 * then compares the model state and the records. Pixel values follow from a 400 by 300 client area
 * and the steps of 19 and 65 pixels, with one fixed row and column unless a test changes them. The
 * last tests also check free helper functions for moved indexes and rectangle differences.
 */
#include "rtl/gui/grids/GridModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv {
namespace {

// A grid model with a fixed client size that records what it asks its window to do.
class RecordingModel : public TGridModel {
public:
    // Read again through ClientSize, so a test can change it between two calls.
    QSize size{400, 300};
    int32_t textHeight = 16;
    bool bottomBand = false;
    // Holds partial repaints; full ones are counted in invalidateAll, which lets a test tell the
    // two apart.
    std::vector<QRect> invalidated;
    int invalidateAll = 0;
    struct Scroll {
        int dx, dy;
        QRect r;
    };
    std::vector<Scroll> scrolls;
    std::map<int, std::pair<int, int>> ranges;  // bar -> (maximum, page)
    // Written by ApplyScrollPos and read back by ScrollBarPos, so the model finds the position it
    // set last, or 0 for a bar it has not set yet.
    std::map<int, int> positions;
    // One list for all notifications, so that their order can be checked and not just their
    // number.
    std::vector<std::string> calls;
    std::function<bool(int, int)> selectCell = [](int, int) { return true; };
    std::function<bool(int, int)> unite = [](int, int) { return false; };
    std::function<void(int, int, TCellInfo&)> cellInfo = [](int, int, TCellInfo& i) { i = {}; };
    bool collapsible = false;

    QSize ClientSize() const override { return size; }
    int32_t MeasureTextHeight() const override { return textHeight; }
    void InvalidateClientRect(const QRect& r) override { invalidated.push_back(r); }
    void InvalidateAll() override { ++invalidateAll; }
    void ScrollClient(int32_t dx, int32_t dy, const QRect& r) override { scrolls.push_back({dx, dy, r}); }
    void ApplyScrollRange(int32_t bar, int32_t maximum, int32_t page) override { ranges[bar] = {maximum, page}; }
    void ApplyScrollPos(int32_t bar, int32_t pos) override { positions[bar] = pos; }
    int32_t ScrollBarPos(int32_t bar) const override {
        auto it = positions.find(bar);
        return it == positions.end() ? 0 : it->second;
    }
    bool HasBottomBand() const override { return bottomBand; }
    bool SelectCell(int32_t c, int32_t r) override {
        calls.push_back("SelectCell");
        return selectCell(c, r);
    }
    void SelectedCell() override { calls.push_back("SelectedCell"); }
    void TopLeftChanged() override { calls.push_back("TopLeftChanged"); }
    int sizeChangedFailures = 0;  // the next calls of SizeChanged that fail
    void SizeChanged(int32_t, int32_t) override {
        calls.push_back("SizeChanged");
        // The first test keeps the counter from going below zero. A value of 1 fails one call and
        // lets the next one pass; the failed call is in the list too, as it is recorded before the
        // throw.
        if (sizeChangedFailures > 0 && sizeChangedFailures--) throw std::runtime_error("descendant failed");
    }
    bool IsCustomUnite(int32_t c, int32_t r) const override { return unite(c, r); }
    void GetCellInfo(int32_t c, int32_t r, TCellInfo& i) const override { cellInfo(c, r, i); }
    bool CanCollapse(int32_t, int32_t) const override { return collapsible; }

    // Drops recorded events only. Ranges and positions describe the present state of the bars and
    // stay, as do the replaced callbacks.
    void Clear() {
        invalidated.clear();
        invalidateAll = 0;
        scrolls.clear();
        calls.clear();
    }
};

// Rows 18 high and columns 64 wide, each with a one-pixel line: a step of 19 and 65 pixels.
constexpr int kRowStep = 19, kColStep = 65;

TEST(GridModel, StartsWithTheDocumentedDefaults) {
    RecordingModel m;
    EXPECT_EQ(m.ColCount(), 5);
    EXPECT_EQ(m.RowCount(), 5);
    EXPECT_EQ(m.FixedCols(), 1);
    EXPECT_EQ(m.FixedRows(), 1);
    EXPECT_EQ(m.Options(), 0x401F);
    EXPECT_EQ(m.DefaultColWidth(), 64);
    EXPECT_EQ(m.GridLineWidth(), 1);
    EXPECT_EQ(m.Current(), (TGridCoord{1, 1}));
    EXPECT_EQ(m.TopLeft(), (TGridCoord{1, 1}));
}

TEST(GridModel, DefaultRowHeightIsMeasuredUntilSetExplicitly) {
    // The height is the text height plus 2, but at least 18: 10 would give 12 and is raised to 18,
    // 16 gives exactly 18, and 24 gives 26.
    const struct { int text, expected; } cases[] = {{10, 18}, {16, 18}, {17, 19}, {24, 26}};
    for (const auto& c : cases) {
        RecordingModel m;
        m.textHeight = c.text;
        EXPECT_EQ(m.DefaultRowHeight(), c.expected) << c.text;
        // The first call has stored its result, so the new text height has no effect until
        // FontChanged drops it; then 30 + 2 gives 32.
        m.textHeight = 30;
        EXPECT_EQ(m.DefaultRowHeight(), c.expected) << "kept until the font changes";
        m.FontChanged();
        EXPECT_EQ(m.DefaultRowHeight(), 32);
        m.SetDefaultRowHeight(25);
        m.FontChanged();
        EXPECT_EQ(m.DefaultRowHeight(), 25) << "an explicit height survives a font change";
        EXPECT_TRUE(m.CustomDefaultRowHeight());
    }
}

// Each case runs on a new model with five columns and rows, so the last valid index is 4 and a
// count of 5 fixed columns would leave none to scroll.
TEST(GridModel, MisuseRaisesTheGridErrorAndKeepsTheState) {
    const struct {
        const char* what;
        std::function<void(RecordingModel&)> act;
        std::string_view text;
    } cases[] = {
        {"negative fixed cols", [](RecordingModel& m) { m.SetFixedCols(-1); }, SGridIndexOutOfRange},
        {"negative fixed rows", [](RecordingModel& m) { m.SetFixedRows(-1); }, SGridIndexOutOfRange},
        {"fixed cols = count", [](RecordingModel& m) { m.SetFixedCols(5); }, SFixedColTooBig},
        {"fixed rows = count", [](RecordingModel& m) { m.SetFixedRows(7); }, SFixedRowTooBig},
        {"width past the count", [](RecordingModel& m) { m.SetColWidths(5, 10); }, SGridIndexOutOfRange},
        {"height past the count", [](RecordingModel& m) { m.SetRowHeights(5, 10); }, SGridIndexOutOfRange},
        {"current outside", [](RecordingModel& m) { m.MoveCurrent(5, 1, true, true); }, SGridIndexOutOfRange},
        {"current negative", [](RecordingModel& m) { m.MoveCurrent(1, -1, true, true); }, SGridIndexOutOfRange},
    };
    for (const auto& c : cases) {
        RecordingModel m;
        try {
            c.act(m);
            // Reached only when the call did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.Message(), c.text) << c.what;
        }
        EXPECT_EQ(m.FixedCols(), 1) << c.what;
        EXPECT_EQ(m.FixedRows(), 1) << c.what;
        EXPECT_EQ(m.Current(), (TGridCoord{1, 1})) << c.what;
        // A refused width must not leave a table behind, not even one filled with defaults.
        EXPECT_FALSE(m.ColWidths().Stored()) << c.what;
    }
}

TEST(GridModel, CountsClampFixedCellsAndCollapseTheSelection) {
    RecordingModel m;
    m.SetColCount(0);
    // A count of 0 still leaves one column, and the fixed column has to go because there must be
    // fewer fixed columns than columns.
    EXPECT_EQ(m.ColCount(), 1);
    EXPECT_EQ(m.FixedCols(), 0);

    RecordingModel r;
    r.SetColCount(6);
    r.SetRowCount(6);
    r.SetSelection({1, 1, 4, 4});
    r.Clear();
    r.SetRowCount(3);
    // Row 4 is gone, so the current cell takes the last row, 2, and keeps column 4. The range
    // shrinks to that cell, because its old corners may lie outside the grid.
    EXPECT_EQ(r.Current(), (TGridCoord{4, 2}));
    EXPECT_EQ(r.Selection(), (TGridRect{4, 2, 4, 2}));
    EXPECT_EQ(r.calls.back(), "SizeChanged");
}

TEST(GridModel, AFailedSizeChangePutsTheOldCountsBack) {
    RecordingModel m;
    m.SetRowCount(8);
    // Row 7 exists only with the old count, so the failing change has to deal with a current cell
    // that no longer fits.
    m.MoveCurrent(2, 7, true, true);
    m.sizeChangedFailures = 1;
    m.Clear();
    // The error still reaches the caller after the old count is back.
    EXPECT_THROW(m.SetRowCount(3), std::runtime_error);
    EXPECT_EQ(m.RowCount(), 8);
    EXPECT_GE(m.invalidateAll, 1);
    // The first call throws; the second belongs to the way back to 8 rows and passes because the
    // counter has reached 0.
    EXPECT_EQ(std::count(m.calls.begin(), m.calls.end(), "SizeChanged"), 2) << "the steps ran again";
    m.SetRowCount(3);
    EXPECT_EQ(m.RowCount(), 3);
}

TEST(GridModel, ZeroRowsMakeAnEmptyGridAndOneRowBringsItBack) {
    RecordingModel m;
    m.SetRowCount(0);
    EXPECT_TRUE(m.Empty());
    // The count does not fall below 1, so Empty is the only way to tell this grid from one with a
    // single row.
    EXPECT_EQ(m.RowCount(), 1);
    EXPECT_EQ(m.FixedRows(), 0);
    EXPECT_EQ(m.ranges[1], (std::pair<int, int>{0, 0}));
    m.Clear();
    m.SetRowCount(1);
    EXPECT_FALSE(m.Empty());
    EXPECT_GE(m.invalidateAll, 1) << "the count is the same, but the grid repaints";
}

TEST(GridModel, SparseExtentsStoreOnlyWhatWasSet) {
    RecordingModel m;
    m.SetColCount(10);
    m.SetColWidths(7, 30);
    // An entry is found by its index, so setting column 7 needs entries 0 to 7. The seven in front
    // of it hold -1, which stands for the default width.
    ASSERT_EQ(m.ColWidths().Entries().size(), 8u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m.ColWidths().Entries()[size_t(i)], -1);
    EXPECT_EQ(m.GetColWidths(7), 30);
    EXPECT_EQ(m.GetColWidths(6), 64);
    // An index outside the grid reads as the default instead of raising an error; only setting is
    // strict.
    EXPECT_EQ(m.GetColWidths(-1), 64);
    m.SetColWidths(7, -1);
    EXPECT_FALSE(m.ColWidths().Stored()) << "trailing defaults are cut off";
    m.SetColWidths(9, 40);
    // Ten entries are cut to eight. All of those are -1, so trimming removes them too and nothing
    // stays stored.
    m.SetColCount(8);
    EXPECT_FALSE(m.ColWidths().Stored()) << "a shorter count cuts and trims the widths";
}

TEST(GridModel, SparseExtentsRefuseImpossibleLengths) {
    TSparseExtents e;
    try {
        // Entry kMaxEntries would need a list one longer than the limit, so the index itself is
        // already refused.
        e.Set(TSparseExtents::kMaxEntries, 5);
        ADD_FAILURE();
    } catch (const EInvalidGridOperation& x) {
        EXPECT_EQ(x.Message(), SGridTooLarge);
    }
    e.Set(3, 5);
    try {
        e.Cut(-1);
        ADD_FAILURE();
    } catch (const EInvalidGridOperation& x) {
        EXPECT_EQ(x.Message(), STooManyDeleted);
    }
    // The refused cut has left the entry alone; the second argument is the default for an entry
    // that is not set.
    EXPECT_EQ(e.Get(3, 0), 5);
}

TEST(GridModel, MillionRowsWithAFewOddHeights) {
    RecordingModel m;
    m.SetRowCount(1'000'000);
    const std::map<int, int> odd{{10, 40}, {500'000, 7}, {999'999, 55}};
    for (auto [row, h] : odd) m.SetRowHeights(row, h);
    for (auto [row, h] : odd) {
        EXPECT_EQ(m.GetRowHeights(row), h);
        // Looks at a neighbour to see that the odd height did not spread. The last row has none
        // after it, so the row before it is used.
        EXPECT_EQ(m.GetRowHeights(row + (row == 999'999 ? -1 : 1)), 18);
    }
    m.SetTopRow(499'995);
    // Header row, then five default rows, then the odd one.
    const QRect r = m.CellRect(1, 500'000);
    // The header takes 19 pixels and rows 499,995 to 499,999 take 95, so the odd row starts at
    // 114.
    EXPECT_EQ(r.top(), kRowStep + 5 * kRowStep);
    EXPECT_EQ(r.height(), 7);
    EXPECT_EQ(m.MouseCoord(10, r.top() + 3), (TGridCoord{0, 500'000}));
    EXPECT_EQ(m.MouseCoord(70, r.top() + 7), (TGridCoord{1, 500'000})) << "the line belongs to the cell above";
    EXPECT_EQ(m.MouseCoord(70, r.top() + 8), (TGridCoord{1, 500'001}));

    // The last row (55 high) and the rows above it fill the view: 300 - 19 + 1 = 282 pixels.
    TGridDrawInfo info;
    m.CalcDrawInfo(info);
    const TGridCoord maxTop = m.CalcMaxTopLeft({4, 999'999}, info);
    // The last row with its line takes 56 of the 282 pixels, and 226 / 19 leaves room for 11 more
    // rows, so the first row is 999,988.
    EXPECT_EQ(maxTop.Y, 999'999 - (282 - 56) / kRowStep);
    m.ModifyScrollBar(1, TGridModel::SB_BOTTOM, 0);
    EXPECT_EQ(m.TopRow(), maxTop.Y);
    // The bar counts from 0 at the first scrollable row, so its position is the first row less the
    // one fixed row.
    EXPECT_EQ(m.positions[1], maxTop.Y - 1);
}

TEST(GridModel, CellAndPixelAgreeAtEveryScrollPosition) {
    RecordingModel m;
    m.SetColCount(12);
    m.SetRowCount(60);
    // Uneven sizes, here and in the columns, make an error show up that equal steps would hide,
    // such as using the size of a neighbouring cell.
    for (int r = 0; r < 60; r += 7) m.SetRowHeights(r, 10 + r);
    for (int c = 0; c < 12; c += 3) m.SetColWidths(c, 20 + 9 * c);
    TGridDrawInfo info;
    m.CalcDrawInfo(info);
    const TGridCoord maxTop = m.CalcMaxTopLeft({11, 59}, info);
    for (int top = 1; top <= maxTop.Y; ++top) {
        for (int left = 1; left <= maxTop.X; ++left) {
            m.MoveTopLeft(left, top);
            // The last fully visible cell depends on the scroll position, so the info has to be
            // calculated again after each move.
            m.CalcDrawInfo(info);
            for (int row : {0, top, (top + info.Vert.LastFullVisibleCell) / 2, info.Vert.LastFullVisibleCell}) {
                for (int col : {0, left, info.Horz.LastFullVisibleCell}) {
                    const QRect r = m.CellRect(col, row);
                    ASSERT_FALSE(r.isEmpty()) << col << "," << row << " at " << left << "," << top;
                    // QRect counts its bottom right pixel as inside, so one pixel further is the
                    // grid line, which still belongs to this cell.
                    for (QPoint p : {r.topLeft(), r.center(), r.bottomRight(), r.bottomRight() + QPoint(1, 1)})
                        ASSERT_EQ(m.MouseCoord(p.x(), p.y()), (TGridCoord{col, row}))
                            << p.x() << "," << p.y() << " at " << left << "," << top;
                }
            }
            if (top > 1) {
                EXPECT_TRUE(m.CellRect(2, top - 1).isEmpty()) << "scrolled away";
            }
            EXPECT_EQ(m.MouseCoord(info.Horz.GridBoundary + 1000, 5), (TGridCoord{-1, -1}));
        }
    }
}

TEST(GridModel, ScrollCodesMoveTheFirstRow) {
    // A page is 13 rows, one less than fits, so that a row of the old page stays in view: from 1
    // to 14 and from 30 to 17. A thumb position gets the fixed row added, 40 giving 41, and is
    // clamped to 86, from where rows 86 to 99 fill the view.
    const struct {
        int code, pos, from, expected;
    } cases[] = {
        {TGridModel::SB_LINEDOWN, 0, 1, 2},
        {TGridModel::SB_LINEUP, 0, 1, 1},
        {TGridModel::SB_LINEUP, 0, 10, 9},
        {TGridModel::SB_PAGEDOWN, 0, 1, 14},
        {TGridModel::SB_PAGEUP, 0, 30, 17},
        {TGridModel::SB_THUMBTRACK, 40, 1, 41},
        {TGridModel::SB_THUMBPOSITION, 10, 1, 11},
        {TGridModel::SB_THUMBTRACK, 500, 1, 86},
        {TGridModel::SB_TOP, 0, 50, 1},
        {TGridModel::SB_BOTTOM, 0, 1, 86},
        {TGridModel::SB_ENDSCROLL, 0, 7, 7},
    };
    for (const auto& c : cases) {
        RecordingModel m;
        m.SetRowCount(100);  // 14 rows fit fully under the header: 300 - 19 = 281 = 14 * 19 + 15
        m.SetTopRow(c.from);
        m.ModifyScrollBar(1, c.code, c.pos);
        EXPECT_EQ(m.TopRow(), c.expected) << "code " << c.code << " from " << c.from;
        EXPECT_EQ(m.positions[1], c.expected - 1);
    }
}

TEST(GridModel, ScrollingNearMovesPixelsAndFarRepaints) {
    RecordingModel m;
    m.SetRowCount(100);
    m.Clear();
    m.SetTopRow(2);
    ASSERT_EQ(m.scrolls.size(), 1u);
    // Negative because the contents move up when the first row goes down by one.
    EXPECT_EQ(m.scrolls[0].dy, -kRowStep);
    EXPECT_EQ(m.scrolls[0].r, EdgeRect(0, kRowStep, 400, 300)) << "below the header, fixed columns included";
    EXPECT_EQ(m.invalidateAll, 0);
    EXPECT_EQ(m.calls.back(), "TopLeftChanged");
    m.Clear();
    m.SetTopRow(60);
    EXPECT_TRUE(m.scrolls.empty());
    // None of the old rows is still in view, so there are no pixels worth moving.
    EXPECT_EQ(m.invalidateAll, 1);
    m.Clear();
    // More columns than fit are needed for a move in both directions. The second Clear then
    // removes what the new count itself recorded.
    m.SetColCount(20);
    m.Clear();
    m.MoveTopLeft(2, 61);
    // The header may move only sideways and the fixed column only up or down, while the data moves
    // both ways, so one scroll of the whole area would shift the fixed cells wrongly.
    ASSERT_EQ(m.scrolls.size(), 3u) << "header, fixed column and data scroll apart";
    EXPECT_EQ(m.scrolls[0].dx, -kColStep);
    EXPECT_EQ(m.scrolls[0].dy, 0);
    EXPECT_EQ(m.scrolls[1].dx, 0);
    EXPECT_EQ(m.scrolls[2].dy, -kRowStep);
}

TEST(GridModel, ScrollRangesFollowCountsAndTheBottomBand) {
    RecordingModel m;
    m.SetRowCount(100);
    // The first row can go from 1 to 86, which gives a range of 85, and the page is the 14 rows
    // that fit.
    EXPECT_EQ(m.ranges[1], (std::pair<int, int>{85, 14}));
    m.bottomBand = true;
    // The model is not told that the band has appeared, so the range has to be updated by hand.
    m.UpdateScrollRange();
    EXPECT_EQ(m.ranges[1], (std::pair<int, int>{86, 14})) << "the band scrolls like one more row";
    m.ModifyScrollBar(1, TGridModel::SB_BOTTOM, 0);
    EXPECT_EQ(m.TopRow(), 87);
    EXPECT_EQ(m.ranges[0], (std::pair<int, int>{0, 0})) << "five columns fit";
    m.SetRowCount(3);
    EXPECT_EQ(m.ranges[1], (std::pair<int, int>{0, 0}));
    // The first row was 87. With three rows everything fits, so it has to come back to 1.
    EXPECT_EQ(m.TopRow(), 1) << "a first row past the new range is lowered";
}

TEST(GridModel, RowsThatFitExactlyAreAllShownAtTheBottom) {
    RecordingModel m;
    m.size = QSize(400, kRowStep + 14 * kRowStep - 1);  // the last line falls just outside
    m.SetRowCount(100);
    m.ModifyScrollBar(1, TGridModel::SB_BOTTOM, 0);
    EXPECT_EQ(m.TopRow(), 86);
    EXPECT_EQ(m.VisibleRowCount(), 14);
    // Changes the size in place without a notification; CalcDrawInfo asks for it again, so the new
    // info already has the smaller height.
    m.size.rheight() -= 1;
    TGridDrawInfo info;
    m.CalcDrawInfo(info);
    EXPECT_EQ(m.CalcMaxTopLeft({4, 99}, info).Y, 87) << "one pixel less shows one row less";
}

TEST(GridModel, OneWideColumnScrollsInPixels) {
    RecordingModel m;
    m.SetColCount(1);
    m.SetColWidths(0, 1000);
    m.ModifyScrollBar(0, TGridModel::SB_RIGHT, 0);
    // A single column leaves no other to scroll to, so the bar counts pixels: 1000 wide in a view
    // of 400 leaves 600.
    EXPECT_EQ(m.ColOffset(), 600);
    EXPECT_EQ(m.positions[0], 600);
    // The last argument is the distance of the step: 600 - 7 = 593.
    m.ModifyScrollBar(0, TGridModel::SB_LINEUP, 0, 7);
    EXPECT_EQ(m.ColOffset(), 593);
    m.ModifyScrollBar(0, TGridModel::SB_LEFT, 0);
    EXPECT_EQ(m.ColOffset(), 0);
    // Positive, as the contents move to the right by the whole offset that was left.
    EXPECT_EQ(m.scrolls.back().dx, 593);
}

TEST(GridModel, MovesRunSelectCellFirstAndSelectedCellLast) {
    RecordingModel m;
    m.SetRowCount(100);
    m.Clear();
    m.MoveCurrent(3, 50, true, true);
    // At least three, since the scrolling adds TopLeftChanged between the question and the final
    // notice.
    ASSERT_GE(m.calls.size(), 3u);
    EXPECT_EQ(m.calls.front(), "SelectCell");
    EXPECT_EQ(m.calls.back(), "SelectedCell");
    // With 14 full rows, row 37 on top puts row 50 at the bottom.
    EXPECT_EQ(m.TopRow(), 50 - 13) << "the row is scrolled into view as the last full row";
    m.selectCell = [](int, int r) { return r != 7; };
    m.Clear();
    m.MoveCurrent(2, 7, true, true);
    EXPECT_EQ(m.Current(), (TGridCoord{3, 50})) << "a refused cell ends the move";
    // The question comes before any change, so after a refusal there is nothing to undo and no
    // other notification.
    EXPECT_EQ(m.calls, std::vector<std::string>{"SelectCell"});
}

TEST(GridModel, SelectionChangesInvalidateOnlyTheDifference) {
    const struct {
        const char* what;
        // Rectangles reach to the start of the next cell and so include the grid line. Growing
        // from row 2 to row 3 repaints row 3 alone, x 65 to 195 and y 57 to 76.
        TGridRect from, to;
        std::vector<QRect> expected;
    } cases[] = {
        {"grows by a row", {1, 1, 2, 2}, {1, 1, 2, 3}, {EdgeRect(kColStep, 3 * kRowStep, 3 * kColStep, 4 * kRowStep)}},
        {"unchanged", {1, 1, 2, 2}, {1, 1, 2, 2}, {}},
        {"disjoint",
         {1, 1, 1, 1},
         {3, 3, 3, 3},
         {EdgeRect(kColStep, kRowStep, 2 * kColStep, 2 * kRowStep),
          EdgeRect(3 * kColStep, 3 * kRowStep, 4 * kColStep, 4 * kRowStep)}},
        {"shrinks by a column",
         {1, 1, 3, 2},
         {1, 1, 2, 2},
         {EdgeRect(3 * kColStep, kRowStep, 4 * kColStep, 3 * kRowStep)}},
    };
    for (const auto& c : cases) {
        RecordingModel m;
        m.SetSelection(c.from);
        // Setting the first selection has recorded repaints of its own, which must not be
        // compared.
        m.Clear();
        m.SetSelection(c.to);
        EXPECT_EQ(m.invalidated, c.expected) << c.what;
    }
}

TEST(GridModel, RangeSelectionKeepsTheAnchor) {
    RecordingModel m;
    m.MoveCurrent(2, 2, true, false);
    // The last argument says whether the anchor comes along. With false it stays at (1, 1), and
    // the range runs from there to the new cell.
    EXPECT_EQ(m.Selection(), (TGridRect{1, 1, 2, 2}));
    m.StoreOptions(kDefaultGridOptions & ~goRangeSelect);
    m.MoveCurrent(3, 3, true, false);
    EXPECT_EQ(m.Selection(), (TGridRect{3, 3, 3, 3})) << "without range select the anchor follows";
}

TEST(GridModel, UnitedRowsAreSelectedAndRepaintedWhole) {
    RecordingModel m;
    m.SetColCount(6);
    m.SetDrawCellStyle(dcsCustomUnitedRow);
    m.unite = [](int, int r) { return r == 3; };
    m.MoveCurrent(4, 3, true, true);
    EXPECT_EQ(m.Col(), 1) << "the current column of a united row is FixedCols";
    EXPECT_EQ(m.Selection(), (TGridRect{1, 3, 5, 3}));
    // Column 2 is widened to the right up to the last column of the united row, ending before its
    // line: 6 * 65 - 1 = 389.
    EXPECT_EQ(m.BoxRect(2, 3, 2, 3), EdgeRect(2 * kColStep, 3 * kRowStep, 6 * kColStep - 1 - 0, 4 * kRowStep - 1));
    m.Clear();
    m.InvalidateCell(2, 3);
    ASSERT_EQ(m.invalidated.size(), 1u);
    // The repaint also takes in the fixed column, although the cell asked for is in column 2.
    EXPECT_EQ(m.invalidated[0].left(), 0);
    EXPECT_EQ(m.invalidated[0].top(), 3 * kRowStep);
}

TEST(GridModel, RowSelectSpansTheRow) {
    RecordingModel m;
    m.StoreOptions(goRowSelect | goAlwaysShowEditor);
    // The options kept are not always those passed in: row select removes goAlwaysShowEditor, and
    // goThumbTracking is added in each case, even to 0.
    EXPECT_EQ(m.Options(), goRowSelect | goThumbTracking);
    EXPECT_EQ(m.Selection(), (TGridRect{1, 1, 4, 1}));
    m.StoreOptions(0);
    EXPECT_EQ(m.Options(), goThumbTracking);
}

TEST(GridModel, CollapsedColumnsAndTheirButtons) {
    RecordingModel m;
    m.SetColCount(8);
    m.SetColWidths(2, 100);
    // Header block rooted at column 2 spans columns 2..4.
    m.cellInfo = [](int c, int r, TCellInfo& i) {
        if (r == 0 && c >= 2 && c <= 4)
            i = {c == 2 ? 2 : 2 - c, 0, c == 2};
        else
            i = {};
    };
    m.collapsible = true;
    // Called for the root, but it has to reach each column of the block, or parts of a united
    // header would stay wide.
    m.Collapse(2, 0, true);
    for (int c : {2, 3, 4}) EXPECT_EQ(m.GetColWidths(c), TGridModel::kCollapsedWidth) << c;
    EXPECT_EQ(m.GetColWidths(5), 64);
    // GetColWidths answers with the collapsed width while the table still holds 100, which is what
    // opening the column again returns to.
    EXPECT_EQ(m.ColWidths().Entry(2), 100) << "the stored width is kept";
    const QRect root = m.CellRect(2, 0);
    EXPECT_TRUE(m.InCollapsingButtonRect(root.left() + 7, root.top() + 7));
    // The button reaches 7 pixels from the left edge of the cell; 8 is just outside.
    EXPECT_FALSE(m.InCollapsingButtonRect(root.left() + 8, root.top() + 2));
    const QRect inner = m.CellRect(3, 0);
    EXPECT_FALSE(m.InCollapsingButtonRect(inner.left() + 1, inner.top() + 1)) << "only the root has a button";
    const QRect data = m.CellRect(2, 1);
    EXPECT_FALSE(m.InCollapsingButtonRect(data.left() + 1, data.top() + 1));
    m.Collapse(2, 0, false);
    EXPECT_EQ(m.GetColWidths(2), 100);
}

TEST(GridModel, MovingColumnsCarriesWidthsFlagsAndTheCurrentCell) {
    RecordingModel m;
    m.SetColCount(6);
    m.SetColWidths(1, 11);
    m.SetCollapsed(1, true);
    m.MoveCurrent(1, 1, false, true);
    m.MoveColumn(1, 4);
    EXPECT_EQ(m.ColWidths().Entry(4), 11);
    // The default of the old column 2 has moved up into place 1.
    EXPECT_EQ(m.ColWidths().Entry(1), -1);
    EXPECT_TRUE(m.GetCollapsed(4));
    EXPECT_FALSE(m.GetCollapsed(1));
    EXPECT_EQ(m.Col(), 4);
    m.MoveColumn(4, 1);
    // Moving back leaves defaults at the end of the list, and those are trimmed, so two entries
    // remain.
    EXPECT_EQ(m.ColWidths().Entries(), (std::vector<int32_t>{-1, 11}));

    // A moved item takes its new place and those between shift by one to close the gap. From 3 to
    // 6, index 4 becomes 3 and 6 becomes 5; from 6 to 3, index 3 becomes 4 and 5 becomes 6.
    // Indexes outside the span stay.
    const struct {
        int pos, from, to, expected;
    } adjust[] = {{3, 3, 6, 6}, {4, 3, 6, 3}, {6, 3, 6, 5}, {7, 3, 6, 7}, {2, 3, 6, 2},
                  {6, 6, 3, 3}, {3, 6, 3, 4}, {5, 6, 3, 6}, {1, 6, 3, 1}};
    for (const auto& a : adjust) {
        // MoveAdjust changes its first argument in place, so it gets a copy.
        int32_t p = a.pos;
        MoveAdjust(p, a.from, a.to);
        EXPECT_EQ(p, a.expected) << a.pos << " " << a.from << "->" << a.to;
    }
}

TEST(GridModel, DeletingTheLastRowLeavesAnEmptyGrid) {
    RecordingModel m;
    // Without a fixed row, row 0 is an ordinary row and the grid can be deleted down to nothing.
    m.SetFixedRows(0);
    m.SetRowCount(2);
    m.SetRowHeights(0, 30);
    m.DeleteRow(0);
    EXPECT_EQ(m.RowCount(), 1);
    EXPECT_EQ(m.GetRowHeights(0), 18) << "the height went with its row";
    m.DeleteRow(0);
    EXPECT_TRUE(m.Empty());
    m.DeleteColumn(2);
    // Columns can still be deleted while the grid has no rows.
    EXPECT_EQ(m.ColCount(), 4);
}

TEST(GridModel, SelectionDifferenceCoversTheSymmetricDifference) {
    const QRect a(0, 0, 10, 10), b(5, 5, 10, 10);
    const auto parts = SelectionDifference(a, b);
    EXPECT_EQ(parts.size(), 4u);
    for (int x = 0; x < 15; ++x)
        for (int y = 0; y < 15; ++y) {
            // True for a pixel in exactly one of the two rectangles: (2, 2) lies in a alone and
            // must be covered, while (7, 7) lies in both and must not be. A pixel in neither, such
            // as (12, 2), is not checked.
            const bool inDiff = a.contains(x, y) != b.contains(x, y);
            bool covered = false, coversIntersection = false;
            for (const QRect& r : parts) {
                covered |= r.contains(x, y);
                coversIntersection |= r.contains(x, y) && a.contains(x, y) && b.contains(x, y);
            }
            if (inDiff) {
                EXPECT_TRUE(covered) << x << "," << y;
            }
            EXPECT_FALSE(coversIntersection) << x << "," << y;
        }
}

}  // namespace
}  // namespace kiv
