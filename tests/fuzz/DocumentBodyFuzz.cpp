// Arbitrary bytes read as a document body (the body section of a stored document when they are one),
// tables nested in cells included: no crash, no sanitizer report, no error but the document's
// format error; every table's cells cover their positions exactly once; and what loaded stores,
// and the stored body read back stores the very same bytes.
#include <cstdlib>

#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"

namespace {

// Every position of every table is the top-left of one cell or covered by exactly one merged cell.
void CheckTables(const pagora::rt::TCustomRVData& list) {
    for (const auto& item : list.Items()) {
        auto* table = dynamic_cast<const pagora::rt::TRVTableItemInfo*>(item.get());
        if (!table) continue;
        std::vector<int> covered(table->RowCount() * table->ColCount(), 0);
        for (size_t r = 0; r < table->RowCount(); ++r)
            for (size_t c = 0; c < table->ColCount(); ++c) {
                const pagora::rt::TRVTableCellData* cell = table->Cell(r, c);
                if (!cell) continue;
                if (cell->RowSpan < 1 || cell->ColSpan < 1 || r + cell->RowSpan > table->RowCount() ||
                    c + cell->ColSpan > table->ColCount())
                    std::abort();
                for (size_t rr = r; rr < r + cell->RowSpan; ++rr)
                    for (size_t cc = c; cc < c + cell->ColSpan; ++cc) ++covered[rr * table->ColCount() + cc];
                CheckTables(*cell);
            }
        for (int n : covered)
            if (n != 1) std::abort();
    }
}

std::vector<uint8_t> Stored(const pagora::rt::TCustomRVData& list) {
    kiv::TMemoryTaggedWriter writer;
    pagora::StoreDocumentBody(1, writer, list);
    return writer.ToByteArray();
}

// The body record of a stored document, or the bytes themselves.
std::span<const uint8_t> BodyOf(std::span<const uint8_t> bytes, std::vector<uint8_t>& kept) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> kept;
    const std::span<const uint8_t> body = BodyOf({data, size}, kept);
    pagora::TDocumentText doc;
    try {
        kiv::TMemoryTaggedReader reader(body.data(), body.size());
        pagora::LoadDocumentBody(&doc, reader, doc.Items(), true, nullptr);
    } catch (const pagora::EDocumentFormat&) {
        CheckTables(doc.Items());
        Stored(doc.Items());  // what was read before the fault stores
        return 0;
    } catch (const kiv::TaggedReaderException&) {
        CheckTables(doc.Items());
        Stored(doc.Items());
        return 0;
    }
    CheckTables(doc.Items());
    const std::vector<uint8_t> stored = Stored(doc.Items());
    pagora::TDocumentText again;
    if (!stored.empty()) {
        kiv::TMemoryTaggedReader reader(stored.data(), stored.size());
        reader.NextTag();
        std::unique_ptr<kiv::TMemoryTaggedReader> record;
        reader.NextTag();
        reader.GetStream(kiv::TagStream, record);
        pagora::LoadDocumentBody(&again, *record, again.Items(), true, nullptr);
    }
    if (Stored(again.Items()) != stored) std::abort();
    return 0;
}
