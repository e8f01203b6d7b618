// Arbitrary bytes pasted as a copied table selection into a table with content and a merged cell:
// no crash, no sanitizer report; a block is pasted or refused; the table's cells still cover every
// position exactly once; and the table after the paste stores, reads back and stores the same bytes
// (for up to 10,000 cells, see DocumentBodyDrive.h).
#include "DocumentBodyDrive.h"
#include "modules/pagora/rt/RVItemClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pagora::TDocumentText doc;
    auto made = std::make_unique<pagora::TDocumentTable>(&doc.Items());
    made->InitCustomTable(nullptr, &doc, true);
    made->SetRowCount(3);
    made->SetColCount(3);
    auto text = pagora::rt::CreateTextItem(*made->Cell(2, 2));
    text->SetText("ячейка");
    made->Cell(2, 2)->AddItem(std::move(text));
    if (!made->MergeCells(0, 1, 2, 2, true)) std::abort();
    auto& table = static_cast<pagora::TDocumentTable&>(doc.Items().AddItem(std::move(made)));
    // The selection's top-left from the input's length: any of the nine positions.
    const int at = static_cast<int>(size % 9);
    table.Select(at / 3, at % 3, 0, 0);
    kiv::TMemoryTaggedReader reader(data, size);
    table.PasteSelected(reader);
    if (pagora::fuzz::CheckTables(doc.Items()) <= pagora::fuzz::kRoundTripCells) pagora::fuzz::CheckRoundTrip(doc.Items());
    return 0;
}
