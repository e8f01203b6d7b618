// Arbitrary bytes pasted as a copied table selection into a table with content and a merged cell:
// no crash, no sanitizer report; a block is pasted or refused; the table's cells still cover every
// position exactly once; and the table after the paste stores, reads back and stores the same bytes.
#include <cstdlib>

#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "modules/pagora/rt/RVItemClasses.h"

namespace {

void CheckCover(const pagora::rt::TRVTableItemInfo& table) {
    std::vector<int> covered(table.RowCount() * table.ColCount(), 0);
    for (size_t r = 0; r < table.RowCount(); ++r)
        for (size_t c = 0; c < table.ColCount(); ++c) {
            const pagora::rt::TRVTableCellData* cell = table.Cell(r, c);
            if (!cell) continue;
            if (cell->RowSpan < 1 || cell->ColSpan < 1 || r + cell->RowSpan > table.RowCount() ||
                c + cell->ColSpan > table.ColCount())
                std::abort();
            for (size_t rr = r; rr < r + cell->RowSpan; ++rr)
                for (size_t cc = c; cc < c + cell->ColSpan; ++cc) ++covered[rr * table.ColCount() + cc];
        }
    for (int n : covered)
        if (n != 1) std::abort();
}

std::vector<uint8_t> Stored(pagora::TDocumentText& doc) {
    kiv::TMemoryTaggedWriter writer;
    pagora::StoreDocumentBody(1, writer, doc.Items());
    return writer.ToByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pagora::TDocumentText doc;
    auto made = std::make_unique<pagora::TDocumentTable>(&doc.Items());
    made->InitCustomTable(nullptr, &doc, true);
    made->SetRowCount(3);
    made->SetColCount(3);
    auto text = pagora::rt::CreateTextItem();
    text->SetText("ячейка");
    made->Cell(2, 2)->AddItem(std::move(text));
    if (!made->MergeCells(0, 1, 2, 2, true)) std::abort();
    auto& table = static_cast<pagora::TDocumentTable&>(doc.Items().AddItem(std::move(made)));
    // The selection's top-left from the input's length: any of the nine positions.
    const int at = static_cast<int>(size % 9);
    table.Select(at / 3, at % 3, 0, 0);
    kiv::TMemoryTaggedReader reader(data, size);
    table.PasteSelected(reader);
    CheckCover(table);

    const std::vector<uint8_t> stored = Stored(doc);
    pagora::TDocumentText again;
    kiv::TMemoryTaggedReader storedReader(stored.data(), stored.size());
    storedReader.NextTag();
    std::unique_ptr<kiv::TMemoryTaggedReader> record;
    storedReader.NextTag();
    storedReader.GetStream(kiv::TagStream, record);
    pagora::LoadDocumentBody(&again, *record, again.Items(), true, nullptr);
    if (Stored(again) != stored) std::abort();
    return 0;
}
