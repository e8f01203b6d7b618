// Pastes arbitrary bytes as the editor's normaliser meets them, for the fuzz target and the bounded
// mutation test of the document suite. The input is a flags byte, the length of the copied block
// (two bytes, little-endian, cut to what follows), the copied block (read as a document body) and
// the advanced data "kiv:Document:Item:AdvancedInfo" (the rest). Flag 1: the content came from
// another program; flag 2: the pasted items stand in a plain table of the model, as another
// program's table arrives; flag 4: every text item is tagged with its index + 1, as a copy tags
// them. The normaliser may refuse a table beyond the load bounds (EDocumentFormat) and nothing
// else; what it leaves holds no table but the document's, no picture but the document's, no tag
// on a plain text and no marker character above code 255, and stores.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "DocumentBodyDrive.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_types.h"
#include "modules/pagora/rt/RVTable.h"

namespace pagora::fuzz {

// True when the UTF-8 text holds a character above code 255 (a lead byte above 0xC3).
inline bool HasWideCharacter(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0xC3 && static_cast<unsigned char>(c) < 0xF8) return true;
    return false;
}

inline void CheckNormalized(rt::TCustomRVData& items) {
    items.EnumItems([](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (dynamic_cast<rt::TRVTableItemInfo*>(&item) && !dynamic_cast<TDocumentTable*>(&item)) std::abort();
        if (dynamic_cast<rt::TRVGraphicItemInfo*>(&item) && !dynamic_cast<TDocumentGraphicItem*>(&item)) std::abort();
        auto* linked = dynamic_cast<TDocumentTextItem*>(&item);
        if (dynamic_cast<rt::TRVTextItemInfo*>(&item) && !(linked && linked->AttachedItem()) && !item.Tag.empty())
            std::abort();
        if (dynamic_cast<rt::TRVMarkerItemInfo*>(&item) && HasWideCharacter(item.Text())) std::abort();
    });
    if (const rt::TRVStyle* style = items.Style())
        for (const rt::TRVListInfo& list : style->ListStyles)
            for (const rt::TRVListLevel& level : list.Levels)
                if (level.ListType == rt::rvlstBullet && HasWideCharacter(level.FormatString)) std::abort();
}

inline void DriveInsertedContent(std::span<const uint8_t> bytes) {
    if (bytes.size() < 3) return;
    const uint8_t flags = bytes[0];
    const size_t length = std::min<size_t>(bytes[1] | (size_t(bytes[2]) << 8), bytes.size() - 3);
    const std::span<const uint8_t> block = bytes.subspan(3, length), advanced = bytes.subspan(3 + length);
    kiv::ComPtr<kiv::test::TKernelDouble> kernel(new kiv::test::TKernelDouble);
    TDocumentText doc(kernel.Get());
    LoadBody(doc, block);
    if (CheckTables(doc.Items()) > kRoundTripCells) return;
    doc.Items().EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t index) {
        if ((flags & 4) && item.IsTextLike()) item.Tag = std::to_string(index + 1);
    });
    // A marker's list style is another program's: its bullets and texts may be anything.
    for (const auto& item : doc.Items().Items())
        if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(item.get())) marker->SetText("\u2022 \u00E9");
    if (flags & 2) {
        auto table = std::make_unique<rt::TRVTableItemInfo>(1, 1, &doc.Style());
        table->Cell(0, 0)->TakeItems(doc.Items());
        doc.Items().AddItem(std::move(table));
    }
    int32_t next = 0;
    TInsertedContent content{ReadAdvancedInfo(advanced), (flags & 1) != 0, [&] { return next++; }};
    try {
        NormalizeInsertedContent(&doc, doc.Items(), kernel.Get(), content);
    } catch (const EDocumentFormat&) {
        return;
    }
    CheckNormalized(doc.Items());
    StoredBody(doc.Items());
}

}  // namespace pagora::fuzz
