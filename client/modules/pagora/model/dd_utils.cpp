/*
 * Turns an item list into the tagged body of a stored document and back, and adapts inserted items
 * to the document's own classes. A body entry is a kind tag followed by a record stream; a page
 * break is a bare tag and, like a checkpoint, stands before the item it applies to. Saving sends
 * the items through PutItem and loading runs TBodyReader, where links, pictures, tables and
 * parameters read their own records. Inserted content goes through NormalizeList, which recurses
 * into table cells and then attaches links to tagged texts. A separate pass resets style numbers
 * the sheet does not have.
 */
#include "modules/pagora/model/dd_utils.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <memory>

#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_types.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rt/RVStyle.h"

namespace pagora {

namespace {

// The fields of the text and tab records.
constexpr kiv::TBinTag kTextText = 1, kTextStyle = 2, kTextPara = 3, kTextNewParagraph = 4, kTextNewLine = 5;
// The marker record's.
constexpr kiv::TBinTag kMarkerList = 1, kMarkerLevel = 2, kMarkerStart = 3, kMarkerReset = 4, kMarkerPara = 5;
// The checkpoint record's.
constexpr kiv::TBinTag kCheckpointNumber = 1, kCheckpointName = 2;

// The first item of a list starts its paragraph without a mark: there is no paragraph before it.
void PutTextRecord(kiv::TTaggedWriter& writer, kiv::TBinTag kind, const rt::TCustomRVItemInfo& item, int32_t style,
                   bool first) {
    kiv::TMemoryTaggedWriter record;
    // Compact text: the 1251 bytes whenever 1251 holds the text, the UTF-8 form otherwise.
    record.PutStringIf(kTextText, item.Text(), "");
    record.PutIntIf(kTextStyle, style, 0);
    record.PutIntIf(kTextPara, item.ParaNo, 0);
    // An item that starts a paragraph writes tag 4, unless it is the first. An item with BR writes
    // tag 5 alone, because reading that tag clears SameAsPrev as well. An item that continues its
    // paragraph writes neither, which is the state ReadTextRecord starts from.
    record.PutEmptyIf(kTextNewParagraph, !item.SameAsPrev && !item.BR && !first);
    record.PutEmptyIf(kTextNewLine, item.BR);
    // The kind must stand directly before its record: Record gives up on an entry when the next
    // tag is not a stream.
    writer.PutEmpty(kind);
    writer.PutStream(record);
}

// A list number and level limited to what the sheet holds (each lowered to the last there is).
struct TMarkerPlace {
    int32_t list, level;
};

// Without a sheet, or with a sheet that has no lists, the numbers pass unchanged. With 3 lists,
// list 7 becomes 2 and list -1 becomes 0.
TMarkerPlace LimitedPlace(const rt::TRVStyle* style, int32_t list, int32_t level) {
    if (!style || style->ListStyles.empty()) return {list, level};
    list = std::clamp(list, 0, static_cast<int32_t>(style->ListStyles.size()) - 1);
    // The level is limited by the list already lowered, not by the one asked for. If that list has
    // 9 levels, level 12 becomes 8; a list without levels leaves the level alone.
    const auto& levels = style->ListStyles[static_cast<size_t>(list)].Levels;
    if (!levels.empty()) level = std::clamp(level, 0, static_cast<int32_t>(levels.size()) - 1);
    return {list, level};
}

void PutMarkerRecord(kiv::TTaggedWriter& writer, const rt::TRVMarkerItemInfo& marker, const rt::TRVStyle* style) {
    const TMarkerPlace place = LimitedPlace(style, marker.ListNo, marker.Level);
    kiv::TMemoryTaggedWriter record;
    record.PutIntIf(kMarkerList, place.list, 0);
    record.PutIntIf(kMarkerPara, marker.ParaNo, 0);
    record.PutIntIf(kMarkerLevel, place.level, 0);
    // The start number is written only together with the reset mark, so a StartFrom on a marker
    // that does not reset is not stored.
    if (marker.Reset) {
        record.PutInt(kMarkerStart, marker.StartFrom);
        record.PutEmpty(kMarkerReset);
    }
    writer.PutEmpty(dikMarker);
    writer.PutStream(record);
}

void PutCheckpointRecord(kiv::TTaggedWriter& writer, const rt::TRVCheckpoint& checkpoint) {
    kiv::TMemoryTaggedWriter record;
    // The number is written even when it is 0, which is also what a tag that is not a plain number
    // gives.
    record.PutInt(kCheckpointNumber, AnchorNumber(checkpoint.Tag));
    record.PutStringIf(kCheckpointName, checkpoint.Name, "");
    writer.PutEmpty(dikCheckpoint);
    writer.PutStream(record);
}

// Writes the item's entry; an item of no stored kind writes nothing.
void PutItem(kiv::TTaggedWriter& body, const rt::TCustomRVItemInfo& item, const rt::TRVStyle* style, bool first) {
    void* found = nullptr;
    // Asked before the class tests because a text item with a link answers through that link.
    // Tested as a text first, it would be stored as plain text and lose its target. The cast is
    // needed as QueryInterface is not const; the item's content is only read here.
    if (const_cast<rt::TCustomRVItemInfo&>(item).QueryInterface(IDocumentItem::IID, &found) == kiv::S_OK) {
        auto* stored = static_cast<IDocumentItem*>(found);
        stored->Store(item, body);
        // Gives back the reference that the successful QueryInterface took.
        stored->Release();
        return;
    }
    if (auto* parameter = dynamic_cast<const TDocumentTextParamItem*>(&item)) {
        parameter->Store(body);
        return;
    }
    if (auto* tab = dynamic_cast<const rt::TRVTabItemInfo*>(&item)) {
        PutTextRecord(body, dikTab, *tab, tab->TextStyleNo(), first);
        return;
    }
    if (auto* marker = dynamic_cast<const rt::TRVMarkerItemInfo*>(&item)) {
        PutMarkerRecord(body, *marker, style);
        return;
    }
    if (dynamic_cast<const rt::TRVTextItemInfo*>(&item)) PutTextRecord(body, dikText, item, item.StyleNo, first);
}

// The reader over the record that must follow an entry; nullptr when something else follows (the
// entry and that item are then dropped).
std::unique_ptr<kiv::TMemoryTaggedReader> Record(kiv::TTaggedReader& reader) {
    if (reader.NextTag() != kiv::TagStream) return nullptr;
    std::unique_ptr<kiv::TMemoryTaggedReader> record;
    reader.GetStream(record);
    return record;
}

// Only a negative number is refused here. One past the end of the sheet is let through;
// RepairStyleNumbers is the pass that sets such numbers to 0.
int32_t TextStyle(kiv::TTaggedReader& record) {
    const int32_t style = record.GetInt();
    if (style < 0) throw EDocumentFormat(kSectionBody);
    return style;
}

// A text or tab record into its item, which starts as continuing the paragraph.
void ReadTextRecord(kiv::TTaggedReader& record, rt::TCustomRVItemInfo& item) {
    item.SameAsPrev = true;
    // Fields may come in any order, and a repeated field overrides the earlier one. Tag 0 ends the
    // record.
    for (kiv::TBinTag tag = record.NextTag(); tag != 0; tag = record.NextTag()) {
        switch (tag) {
            case kTextText: item.SetText(record.GetString()); break;
            case kTextStyle: item.SetTextStyleNo(TextStyle(record)); break;
            case kTextPara: item.ParaNo = record.GetInt(); break;
            case kTextNewParagraph:
                item.SameAsPrev = false;
                record.Skip();
                break;
            case kTextNewLine:
                item.SameAsPrev = false;
                item.BR = true;
                record.Skip();
                break;
            default: break;
        }
    }
}

std::unique_ptr<rt::TRVMarkerItemInfo> ReadMarker(kiv::TTaggedReader& record, const rt::TRVStyle* style) {
    auto marker = std::make_unique<rt::TRVMarkerItemInfo>();
    for (kiv::TBinTag tag = record.NextTag(); tag != 0; tag = record.NextTag()) {
        switch (tag) {
            case kMarkerList: marker->ListNo = record.GetInt(); break;
            case kMarkerPara: marker->ParaNo = record.GetInt(); break;
            case kMarkerLevel: marker->Level = record.GetInt(); break;
            case kMarkerStart: marker->StartFrom = record.GetInt(); break;
            case kMarkerReset:
                marker->Reset = true;
                record.Skip();
                break;
            default: break;
        }
    }
    // Limited only after the whole record is read: the level's range depends on the list, and the
    // two fields may come in either order.
    const TMarkerPlace place = LimitedPlace(style, marker->ListNo, marker->Level);
    marker->ListNo = place.list;
    marker->Level = place.level;
    return marker;
}

// Reads body entries into the list; a page break waits for the next appended item.
class TBodyReader {
public:
    // Owner, list and kernel are borrowed and must outlive the reader. The kernel may be null;
    // ReadGraphic has a branch for that case.
    TBodyReader(TDocumentText* owner, rt::TCustomRVData& items, kiv::IKivoraKernel* kernel, bool editMode)
        : owner_(owner), items_(items), kernel_(kernel), editMode_(editMode) {}

    void Read(kiv::TTaggedReader& reader) {
        for (kiv::TBinTag kind = reader.NextTag(); kind != 0; kind = reader.NextTag()) {
            // The mark has no record, so it is only remembered. It stays pending across
            // checkpoints and dropped entries until Append gives it to an item; a mark with no
            // item after it is lost with the reader.
            if (kind == dikPageBreak) {
                pageBreak_ = true;
                continue;
            }
            if (!HasRecord(kind)) continue;
            auto record = Record(reader);
            if (!record) continue;
            ReadEntry(kind, *record);
        }
    }

private:
    // Kinds outside this list are passed over without touching the reader further, so an unknown
    // kind does not make the document malformed.
    static bool HasRecord(kiv::TBinTag kind) {
        switch (kind) {
            case dikText:
            case dikPicture:
            case dikHyperLink:
            case dikTable:
            case dikTab:
            case dikMarker:
            case dikSchemeLink:
            case dikCheckpoint:
            case dikSign:
            case dikParameter: return true;
            default: return false;
        }
    }

    void ReadEntry(kiv::TBinTag kind, kiv::TTaggedReader& record) {
        switch (kind) {
            case dikText: {
                auto item = std::make_unique<TDocumentTextItem>(&items_);
                ReadTextRecord(record, *item);
                Append(std::move(item));
                break;
            }
            case dikHyperLink:
                // Node id 0 is only a starting value, as the link's Load reads the record
                // afterwards. The ComPtr holds the link until the text item has taken it over.
                ReadLink(kiv::ComPtr<IDocumentItem>(new TDocumentHyperLinkItem(kernel_, owner_, 0)), record);
                break;
            case dikSchemeLink:
                ReadLink(kiv::ComPtr<IDocumentItem>(new TDocumentSchemeHyperLinkItem(kernel_)), record);
                break;
            case dikParameter: {
                auto item = std::make_unique<TDocumentTextParamItem>(&items_);
                item->InitConstructor(owner_);
                // A malformed record ends the reading of the whole body, unlike an entry with no
                // record, which is just left out.
                if (!item->Load(record)) throw EDocumentFormat(kSectionBody);
                Append(std::move(item));
                break;
            }
            case dikTab: {
                auto item = std::make_unique<rt::TRVTabItemInfo>();
                ReadTextRecord(record, *item);
                Append(std::move(item));
                break;
            }
            case dikMarker: {
                auto marker = ReadMarker(record, items_.Style());
                // Taken before the move below, after which marker is null. The text that follows
                // must have the same paragraph number as its marker.
                const int32_t para = marker->ParaNo;
                Append(std::move(marker));
                // The marker's text continues its paragraph.
                auto text = rt::CreateTextItem(items_);
                text->SameAsPrev = true;
                text->ParaNo = para;
                Append(std::move(text));
                break;
            }
            case dikCheckpoint: {
                int32_t number = 0;
                std::string name;
                for (kiv::TBinTag tag = record.NextTag(); tag != 0; tag = record.NextTag()) {
                    if (tag == kCheckpointNumber)
                        number = record.GetInt();
                    else if (tag == kCheckpointName)
                        name = record.GetString();
                }
                // The checkpoint waits in the list for the next item added. Its number is kept as
                // text in the tag, and AnchorNumber turns it back when saving: 7 becomes "7" and
                // then 7 again.
                items_.AddNamedCheckpointExTag(std::move(name), false, std::to_string(number));
                break;
            }
            case dikPicture: ReadGraphic(std::make_unique<TDocumentPictureItem>(items_), record); break;
            case dikSign: ReadGraphic(std::make_unique<TDocumentSignItem>(items_), record); break;
            case dikTable: {
                // Read before it is appended: the list's first item starts its paragraph whatever
                // the record says.
                auto table = std::make_unique<TDocumentTable>(&items_);
                // The table gets its kernel, document and edit mode before Load.
                table->InitCustomTable(kernel_, owner_, editMode_);
                if (!table->Load(*table, record)) throw EDocumentFormat(kSectionBody);
                Append(std::move(table));
                break;
            }
        }
    }

    // A text item carrying the link, which reads its record (and the item's styles and marks);
    // the item shows the link's text.
    void ReadLink(const kiv::ComPtr<IDocumentItem>& link, kiv::TTaggedReader& record) {
        // The link is attached first and loads into this item. Its text is set only after Load,
        // because until then the link has not read it. If Load fails, the exception frees the item
        // before it reaches the list.
        auto item = std::make_unique<TDocumentTextItem>(&items_);
        item->AttachItem(kernel_, link.Get());
        if (!link->Load(*item, record)) throw EDocumentFormat(kSectionBody);
        item->SetText(link->GetText());
        Append(std::move(item));
    }

    // A picture or signature, given the document and kernel, reads its record and is appended.
    template <class TItem>
    void ReadGraphic(std::unique_ptr<TItem> item, kiv::TTaggedReader& record) {
        // Init is called only with a kernel. Without one the item is just set to continue the
        // paragraph before its record is read.
        if (kernel_)
            item->Init(kernel_, owner_);
        else
            item->SameAsPrev = true;
        if (!item->Load(*item, record)) throw EDocumentFormat(kSectionBody);
        Append(std::move(item));
    }

    // The one way items enter the list from the body. The pending page break goes to the first
    // item appended after it and is then cleared, so a marker takes it and the marker's text does
    // not. Ownership of the item passes to the list.
    void Append(std::unique_ptr<rt::TCustomRVItemInfo> item) {
        item->PageBreakBefore = pageBreak_;
        pageBreak_ = false;
        items_.AddItem(std::move(item));
    }

    TDocumentText* owner_;
    rt::TCustomRVData& items_;
    kiv::IKivoraKernel* kernel_;
    bool editMode_;
    bool pageBreak_ = false;
};

}  // namespace

// The whole text must be one decimal number that fits in 32 bits. "12" gives 12, while "", "12a",
// "+5" and "3000000000" all give 0, so a caller cannot tell a failed reading from a real "0".
int32_t AnchorNumber(const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end ? value : 0;
}

// The body is built in memory first, so that a list with nothing to store returns false and leaves
// the writer untouched, without a section tag that has no record.
bool StoreDocumentBody(kiv::TBinTag sectionTag, kiv::TTaggedWriter& writer, const rt::TCustomRVData& items) {
    kiv::TMemoryTaggedWriter body;
    const rt::TRVStyle* style = items.Style();
    bool first = true;
    bool afterMarker = false;
    for (const auto& entry : items.Items()) {
        const rt::TCustomRVItemInfo& item = *entry;
        // The empty text that continues a marker's paragraph is the one reading makes again after
        // every marker: written, it would come back twice.
        const bool markerText = afterMarker && item.SameAsPrev && item.Text().empty() && !item.Checkpoint &&
                                !item.PageBreakBefore && dynamic_cast<const rt::TRVTextItemInfo*>(&item) != nullptr;
        // Updated before the skip, so only the text directly after a marker can be left out: of
        // two empty texts after a marker, the second is written. A text with a checkpoint or page
        // break is also kept, since dropping it would lose that mark.
        afterMarker = dynamic_cast<const rt::TRVMarkerItemInfo*>(&item) != nullptr;
        if (markerText) continue;
        // Page break, checkpoint, item: the reader holds the first two back and applies them to
        // the item that follows, so both must be written before it.
        body.PutEmptyIf(dikPageBreak, item.PageBreakBefore);
        if (item.Checkpoint) PutCheckpointRecord(body, *item.Checkpoint);
        PutItem(body, item, style, first);
        first = false;
    }
    if (body.IsEmpty()) return false;
    writer.PutEmpty(sectionTag);
    writer.PutStream(body);
    return true;
}

void LoadDocumentBody(TDocumentText* owner, kiv::TTaggedReader& reader, rt::TCustomRVData& items, bool editMode,
                      kiv::IKivoraKernel* kernel) {
    items.Clear();
    // A named object, so that it lasts until the whole body is read, nested tables included, and
    // also ends when reading throws.
    const TTableLoadScope tables;
    TBodyReader(owner, items, kernel, editMode).Read(reader);
    // A checkpoint with no item after it has no effect (nor has a page break, which the reader drops).
    items.DropPendingCheckpoint();
}

// Each entry is an id under tag 1, then a kind tag, then a stream. An id of 5, kind 4 and a stream
// give the entry {5, 4, bytes}; the list keeps the order of the block, and equal ids are not
// merged.
std::vector<TAdvInfo> ReadAdvancedInfo(std::span<const uint8_t> block) {
    std::vector<TAdvInfo> entries;
    kiv::TMemoryTaggedReader reader(block.data(), block.size());
    try {
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag != 1) continue;
            TAdvInfo entry;
            // Caught here and not by the outer handler, so that an id of the wrong type costs one
            // entry and not the rest of the block.
            try {
                entry.id = reader.GetInt();
            } catch (const kiv::TaggedReaderException&) {
                continue;
            }
            entry.tag = reader.NextTag();
            // A kind that is itself tag 1 or a stream is no kind, so no further tag is read. With
            // id 5 followed directly by id 6, record is 1; the tag is put back and the loop reads
            // 6 as the id of a new entry.
            const kiv::TBinTag record = entry.tag == 1 || entry.tag == kiv::TagStream ? entry.tag : reader.NextTag();
            if (record != kiv::TagStream || entry.tag == kiv::TagStream) {
                // Another entry's id where this entry's kind or record should stand begins that entry.
                if (record == 1) reader.TagBack();
                continue;
            }
            entry.bytes = reader.GetBytes();
            entries.push_back(std::move(entry));
        }
    } catch (const kiv::TaggedReaderException&) {
        // Cut short: the entries before the cut stay.
    }
    return entries;
}

void ApplyAdvancedInfo(TDocumentText* owner, rt::TCustomRVData& items, kiv::IKivoraKernel* kernel,
                       const std::vector<TAdvInfo>& info) {
    // Replacing an item keeps the number of items, so the index stays valid through the loop.
    for (size_t i = 0; i < items.ItemCount(); ++i) {
        rt::TCustomRVItemInfo& item = items.Item(i);
        if (!dynamic_cast<rt::TRVTextItemInfo*>(&item)) continue;
        // A text that carries a link already is no plain text: it keeps its tag.
        const auto* text = dynamic_cast<TDocumentTextItem*>(&item);
        if (text && text->AttachedItem()) continue;
        // The tag is taken away even when no entry matches, so a plain text does not keep a number
        // that referred to the pasted block.
        const std::string tag = std::exchange(item.Tag, std::string());
        const int32_t id = AnchorNumber(tag);
        // The first link entry with the id wins. Two texts tagged "3" both use entry 3, but each
        // gets a link object of its own.
        const auto entry = std::find_if(info.begin(), info.end(), [&](const TAdvInfo& e) {
            return e.id == id && (e.tag == dikHyperLink || e.tag == dikSchemeLink);
        });
        // The empty tag is tested separately, because AnchorNumber gives 0 for it and an entry may
        // have the id 0.
        if (tag.empty() || entry == info.end()) continue;
        kiv::ComPtr<IDocumentItem> link;
        if (entry->tag == dikHyperLink)
            link = kiv::ComPtr<IDocumentItem>(new TDocumentHyperLinkItem(kernel, owner, 0));
        else
            link = kiv::ComPtr<IDocumentItem>(new TDocumentSchemeHyperLinkItem(kernel));
        auto converted = std::make_unique<TDocumentTextItem>(&items);
        converted->AttachItem(kernel, link.Get());
        converted->StyleNo = item.StyleNo;
        converted->ParaNo = item.ParaNo;
        converted->SameAsPrev = item.SameAsPrev;
        converted->BR = item.BR;
        converted->PageBreakBefore = item.PageBreakBefore;
        kiv::TMemoryTaggedReader record(entry->bytes.data(), entry->bytes.size());
        // On failure the original item stays in the list as plain text and the new one is freed.
        // The checkpoint is moved only after this point, so the original still has it.
        if (!link->Load(*converted, record)) continue;
        // The pasted text stays what it was.
        converted->SetText(item.Text());
        converted->Checkpoint = std::move(item.Checkpoint);
        items.ReplaceItem(i, std::move(converted));
    }
}

namespace {

// Every character above code 255 of the UTF-8 text becomes "-".
std::string DashesAbove255(const std::string& text) {
    // The text is decoded just far enough to get each character's code. Bytes C3 A9 give 233 and
    // are copied; E2 80 A2 give 8226 and become one "-". Continuation bytes are not checked, so
    // the text is expected to be valid UTF-8.
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        uint32_t code = lead;
        if (lead >= 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1F;
        }
        // A sequence cut off by the end of the text is copied byte by byte, which keeps the loop
        // below from reading past the end.
        if (i + length > text.size()) length = 1;
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (length > 1 && code > 255)
            result += '-';
        else
            result.append(text, i, length);
        i += length;
    }
    return result;
}

// The paragraph style like paraNo's but without indents and spacing: an equal style of the sheet,
// else one added.
int32_t ZeroMarginStyle(rt::TRVStyle& style, int32_t paraNo) {
    if (paraNo < 0 || static_cast<size_t>(paraNo) >= style.ParaStyles.size()) return paraNo;
    // Changes are made on a copy, since other paragraphs may use the original style. A number
    // outside the sheet was returned unchanged above.
    rt::TParaInfo para = style.ParaStyles[static_cast<size_t>(paraNo)];
    para.LeftIndent = para.RightIndent = para.SpaceBefore = para.SpaceAfter = 0;
    const int32_t found = style.FindSuchStyle(0, para);
    if (found >= 0) return found;
    para.Standard = false;
    style.ParaStyles.push_back(std::move(para));
    // The new style is the last one: in a sheet that had 5 styles it gets number 5.
    return static_cast<int32_t>(style.ParaStyles.size()) - 1;
}

// Looks at spacing only. A paragraph with indents but no spacing gives false, as does a number
// outside the sheet.
bool HasSpacing(const rt::TRVStyle& style, int32_t paraNo) {
    if (paraNo < 0 || static_cast<size_t>(paraNo) >= style.ParaStyles.size()) return false;
    const rt::TParaInfo& para = style.ParaStyles[static_cast<size_t>(paraNo)];
    return para.SpaceBefore != 0 || para.SpaceAfter != 0;
}

// Takes over the place in the document of the item it replaces.
void TakePlace(rt::TCustomRVItemInfo& to, rt::TCustomRVItemInfo& from) {
    // Call it last, when the content has been copied: the checkpoint is moved out, so the old item
    // must be replaced afterwards.
    to.ParaNo = from.ParaNo;
    to.SameAsPrev = from.SameAsPrev;
    to.BR = from.BR;
    to.PageBreakBefore = from.PageBreakBefore;
    to.Checkpoint = std::move(from.Checkpoint);
}

void NormalizeList(TDocumentText* owner, rt::TCustomRVData& items, kiv::IKivoraKernel* kernel,
                   const TInsertedContent& content);

// Cells are item lists themselves, so tables at any depth are handled by the recursion. A null
// cell is passed over.
void NormalizeCells(TDocumentText* owner, rt::TRVTableItemInfo& table, kiv::IKivoraKernel* kernel,
                    const TInsertedContent& content) {
    for (size_t r = 0; r < table.RowCount(); ++r)
        for (size_t c = 0; c < table.ColCount(); ++c)
            if (rt::TRVTableCellData* cell = table.Cell(r, c)) NormalizeList(owner, *cell, kernel, content);
}

void NormalizeList(TDocumentText* owner, rt::TCustomRVData& items, kiv::IKivoraKernel* kernel,
                   const TInsertedContent& content) {
    rt::TRVStyle* style = items.Style();
    for (size_t i = 0; i < items.ItemCount(); ++i) {
        rt::TCustomRVItemInfo& item = items.Item(i);
        // A checkpoint without a tag would be stored as number 0, like any other untagged one. A
        // new id keeps them apart, provided the caller supplied a source of ids.
        if (item.Checkpoint && item.Checkpoint->Tag.empty() && content.nextAnchorId)
            item.Checkpoint->Tag = std::to_string(content.nextAnchorId());
        if (auto* table = dynamic_cast<rt::TRVTableItemInfo*>(&item)) {
            // The cells are done before the table is converted, so AssignTable takes over content
            // already adapted. A TDocumentTable needs only this step.
            NormalizeCells(owner, *table, kernel, content);
            if (dynamic_cast<TDocumentTable*>(table)) continue;
            auto converted = std::make_unique<TDocumentTable>(&items);
            converted->InitCustomTable(kernel, owner, true);
            converted->AssignTable(*table);
            TakePlace(*converted, *table);
            // The table pointer and the item reference must not be used after the replacement; the
            // loop fetches the next item by index.
            items.ReplaceItem(i, std::move(converted));
        } else if (auto* graphic = dynamic_cast<rt::TRVGraphicItemInfo*>(&item)) {
            if (dynamic_cast<TDocumentGraphicItem*>(graphic)) continue;
            auto converted = std::make_unique<TDocumentPictureItem>(items);
            converted->Init(kernel, owner);
            converted->LoadFromRVGraphicItemInfo(*graphic);
            TakePlace(*converted, *graphic);
            items.ReplaceItem(i, std::move(converted));
        } else if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item)) {
            marker->SetText(DashesAbove255(marker->Text()));
            marker->DisplayString = DashesAbove255(marker->DisplayString);
            // Paragraph spacing is removed only from foreign content, and only where the marker's
            // own paragraph has some. ZeroMarginStyle then clears the indents too.
            if (!content.foreign || !style || !HasSpacing(*style, marker->ParaNo)) continue;
            marker->ParaNo = ZeroMarginStyle(*style, marker->ParaNo);
            // The rest of the marker's paragraph changes along with it. The walk stops at the
            // first item that does not continue the previous one, so the next paragraph keeps its
            // style.
            for (size_t k = i + 1; k < items.ItemCount() && items.Item(k).SameAsPrev; ++k)
                items.Item(k).ParaNo = ZeroMarginStyle(*style, items.Item(k).ParaNo);
        }
    }
    // Run once per list after the loop, and through the recursion for each cell as well, so tagged
    // texts inside tables also get their links.
    ApplyAdvancedInfo(owner, items, kernel, content.advancedInfo);
}

}  // namespace

void NormalizeInsertedContent(TDocumentText* owner, rt::TCustomRVData& items, kiv::IKivoraKernel* kernel,
                              const TInsertedContent& content) {
    NormalizeList(owner, items, kernel, content);
    // Bullet formats belong to the sheet and not to the items, so they are handled once here, for
    // all its lists and not just those the inserted items use. Without a sheet there is nothing to
    // do.
    if (rt::TRVStyle* style = items.Style())
        for (rt::TRVListInfo& list : style->ListStyles)
            for (rt::TRVListLevel& level : list.Levels)
                if (level.ListType == rt::rvlstBullet) level.FormatString = DashesAbove255(level.FormatString);
}

int RepairStyleNumbers(rt::TCustomRVData& items) {
    const rt::TRVStyle* style = items.Style();
    if (!style) return 0;
    const int32_t texts = static_cast<int32_t>(style->TextStyles.size());
    const int32_t paras = static_cast<int32_t>(style->ParaStyles.size());
    int errors = 0;
    // Counts numbers, not items. With 4 text and 3 paragraph styles, an item with text style 12
    // and paragraph 9 gets 0 for both and adds 2.
    items.EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        // Negative text style numbers are left as they are: label items, for one, are registered
        // under style -300, which is no index into the sheet.
        if (item.TextStyleNo() >= texts) {
            item.SetTextStyleNo(0);
            ++errors;
        }
        // A negative paragraph number is no paragraph style either.
        if (item.ParaNo >= paras || item.ParaNo < 0) {
            item.ParaNo = 0;
            ++errors;
        }
    });
    return errors;
}

}  // namespace pagora
