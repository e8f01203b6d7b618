/*
 * Turns a range of a document list into a self-contained byte block and back, so that items can
 * move between lists whose style sheets differ. Saving gathers the style numbers in use, writes
 * those styles as three renumbered tables, then the items, going down into table cells. Loading
 * matches or adds each style to the target sheet and keeps the resulting numbers in a read state
 * shared by the item readers. Fields carry no names or markers, so a Put function and its Get twin
 * must change together. A failed load empties the target list and restores its sheet.
 */
#include "modules/pagora/rt/RtClip.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "modules/pagora/rt/RVItemClasses.h"
#include "platform/text/CodePages.h"

namespace pagora::rt {

namespace {

// The block's only format check, as there is no version field: a block written with another field
// layout under this value would be read as if it had the current one.
constexpr uint32_t kMagic = 0x3154524B;  // "KRT1"
constexpr uint32_t kMaxString = 64u << 20;

class TOut {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void I32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        // Lowest byte first whatever the host's own order, which TIn::I32 relies on: 258 is
        // written as 02 01 00 00, and -1 as four FF bytes.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void U32(uint32_t v) { I32(static_cast<int32_t>(v)); }
    void Str(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Bytes(std::span<const uint8_t> b) {
        U32(static_cast<uint32_t>(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    std::vector<uint8_t> bytes;
};

// Reads a view of the block without owning it, so the bytes must outlive the reader. A number read
// past the end gives 0, which lets callers read a run of fields and test ok once, before a value
// is used as a size or a loop bound.
class TIn {
public:
    explicit TIn(std::span<const uint8_t> b) : bytes_(b) {}
    bool ok = true;
    uint8_t U8() {
        if (!Need(1)) return 0;
        return bytes_[pos_++];
    }
    int32_t I32() {
        if (!Need(4)) return 0;
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes_[pos_++]) << (8 * i);
        return static_cast<int32_t>(u);
    }
    uint32_t U32() { return static_cast<uint32_t>(I32()); }
    std::string Str() {
        const uint32_t n = U32();
        if (n > kMaxString || !Need(n)) return {};
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    std::vector<uint8_t> Bytes() {
        const uint32_t n = U32();
        if (n > kMaxString || !Need(n)) return {};
        std::vector<uint8_t> b(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return b;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    // Failure is sticky. With 2 bytes left, I32 asks for 4, clears ok, returns 0 and leaves pos_
    // where it was; a later U8 then also gives 0 although a byte is there, so no field is read
    // from a wrong place after a failure. pos_ never passes the end, so the subtraction can't
    // wrap.
    bool Need(size_t n) {
        if (!ok || bytes_.size() - pos_ < n) ok = false;
        return ok;
    }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

void PutInfo(TOut& out, const TCustomRVInfo& info) {
    out.Str(info.StyleName);
    out.U8(info.Standard ? 1 : 0);
    out.I32(info.BaseStyleNo);
}

void GetInfo(TIn& in, TCustomRVInfo& info) {
    info.StyleName = in.Str();
    info.Standard = in.U8() != 0;
    info.BaseStyleNo = in.I32();
}

void PutFont(TOut& out, const TFontInfo& f) {
    PutInfo(out, f);
    out.Str(f.FontName);
    out.I32(f.Size);
    out.U8(kiv::PackFontStyle(f.Style));
    out.U32(f.Color);
    out.U8(f.Charset);
    out.U32(f.BackColor);
    out.I32(f.SubSuperScriptType);
    out.U8(f.Jump ? 1 : 0);
    out.I32(f.VShift);
    out.U32(f.Protection);
}

void GetFont(TIn& in, TFontInfo& f) {
    GetInfo(in, f);
    f.FontName = in.Str();
    f.Size = in.I32();
    f.Style = kiv::UnpackFontStyle(in.U8());
    f.Color = in.U32();
    f.Charset = in.U8();
    f.BackColor = in.U32();
    f.SubSuperScriptType = in.I32();
    f.Jump = in.U8() != 0;
    f.VShift = in.I32();
    f.Protection = in.U32();
}

void PutPara(TOut& out, const TParaInfo& p) {
    PutInfo(out, p);
    // GetPara lists the same eight fields in the same order. They are all int32_t, so a swap in
    // one of the two lists would still read without error and would exchange the values, say an
    // indent and a spacing.
    for (int32_t v : {p.Alignment, p.LeftIndent, p.RightIndent, p.FirstIndent, p.SpaceBefore, p.SpaceAfter,
                      p.LineSpacingType, p.LineSpacing})
        out.I32(v);
    out.U32(p.BackgroundColor);
}

void GetPara(TIn& in, TParaInfo& p) {
    GetInfo(in, p);
    for (int32_t* v : {&p.Alignment, &p.LeftIndent, &p.RightIndent, &p.FirstIndent, &p.SpaceBefore, &p.SpaceAfter,
                       &p.LineSpacingType, &p.LineSpacing})
        *v = in.I32();
    p.BackgroundColor = in.U32();
}

void PutList(TOut& out, const TRVListInfo& l) {
    PutInfo(out, l);
    out.U32(static_cast<uint32_t>(l.Levels.size()));
    for (const TRVListLevel& v : l.Levels) {
        out.I32(v.ListType);
        out.Str(v.FormatString);
        out.Str(v.Font.Name);
        out.I32(v.Font.Size);
        out.U8(v.Font.Charset);
        out.U8(kiv::PackFontStyle(v.Font.Style));
        out.U32(v.Font.Color);
        for (int32_t x : {v.StartFrom, v.MarkerIndent, v.LeftIndent, v.ImageList, v.ImageIndex}) out.I32(x);
    }
}

void GetList(TIn& in, TRVListInfo& l) {
    GetInfo(in, l);
    const uint32_t n = in.U32();
    // Tested before the resize, so a damaged count can't ask for a huge allocation. Ten levels are
    // numbered 0 to 9, the range GetItem clamps a marker's Level to.
    if (n > 10) {
        in.ok = false;
        return;
    }
    l.Levels.resize(n);
    for (TRVListLevel& v : l.Levels) {
        v.ListType = in.I32();
        v.FormatString = in.Str();
        v.Font.Name = in.Str();
        v.Font.Size = in.I32();
        v.Font.Charset = in.U8();
        v.Font.Style = kiv::UnpackFontStyle(in.U8());
        v.Font.Color = in.U32();
        for (int32_t* x : {&v.StartFrom, &v.MarkerIndent, &v.LeftIndent, &v.ImageList, &v.ImageIndex}) *x = in.I32();
    }
}

// The styles the items of a range use, each sheet kind by number.
struct TUsed {
    // Ordered maps, so that SaveClip's numbering and its writing of the styles go through the keys
    // in the same order. The block numbers are 0 until SaveClip assigns them.
    std::map<int32_t, int32_t> text, para, list;  // sheet number -> block number
};

// A number outside the sheet, negative ones included, is left out, so SaveClip can index the sheet
// with any key without a further check. Meeting a number again changes nothing.
void Use(std::map<int32_t, int32_t>& m, int32_t n, size_t count) {
    if (n >= 0 && static_cast<size_t>(n) < count) m.emplace(n, 0);
}

// Takes whole items from `from` to `to` inclusive and ignores the offsets, so a style may reach
// the block for an edge item that PutItems then drops. Cells are searched in full, nested tables
// too, because their items are written with the same three maps.
void CollectUsed(const TCustomRVData& list, size_t from, size_t to, const TRVStyle& style, TUsed& used) {
    for (size_t i = from; i <= to && i < list.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = list.Item(i);
        Use(used.text, item.TextStyleNo(), style.TextStyles.size());
        Use(used.para, item.ParaNo, style.ParaStyles.size());
        if (auto* m = dynamic_cast<const TRVMarkerItemInfo*>(&item)) Use(used.list, m->ListNo, style.ListStyles.size());
        if (auto* table = dynamic_cast<const TRVTableItemInfo*>(&item))
            for (size_t r = 0; r < table->RowCount(); ++r)
                for (size_t c = 0; c < table->ColCount(); ++c)
                    if (const TRVTableCellData* cell = table->Cell(r, c); cell && cell->ItemCount())
                        CollectUsed(*cell, 0, cell->ItemCount() - 1, style, used);
    }
}

// An unlisted number becomes -1, which the reader's lookup turns into style 0.
int32_t Mapped(const std::map<int32_t, int32_t>& m, int32_t n) {
    auto it = m.find(n);
    return it == m.end() ? -1 : it->second;
}

// These values are stored in the block as bytes, so reordering them changes the format. Being
// based on uint8_t, the enum can hold any byte read back, even one that names no kind.
enum TKind : uint8_t { kText, kLabel, kTab, kPicture, kMarker, kTable, kOther };

void PutItems(TOut& out, const TCustomRVData& list, size_t from, size_t to, int32_t fromOffset, int32_t toOffset,
              const TUsed& used, const TRtClipCodec* codec);

void PutItem(TOut& out, const TCustomRVItemInfo& item, std::string_view text, const TUsed& used, const TRtClipCodec* codec) {
    // The first cast that succeeds decides. The text-like test stands last because PutItems meets
    // labels among the text-like items too, and they must keep their own kind.
    TKind kind = kOther;
    if (dynamic_cast<const TRVTableItemInfo*>(&item)) kind = kTable;
    else if (dynamic_cast<const TRVMarkerItemInfo*>(&item)) kind = kMarker;
    else if (dynamic_cast<const TRVGraphicItemInfo*>(&item)) kind = kPicture;
    else if (dynamic_cast<const TRVTabItemInfo*>(&item)) kind = kTab;
    else if (dynamic_cast<const TRVLabelItemInfo*>(&item)) kind = kLabel;
    else if (item.IsTextLike()) kind = kText;
    out.U8(kind);
    // Only a text item's StyleNo is a sheet number and needs mapping. For the other kinds it goes
    // out unchanged, and GetItem passes it to CreateItem to choose the item's class.
    out.I32(kind == kText ? Mapped(used.text, item.StyleNo) : item.StyleNo);
    out.I32(Mapped(used.text, item.TextStyleNo()));
    out.I32(Mapped(used.para, item.ParaNo));
    // An item with SameAsPrev set and a checkpoint gives 1 | 8 = 9. Bit 8 also tells GetItem that
    // the checkpoint's fields follow further on.
    out.U8(static_cast<uint8_t>((item.SameAsPrev ? 1 : 0) | (item.BR ? 2 : 0) | (item.PageBreakBefore ? 4 : 0) |
                                (item.Checkpoint ? 8 : 0)));
    out.U8(item.ItemOptions());
    out.Str(text);
    out.Str(item.Tag);
    if (auto* t = dynamic_cast<const TRVTableItemInfo*>(&item)) {
        out.U32(static_cast<uint32_t>(t->RowCount()));
        out.U32(static_cast<uint32_t>(t->ColCount()));
        for (int32_t v : {t->BestWidth, t->BorderWidth, t->BorderVSpacing, t->BorderHSpacing, t->CellBorderStyle,
                          t->CellBorderWidth, t->CellHSpacing, t->CellVSpacing, t->CellHPadding, t->CellVPadding})
            out.I32(v);
        out.U32(t->Color);
        out.U32(t->CellBorderColor);
        for (size_t r = 0; r < t->RowCount(); ++r)
            for (size_t c = 0; c < t->ColCount(); ++c) {
                const TRVTableCellData* cell = t->Cell(r, c);
                // A position covered by a merged cell takes this single 0 byte and nothing else.
                out.U8(cell ? 1 : 0);
                if (!cell) continue;
                out.I32(cell->RowSpan);
                out.I32(cell->ColSpan);
                out.U32(cell->Color);
                out.U32(cell->BorderColor);
                out.I32(cell->BestWidth);
                out.I32(cell->BestHeight);
                out.I32(cell->VAlign);
                out.U32(static_cast<uint32_t>(cell->ItemCount()));
                // An empty cell has no last item to measure, so it ends with the count 0 written
                // above.
                if (cell->ItemCount())
                    PutItems(out, *cell, 0, cell->ItemCount() - 1, 0,
                             TRtEditor::ItemLength(cell->Item(cell->ItemCount() - 1)), used, codec);
            }
    }
    if (item.Checkpoint) {
        out.Str(item.Checkpoint->Name);
        out.Str(item.Checkpoint->Tag);
        out.U8(item.Checkpoint->RaiseEvent ? 1 : 0);
    }
    if (auto* g = dynamic_cast<const TRVGraphicItemInfo*>(&item)) {
        out.Bytes(g->Image);
        int32_t w = 0, h = 0;
        g->GetExtraIntProperty(rvepImageWidth, w);
        g->GetExtraIntProperty(rvepImageHeight, h);
        out.I32(w);
        out.I32(h);
    }
    if (auto* m = dynamic_cast<const TRVMarkerItemInfo*>(&item)) {
        out.I32(Mapped(used.list, m->ListNo));
        out.I32(m->Level);
        out.I32(m->StartFrom);
        out.U8(m->Reset ? 1 : 0);
    }
    // The codec's record goes last and with its length in front, so a reader that has no codec can
    // still step over it to the next item.
    kiv::TMemoryTaggedWriter record;
    const bool stored = codec && codec->Store(item, record);
    out.U8(stored ? 1 : 0);
    if (stored) out.Bytes(record.ToByteArray());
}

void PutItems(TOut& out, const TCustomRVData& list, size_t from, size_t to, int32_t fromOffset, int32_t toOffset,
              const TUsed& used, const TRtClipCodec* codec) {
    for (size_t i = from; i <= to && i < list.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = list.Item(i);
        if (item.IsTextLike()) {
            std::u16string t = TRtEditor::ItemText(item);
            // fromOffset counts for the first item only and toOffset for the last: in "hello" as
            // the first of several items, fromOffset 2 gives a = 2, b = 5 and the text "llo".
            // Offsets count UTF-16 units, so the cut comes before the conversion to UTF-8, where
            // the same index could fall elsewhere.
            const auto a = static_cast<size_t>(i == from ? std::clamp<int32_t>(fromOffset, 0, static_cast<int32_t>(t.size())) : 0);
            const auto b = i == to ? static_cast<size_t>(std::clamp<int32_t>(toOffset, 0, static_cast<int32_t>(t.size()))) : t.size();
            // A label is copied whole or not at all.
            if (dynamic_cast<const TRVLabelItemInfo*>(&item) ? (a > 0 || b < t.size()) && from != to : false) continue;
            // In a range of several items, an edge text that adds no characters is dropped, as
            // when the range starts at offset 3 of "abc". An item whose text is empty to begin
            // with is kept.
            if (b <= a && (from != to) && (i == from || i == to) && !t.empty()) continue;
            PutItem(out, item, kiv::platform::Utf16ToUtf8(std::u16string_view(t).substr(a, b - a)), used, codec);
        } else {
            // A non-text item can't be cut: a range starting past offset 0 begins after it, and
            // one of several items ending at offset 0 stops before it.
            if ((i == from && fromOffset > 0) || (i == to && toOffset == 0 && from != to)) continue;
            PutItem(out, item, item.Text(), used, codec);
        }
    }
}

// The vectors are indexed by block number and hold target sheet numbers. Both counters run over
// the whole block, nested cells included, so the limits can't be got round by spreading items over
// many small tables.
struct TReadState {
    const TRtClipCodec* codec;
    std::vector<int32_t> text, para, list;
    size_t items = 0;
    size_t cells = 0;
};

bool GetItems(TIn& in, TCustomRVData& into, uint32_t count, TReadState& st, int depth);

// Reads the item's fields in PutItem's order and builds the item only once they are in. nullptr
// means the whole block is to be refused; what was built so far is freed by its unique_ptr.
std::unique_ptr<TCustomRVItemInfo> GetItem(TIn& in, TCustomRVData& into, TReadState& st, int depth) {
    const auto kind = static_cast<TKind>(in.U8());
    const int32_t styleNo = in.I32();
    const int32_t textStyle = in.I32();
    const int32_t para = in.I32();
    const uint8_t flags = in.U8();
    const uint8_t options = in.U8();
    std::string text = in.Str();
    std::string tag = in.Str();
    if (!in.ok || ++st.items > kRtClipMaxItems) return nullptr;
    // If block text style 1 was matched to sheet style 4, an item carrying 1 gets 4. A number
    // outside the table, such as -1, gets style 0.
    const auto map = [](const std::vector<int32_t>& m, int32_t n) {
        return n >= 0 && static_cast<size_t>(n) < m.size() ? m[static_cast<size_t>(n)] : 0;
    };
    std::unique_ptr<TRVTableItemInfo> table;
    if (kind == kTable) {
        const uint32_t rows = in.U32(), cols = in.U32();
        // Each side is limited on its own before the two are multiplied, and the total grows only
        // after the table has passed its own limit. Depth is 0 for a top-level table and rises by
        // one with each table around it.
        if (!in.ok || depth >= kRtClipMaxDepth || rows == 0 || cols == 0 || rows > kRtClipMaxTableCells ||
            cols > kRtClipMaxTableCells || static_cast<size_t>(rows) * cols > kRtClipMaxTableCells ||
            (st.cells += static_cast<size_t>(rows) * cols) > kRtClipMaxTableCells * 10)
            return nullptr;
        table = std::make_unique<TRVTableItemInfo>(rows, cols, into.Style());
        for (int32_t* v : {&table->BestWidth, &table->BorderWidth, &table->BorderVSpacing, &table->BorderHSpacing,
                           &table->CellBorderStyle, &table->CellBorderWidth, &table->CellHSpacing, &table->CellVSpacing,
                           &table->CellHPadding, &table->CellVPadding})
            *v = in.I32();
        table->Color = in.U32();
        table->CellBorderColor = in.U32();
        struct TSpan {
            int r, c, rs, cs;
        };
        // Spans are kept back until every cell is read. Until then no position is covered, so
        // Cell(r, c) gives a cell even where the block marks a position present that a span will
        // cover.
        std::vector<TSpan> spans;
        for (size_t r = 0; r < rows && in.ok; ++r)
            for (size_t c = 0; c < cols && in.ok; ++c) {
                const bool present = in.U8() != 0;
                if (!present) continue;
                TRVTableCellData* cell = table->Cell(r, c);
                const int32_t rs = in.I32(), cs = in.I32();
                cell->Color = in.U32();
                cell->BorderColor = in.U32();
                cell->BestWidth = in.I32();
                cell->BestHeight = in.I32();
                cell->VAlign = in.I32();
                const uint32_t n = in.U32();
                if (!in.ok || !GetItems(in, *cell, n, st, depth + 1)) return nullptr;
                if (rs > 1 || cs > 1) spans.push_back({static_cast<int>(r), static_cast<int>(c), rs, cs});
            }
        // MergeCells takes the column span before the row span. It runs with allowMergeRC true
        // because a saved table may have a whole row or column covered; a span it refuses, such as
        // one leaving the table, refuses the block.
        for (const TSpan& s : spans)
            if (!table->MergeCells(s.r, s.c, s.cs, s.rs, true)) return nullptr;
    }
    std::unique_ptr<TRVCheckpoint> checkpoint;
    if (flags & 8) {
        checkpoint = std::make_unique<TRVCheckpoint>();
        checkpoint->Name = in.Str();
        checkpoint->Tag = in.Str();
        checkpoint->RaiseEvent = in.U8() != 0;
    }
    std::vector<uint8_t> image;
    int32_t width = 0, height = 0;
    if (kind == kPicture) {
        image = in.Bytes();
        width = in.I32();
        height = in.I32();
    }
    int32_t listNo = 0, level = 0, start = 1;
    bool reset = false;
    if (kind == kMarker) {
        listNo = in.I32();
        level = in.I32();
        start = in.I32();
        reset = in.U8() != 0;
    }
    std::unique_ptr<TCustomRVItemInfo> item;
    // The record is read even with no codec or for a table, to bring the reader to the next item.
    // A table is always rebuilt from its own fields; for another kind, a codec that throws a
    // standard exception or returns null refuses the block.
    if (in.U8() != 0) {
        std::vector<uint8_t> record = in.Bytes();
        if (!in.ok) return nullptr;
        if (st.codec && kind != kTable) {
            kiv::TMemoryTaggedReader reader(std::move(record));
            try {
                item = st.codec->Load(into, reader);
            } catch (const std::exception&) {
                item.reset();
            }
            if (!item) return nullptr;
        }
    }
    if (!in.ok) return nullptr;
    if (table) {
        item = std::move(table);
    } else if (!item) {
        // Reached only for an item that neither the table branch nor the codec has made. A byte
        // that names no kind ends in default.
        switch (kind) {
            case kText: item = CreateTextItem(into); break;
            case kLabel:
            case kTab:
            case kPicture:
            case kMarker:
            case kOther:
                // Numbers from 0 up are text styles, so a non-text item must carry a negative one.
                // If CreateItem returns null, the four known kinds fall back to their basic class,
                // while kOther has none and is refused.
                if (styleNo >= 0) return nullptr;
                item = CreateItem(styleNo, into);
                if (!item && kind == kLabel) item = std::make_unique<TRVLabelItemInfo>();
                if (!item && kind == kTab) item = std::make_unique<TRVTabItemInfo>();
                if (!item && kind == kPicture) item = std::make_unique<TRVGraphicItemInfo>();
                if (!item && kind == kMarker) item = std::make_unique<TRVMarkerItemInfo>();
                break;
            default: return nullptr;
        }
        if (!item) return nullptr;
        if (auto* g = dynamic_cast<TRVGraphicItemInfo*>(item.get())) {
            g->Image = std::move(image);
            g->SetExtraIntProperty(rvepImageWidth, width);
            g->SetExtraIntProperty(rvepImageHeight, height);
        }
        if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(item.get())) {
            m->ListNo = map(st.list, listNo);
            m->Level = std::clamp(level, 0, 9);
            m->StartFrom = start;
            m->Reset = reset;
        }
    }
    // A text's style is its kind; a label and a tab keep a text style of their own.
    if (kind == kText) item->StyleNo = map(st.text, styleNo);
    else if (kind == kLabel || kind == kTab) item->SetTextStyleNo(map(st.text, textStyle));
    item->ParaNo = map(st.para, para);
    item->SameAsPrev = flags & 1;
    // A full-width item, such as a table, doesn't take the BR flag even if the block sets it.
    item->BR = (flags & 2) && !item->FullWidth();
    item->PageBreakBefore = flags & 4;
    item->SetItemOptions(options);
    // For a table, picture or marker the text was read only to keep the position, and is dropped
    // here.
    if (kind == kText || kind == kLabel || kind == kTab || kind == kOther) item->SetText(std::move(text));
    item->Tag = std::move(tag);
    item->Checkpoint = std::move(checkpoint);
    return in.ok ? std::move(item) : nullptr;
}

bool GetItems(TIn& in, TCustomRVData& into, uint32_t count, TReadState& st, int depth) {
    // Refuses an absurd count at once; the running total in GetItem then limits all lists of the
    // block together.
    if (count > kRtClipMaxItems) return false;
    for (uint32_t k = 0; k < count; ++k) {
        std::unique_ptr<TCustomRVItemInfo> item = GetItem(in, into, st, depth);
        if (!item) return false;
        into.AddItem(std::move(item));
    }
    return in.ok;
}

// Reusing an equal style keeps the sheet from growing each time the same text is loaded. `styles`
// must be the matching vector inside `sheet`, or the returned number would mean nothing there.
template <class T>
int32_t FindOrAdd(std::vector<T>& styles, const T& style, const TRVStyle& sheet) {
    const int32_t found = sheet.FindSuchStyle(0, style);
    if (found >= 0) return found;
    styles.push_back(style);
    return static_cast<int32_t>(styles.size()) - 1;
}

}  // namespace

// Both positions must lie in one list, since only start.list is read, and end.item is included. An
// empty list gives a valid block of 20 bytes: the magic, three empty style tables and an item
// count of 0.
std::vector<uint8_t> SaveClip(const TRtPos& start, const TRtPos& end, const TRVStyle& style, const TRtClipCodec* codec) {
    TOut out;
    out.U32(kMagic);
    TUsed used;
    const TCustomRVData& list = *start.list;
    if (list.ItemCount()) CollectUsed(list, start.item, end.item, style, used);
    // Numbers follow key order: if the range uses text styles 7, 2 and 7, the map holds 2 and 7,
    // which become 0 and 1. Styles are then written in that same order, so an item's number is its
    // style's place in the table. This must be done before PutItems looks the numbers up.
    int32_t n = 0;
    for (auto& [k, v] : used.text) v = n++;
    n = 0;
    for (auto& [k, v] : used.para) v = n++;
    n = 0;
    for (auto& [k, v] : used.list) v = n++;
    out.U32(static_cast<uint32_t>(used.text.size()));
    for (auto& [k, v] : used.text) PutFont(out, style.TextStyles[static_cast<size_t>(k)]);
    out.U32(static_cast<uint32_t>(used.para.size()));
    for (auto& [k, v] : used.para) PutPara(out, style.ParaStyles[static_cast<size_t>(k)]);
    out.U32(static_cast<uint32_t>(used.list.size()));
    for (auto& [k, v] : used.list) PutList(out, style.ListStyles[static_cast<size_t>(k)]);
    TOut items;
    if (list.ItemCount()) PutItems(items, list, start.item, end.item, start.offset, end.offset, used, codec);
    // The count of top-level items goes before them: count them by reading nothing back.
    uint32_t top = 0;
    if (list.ItemCount()) {
        TOut probe;
        for (size_t i = start.item; i <= end.item && i < list.ItemCount(); ++i) {
            const size_t before = probe.bytes.size();
            PutItems(probe, list, i, i, i == start.item ? start.offset : 0,
                     i == end.item ? end.offset : TRtEditor::ItemLength(list.Item(i)), used, nullptr);
            if (probe.bytes.size() != before) ++top;
        }
    }
    out.U32(top);
    out.bytes.insert(out.bytes.end(), items.bytes.begin(), items.bytes.end());
    return out.bytes;
}

// `style` should be the sheet that `into` uses, as CloneItem passes it: the numbers given to the
// items belong to `style`, while tables are created with into.Style().
bool LoadClip(std::span<const uint8_t> block, TCustomRVData& into, TRVStyle& style, const TRtClipCodec* codec) {
    // Copied before any style is added, because styles go into the sheet while the rest of the
    // block may still prove bad.
    const TRVStyle saved = style;
    TIn in(block);
    TReadState st{codec, {}, {}, {}};
    bool ok = in.U32() == kMagic;
    // 0 is text, 1 paragraph and 2 list styles, in the order SaveClip writes them. They must all
    // come before the items, which look their numbers up in st.
    for (int kind = 0; kind < 3 && ok; ++kind) {
        const uint32_t n = in.U32();
        if (!in.ok || n > 100000) {
            ok = false;
            break;
        }
        for (uint32_t k = 0; k < n && in.ok; ++k) {
            if (kind == 0) {
                TFontInfo f;
                GetFont(in, f);
                st.text.push_back(FindOrAdd(style.TextStyles, f, style));
            } else if (kind == 1) {
                TParaInfo p;
                GetPara(in, p);
                st.para.push_back(FindOrAdd(style.ParaStyles, p, style));
            } else {
                TRVListInfo l;
                GetList(in, l);
                // A list style is appended even when the sheet has an equal one, so loading a
                // block twice gives two entries, unlike fonts and paragraphs.
                style.ListStyles.push_back(l);
                st.list.push_back(static_cast<int32_t>(style.ListStyles.size()) - 1);
            }
        }
        ok = in.ok;
    }
    if (ok) {
        const uint32_t count = in.U32();
        // Bytes left after the last item refuse the block as well, since they show that the counts
        // and the content disagree.
        ok = in.ok && GetItems(in, into, count, st, 0) && in.AtEnd();
    }
    if (!ok) {
        // Clear also removes what the list held before the call, so pass one with nothing to lose.
        // The items must go together with the sheet's additions, as they may carry numbers that
        // exist only in the grown sheet.
        into.Clear();
        style = saved;
    }
    return ok;
}

// Tries the codec's own copy first and returns it as it is; otherwise the item goes through
// SaveClip and LoadClip. The copy is returned and not added to `into`, but into's style sheet may
// gain styles. nullptr means the item couldn't be rebuilt.
std::unique_ptr<TCustomRVItemInfo> CloneItem(const TCustomRVData& list, size_t index, TCustomRVData& into,
                                             const TRtClipCodec* codec) {
    const TCustomRVItemInfo& item = list.Item(index);
    if (codec)
        if (std::unique_ptr<TCustomRVItemInfo> copy = codec->Clone(item, into)) return copy;
    // The const_cast is there because a position holds a non-const list pointer; SaveClip only
    // reads through it. Offsets from 0 to the item's length take the item whole.
    TRtPos start{const_cast<TCustomRVData*>(&list), index, 0};
    TRtPos end{start.list, index, TRtEditor::ItemLength(item)};
    const std::vector<uint8_t> block = SaveClip(start, end, *list.Style(), codec);
    // A scratch list on the same sheet keeps the contents of `into` out of reach of LoadClip's
    // Clear, and the style numbers it assigns stay valid for `into`.
    TCustomRVData items(into.Style(), into.IsCell());
    if (!LoadClip(block, items, *into.Style(), codec) || items.ItemCount() != 1) return nullptr;
    std::unique_ptr<TCustomRVItemInfo> copy = items.TakeItemAt(0);
    // Set again from the source, so the result doesn't depend on how the scratch list treats its
    // first item.
    copy->SameAsPrev = item.SameAsPrev;
    return copy;
}

// The text comes from the editor's selection and not from a block, so PutItems' rules for edge
// items play no part in it.
std::u16string ClipText(const TRtPos& start, const TRtPos& end) {
    TRtEditor editor(*start.list);
    editor.SetSelection(start, end);
    return editor.SelectedText();
}

}  // namespace pagora::rt
