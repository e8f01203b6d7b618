// Reads arbitrary bytes as a document body (the body section of a stored document when they are
// one), with every kind of entry the body reader makes and tables nested in cells, for the fuzz
// targets and the bounded mutation test of the document suite. Damaged data may raise the
// document's format error or the tagged reader's and nothing else, and what was read before the
// fault still stores. Every table's cells cover their positions exactly once. What loaded whole
// stores, and once stored and read back it stores the very same bytes (a link's command 0 is not
// stored and reads back as 1, so only the second round must be stable). The bounds let a few
// bytes make a million cells, whose round trip takes seconds under the sanitizers and shows
// nothing a smaller table does not: bodies of more than kRoundTripCells cells are only checked
// for their cover.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "../rtl/KernelDouble.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"

namespace pagora::fuzz {

inline constexpr size_t kRoundTripCells = 10'000;

// The number of positions of the list's tables, nested ones included; aborts on a position that
// no cell or two cells cover.
inline size_t CheckTables(const rt::TCustomRVData& list) {
    size_t positions = 0;
    for (const auto& item : list.Items()) {
        auto* table = dynamic_cast<const rt::TRVTableItemInfo*>(item.get());
        if (!table) continue;
        positions += table->RowCount() * table->ColCount();
        std::vector<int> covered(table->RowCount() * table->ColCount(), 0);
        for (size_t r = 0; r < table->RowCount(); ++r)
            for (size_t c = 0; c < table->ColCount(); ++c) {
                const rt::TRVTableCellData* cell = table->Cell(r, c);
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

// The body's record stored from the list, empty for a body that stores nothing.
inline std::vector<uint8_t> StoredBody(const rt::TCustomRVData& list) {
    kiv::TMemoryTaggedWriter writer;
    if (!StoreDocumentBody(1, writer, list)) return {};
    kiv::TMemoryTaggedReader outer(writer.ToByteArray());
    outer.NextTag();
    outer.NextTag();
    return outer.GetBytes();
}

// False when the bytes are no body (the errors damaged data may raise); what was read before the
// fault stays in the document.
inline bool LoadBody(TDocumentText& doc, std::span<const uint8_t> bytes) {
    try {
        kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
        LoadDocumentBody(&doc, reader, doc.Items(), true, doc.Kernel());
        return true;
    } catch (const EDocumentFormat&) {
        return false;
    } catch (const kiv::TaggedReaderException&) {
        return false;
    }
}

// The list stored and read back stores the same bytes from the second round on.
inline void CheckRoundTrip(const rt::TCustomRVData& list) {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    const std::vector<uint8_t> first = StoredBody(list);
    TDocumentText second(kernel.Get());
    if (!LoadBody(second, first)) std::abort();
    const std::vector<uint8_t> again = StoredBody(second.Items());
    TDocumentText third(kernel.Get());
    if (!LoadBody(third, again)) std::abort();
    if (StoredBody(third.Items()) != again) std::abort();
}

// The body record of a stored document, or the bytes themselves.
inline std::span<const uint8_t> BodyOf(std::span<const uint8_t> bytes, std::vector<uint8_t>& kept) {
    if (bytes.empty() || bytes[0] != kiv::TagKivoraMTDSignature) return bytes;
    try {
        kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag())
            if (tag == 1 && reader.NextTag() == kiv::TagStream) {
                kept = reader.GetBytes();
                return kept;
            }
    } catch (const kiv::TaggedReaderException&) {
    }
    return bytes;
}

inline void DriveDocumentBody(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> kept;
    const std::span<const uint8_t> body = BodyOf(bytes, kept);
    kiv::ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    TDocumentText doc(kernel.Get());
    const bool whole = LoadBody(doc, body);
    if (CheckTables(doc.Items()) > kRoundTripCells) return;
    if (whole)
        CheckRoundTrip(doc.Items());
    else
        StoredBody(doc.Items());
}

}  // namespace pagora::fuzz
