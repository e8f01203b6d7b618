// The sortable grid's arithmetic without its window: column proportions measured from contents,
// normalised, turned into pixel widths around the fixed-width columns and changed by a user's
// drag; and the sort map from grid rows to data rows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "rtl/gui/grids/GridSorting.h"

namespace kiv {

// Each proportion divided by the sum when the sum is positive.
void NormalizeProportions(std::vector<double>& p);

// The wanted width of a column: the integer mean of its positive measures over the data rows plus
// 4 (4 when none is positive), raised to the largest header measure plus 4.
int32_t MeasuredColumnWidth(int32_t col, int32_t fixedRows, int32_t rowCount,
                            const std::function<int32_t(int32_t row, int32_t col)>& measure);

// The pixel widths: the fixed columns keep theirs (they and their lines leave the room and their
// proportions leave the total); every other column trunc(available x p / total) - line width, at
// least the default width.
std::vector<int32_t> ProportionalWidths(const std::vector<double>& p, const std::vector<int32_t>& widths,
                                        const std::vector<int32_t>& fixedColumns, int32_t clientWidth,
                                        int32_t lineWidth, int32_t defaultWidth);

// A user's drag of column col to width pixels: its proportion becomes width / client width and the
// other side is scaled to fill the rest (the later columns, or for the last column the earlier
// ones); then normalised.
void DragProportions(std::vector<double>& p, int32_t col, int32_t width, int32_t clientWidth);

// The data row on grid row idx: sorter[idx - 1] for a data row of a sorted grid with a header.
inline int32_t MapSortedRow(const std::vector<int32_t>& sorter, int32_t idx, int32_t fixedRows) {
    if (idx > 0 && fixedRows > 0 && !sorter.empty() && idx - 1 < static_cast<int32_t>(sorter.size()))
        return sorter[static_cast<size_t>(idx - 1)];
    return idx;
}

// The sort map of rows 1 .. rowCount - 1 by the keys.
template <class Compare>
std::vector<int32_t> SortMap(int32_t rowCount, const TSortKeys& keys, Compare&& compare) {
    std::vector<int32_t> map;
    map.reserve(rowCount > 1 ? static_cast<size_t>(rowCount - 1) : 0);
    for (int32_t r = 1; r < rowCount; ++r) map.push_back(r);
    SortRowsByKeys(map, keys, compare);
    return map;
}

}  // namespace kiv
