/*
 * Keeps a table as rows of owned cells, where a merged cell sits at its top left position and the
 * other positions it covers are empty pointers. CellOwner finds the cell behind an empty position,
 * and the editing operations rely on each empty position being covered by a cell. The selection
 * corners and the edited cell are plain positions, so operations that move rows or columns must
 * adjust or drop them. The selection commands turn both into one rectangle of whole cells and then
 * call the operations that take indexes. RecountAllMarkers numbers list markers, going down into
 * the cells of tables.
 */
#include "modules/pagora/rt/RVTable.h"

#include <algorithm>

namespace pagora::rt {

// Takes the look and preferred size only. Items and spans stay as they are: a copied span would
// claim positions that belong to other cells.
void TRVTableCellData::AssignAttributes(const TRVTableCellData& from) {
    Color = from.Color;
    BorderColor = from.BorderColor;
    BestWidth = from.BestWidth;
    BestHeight = from.BestHeight;
    VisibleBorders = from.VisibleBorders;
}

// cols_ starts at 0, so SetRowCount makes empty rows and SetColCount then fills them with cells.
TRVTableItemInfo::TRVTableItemInfo(size_t rows, size_t cols, TRVStyle* style) : style_(style), cols_(0) {
    StyleNo = rvsTable;
    SetRowCount(rows);
    SetColCount(cols);
}

// A null model gives a cell with default attributes. Spans are not taken from the model, so a
// caller that needs a span sets it afterwards.
std::unique_ptr<TRVTableCellData> TRVTableItemInfo::NewCellLike(const TRVTableCellData* model) const {
    auto cell = std::make_unique<TRVTableCellData>(style_);
    if (model) cell->AssignAttributes(*model);
    return cell;
}

void TRVTableItemInfo::SetRowCount(size_t rows) {
    const size_t old = rows_.size();
    // Dropped before shrinking, as the stored positions could lie in the rows that go.
    if (rows < old) ForgetSelection();
    rows_.resize(rows);
    for (size_t r = old; r < rows; ++r) {
        rows_[r].reserve(cols_);
        for (size_t c = 0; c < cols_; ++c) rows_[r].push_back(NewCellLike(nullptr));
    }
}

void TRVTableItemInfo::SetColCount(size_t cols) {
    if (cols < cols_) ForgetSelection();
    for (TRow& row : rows_) {
        const size_t old = row.size();
        row.resize(cols);
        for (size_t c = old; c < cols; ++c) row[c] = NewCellLike(nullptr);
    }
    cols_ = cols;
}

// Gives the position of the cell that covers (row, col), which is the position itself when a cell
// stands there. The position must be inside the table, since it is used as an index unchecked.
void TRVTableItemInfo::CellOwner(size_t row, size_t col, size_t& ownerRow, size_t& ownerCol) const {
    ownerRow = row;
    ownerCol = col;
    if (rows_[row][col]) return;
    // An owner lies at or above and at or left of the position, so only that area is searched,
    // nearest first; r-- > 0 lets the unsigned index reach 0. For (3, 2), a cell at (2, 1) with
    // both spans 2 is the owner, because 2 + 2 > 3 and 1 + 2 > 2.
    for (size_t r = row + 1; r-- > 0;)
        for (size_t c = col + 1; c-- > 0;) {
            const TRVTableCellData* cell = rows_[r][c].get();
            if (cell && r + static_cast<size_t>(cell->RowSpan) > row && c + static_cast<size_t>(cell->ColSpan) > col) {
                ownerRow = r;
                ownerCol = c;
                return;
            }
        }
}

TRVTableCellData& TRVTableItemInfo::OwnerCell(size_t row, size_t col) const {
    size_t r = 0, c = 0;
    CellOwner(row, col, r, c);
    return *rows_[r][c];
}

// Checks the whole rectangle before changing anything, so a refusal leaves the table as it was.
// Note the order of the arguments: colSpan comes before rowSpan, while Select takes its row offset
// first.
bool TRVTableItemInfo::MergeCells(int topRow, int leftCol, int colSpan, int rowSpan, bool allowMergeRC) {
    if (colSpan < 1 || rowSpan < 1 || !Inside(topRow, leftCol) || !Inside(topRow + rowSpan - 1, leftCol + colSpan - 1))
        return false;
    const auto top = static_cast<size_t>(topRow), left = static_cast<size_t>(leftCol);
    const size_t bottom = top + static_cast<size_t>(rowSpan), right = left + static_cast<size_t>(colSpan);
    // The kept cell must stand at the top left; a position covered by another merged cell cannot
    // start a merge.
    if (!rows_[top][left]) return false;
    // Unless allowed, a merge may not join several whole rows or several whole columns. In a table
    // of 3 columns, 2 rows by 3 columns is refused, while 1 row by 3 columns passes if the table
    // has more than one row.
    if (!allowMergeRC && ((rowSpan > 1 && right - left == cols_) || (colSpan > 1 && bottom - top == rows_.size())))
        return false;
    for (size_t r = top; r < bottom; ++r)
        for (size_t c = left; c < right; ++c) {
            const TRVTableCellData* cell = rows_[r][c].get();
            if (cell) {
                // A cell that starts inside must also end inside, or the merge would cut it.
                if (r + static_cast<size_t>(cell->RowSpan) > bottom || c + static_cast<size_t>(cell->ColSpan) > right)
                    return false;
            } else if (r == top || c == left) {
                // A merged cell reaching in from above or from the left covers a position of the
                // first row or column.
                size_t ownerRow = 0, ownerCol = 0;
                CellOwner(r, c, ownerRow, ownerCol);
                if (ownerRow < top || ownerCol < left) return false;
            }
        }
    TRVTableCellData& kept = *rows_[top][left];
    for (size_t r = top; r < bottom; ++r)
        for (size_t c = left; c < right; ++c)
            if ((r != top || c != left) && rows_[r][c]) {
                // The items are taken before the cell is freed, row by row from left to right.
                // Freeing it leaves the position empty, as a covered position has to be.
                kept.TakeItems(*rows_[r][c]);
                rows_[r][c].reset();
            }
    kept.RowSpan = rowSpan;
    kept.ColSpan = colSpan;
    return true;
}

// The offsets lead to the opposite corner and may be negative; 0, 0 selects a single position. A
// corner outside the table clears the selection instead of being clipped.
void TRVTableItemInfo::Select(int startRow, int startCol, int rowOffs, int colOffs) {
    if (!Inside(startRow, startCol) || !Inside(startRow + rowOffs, startCol + colOffs)) {
        Deselect();
        return;
    }
    selected_ = true;
    selStartRow_ = startRow;
    selStartCol_ = startCol;
    selEndRow_ = startRow + rowOffs;
    selEndCol_ = startCol + colOffs;
}

void TRVTableItemInfo::SelectRows(int startRow, int count) {
    if (count < 1 || cols_ == 0) return Deselect();
    // The end corner is included, hence the - 1: in a table of 4 columns the column offset is 3.
    Select(startRow, 0, count - 1, static_cast<int>(cols_) - 1);
}

void TRVTableItemInfo::SelectCols(int startCol, int count) {
    if (count < 1 || rows_.empty()) return Deselect();
    Select(0, startCol, static_cast<int>(rows_.size()) - 1, count - 1);
}

// The corners keep their old values, so they mean something only while selected_ is true. The
// edited cell is not touched.
void TRVTableItemInfo::Deselect() { selected_ = false; }

void TRVTableItemInfo::ForgetSelection() {
    Deselect();
    editedRow_ = editedCol_ = -1;
}

// Gives the corners as they were selected, so the end may lie above or left of the start. When
// there is no selection the arguments are left unchanged.
bool TRVTableItemInfo::GetSelectionBounds(int& startRow, int& startCol, int& endRow, int& endCol) const {
    if (!selected_) return false;
    startRow = selStartRow_;
    startCol = selStartCol_;
    endRow = selEndRow_;
    endCol = selEndCol_;
    return true;
}

// Makes one rectangle of the selection, the edited cell or both, ordered and widened to whole
// cells. The commands on selected cells work from it, and rect is written only on success.
bool TRVTableItemInfo::GetNormalizedSelectionBounds(bool includeEditedCell, TRVCellRect& rect) const {
    const bool edited = includeEditedCell && Inside(editedRow_, editedCol_);
    if (!selected_ && !edited) return false;
    int top = 0, left = 0, bottom = 0, right = 0;  // bottom and right included
    if (selected_) {
        top = std::min(selStartRow_, selEndRow_);
        bottom = std::max(selStartRow_, selEndRow_);
        left = std::min(selStartCol_, selEndCol_);
        right = std::max(selStartCol_, selEndCol_);
    } else {
        top = bottom = editedRow_;
        left = right = editedCol_;
    }
    if (edited) {
        top = std::min(top, editedRow_);
        bottom = std::max(bottom, editedRow_);
        left = std::min(left, editedCol_);
        right = std::max(right, editedCol_);
    }
    // Grown until no merged cell sticks out of it.
    for (bool grown = true; grown;) {
        grown = false;
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) {
                size_t ownerRow = 0, ownerCol = 0;
                CellOwner(static_cast<size_t>(r), static_cast<size_t>(c), ownerRow, ownerCol);
                const TRVTableCellData& owner = *rows_[ownerRow][ownerCol];
                const int r0 = static_cast<int>(ownerRow), c0 = static_cast<int>(ownerCol);
                const int r1 = r0 + owner.RowSpan - 1, c1 = c0 + owner.ColSpan - 1;
                if (r0 < top || c0 < left || r1 > bottom || c1 > right) {
                    top = std::min(top, r0);
                    left = std::min(left, c0);
                    bottom = std::max(bottom, r1);
                    right = std::max(right, c1);
                    grown = true;
                }
            }
    }
    // The inclusive bounds become spans: rows 1 to 3 give TopRow 1 and RowSpan 3.
    rect = {top, left, bottom - top + 1, right - left + 1};
    return true;
}

// Covered positions of a selected merged cell count as selected, while an edited cell alone does
// not. The rectangle is worked out anew on each call.
bool TRVTableItemInfo::IsCellSelected(size_t row, size_t col) const {
    TRVCellRect rect;
    if (!selected_ || !GetNormalizedSelectionBounds(false, rect)) return false;
    const int r = static_cast<int>(row), c = static_cast<int>(col);
    return r >= rect.TopRow && r < rect.TopRow + rect.RowSpan && c >= rect.LeftCol && c < rect.LeftCol + rect.ColSpan;
}

void TRVTableItemInfo::SetEditedCell(int row, int col) {
    if (Inside(row, col)) {
        size_t r = 0, c = 0;
        // Stored as the owner's position, so the edited position names a real cell and not a
        // covered one.
        CellOwner(static_cast<size_t>(row), static_cast<size_t>(col), r, c);
        editedRow_ = static_cast<int>(r);
        editedCol_ = static_cast<int>(c);
    } else {
        editedRow_ = editedCol_ = -1;
    }
}

bool TRVTableItemInfo::GetEditedCell(int& row, int& col) const {
    if (!Inside(editedRow_, editedCol_)) return false;
    row = editedRow_;
    col = editedCol_;
    return true;
}

// The new rows are built apart, fitted to merged cells that cross the index, and only then
// inserted. An index equal to the row count appends; a copyIndex outside the table gives cells
// with default attributes.
void TRVTableItemInfo::InsertRows(int index, int count, int copyIndex, bool select) {
    if (count < 1 || index < 0 || static_cast<size_t>(index) > rows_.size()) return;
    const auto at = static_cast<size_t>(index), n = static_cast<size_t>(count);
    const bool copy = copyIndex >= 0 && static_cast<size_t>(copyIndex) < rows_.size();
    std::vector<TRow> added(n);
    for (TRow& row : added) {
        row.reserve(cols_);
        for (size_t c = 0; c < cols_; ++c)
            row.push_back(NewCellLike(copy ? &OwnerCell(static_cast<size_t>(copyIndex), c) : nullptr));
    }
    // A merged cell reaching across the index grows over the new rows.
    if (at > 0 && at < rows_.size())
        for (size_t c = 0; c < cols_;) {
            size_t ownerRow = at, ownerCol = c;
            CellOwner(at, c, ownerRow, ownerCol);
            TRVTableCellData& owner = *rows_[ownerRow][ownerCol];
            const size_t span = static_cast<size_t>(owner.ColSpan);
            if (ownerRow < at) {
                // A cell over rows 1 to 3 has RowSpan 3; inserting 2 rows at index 2 makes it 5,
                // and the new cells beneath it are emptied.
                owner.RowSpan += count;
                for (TRow& row : added)
                    for (size_t k = ownerCol; k < ownerCol + span; ++k) row[k].reset();
            }
            // Stepping past all columns of the owner makes it grow once and not once per column.
            c = ownerCol + span;
        }
    rows_.insert(rows_.begin() + index, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    if (editedRow_ >= index) editedRow_ += count;
    if (select) {
        SelectRows(index, count);
    } else if (selected_) {
        // Each corner moves on its own. With rows 1 to 3 selected, 2 rows inserted at 2 give rows
        // 1 to 5, and inserted at 1 give rows 3 to 5.
        if (selStartRow_ >= index) selStartRow_ += count;
        if (selEndRow_ >= index) selEndRow_ += count;
    }
}

// InsertRows with the axes exchanged: added holds the new cells of each existing row, and cells
// crossing the index grow in ColSpan.
void TRVTableItemInfo::InsertCols(int index, int count, int copyIndex, bool select) {
    if (count < 1 || index < 0 || static_cast<size_t>(index) > cols_) return;
    const auto at = static_cast<size_t>(index), n = static_cast<size_t>(count);
    const bool copy = copyIndex >= 0 && static_cast<size_t>(copyIndex) < cols_;
    std::vector<TRow> added(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r)
        for (size_t k = 0; k < n; ++k)
            added[r].push_back(NewCellLike(copy ? &OwnerCell(r, static_cast<size_t>(copyIndex)) : nullptr));
    if (at > 0 && at < cols_)
        for (size_t r = 0; r < rows_.size();) {
            size_t ownerRow = r, ownerCol = at;
            CellOwner(r, at, ownerRow, ownerCol);
            TRVTableCellData& owner = *rows_[ownerRow][ownerCol];
            const size_t span = static_cast<size_t>(owner.RowSpan);
            if (ownerCol < at) {
                owner.ColSpan += count;
                for (size_t k = ownerRow; k < ownerRow + span; ++k)
                    for (auto& cell : added[k]) cell.reset();
            }
            // Skips the other rows of the owner, so its ColSpan grows once.
            r = ownerRow + span;
        }
    for (size_t r = 0; r < rows_.size(); ++r)
        rows_[r].insert(rows_[r].begin() + index, std::make_move_iterator(added[r].begin()),
                        std::make_move_iterator(added[r].end()));
    cols_ += n;
    if (editedCol_ >= index) editedCol_ += count;
    if (select) {
        SelectCols(index, count);
    } else if (selected_) {
        if (selStartCol_ >= index) selStartCol_ += count;
        if (selEndCol_ >= index) selEndCol_ += count;
    }
}

void TRVTableItemInfo::InsertRowsAbove(int count) {
    TRVCellRect rect;
    // The first row of the rectangle is the model for the new ones. The selection and the edited
    // cell move down with their cells.
    if (GetNormalizedSelectionBounds(true, rect)) InsertRows(rect.TopRow, count, rect.TopRow, false);
}

void TRVTableItemInfo::InsertRowsBelow(int count) {
    TRVCellRect rect;
    if (GetNormalizedSelectionBounds(true, rect)) {
        // For rows 1 and 2 the new rows go in at index 3 and copy row 2, the last one of the
        // rectangle.
        const int below = rect.TopRow + rect.RowSpan;
        InsertRows(below, count, below - 1, false);
    }
}

void TRVTableItemInfo::InsertColsLeft(int count) {
    TRVCellRect rect;
    if (GetNormalizedSelectionBounds(true, rect)) InsertCols(rect.LeftCol, count, rect.LeftCol, false);
}

void TRVTableItemInfo::InsertColsRight(int count) {
    TRVCellRect rect;
    if (GetNormalizedSelectionBounds(true, rect)) {
        // The column after the rectangle; the new columns copy the rectangle's last one.
        const int right = rect.LeftCol + rect.ColSpan;
        InsertCols(right, count, right - 1, false);
    }
}

// Shortens or moves merged cells first and erases the rows last, so the indexes in the loop are
// those of the old table. A count reaching past the end is cut to the rows there are.
void TRVTableItemInfo::DeleteRows(int index, int count) {
    if (index < 0 || count < 1 || static_cast<size_t>(index) >= rows_.size()) return;
    const auto first = static_cast<size_t>(index);
    const size_t end = std::min(rows_.size(), first + static_cast<size_t>(count));
    // Starts at row 0 because a cell above the removed rows may reach into them.
    for (size_t r = 0; r < end; ++r)
        for (size_t c = 0; c < cols_; ++c) {
            std::unique_ptr<TRVTableCellData>& cell = rows_[r][c];
            if (!cell) continue;
            const size_t last = r + static_cast<size_t>(cell->RowSpan);  // past its last row
            if (last <= first) continue;
            // The number of removed rows the cell covers. Removing rows 2 and 3, a cell at row 1
            // with RowSpan 4 loses min(5, 4) - max(1, 2) = 2 and keeps 2.
            const size_t lost = std::min(last, end) - std::max(r, first);
            cell->RowSpan -= static_cast<int32_t>(lost);
            // A cell losing its first row goes on in the first row after the removed ones.
            if (r >= first && cell->RowSpan > 0) rows_[end][c] = std::move(cell);
        }
    rows_.erase(rows_.begin() + index, rows_.begin() + static_cast<std::ptrdiff_t>(end));
    Deselect();
    // An edited cell that began in a removed row is dropped; one further down moves up. After
    // removing rows 2 and 3, edited row 5 becomes 3.
    if (editedRow_ >= index) editedRow_ = static_cast<size_t>(editedRow_) < end ? -1 : editedRow_ - static_cast<int>(end - first);
    // Row and column are dropped together, so no half position remains.
    if (editedRow_ < 0) editedCol_ = -1;
}

// DeleteRows with the axes exchanged: a cell that starts in the removed columns and reaches past
// them moves on to column end of its own row.
void TRVTableItemInfo::DeleteCols(int index, int count) {
    if (index < 0 || count < 1 || static_cast<size_t>(index) >= cols_) return;
    const auto first = static_cast<size_t>(index);
    const size_t end = std::min(cols_, first + static_cast<size_t>(count));
    for (size_t r = 0; r < rows_.size(); ++r)
        for (size_t c = 0; c < end; ++c) {
            std::unique_ptr<TRVTableCellData>& cell = rows_[r][c];
            if (!cell) continue;
            const size_t last = c + static_cast<size_t>(cell->ColSpan);
            if (last <= first) continue;
            const size_t lost = std::min(last, end) - std::max(c, first);
            cell->ColSpan -= static_cast<int32_t>(lost);
            if (c >= first && cell->ColSpan > 0) rows_[r][end] = std::move(cell);
        }
    for (TRow& row : rows_) row.erase(row.begin() + index, row.begin() + static_cast<std::ptrdiff_t>(end));
    // Kept in step with the row lengths, which the line above has just shortened.
    cols_ -= end - first;
    Deselect();
    if (editedCol_ >= index) editedCol_ = static_cast<size_t>(editedCol_) < end ? -1 : editedCol_ - static_cast<int>(end - first);
    if (editedCol_ < 0) editedRow_ = -1;
}

void TRVTableItemInfo::DeleteSelectedRows() {
    TRVCellRect rect;
    // The rectangle may be narrower than the table; merged cells in its other columns that cross
    // the removed rows are shortened by DeleteRows.
    if (GetNormalizedSelectionBounds(true, rect)) DeleteRows(rect.TopRow, rect.RowSpan);
}

void TRVTableItemInfo::DeleteSelectedCols() {
    TRVCellRect rect;
    if (GetNormalizedSelectionBounds(true, rect)) DeleteCols(rect.LeftCol, rect.ColSpan);
}

bool TRVTableItemInfo::CanMergeSelectedCells(bool allowMergeRC) const {
    TRVCellRect rect;
    if (!GetNormalizedSelectionBounds(true, rect)) return false;
    // Never null: an empty position here would have an owner sticking out of the rectangle, and
    // the bounds would have grown to include it.
    const TRVTableCellData* first = rows_[static_cast<size_t>(rect.TopRow)][static_cast<size_t>(rect.LeftCol)].get();
    // One cell already filling the rectangle has nothing to merge with.
    if (first->RowSpan == rect.RowSpan && first->ColSpan == rect.ColSpan) return false;
    if (!allowMergeRC && ((rect.RowSpan > 1 && static_cast<size_t>(rect.ColSpan) == cols_) ||
                          (rect.ColSpan > 1 && static_cast<size_t>(rect.RowSpan) == rows_.size())))
        return false;
    return true;
}

bool TRVTableItemInfo::MergeSelectedCells(bool allowMergeRC) {
    TRVCellRect rect;
    if (!CanMergeSelectedCells(allowMergeRC) || !GetNormalizedSelectionBounds(true, rect)) return false;
    if (!MergeCells(rect.TopRow, rect.LeftCol, rect.ColSpan, rect.RowSpan, allowMergeRC)) return false;
    // The rectangle's old corners may now be covered positions, so the selection is reduced to the
    // merged cell's own. Normalizing widens it again to the full spans.
    Select(rect.TopRow, rect.LeftCol, 0, 0);
    // The edited cell may have been merged away; setting its old position again finds the cell
    // that now covers it. With no edited cell, -1 stays -1.
    SetEditedCell(editedRow_, editedCol_);
    return true;
}

// Splits the merged cells in the rectangle. The original keeps its items and becomes the top left
// part, while the other parts start without items and take only its attributes.
void TRVTableItemInfo::UnmergeSelectedCells(bool unmergeRows, bool unmergeCols) {
    TRVCellRect rect;
    if ((!unmergeRows && !unmergeCols) || !GetNormalizedSelectionBounds(true, rect)) return;
    const auto top = static_cast<size_t>(rect.TopRow), left = static_cast<size_t>(rect.LeftCol);
    for (size_t r = top; r < top + static_cast<size_t>(rect.RowSpan); ++r)
        for (size_t c = left; c < left + static_cast<size_t>(rect.ColSpan); ++c) {
            TRVTableCellData* cell = rows_[r][c].get();
            if (!cell || (cell->RowSpan == 1 && cell->ColSpan == 1)) continue;
            const auto rows = static_cast<size_t>(cell->RowSpan), cols = static_cast<size_t>(cell->ColSpan);
            // The parts: every position, one per row over the columns, or one per column over the rows.
            const size_t partRows = unmergeRows ? 1 : rows, partCols = unmergeCols ? 1 : cols;
            for (size_t pr = r; pr < r + rows; pr += partRows)
                for (size_t pc = c; pc < c + cols; pc += partCols) {
                    if (pr == r && pc == c) continue;
                    auto part = NewCellLike(cell);
                    part->RowSpan = static_cast<int32_t>(partRows);
                    part->ColSpan = static_cast<int32_t>(partCols);
                    rows_[pr][pc] = std::move(part);
                }
            // Set after the loops, once the parts have filled the positions that the smaller cell
            // no longer covers.
            cell->RowSpan = static_cast<int32_t>(partRows);
            cell->ColSpan = static_cast<int32_t>(partCols);
        }
}

// Numbers the data's own markers, then those of each table cell, to any depth of nesting. Recount
// starts with fresh counters, so a list inside a cell neither continues nor advances the numbering
// outside it. The data and its cells must have a style sheet, as Style() is dereferenced
// unchecked.
void RecountAllMarkers(TCustomRVData& data) {
    data.Markers().Recount(*data.Style());
    for (const auto& item : data.Items())
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(item.get()))
            for (size_t row = 0; row < table->RowCount(); ++row)
                for (size_t col = 0; col < table->ColCount(); ++col)
                    if (TRVTableCellData* cell = table->Cell(row, col)) RecountAllMarkers(*cell);
}

}  // namespace pagora::rt
