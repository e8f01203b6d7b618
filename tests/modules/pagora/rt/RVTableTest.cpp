// The table item: merged cells and the positions they cover, the selection rectangle grown over
// merged cells, and the structural operations (insert, delete, merge, unmerge) keeping every
// merged cell whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TableLayout.h"

namespace pagora::rt {
namespace {

using test::Layout;

// Each cell holds one text, its letter in row-major order ("a", "b", ...).
void Letter(TRVTableItemInfo& table) {
    // The letters show where each text ends up after an operation. Call this before any merge,
    // since a covered position has no cell to add to.
    char letter = 'a';
    for (size_t r = 0; r < table.RowCount(); ++r)
        for (size_t c = 0; c < table.ColCount(); ++c) {
            auto text = std::make_unique<TRVTextItemInfo>();
            text->SetText(std::string(1, letter++));
            table.Cell(r, c)->AddItem(std::move(text));
        }
}

// MergeCells takes the column span before the row span, while a layout string writes rows before
// columns: MergeCells(0, 1, 2, 3) shows as "3x2". A "-" marks a covered position and "|" separates
// rows.
TEST(RVTable, MergeTakesWholeMergedCellsAndRefusesToCutThem) {
    struct Case {
        int row, col, colSpan, rowSpan;
        bool allowRC;
        bool merged;
        const char* layout;  // after the merge
    };
    // The 3 × 4 table after the first merge: a, b, e and f have joined in one cell at (0,0).
    const char* const untouched = "2x2:abef - 1x1:c 1x1:d | - - 1x1:g 1x1:h | 1x1:i 1x1:j 1x1:k 1x1:l";
    // In a merge the texts join in row-major order of the cells that hold them, so the 3 × 3 case
    // reads "abef" first and then c, g, i, j, k. Four columns by two rows would leave row 1 with
    // no cell of its own, which needs allowRC. Merging only the last row doesn't, as its one cell
    // still starts there.
    for (const Case& c : {
             Case{1, 1, 2, 1, true, false, untouched},   // begins at a covered position
             Case{0, 1, 2, 1, true, false, untouched},   // the same from its top row
             Case{1, 0, 1, 2, true, false, untouched},   // cuts the merged cell in two
             Case{0, 2, 1, 4, true, false, untouched},   // leaves the table
             Case{2, 0, 0, 1, true, false, untouched},   // no columns
             Case{0, 0, 3, 3, true, true, "3x3:abefcgijk - - 1x1:d | - - - 1x1:h | - - - 1x1:l"},
             Case{1, 2, 2, 2, true, true, "2x2:abef - 1x1:c 1x1:d | - - 2x2:ghkl - | 1x1:i 1x1:j - -"},
             Case{2, 0, 4, 1, true, true, "2x2:abef - 1x1:c 1x1:d | - - 1x1:g 1x1:h | 1x4:ijkl - - -"},
             Case{2, 0, 4, 1, false, true, "2x2:abef - 1x1:c 1x1:d | - - 1x1:g 1x1:h | 1x4:ijkl - - -"},
             // Without allowMergeRC no merge leaves whole rows or columns covered.
             Case{0, 0, 4, 2, false, false, untouched},
             Case{0, 2, 2, 3, false, false, untouched},
             Case{0, 2, 2, 3, true, true, "2x2:abef - 3x2:cdghkl - | - - - - | 1x1:i 1x1:j - -"},
             Case{0, 3, 1, 3, false, true, "2x2:abef - 1x1:c 3x1:dhl | - - 1x1:g - | 1x1:i 1x1:j 1x1:k -"},
         }) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " " + std::to_string(c.colSpan) + "x" +
                     std::to_string(c.rowSpan));
        TRVStyle style;
        TRVTableItemInfo table(3, 4, &style);
        Letter(table);
        ASSERT_TRUE(table.MergeCells(0, 0, 2, 2, true));
        // The layout is compared after a refusal too, so a refused merge must not have changed a
        // single cell.
        EXPECT_EQ(table.MergeCells(c.row, c.col, c.colSpan, c.rowSpan, c.allowRC), c.merged);
        EXPECT_EQ(Layout(table), c.layout);
    }
}

TEST(RVTable, TheNormalisedSelectionGrowsOverMergedCellsAndTakesTheEditedCell) {
    TRVStyle style;
    TRVTableItemInfo table(4, 4, &style);
    ASSERT_TRUE(table.MergeCells(1, 1, 2, 2, true));  // rows 1-2, columns 1-2
    TRVCellRect rect;
    EXPECT_FALSE(table.GetNormalizedSelectionBounds(true, rect));

    // The last two arguments are distances to the other corner and not counts, so 0, 0 selects one
    // cell.
    table.Select(2, 2, 1, 1);  // (2,2) to (3,3): (2,2) is covered by the merged cell
    ASSERT_TRUE(table.GetNormalizedSelectionBounds(false, rect));
    // The rectangle is first row, first column, row count, column count. Growing from (2,2) back
    // to the merged cell's start at (1,1), with the end still at (3,3), gives three rows and three
    // columns.
    EXPECT_EQ(rect, (TRVCellRect{1, 1, 3, 3}));
    EXPECT_TRUE(table.IsCellSelected(1, 1));
    EXPECT_FALSE(table.IsCellSelected(0, 3));

    table.Select(3, 0, 0, 1);  // a reversed one-row selection needs no growing
    int sr = 0, sc = 0, er = 0, ec = 0;
    ASSERT_TRUE(table.GetSelectionBounds(sr, sc, er, ec));
    EXPECT_EQ((std::vector<int>{sr, sc, er, ec}), (std::vector<int>{3, 0, 3, 1}));
    ASSERT_TRUE(table.GetNormalizedSelectionBounds(false, rect));
    // The same cells in two forms: the bounds name both corners, 3,0 to 3,1, while the rectangle
    // gives a start and counts, one row and two columns.
    EXPECT_EQ(rect, (TRVCellRect{3, 0, 1, 2}));

    // The edited cell alone, and with a selection; a covered position edits its merged cell.
    table.Deselect();
    table.SetEditedCell(2, 1);
    // Position (2,1) is being edited, but with false the edited cell isn't considered, and nothing
    // is selected.
    EXPECT_FALSE(table.GetNormalizedSelectionBounds(false, rect));
    ASSERT_TRUE(table.GetNormalizedSelectionBounds(true, rect));
    EXPECT_EQ(rect, (TRVCellRect{1, 1, 2, 2}));
    table.Select(0, 0, 0, 0);
    ASSERT_TRUE(table.GetNormalizedSelectionBounds(true, rect));
    // The selected cell (0,0) and the edited merged cell, rows 1-2 and columns 1-2, are joined
    // into one rectangle of 3 × 3.
    EXPECT_EQ(rect, (TRVCellRect{0, 0, 3, 3}));

    // Out-of-table selections are none.
    table.Select(3, 3, 1, 0);
    // Row 3 plus a distance of 1 is row 4, one past the last row of this table.
    EXPECT_FALSE(table.GetSelectionBounds(sr, sc, er, ec));
}

TEST(RVTable, InsertedRowsAndColumnsCopyAttributesAndGrowMergedCellsAcrossThem) {
    // The index says where the new rows or columns begin, and copy is the row or column, numbered
    // before the insertion, whose attributes they take.
    struct Case {
        bool rows;
        int index, count, copy;
        const char* layout;
    };
    // 3 × 3, the middle column's top two cells merged, cell (2,0) coloured 7.
    for (const Case& c : {
             // Two rows inserted at 1 fall between the merged cell's two rows, so it grows from 2
             // to 4. An insertion at its edge or outside it leaves its size alone and at most
             // moves it.
             Case{true, 1, 2, 2, "1x1 4x1 1x1 | 1x1 - 1x1 | 1x1 - 1x1 | 1x1 - 1x1 | 1x1 1x1 1x1"},
             Case{true, 0, 1, 2, "1x1 1x1 1x1 | 1x1 2x1 1x1 | 1x1 - 1x1 | 1x1 1x1 1x1"},
             Case{true, 3, 1, 2, "1x1 2x1 1x1 | 1x1 - 1x1 | 1x1 1x1 1x1 | 1x1 1x1 1x1"},
             Case{false, 2, 1, 0, "1x1 2x1 1x1 1x1 | 1x1 - 1x1 1x1 | 1x1 1x1 1x1 1x1"},
             Case{false, 1, 1, 0, "1x1 1x1 2x1 1x1 | 1x1 1x1 - 1x1 | 1x1 1x1 1x1 1x1"},
         }) {
        SCOPED_TRACE(std::to_string(c.rows) + " " + std::to_string(c.index));
        TRVStyle style;
        TRVTableItemInfo table(3, 3, &style);
        ASSERT_TRUE(table.MergeCells(0, 1, 1, 2, true));
        // This cell lies both in row 2 and in column 0, the two sources that the cases copy from,
        // so one marked cell serves them all.
        table.Cell(2, 0)->Color = 7;
        table.Cell(2, 0)->VisibleBorders.Top = false;
        if (c.rows)
            table.InsertRows(c.index, c.count, c.copy, true);
        else
            table.InsertCols(c.index, c.count, c.copy, true);
        EXPECT_EQ(Layout(table), c.layout);
        int startRow = 0, startCol = 0, endRow = 0, endCol = 0;
        ASSERT_TRUE(table.GetSelectionBounds(startRow, startCol, endRow, endCol));
        if (c.rows) {
            // The new rows are selected and their first cells copy (2,0).
            EXPECT_EQ((std::vector<int>{startRow, startCol, endRow, endCol}),
                      (std::vector<int>{c.index, 0, c.index + c.count - 1, 2}));
            EXPECT_EQ(table.Cell(static_cast<size_t>(c.index), 0)->Color, 7u);
            EXPECT_FALSE(table.Cell(static_cast<size_t>(c.index), 0)->VisibleBorders.Top);
        } else {
            EXPECT_EQ((std::vector<int>{startRow, startCol, endRow, endCol}), (std::vector<int>{0, c.index, 2, c.index}));
            EXPECT_EQ(table.Cell(2, static_cast<size_t>(c.index))->Color, 7u);
            // Attributes are copied cell by cell along the new column: row 2 takes the colour of
            // (2,0), while row 1 stays uncoloured like (1,0).
            EXPECT_EQ(table.Cell(1, static_cast<size_t>(c.index))->Color, clNone);
        }
    }
}

TEST(RVTable, InsertingBesideTheSelectionPlacesRowsAndColumnsAroundIt) {
    TRVStyle style;
    TRVTableItemInfo table(2, 2, &style);
    Letter(table);
    table.Select(1, 1, 0, 0);
    table.InsertRowsAbove(1);
    EXPECT_EQ(Layout(table), "1x1:a 1x1:b | 1x1 1x1 | 1x1:c 1x1:d");
    // The selection stays with "d", which the row inserted above has moved to row 2. The new row
    // therefore goes under "c" and "d", and the columns below go to either side of "d".
    table.InsertRowsBelow(1);
    EXPECT_EQ(Layout(table), "1x1:a 1x1:b | 1x1 1x1 | 1x1:c 1x1:d | 1x1 1x1");
    table.InsertColsLeft(1);
    table.InsertColsRight(2);
    EXPECT_EQ(Layout(table), "1x1:a 1x1 1x1:b 1x1 1x1 | 1x1 1x1 1x1 1x1 1x1 | 1x1:c 1x1 1x1:d 1x1 1x1 | 1x1 1x1 1x1 1x1 1x1");
    // Without a selection nothing is inserted.
    table.Deselect();
    table.InsertRowsAbove(1);
    EXPECT_EQ(table.RowCount(), 4u);
}

TEST(RVTable, DeletedRowsAndColumnsShrinkMergedCellsAndMoveThoseLosingTheirStart) {
    struct Case {
        bool rows;
        int index, count;
        const char* layout;
    };
    // 4 × 4: a cell of 3 rows and 2 columns at (0,1), one of 2 rows at (2,3).
    for (const Case& c : {
             // Deleting row 0 removes the start of the 3-row cell. The cell moves to the next row
             // with two rows left and keeps all its text, b and c included, while a and d go with
             // their row.
             Case{true, 0, 1, "1x1:e 2x2:bcfgjk - 1x1:h | 1x1:i - - 2x1:lp | 1x1:m 1x1:n 1x1:o -"},
             Case{true, 1, 2, "1x1:a 1x2:bcfgjk - 1x1:d | 1x1:m 1x1:n 1x1:o 1x1:lp"},
             Case{true, 3, 1, "1x1:a 3x2:bcfgjk - 1x1:d | 1x1:e - - 1x1:h | 1x1:i - - 1x1:lp"},
             Case{false, 1, 1, "1x1:a 3x1:bcfgjk 1x1:d | 1x1:e - 1x1:h | 1x1:i - 2x1:lp | 1x1:m 1x1:o -"},
             Case{false, 0, 2, "3x1:bcfgjk 1x1:d | - 1x1:h | - 2x1:lp | 1x1:o -"},
         }) {
        SCOPED_TRACE(std::to_string(c.rows) + " " + std::to_string(c.index));
        TRVStyle style;
        TRVTableItemInfo table(4, 4, &style);
        Letter(table);
        // The spans are given as columns, then rows, so this cell covers columns 1-2 of rows 0-2.
        ASSERT_TRUE(table.MergeCells(0, 1, 2, 3, true));
        ASSERT_TRUE(table.MergeCells(2, 3, 1, 2, true));
        if (c.rows)
            table.DeleteRows(c.index, c.count);
        else
            table.DeleteCols(c.index, c.count);
        EXPECT_EQ(Layout(table), c.layout);
    }
}

TEST(RVTable, DeletingRowsKeepsTheEditedCellWhereItWentAndTheSelectionIsDeleted) {
    TRVStyle style;
    TRVTableItemInfo table(4, 3, &style);
    Letter(table);
    table.SetEditedCell(3, 1);
    table.DeleteRows(1, 2);
    EXPECT_EQ(Layout(table), "1x1:a 1x1:b 1x1:c | 1x1:j 1x1:k 1x1:l");
    int row = 0, col = 0;
    ASSERT_TRUE(table.GetEditedCell(row, col));
    // Two rows above the edited cell went, so row 3 became row 1.
    EXPECT_EQ((std::vector<int>{row, col}), (std::vector<int>{1, 1}));
    table.DeleteCols(1, 1);
    EXPECT_FALSE(table.GetEditedCell(row, col));  // its column went
    // The arguments are the first column and a count.
    table.SelectCols(1, 1);
    table.DeleteSelectedCols();
    EXPECT_EQ(Layout(table), "1x1:a | 1x1:j");
    table.SelectRows(1, 1);
    table.DeleteSelectedRows();
    EXPECT_EQ(Layout(table), "1x1:a");
}

TEST(RVTable, UnmergeSplitsIntoRowsColumnsOrCellsWithTheMergedCellsAttributes) {
    struct Case {
        bool rows, cols;
        const char* layout;
    };
    for (const Case& c : {Case{true, true, "1x1:abdegh 1x1 1x1:c | 1x1 1x1 1x1:f | 1x1 1x1 1x1:i"},
                          Case{true, false, "1x2:abdegh - 1x1:c | 1x2 - 1x1:f | 1x2 - 1x1:i"},
                          Case{false, true, "3x1:abdegh 3x1 1x1:c | - - 1x1:f | - - 1x1:i"},
                          Case{false, false, "3x2:abdegh - 1x1:c | - - 1x1:f | - - 1x1:i"}}) {
        SCOPED_TRACE(std::to_string(c.rows) + std::to_string(c.cols));
        TRVStyle style;
        TRVTableItemInfo table(4, 3, &style);
        Letter(table);
        ASSERT_TRUE(table.MergeCells(0, 0, 2, 3, true));
        table.DeleteRows(3, 1);
        table.Cell(0, 0)->Color = 5;
        // Row 1 is a covered position of the merged cell, so unmerging has to find the whole cell
        // from any place inside it.
        table.Select(1, 0, 0, 0);
        table.UnmergeSelectedCells(c.rows, c.cols);
        // The text isn't shared out: it stays in the first part, and the other parts are empty.
        EXPECT_EQ(Layout(table), c.layout);
        // The new parts take the merged cell's colour.
        if (c.rows) {
            // This is checked only when the rows were split; otherwise (1,0) is still covered and
            // has no cell.
            EXPECT_EQ(table.Cell(1, 0)->Color, 5u);
        }
        if (c.cols) {
            EXPECT_EQ(table.Cell(0, 1)->Color, 5u);
        }
    }
}

TEST(RVTable, MergingTheSelectionSelectsTheMergedCell) {
    TRVStyle style;
    TRVTableItemInfo table(3, 3, &style);
    Letter(table);
    EXPECT_FALSE(table.CanMergeSelectedCells(true));
    table.Select(0, 0, 0, 0);
    EXPECT_FALSE(table.CanMergeSelectedCells(true));  // one cell
    table.Select(0, 1, 1, 1);
    EXPECT_TRUE(table.CanMergeSelectedCells(false));
    EXPECT_TRUE(table.MergeSelectedCells(false));
    EXPECT_EQ(Layout(table), "1x1:a 2x2:bcef - | 1x1:d - - | 1x1:g 1x1:h 1x1:i");
    EXPECT_FALSE(table.CanMergeSelectedCells(true));  // the merged cell fills the selection
    table.SelectRows(0, 2);
    // Merging all of rows 0 and 1 would leave row 1 without a cell of its own, so it's possible
    // only with true.
    EXPECT_FALSE(table.CanMergeSelectedCells(false));
    EXPECT_TRUE(table.MergeSelectedCells(true));
    // The cells' texts are joined in the order of their starts: a at (0,0), the merged "bcef" at
    // (0,1), then d at (1,0).
    EXPECT_EQ(Layout(table), "2x3:abcefd - - | - - - | 1x1:g 1x1:h 1x1:i");
}

}  // namespace
}  // namespace pagora::rt
