// Tables made on a document's list for the tests, their layout as text, and the fields of a stored
// table and of a cell group spelled out tag by tag.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "../rt/TableLayout.h"
#include "DocumentBuilder.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_utils.h"

namespace pagora::test {

using rt::test::Layout;

// A table of rows × cols set up as the body reader sets one up (edit mode), appended to the list.
inline TDocumentTable& AddTable(TDocumentText& doc, rt::TCustomRVData& list, size_t rows, size_t cols) {
    auto table = std::make_unique<TDocumentTable>(&list);
    table->InitCustomTable(nullptr, &doc, true);
    table->SetRowCount(rows);
    table->SetColCount(cols);
    return static_cast<TDocumentTable&>(list.AddItem(std::move(table)));
}

inline void AddText(rt::TCustomRVData& list, std::string text) {
    auto item = rt::CreateTextItem(list);
    item->SetText(std::move(text));
    list.AddItem(std::move(item));
}

// A cell group as the format spells it; the optional fields are written when given.
struct GroupFields {
    int32_t row = 0, col = 0;
    int32_t width = 0, height = 0;
    std::optional<int32_t> rowSpan = {}, colSpan = {};
    std::optional<uint32_t> color = {}, borderColor = {};
    std::optional<uint32_t> borders = 0x01010101;
    std::optional<std::string> text = {};  // the cell's body: one text item
};

inline void PutGroup(kiv::TTaggedWriter& block, const GroupFields& g) {
    block.PutEmpty(1);
    block.PutInt(3, g.row);
    block.PutInt(4, g.col);
    block.PutInt(5, g.width);
    block.PutInt(6, g.height);
    if (g.rowSpan) block.PutInt(7, *g.rowSpan);
    if (g.colSpan) block.PutInt(8, *g.colSpan);
    if (g.color) block.PutUint(11, *g.color);
    if (g.borderColor) block.PutUint(12, *g.borderColor);
    if (g.borders) block.PutUint(9, *g.borders);
    if (g.text) {
        kiv::TMemoryTaggedWriter text;
        text.PutString(1, *g.text);
        kiv::TMemoryTaggedWriter body;
        body.PutEmpty(1);
        body.PutStream(text);
        block.PutEmpty(10);
        block.PutStream(body);
    }
    block.PutEmpty(2);
}

}  // namespace pagora::test
