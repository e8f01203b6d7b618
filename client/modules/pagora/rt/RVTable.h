// A table item: rows × columns of cells, each cell an item list of its own. A merged cell spans
// RowSpan × ColSpan positions; the positions it covers hold no cell. The table keeps its
// selection (a rectangle of cell positions, and the cell being edited) and the structural
// operations the editor's table commands run on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVItem.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora::rt {

struct TRVBooleanRect {
    bool Left = true;
    bool Top = true;
    bool Right = true;
    bool Bottom = true;
    bool operator==(const TRVBooleanRect&) const = default;
};

// Where a cell's content stands when the cell is taller than it.
enum TRVCellVAlign : int32_t { rvcTop, rvcMiddle, rvcBottom, rvcVDefault };

class TRVTableCellData : public TCustomRVData {
public:
    explicit TRVTableCellData(TRVStyle* style) : TCustomRVData(style, true) {}

    // The cell's own attributes (not its content, nor its spans) taken from another cell.
    void AssignAttributes(const TRVTableCellData& from);

    TColor Color = clNone;
    TColor BorderColor = clNone;
    int32_t BestWidth = 0;
    int32_t BestHeight = 0;
    int32_t RowSpan = 1;
    int32_t ColSpan = 1;
    int32_t VAlign = rvcVDefault;  // the default stands at the top
    TRVBooleanRect VisibleBorders;
};

// A rectangle of cell positions: its top row, left column and how many rows and columns it holds.
struct TRVCellRect {
    int TopRow = 0;
    int LeftCol = 0;
    int RowSpan = 0;
    int ColSpan = 0;
    bool operator==(const TRVCellRect&) const = default;
};

class TRVTableItemInfo : public TCustomRVItemInfo {
public:
    // A table of rows × cols cells whose lists use the sheet style.
    TRVTableItemInfo(size_t rows, size_t cols, TRVStyle* style);

    bool FullWidth() const override { return true; }

    size_t RowCount() const { return rows_.size(); }
    size_t ColCount() const { return cols_; }
    // The cell at that position; nullptr where a merged cell covers it.
    TRVTableCellData* Cell(size_t row, size_t col) const { return rows_[row][col].get(); }
    // The position of the cell that holds (row, col): the position itself, or the top-left of the
    // merged cell covering it.
    void CellOwner(size_t row, size_t col, size_t& ownerRow, size_t& ownerCol) const;

    // The row count, rows added with the current number of columns or dropped from the end; and
    // the column count of every row. Only for a table being read (no merged cells yet); a table
    // made smaller loses its selection and edited cell.
    void SetRowCount(size_t rows);
    void SetColCount(size_t cols);

    // Makes the cell at (topRow, leftCol) span rowSpan × colSpan positions; the items of the cells
    // it now covers are appended to its own. A merged cell inside the rectangle is taken in whole;
    // the merge is refused (False, nothing changed) when the rectangle leaves the table, begins at
    // a covered position, cuts through a merged cell, or, without allowMergeRC, would leave a
    // whole row or column covered.
    bool MergeCells(int topRow, int leftCol, int colSpan, int rowSpan, bool allowMergeRC);

    // Selection. A rectangle from (startRow, startCol) over rowOffs and colOffs more positions
    // (negative offsets go up and left).
    void Select(int startRow, int startCol, int rowOffs, int colOffs);
    void SelectRows(int startRow, int count);
    void SelectCols(int startCol, int count);
    void Deselect();
    // The corners as selected, unordered; False without a selection.
    bool GetSelectionBounds(int& startRow, int& startCol, int& endRow, int& endCol) const;
    // The selection as an ordered rectangle grown until every merged cell it touches lies wholly
    // inside; with includeEditedCell the cell being edited counts as selected. False without one.
    bool GetNormalizedSelectionBounds(bool includeEditedCell, TRVCellRect& rect) const;
    bool IsCellSelected(size_t row, size_t col) const;
    // The cell being edited (the caret's cell); -1 for none.
    void SetEditedCell(int row, int col);
    bool GetEditedCell(int& row, int& col) const;

    // Count new rows at index (0 to RowCount), each cell's attributes copied from row copyIndex;
    // a merged cell reaching across the index grows over them. With select the new rows become the
    // selection. The same for columns.
    void InsertRows(int index, int count, int copyIndex, bool select);
    void InsertCols(int index, int count, int copyIndex, bool select);
    // Relative to the selection (the edited cell included).
    void InsertRowsAbove(int count);
    void InsertRowsBelow(int count);
    void InsertColsLeft(int count);
    void InsertColsRight(int count);
    // Removes rows (columns); a merged cell losing its first row moves down to the next remaining
    // one, and every merged cell shrinks by the positions it loses.
    void DeleteRows(int index, int count);
    void DeleteCols(int index, int count);
    void DeleteSelectedRows();
    void DeleteSelectedCols();

    bool CanMergeSelectedCells(bool allowMergeRC) const;
    // Merges the selection rectangle into its top-left cell, which is then selected.
    bool MergeSelectedCells(bool allowMergeRC);
    // Splits every merged cell of the selection rectangle into rows, columns or both; the new cells
    // take the merged cell's attributes.
    void UnmergeSelectedCells(bool unmergeRows, bool unmergeCols);

    TColor Color = clNone;
    TColor CellBorderColor = clNone;
    int32_t BestWidth = 0;
    int32_t BorderWidth = 0;
    int32_t BorderVSpacing = 2;
    int32_t BorderHSpacing = 2;
    int32_t CellBorderStyle = 0;
    int32_t CellBorderWidth = 0;
    int32_t CellHSpacing = 2;
    int32_t CellVSpacing = 2;
    int32_t CellHPadding = 1;
    int32_t CellVPadding = 1;
    TRVBooleanRect VisibleBorders;

private:
    using TRow = std::vector<std::unique_ptr<TRVTableCellData>>;

    std::unique_ptr<TRVTableCellData> NewCellLike(const TRVTableCellData* model) const;
    // No selection and no edited cell (positions that may no longer exist).
    void ForgetSelection();
    // The cell that holds (row, col) (see CellOwner).
    TRVTableCellData& OwnerCell(size_t row, size_t col) const;
    bool Inside(int row, int col) const {
        return row >= 0 && col >= 0 && static_cast<size_t>(row) < rows_.size() && static_cast<size_t>(col) < cols_;
    }

    TRVStyle* style_;
    size_t cols_;
    std::vector<TRow> rows_;
    bool selected_ = false;
    int selStartRow_ = 0, selStartCol_ = 0, selEndRow_ = 0, selEndCol_ = 0;
    int editedRow_ = -1, editedCol_ = -1;
};

// The marker lists of the list and of every cell of its tables, tables in cells included, each
// counted (TRVMarkerList::Recount) over the list's style sheet.
void RecountAllMarkers(TCustomRVData& data);

}  // namespace pagora::rt
