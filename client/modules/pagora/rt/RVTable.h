// A table item: rows × columns of cells, each cell an item list of its own. A merged cell spans
// RowSpan × ColSpan positions; the positions it covers hold no cell.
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

    TColor Color = clNone;
    TColor BorderColor = clNone;
    int32_t BestWidth = 0;
    int32_t BestHeight = 0;
    int32_t RowSpan = 1;
    int32_t ColSpan = 1;
    int32_t VAlign = rvcVDefault;  // the default stands at the top
    TRVBooleanRect VisibleBorders;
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

    // Makes the cell at (row, col) span rowSpan × colSpan positions; the positions it now covers
    // lose their cells. False (nothing changed) when the span leaves the table or would cover part of
    // another merged cell.
    bool MergeCells(size_t row, size_t col, size_t rowSpan, size_t colSpan);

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
    TRVStyle* style_;
    size_t cols_;
    std::vector<std::vector<std::unique_ptr<TRVTableCellData>>> rows_;
};

}  // namespace pagora::rt
