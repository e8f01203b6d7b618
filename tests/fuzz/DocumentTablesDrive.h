// What both table fuzz targets check of a document body after they read into it: every table's
// cells cover its positions exactly once (nested tables included), and the body stores, reads back
// and stores the very same bytes. The bounds let a few bytes make a million cells, whose round
// trip takes seconds under the sanitizers and shows nothing a smaller table does not: bodies of
// more than kRoundTripCells cells are only checked for their cover.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"

namespace fuzzdrive {

inline constexpr size_t kRoundTripCells = 10'000;

// The number of positions of the list's tables, nested ones included.
inline size_t CheckTables(const pagora::rt::TCustomRVData& list) {
    size_t positions = 0;
    for (const auto& item : list.Items()) {
        auto* table = dynamic_cast<const pagora::rt::TRVTableItemInfo*>(item.get());
        if (!table) continue;
        positions += table->RowCount() * table->ColCount();
        std::vector<int> covered(table->RowCount() * table->ColCount(), 0);
        for (size_t r = 0; r < table->RowCount(); ++r)
            for (size_t c = 0; c < table->ColCount(); ++c) {
                const pagora::rt::TRVTableCellData* cell = table->Cell(r, c);
                if (!cell) continue;
                const auto rows = static_cast<size_t>(cell->RowSpan), cols = static_cast<size_t>(cell->ColSpan);
                if (cell->RowSpan < 1 || cell->ColSpan < 1 || r + rows > table->RowCount() || c + cols > table->ColCount())
                    std::abort();
                for (size_t rr = r; rr < r + rows; ++rr)
                    for (size_t cc = c; cc < c + cols; ++cc) ++covered[rr * table->ColCount() + cc];
                positions += CheckTables(*cell);
            }
        for (int n : covered)
            if (n != 1) std::abort();
    }
    return positions;
}

inline std::vector<uint8_t> Stored(const pagora::rt::TCustomRVData& list) {
    kiv::TMemoryTaggedWriter writer;
    pagora::StoreDocumentBody(1, writer, list);
    return writer.ToByteArray();
}

// The stored body read into a fresh document stores the same bytes.
inline void CheckRoundTrip(const pagora::rt::TCustomRVData& list) {
    const std::vector<uint8_t> stored = Stored(list);
    pagora::TDocumentText again;
    if (!stored.empty()) {
        kiv::TMemoryTaggedReader reader(stored.data(), stored.size());
        reader.NextTag();
        reader.NextTag();
        std::unique_ptr<kiv::TMemoryTaggedReader> record;
        reader.GetStream(kiv::TagStream, record);
        pagora::LoadDocumentBody(&again, *record, again.Items(), true, nullptr);
    }
    if (Stored(again.Items()) != stored) std::abort();
}

}  // namespace fuzzdrive
