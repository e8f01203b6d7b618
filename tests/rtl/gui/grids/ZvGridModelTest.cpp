/*
 * Checks the row, copy and width logic under the grid without creating a widget. TZvGridRows keeps
 * the visible rows and the selection as data row numbers and asks a row source to compare and
 * filter. Reset gives the row count, Refilter then fills the visible rows and Resort orders them,
 * so the tests call them in that sequence. The copy and width functions are free functions checked
 * against literal results or fixture files.
 */
#include "rtl/gui/grids/ZvGridModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <set>

#include "../../../support/TestPaths.h"

namespace kiv {
namespace {

// Cells "r<row>c<col>"; column 0 filters out the rows in `hidden`, column 1 sorts by row descending.
struct Source : TZvRowSource {
    int32_t columns = 2;
    std::set<int32_t> hidden;
    bool filtering = false;
    int32_t ColumnCount() override { return columns; }
    // Column 1 is descending by nature, so a key that is not descending shows the highest row
    // first. Column 0 puts even rows before odd ones and leaves ties within each group for a
    // second key to settle.
    int CompareRows(int32_t col, int32_t a, int32_t b) override { return col == 1 ? b - a : (a % 2) - (b % 2); }
    bool CanFilterRow(int32_t col) override { return filtering && col == 0; }
    bool FilterRow(int32_t, int32_t row) override { return !hidden.count(row); }
};

TEST(ZvGridRows, FilteringKeepsTheModelOrderAndSortingWithoutKeysRestoresIt) {
    Source src;
    TZvGridRows rows;
    rows.Reset(6);
    EXPECT_FALSE(rows.Refilter(src));
    EXPECT_EQ(rows.VisRows(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    src.filtering = true;
    src.hidden = {1, 4};
    EXPECT_TRUE(rows.Refilter(src));
    EXPECT_EQ(rows.VisRows(), (std::vector<int32_t>{0, 2, 3, 5}));
    // Resort works on the rows the filter left, so 1 and 4 stay out while the rest are reordered.
    rows.Resort(src, {{1, false}});
    EXPECT_EQ(rows.VisRows(), (std::vector<int32_t>{5, 3, 2, 0}));
    // The second key reverses a compare that already descends, which gives 0, 2 and then 3, 5.
    rows.Resort(src, {{0, false}, {1, true}});  // even rows first, each group ascending
    EXPECT_EQ(rows.VisRows(), (std::vector<int32_t>{0, 2, 3, 5}));
    rows.Resort(src, {});
    EXPECT_EQ(rows.VisRows(), (std::vector<int32_t>{0, 2, 3, 5}));
    // The index is the position among the visible rows; a filtered row has none and gives -1.
    EXPECT_EQ(rows.VisIndexOf(3), 2);
    EXPECT_EQ(rows.VisIndexOf(4), -1);
}

TEST(ZvGridRows, SelectionStaysAscendingThroughTogglesAndRanges) {
    Source src;
    TZvGridRows rows;
    rows.Reset(8);
    rows.Refilter(src);
    rows.Resort(src, {{1, false}});  // shown 7, 6, ..., 0
    // ToggleRow takes data rows, while ToggleRange below takes shown positions. Data row 5 stands
    // at position 2 here.
    rows.ToggleRow(5);
    rows.ToggleRow(1);
    EXPECT_EQ(rows.Selection(), (std::vector<int32_t>{1, 5}));
    rows.ToggleRange(1, 4);  // shown positions 1..4 hold 6, 5, 4, 3
    // Row 5 was selected and is switched off, 6, 4 and 3 are switched on, and row 1 lies outside
    // the range and is kept.
    EXPECT_EQ(rows.Selection(), (std::vector<int32_t>{1, 3, 4, 6}));
    rows.ToggleRange(4, 1);  // either order, toggled back
    EXPECT_EQ(rows.Selection(), (std::vector<int32_t>{1, 5}));
    EXPECT_TRUE(rows.IsSelected(5));
    EXPECT_FALSE(rows.IsSelected(6));
    // The current row is merged into the result alone: the next call, with 5, no longer returns 3,
    // and 5 is not doubled.
    EXPECT_EQ(rows.SelectedDataRows(3), (std::vector<int32_t>{1, 3, 5})) << "the current row, in model order";
    EXPECT_EQ(rows.SelectedDataRows(5), (std::vector<int32_t>{1, 5}));
    // Unordered and repeated input comes out sorted and without duplicates.
    rows.SetSelection({4, 2, 4, 0});
    EXPECT_EQ(rows.Selection(), (std::vector<int32_t>{0, 2, 4}));
    rows.SelectAllVisible();
    EXPECT_EQ(rows.Selection().size(), 8u);
    // Reset drops the selection and leaves no visible rows until the next Refilter.
    rows.Reset(3);
    EXPECT_TRUE(rows.Selection().empty());
    EXPECT_TRUE(rows.VisRows().empty());
}

TEST(ZvGridRows, MovesNeedAnUnsortedUnfilteredGridAndRoom) {
    Source src;
    TZvGridRows rows;
    rows.Reset(3);
    rows.Refilter(src);
    // canMove and sorted are passed to the call, whereas filtered reaches the rows through
    // Refilter.
    struct Case {
        TRowMoveKind kind;
        int32_t current;
        bool canMove, sorted, filtered, allowed;
    };
    // With rows 0 to 2, down from 2 and up from 0 have no room, and -1 stands for no current row.
    // The other refusals each change one flag of a move that is otherwise allowed.
    const Case cases[] = {
        {TRowMoveKind::rmkDown, 0, true, false, false, true},   {TRowMoveKind::rmkDown, 2, true, false, false, false},
        {TRowMoveKind::rmkUp, 0, true, false, false, false},    {TRowMoveKind::rmkUp, 2, true, false, false, true},
        {TRowMoveKind::rmkDown, 0, false, false, false, false}, {TRowMoveKind::rmkDown, 0, true, true, false, false},
        {TRowMoveKind::rmkDown, 0, true, false, true, false},   {TRowMoveKind::rmkUp, -1, true, false, false, false},
    };
    for (const Case& c : cases) {
        src.filtering = c.filtered;
        src.hidden = {1};
        rows.Refilter(src);
        EXPECT_EQ(rows.CanMoveRowKind(c.kind, c.current, c.canMove, c.sorted), c.allowed)
            << int(c.kind) << " " << c.current << c.canMove << c.sorted << c.filtered;
    }
}

// Opened without text mode, so line ends are compared byte for byte. A missing file is recorded by
// EXPECT, because ASSERT cannot be used in a function that returns a value.
QByteArray Fixture(const char* name) {
    QFile f(QString::fromStdString(kivtest::FixturesDir() + "/zvgrid/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(ZvGridCopy, ThreeRowsOfFourColumnsGiveTheGoldenBytes) {
    const QStringList captions{"Код", "Наименование товара", "Цена", "Ед."};
    // The data is laid out by column: columns[1][2] is the name in the third row. That name holds
    // angle brackets, an ampersand and quotes to exercise the HTML escaping.
    const std::vector<QStringList> columns{{"1", "20", "300"},
                                           {"Гвозди", "Доска обрезная сосновая", "Клей <ПВА> & \"Момент\""},
                                           {"12.50", "7300", "95"},
                                           {"кг", "м3", "шт"}};
    ASSERT_TRUE(CopyIncludesHeader(3, 4));
    EXPECT_EQ(SelectionAsText(captions, columns, true).toUtf8(), Fixture("selection.txt"));
    EXPECT_EQ(SelectionAsHtml(captions, columns, true).toUtf8(), Fixture("selection.html"));
}

TEST(ZvGridCopy, OneCellAndEmptySelections) {
    // Among these cases the header is left out for a single column of at most one row; a second
    // row or a second column brings it in.
    EXPECT_FALSE(CopyIncludesHeader(1, 1));
    EXPECT_FALSE(CopyIncludesHeader(0, 1));
    EXPECT_TRUE(CopyIncludesHeader(1, 2));
    EXPECT_TRUE(CopyIncludesHeader(2, 1));
    EXPECT_EQ(SelectionAsText({"A"}, {{"x"}}, false), QStringLiteral("x"));
    EXPECT_EQ(SelectionAsHtml({"A"}, {{"x"}}, false),
              QStringLiteral("<table><tbody><tr><td>x</td></tr></tbody></table>"));
    EXPECT_EQ(SelectionAsText({"A"}, {{}}, false), QString());
    EXPECT_EQ(SelectionAsHtml({"A"}, {{}}, false), QStringLiteral("<table><tbody></tbody></table>"));
    // With no rows the header stands alone, without a line break after it.
    EXPECT_EQ(SelectionAsText({"A", "B"}, {{}, {}}, true), QStringLiteral("[A]\t[B]"));
    EXPECT_EQ(SelectionAsHtml({"a<b", "B"}, {{}, {}}, true),
              QStringLiteral("<table><thead><tr><th>a&lt;b</th><th>B</th></tr></thead><tbody></tbody></table>"));
}

TEST(ZvGridWidths, TheSpareRoomGoesToTheFlexibleColumnsTheLastTakingTheRest) {
    auto w = FlexibleWidths({100, 50, 80}, {true, false, true}, 300, 1);
    ASSERT_TRUE(w);
    // spare = 300 - (101 + 51 + 81) = 67: 33 to the first, 34 to the last.
    EXPECT_EQ(*w, (std::vector<int32_t>{133, 50, 114}));
    // Both columns with their lines take 101 + 201 = 302, exactly the client, so there is nothing
    // to share and no result.
    EXPECT_FALSE(FlexibleWidths({100, 200}, {true, true}, 302, 1)) << "no spare room";
    EXPECT_FALSE(FlexibleWidths({100}, {false}, 500, 0)) << "nothing flexible";
}

TEST(ZvGridWidths, FilterPanelsSitOverTheHeaderAtLeastSixtyWide) {
    // The panel covers the line on either side of the cell: x is 100 - 1 and the width 80 + 2. For
    // the cell 30 wide that would be 32, so the minimum of 60 applies.
    EXPECT_EQ(FilterPanelRect(QRect(100, 0, 80, 18), 1, 19, 1, true), QRect(99, 0, 82, 19));
    EXPECT_EQ(FilterPanelRect(QRect(100, 0, 30, 18), 1, 19, 1, true), QRect(99, 0, 60, 19));
    // The panel is aligned to the header's bottom: 30 + 1 - 19 = 12.
    EXPECT_EQ(FilterPanelRect(QRect(0, 0, 100, 30), 1, 19, 1, true).top(), 12);
    // A hidden header: 60 wide, right-aligned to the cell's right edge plus the border.
    EXPECT_EQ(FilterPanelRect(QRect(100, 0, 80, 0), 1, 19, 1, false), QRect(121, -1, 60, 19));
}

}  // namespace
}  // namespace kiv
