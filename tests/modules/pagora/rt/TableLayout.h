// A table's layout as text, to compare in one line: row by row, "RxC" for a cell (its spans) with
// the texts it holds after ":", "-" for a position a merged cell covers; rows joined by " | ".
#pragma once

#include <string>

#include "modules/pagora/rt/RVTable.h"

namespace pagora::rt::test {

inline std::string Layout(const TRVTableItemInfo& table) {
    std::string out;
    for (size_t r = 0; r < table.RowCount(); ++r) {
        if (r) out += " | ";
        for (size_t c = 0; c < table.ColCount(); ++c) {
            if (c) out += " ";
            const TRVTableCellData* cell = table.Cell(r, c);
            if (!cell) {
                out += "-";
                continue;
            }
            out += std::to_string(cell->RowSpan) + "x" + std::to_string(cell->ColSpan);
            std::string text;
            for (const auto& item : cell->Items()) text += item->Text();
            if (!text.empty()) out += ":" + text;
        }
    }
    return out;
}

}  // namespace pagora::rt::test
