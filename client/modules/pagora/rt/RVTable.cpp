#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt {

TRVTableItemInfo::TRVTableItemInfo(size_t rows, size_t cols, TRVStyle* style) : style_(style), cols_(cols) {
    StyleNo = rvsTable;
    rows_.resize(rows);
    for (auto& row : rows_) {
        row.reserve(cols);
        for (size_t c = 0; c < cols; ++c) row.push_back(std::make_unique<TRVTableCellData>(style_));
    }
}

bool TRVTableItemInfo::MergeCells(size_t row, size_t col, size_t rowSpan, size_t colSpan) {
    if (rowSpan == 0 || colSpan == 0 || row >= rows_.size() || col >= cols_ || rowSpan > rows_.size() - row ||
        colSpan > cols_ - col || !rows_[row][col])
        return false;
    // A merged cell is not merged again, and the span covers only cells of their own.
    for (size_t r = row; r < row + rowSpan; ++r)
        for (size_t c = col; c < col + colSpan; ++c) {
            const TRVTableCellData* cell = rows_[r][c].get();
            if (!cell || cell->RowSpan != 1 || cell->ColSpan != 1) return false;
        }
    TRVTableCellData& kept = *rows_[row][col];
    for (size_t r = row; r < row + rowSpan; ++r)
        for (size_t c = col; c < col + colSpan; ++c)
            if (r != row || c != col) rows_[r][c].reset();
    kept.RowSpan = static_cast<int32_t>(rowSpan);
    kept.ColSpan = static_cast<int32_t>(colSpan);
    return true;
}

}  // namespace pagora::rt
