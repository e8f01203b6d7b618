/*
 * Keeps a caret and selection over a tree of item lists (the root list and the table cells below
 * it) and turns editing calls into small recorded changes. An editing method opens a group, works
 * out which items to cut, insert or re-flag, and passes those steps to TActions, which applies
 * each one, stores it for undo and widens the dirty range. Groups nest, so a method may call
 * another and the listener still hears of one change when the outermost group ends. Lines and
 * paragraphs are not objects: they exist only as flags on items, so most of the care goes into
 * handing those flags on when an item at a line's start comes or goes. A position is a list, an
 * item index and an offset in UTF-16 units, and both ends of a selection lie in one list.
 */
#include "modules/pagora/rt/RtEdit.h"

#include <algorithm>
#include <map>
#include <utility>

#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rt/RVStyle.h"
#include "platform/text/CodePages.h"

namespace pagora::rt {

namespace {

using kiv::platform::Utf16ToUtf8;
using kiv::platform::Utf8ToUtf16;

// The plain text items typing goes into (a label or a tab is never typed into).
bool IsPlainText(const TCustomRVItemInfo& item) { return item.IsTextLike() && item.StyleNo >= 0; }

// The first item of a list answers false because no break stands before it. Callers asking whether
// an item heads its line therefore test i == 0 as well, while the length counts use the answer as
// it is, one place for each break.
bool StartsLine(const TCustomRVData& list, size_t i) {
    const TCustomRVItemInfo& item = list.Item(i);
    return i > 0 && (!item.SameAsPrev || item.BR);
}

// An item with BR and SameAsPrev starts a line but not a paragraph, so the walk passes over it.
// Paragraph operations thus cover the lines made by a line break.
size_t ParaStart(const TCustomRVData& list, size_t i) {
    while (i > 0 && list.Item(i).SameAsPrev) --i;
    return i;
}

// The index returned is inclusive; the next paragraph, if there is one, starts at the result plus
// one, which is how the paragraph loops step.
size_t ParaEnd(const TCustomRVData& list, size_t i) {
    while (i + 1 < list.ItemCount() && list.Item(i + 1).SameAsPrev) ++i;
    return i;
}

// One unit maps to one unit, so offsets found in folded text hold in the original. Basic Cyrillic
// capitals lie 32 below their small letters (0x0410 becomes 0x0430) and the row before them 80
// below (0x0401 becomes 0x0451). Letters outside these ranges are compared as they are.
char16_t Lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 32);
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 80);
    return c;
}

// Letters from 0x00C0 up to 0x1FFF count as word characters, apart from the multiplication and
// division signs that sit among them. Units from 0x2000 on, such as typographic dashes and quotes,
// end a word.
bool IsWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
           (c >= 0x00C0 && c != 0x00D7 && c != 0x00F7 && c < 0x2000 && c != 0x00AB && c != 0x00BB);
}

// Item properties an edit may change.
struct TProps {
    // For plain text the StyleNo is itself the text style; other kinds carry the text style apart
    // from it. Both are kept here so that one recorded change can restore either sort of item.
    int32_t styleNo = 0;
    int32_t textStyle = 0;
    int32_t paraNo = 0;
    bool sameAsPrev = false;
    bool br = false;
    bool pageBreak = false;
    // Lets an edit compare the old and new values and record nothing when they are equal.
    bool operator==(const TProps&) const = default;
};

// The values are given by position, so their order must follow the order of the fields in TProps;
// two neighbouring integers or flags swapped would still compile.
TProps PropsOf(const TCustomRVItemInfo& item) {
    return {item.StyleNo, item.TextStyleNo(), item.ParaNo, item.SameAsPrev, item.BR, item.PageBreakBefore};
}

// Writes straight to the item with no undo record. Use it on an item that is not in a list yet;
// for one in the document go through TActions::Props.
void SetProps(TCustomRVItemInfo& item, const TProps& p) {
    item.StyleNo = p.styleNo;
    item.SetTextStyleNo(p.textStyle);
    item.ParaNo = p.paraNo;
    item.SameAsPrev = p.sameAsPrev;
    item.BR = p.br;
    item.PageBreakBefore = p.pageBreak;
}

bool HoldsMarker(const TCustomRVData& list) { return list.Markers().Count() > 0; }

// A new plain text item for the list, in the style and paragraph, continuing its line or not.
std::unique_ptr<TCustomRVItemInfo> NewText(TCustomRVData& list, int32_t style, int32_t para, std::u16string_view text) {
    // SameAsPrev, BR and PageBreakBefore stay as CreateTextItem left them, so each caller sets the
    // flags its place in the line needs before inserting the item.
    std::unique_ptr<TCustomRVItemInfo> item = CreateTextItem(list);
    item->StyleNo = style;
    item->ParaNo = para;
    item->SetText(Utf16ToUtf8(text));
    item->Unicode = true;
    return item;
}

}  // namespace

// The recorded changes of the editor: each is made here, recorded, and marks what it touched.
class TRtEditor::TActions {
public:
    explicit TActions(TRtEditor& editor) : ed_(editor) {}

    // Takes UTF-16 because callers cut and join by UTF-16 offsets, and stores UTF-8 as the items
    // do. Text that comes out the same leaves no undo record and no dirty mark.
    void SetText(TCustomRVData& list, size_t item, std::u16string text) {
        TCustomRVItemInfo& it = list.Item(item);
        std::string now = Utf16ToUtf8(text);
        if (now == it.Text()) return;
        Record(std::make_unique<TText>(*this, list, item, it.Text(), std::move(now)));
    }
    void Insert(TCustomRVData& list, size_t index, std::unique_ptr<TCustomRVItemInfo> item) {
        std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
        items.push_back(std::move(item));
        InsertMany(list, index, std::move(items));
    }
    // The items pass through the action's held vector into the list. Put is called directly here
    // and is the same step Redo takes later, so the first insertion and a repeated one run the
    // same code.
    void InsertMany(TCustomRVData& list, size_t index, std::vector<std::unique_ptr<TCustomRVItemInfo>> items) {
        if (items.empty()) return;
        auto action = std::make_unique<TItems>(*this, list, index, items.size(), true);
        action->held = std::move(items);
        action->Put();
        Added(std::move(action));
    }
    // The items taken out are kept alive by the undo record, and undoing puts the same objects
    // back. Earlier records may refer to cell lists inside a removed table, so the items must not
    // be replaced by copies.
    void Remove(TCustomRVData& list, size_t index, size_t count) {
        if (count == 0) return;
        auto action = std::make_unique<TItems>(*this, list, index, count, false);
        action->Take();
        Added(std::move(action));
    }
    // An unchanged set of properties is not recorded, so callers may run this over a whole
    // paragraph without checking each item first.
    void Props(TCustomRVData& list, size_t item, const TProps& props) {
        const TProps old = PropsOf(list.Item(item));
        if (old == props) return;
        Record(std::make_unique<TPropsChange>(*this, list, item, old, props));
    }
    void Checkpoint(TCustomRVData& list, size_t item, std::unique_ptr<TRVCheckpoint> cp) {
        Record(std::make_unique<TCheckpointChange>(*this, list, item, std::move(cp)));
    }
    // Cuts the text item at the offset: the part after it becomes a new item of the same style
    // right after, continuing the line (or with the flags given).
    void Split(TCustomRVData& list, size_t i, int32_t at, const TProps* tailProps = nullptr) {
        // Cutting "abcdef" at 2 leaves "ab" at i and puts "cdef" at i + 1. The tail is built from
        // a copy of the text before the head is shortened. Two records are made, so the caller
        // should hold a group open, and the caret is left for the caller to set. The index of each
        // later item grows by one.
        TCustomRVItemInfo& item = list.Item(i);
        const std::u16string t = ItemText(item);
        auto tail = NewText(list, item.StyleNo, item.ParaNo, std::u16string_view(t).substr(static_cast<size_t>(at)));
        tail->SameAsPrev = true;
        if (tailProps) SetProps(*tail, *tailProps);
        SetText(list, i, t.substr(0, static_cast<size_t>(at)));
        Insert(list, i + 1, std::move(tail));
    }
    void AddTextStyle(const TFontInfo& style) { Record(std::make_unique<TStyleAdd<TFontInfo>>(*this, ed_.Style().TextStyles, style)); }
    void AddParaStyle(const TParaInfo& style) { Record(std::make_unique<TStyleAdd<TParaInfo>>(*this, ed_.Style().ParaStyles, style)); }

    // The list's item changed (structure: items came or went there).
    void Touch(TCustomRVData& list, size_t item, bool structure) {
        size_t rootItem = item;
        // The dirty range counts items of the root list only. A change in a cell, however deep, is
        // reported as a change of the outermost table holding it, and it is not structural there
        // since the root list kept its items.
        if (&list != &ed_.root_) {
            rootItem = RootItemOf(list);
            structure = false;
            ed_.dirty_.moved = ed_.dirty_.moved || structure;
        }
        TRtDirty& d = ed_.dirty_;
        // The range only widens until TakeDirty empties it: changes at items 7 and 3 give first 3
        // and last 7.
        if (!d.any) {
            d.any = true;
            d.first = d.last = rootItem;
        } else {
            d.first = std::min(d.first, rootItem);
            d.last = std::max(d.last, rootItem);
        }
        d.structure = d.structure || structure;
        ed_.modified_ = true;
    }
    void Moved() { ed_.dirty_.moved = true; }
    // The same item may be queued more than once in a step. The entry holds a plain pointer to the
    // list and an index as of this moment, so it should be taken before later edits move the
    // items.
    void TouchText(TCustomRVData& list, size_t item) { ed_.touched_.push_back({&list, item}); }

    // The item of the document's own list that holds the list (a table).
    size_t RootItemOf(const TCustomRVData& list) const {
        // The quick way: when the list is a cell the caret is inside, the first link of the chain
        // already names the root's table, even if the cell is nested several tables down.
        if (!ed_.chain_.empty()) {
            for (const TRtCellEdit& link : ed_.chain_)
                if (link.cell == &list) return ed_.chain_.front().tableItem;
        }
        // Otherwise, as when undo reaches a cell the caret has left, the root's tables are
        // searched. A list found nowhere gives 0.
        size_t found = 0;
        for (size_t i = 0; i < ed_.root_.ItemCount(); ++i)
            if (Contains(ed_.root_.Item(i), list)) {
                found = i;
                break;
            }
        return found;
    }
    // Compares by address and goes down through tables inside cells. Grid places where Cell gives
    // null are passed over.
    static bool Contains(const TCustomRVItemInfo& item, const TCustomRVData& list) {
        auto* table = dynamic_cast<const TRVTableItemInfo*>(&item);
        if (!table) return false;
        for (size_t r = 0; r < table->RowCount(); ++r)
            for (size_t c = 0; c < table->ColCount(); ++c)
                if (TRVTableCellData* cell = table->Cell(r, c)) {
                    if (cell == &list) return true;
                    for (size_t i = 0; i < cell->ItemCount(); ++i)
                        if (Contains(cell->Item(i), list)) return true;
                }
        return false;
    }

private:
    // The change is made by its own Redo, so a first run and a redo cannot drift apart. An action
    // must therefore hold its new state before it is recorded.
    void Record(std::unique_ptr<TRtUndoAction> action) {
        action->Redo();
        Added(std::move(action));
    }
    void Added(std::unique_ptr<TRtUndoAction> action) { ed_.undo_.Add(std::move(action)); }

    // Holds the list by reference and the item by index, not the item itself. The index is right
    // only while records are undone in the reverse of the order they were made, which brings the
    // list back to the shape it had at this step.
    struct TText : TRtUndoAction {
        TText(TActions& a, TCustomRVData& l, size_t i, std::string o, std::string n)
            : acts(a), list(l), item(i), old(std::move(o)), now(std::move(n)) {}
        void Undo() override { Set(old); }
        void Redo() override { Set(now); }
        void Set(const std::string& text) {
            list.Item(item).SetText(text);
            acts.Touch(list, item, false);
            acts.TouchText(list, item);
        }
        TActions& acts;
        TCustomRVData& list;
        size_t item;
        std::string old, now;
    };
    // One type serves insertion and removal, with insert telling which way Redo goes. The held
    // vector is filled only while the items are out of the list, so an item has one owner at any
    // time.
    struct TItems : TRtUndoAction {
        TItems(TActions& a, TCustomRVData& l, size_t i, size_t n, bool ins)
            : acts(a), list(l), index(i), count(n), insert(ins) {}
        void Undo() override { insert ? Take() : Put(); }
        void Redo() override { insert ? Put() : Take(); }
        void Put() {
            bool marker = false;
            for (size_t k = 0; k < held.size(); ++k) {
                // The kind is looked at before the move on the next line, which leaves held[k]
                // null.
                marker = marker || dynamic_cast<TRVMarkerItemInfo*>(held[k].get());
                list.InsertItemAt(index + k, std::move(held[k]));
            }
            held.clear();
            Done(marker);
        }
        void Take() {
            bool marker = false;
            for (size_t k = 0; k < count; ++k) {
                // The index stays the same on each turn because taking an item shifts the
                // following ones down onto it.
                held.push_back(list.TakeItemAt(index));
                marker = marker || dynamic_cast<TRVMarkerItemInfo*>(held.back().get());
            }
            Done(marker);
        }
        void Done(bool marker) {
            // The flag covers a marker that came or went, including the last one of the list; the
            // second test covers plain items moving among markers that remain. Lists without
            // markers skip the rebuild. Recounting needs a style sheet, so it waits on one being
            // set.
            if (marker || HoldsMarker(list)) {
                list.RebuildMarkers();
                if (list.Style()) list.Markers().Recount(*list.Style());
            }
            // After a removal at the end the index may lie one past the last item. Removing item 4
            // of five leaves four items and touches item 3; an emptied list touches 0.
            acts.Touch(list, std::min(index, list.ItemCount() ? list.ItemCount() - 1 : 0), true);
            acts.Moved();
        }
        TActions& acts;
        TCustomRVData& list;
        size_t index;
        size_t count;
        bool insert;
        std::vector<std::unique_ptr<TCustomRVItemInfo>> held;
    };
    struct TPropsChange : TRtUndoAction {
        TPropsChange(TActions& a, TCustomRVData& l, size_t i, TProps o, TProps n)
            : acts(a), list(l), item(i), old(o), now(n) {}
        void Undo() override { Set(old); }
        void Redo() override { Set(now); }
        void Set(const TProps& p) {
            // Compared before SetProps overwrites the current flags. Only a change of SameAsPrev
            // or BR alters where lines begin and counts as structural; a new style, paragraph
            // style or page break does not.
            const bool lines = p.sameAsPrev != PropsOf(list.Item(item)).sameAsPrev || p.br != PropsOf(list.Item(item)).br;
            SetProps(list.Item(item), p);
            // A paragraph made or joined changes the paragraphs the layout knows.
            acts.Touch(list, item, lines);
            if (lines) acts.Moved();
            acts.TouchText(list, item);
        }
        TActions& acts;
        TCustomRVData& list;
        size_t item;
        TProps old, now;
    };
    // Undo and Redo are the same swap: other holds whichever checkpoint is not on the item. An
    // item that had none leaves null here and gets null back on undo.
    struct TCheckpointChange : TRtUndoAction {
        TCheckpointChange(TActions& a, TCustomRVData& l, size_t i, std::unique_ptr<TRVCheckpoint> cp)
            : acts(a), list(l), item(i), other(std::move(cp)) {}
        void Undo() override { Swap(); }
        void Redo() override { Swap(); }
        void Swap() {
            std::swap(list.Item(item).Checkpoint, other);
            acts.Touch(list, item, false);
        }
        TActions& acts;
        TCustomRVData& list;
        size_t item;
        std::unique_ptr<TRVCheckpoint> other;
    };
    // Undo drops the last style of the sheet, which is this one only if styles added after it were
    // undone first. The sheet's vector is held by reference, not an element, because an element's
    // address may change as the vector grows.
    template <class T>
    struct TStyleAdd : TRtUndoAction {
        TStyleAdd(TActions& a, std::vector<T>& v, T s) : acts(a), styles(v), style(std::move(s)) {}
        void Undo() override { styles.pop_back(); }
        void Redo() override { styles.push_back(style); }
        TActions& acts;
        std::vector<T>& styles;
        T style;
    };

    TRtEditor& ed_;
};

// The document's list is held by reference and must outlive the editor.
TRtEditor::TRtEditor(TCustomRVData& root) : root_(root), actions_(std::make_unique<TActions>(*this)) { Reset(); }

TRtEditor::~TRtEditor() = default;

// The chain is dropped without calling its tables, so this can be used after the document's items
// were replaced and the old tables are gone. Undo records refer to lists too and are cleared with
// it.
void TRtEditor::Reset() {
    chain_.clear();
    caret_ = anchor_ = {&root_, 0, 0};
    typingStyle_ = -1;
    undo_.Clear();
    dirty_ = {};
    touched_.clear();
    modified_ = false;
}

// Items without text give an empty string, though ItemLength counts them as 1; do not use the size
// of this text as an item's length.
std::u16string TRtEditor::ItemText(const TCustomRVItemInfo& item) {
    return item.IsTextLike() ? Utf8ToUtf16(item.Text()) : std::u16string();
}

// Counted in UTF-16 units, not in the UTF-8 bytes the item stores. An item without text has length
// 1: offset 0 is before it and offset 1 after it. Empty text has length 0, so its start and end
// are the same offset.
int32_t TRtEditor::ItemLength(const TCustomRVItemInfo& item) {
    return item.IsTextLike() ? static_cast<int32_t>(Utf8ToUtf16(item.Text()).size()) : 1;
}

// ---- Positions.

namespace {

int32_t ListLength(const TCustomRVData& list);

// One place for the table itself, then each cell's contents plus one. A row of two cells holding
// "ab" and "c" takes 1 + (2 + 1) + (1 + 1) = 6.
int32_t TableLength(const TRVTableItemInfo& table) {
    int32_t n = 1;
    for (size_t r = 0; r < table.RowCount(); ++r)
        for (size_t c = 0; c < table.ColCount(); ++c)
            if (const TRVTableCellData* cell = table.Cell(r, c)) n += ListLength(*cell) + 1;
    return n;
}

// The length used for linear positions. It differs from ItemLength only for tables, which count 1
// for the caret but their whole contents here.
int32_t PlaceLength(const TCustomRVItemInfo& item) {
    if (auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) return TableLength(*table);
    return TRtEditor::ItemLength(item);
}

// Two lines "ab" and "cd" give 2 + 1 + 2 = 5, the extra one being the break between them. LinearIn
// and FromLinearIn add up the same way, so the three must be changed together.
int32_t ListLength(const TCustomRVData& list) {
    int32_t n = 0;
    for (size_t i = 0; i < list.ItemCount(); ++i) n += (StartsLine(list, i) ? 1 : 0) + PlaceLength(list.Item(i));
    return n;
}

// The linear position of pos inside its list, counted from the list's start; false when pos is
// not in list or below it (found tells the list was reached).
bool LinearIn(const TCustomRVData& list, const TRtPos& pos, int32_t& out) {
    int32_t n = 0;
    for (size_t i = 0; i < list.ItemCount(); ++i) {
        if (StartsLine(list, i)) ++n;
        const TCustomRVItemInfo& item = list.Item(i);
        if (&list == pos.list && i == pos.item) {
            // An offset past 0 on a table means the place after it, so the contents of its cells
            // are counted as passed.
            out = n + (dynamic_cast<const TRVTableItemInfo*>(&item) && pos.offset > 0 ? PlaceLength(item) : pos.offset);
            return true;
        }
        if (auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
            // The first cell starts one place after the table's front. For a table at 0 with cells
            // "ab" and "c", the first cell covers 1 to 3, the second 4 to 5, and the place after
            // the table is 6.
            int32_t base = n + 1;
            for (size_t r = 0; r < table->RowCount(); ++r)
                for (size_t c = 0; c < table->ColCount(); ++c)
                    if (const TRVTableCellData* cell = table->Cell(r, c)) {
                        int32_t inner = 0;
                        if (LinearIn(*cell, pos, inner)) {
                            out = base + inner;
                            return true;
                        }
                        base += ListLength(*cell) + 1;
                    }
        }
        n += PlaceLength(item);
    }
    // Reached by an empty list or an item index past the end; both count as the list's end.
    if (&list == pos.list) {
        out = n;
        return true;
    }
    return false;
}

// The reverse of LinearIn. With lines "ab" and "cd", 2 is the end of "ab" and 3, past the break,
// is the start of "cd". Inside one line the end of an item and the start of the next share a
// number, so going to linear and back may name the other item for the same place.
TRtPos FromLinearIn(TCustomRVData& list, int32_t linear) {
    int32_t n = 0;
    for (size_t i = 0; i < list.ItemCount(); ++i) {
        if (StartsLine(list, i)) {
            if (linear == n) return {&list, i - 1, TRtEditor::ItemLength(list.Item(i - 1))};
            ++n;
        }
        TCustomRVItemInfo& item = list.Item(i);
        const int32_t len = PlaceLength(item);
        if (linear <= n + len) {
            if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item)) {
                if (linear == n) return {&list, i, 0};
                if (linear == n + len) return {&list, i, 1};
                int32_t base = n + 1;
                for (size_t r = 0; r < table->RowCount(); ++r)
                    for (size_t c = 0; c < table->ColCount(); ++c)
                        if (TRVTableCellData* cell = table->Cell(r, c)) {
                            const int32_t cl = ListLength(*cell);
                            // Both ends of a cell belong to it, hence the inclusive test. In the
                            // table with cells "ab" and "c", 5 is past the first cell (1 to 3),
                            // base becomes 4, and the second cell is asked for its place 1.
                            if (linear <= base + cl) return FromLinearIn(*cell, linear - base);
                            base += cl + 1;
                        }
                return {&list, i, 1};
            }
            // The end of a text item is preferred to the start of the next.
            return {&list, i, linear - n};
        }
        n += len;
    }
    if (list.ItemCount() == 0) return {&list, 0, 0};
    // A number beyond the contents gives the end of the last item.
    return {&list, list.ItemCount() - 1, TRtEditor::ItemLength(list.Item(list.ItemCount() - 1))};
}

// The chain of cells from the root down to the list; false when the list is not in the document.
bool ChainTo(TCustomRVData& list, const TCustomRVData& target, std::vector<TRtCellEdit>& chain) {
    // Links are pushed on the way down and taken off again when a cell does not lead to the
    // target. On success the chain runs from the outermost table to the innermost, and for the
    // starting list itself it stays empty.
    if (&list == &target) return true;
    for (size_t i = 0; i < list.ItemCount(); ++i) {
        auto* table = dynamic_cast<TRVTableItemInfo*>(&list.Item(i));
        if (!table) continue;
        for (size_t r = 0; r < table->RowCount(); ++r)
            for (size_t c = 0; c < table->ColCount(); ++c)
                if (TRVTableCellData* cell = table->Cell(r, c)) {
                    chain.push_back({&list, i, table, static_cast<int>(r), static_cast<int>(c), cell});
                    if (ChainTo(*cell, target, chain)) return true;
                    chain.pop_back();
                }
    }
    return false;
}

}  // namespace

// A position whose list is not in the document gives 0, the same answer as the document's start.
int32_t TRtEditor::ToLinear(const TRtPos& pos) const {
    int32_t out = 0;
    return LinearIn(root_, pos, out) ? out : 0;
}

TRtPos TRtEditor::FromLinear(int32_t linear) const { return FromLinearIn(root_, std::clamp(linear, 0, TextLength())); }

int32_t TRtEditor::TextLength() const { return ListLength(root_); }

void TRtEditor::SetCaret(const TRtPos& pos) {
    TRtPos p = pos;
    if (!p.list) p.list = &root_;
    // The chain is rebuilt only on a change of list, so ordinary moves within a cell do not search
    // the document.
    if (p.list != caret_.list) {
        std::vector<TRtCellEdit> chain;
        // A list that is no longer in the document sends the caret to the document's start instead
        // of leaving it on a foreign list.
        if (!ChainTo(root_, *p.list, chain)) {
            chain.clear();
            p = {&root_, 0, 0};
        }
        // The old links are closed before the new ones are opened because both chains may name the
        // same table. Moving from cell (0, 0) to (0, 1) the other way round would mark the new
        // cell and then clear it. The old chain's tables must still exist here, so a table being
        // removed has to be left first.
        for (const TRtCellEdit& link : chain_) link.table->SetEditedCell(-1, -1);
        chain_ = std::move(chain);
        for (const TRtCellEdit& link : chain_) link.table->SetEditedCell(link.row, link.col);
    }
    if (p.list->ItemCount() == 0) {
        p.item = 0;
        p.offset = 0;
    } else {
        // The position is brought into range, so callers may pass an item index or offset that an
        // edit has just made too large.
        p.item = std::min(p.item, p.list->ItemCount() - 1);
        p.offset = std::clamp(p.offset, 0, ItemLength(p.list->Item(p.item)));
    }
    // A style picked for typing lasts only while the caret stays put; setting the caret to its own
    // place keeps it.
    if (!(p == caret_)) typingStyle_ = -1;
    // Anchor and caret come together, so setting the caret ends a selection. Code that extends one
    // has to save the anchor first, as MoveTo does.
    caret_ = anchor_ = p;
}

bool TRtEditor::EditCell(TRVTableItemInfo& table, int row, int col) {
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= table.RowCount() || static_cast<size_t>(col) >= table.ColCount())
        return false;
    TRVTableCellData* cell = table.Cell(static_cast<size_t>(row), static_cast<size_t>(col));
    if (!cell) return false;
    std::vector<TRtCellEdit> chain;
    // Besides the range checks, the table must be part of this document; the chain built here
    // serves only as that test, since SetCaret makes its own.
    if (!ChainTo(root_, *cell, chain)) return false;
    table.Deselect();
    SetCaret({cell, 0, 0});
    return true;
}

bool TRtEditor::LeaveCell() {
    if (chain_.empty()) return false;
    // The link is copied because SetCaret replaces the chain it lives in. Offset 1 puts the caret
    // just after the table.
    const TRtCellEdit link = chain_.back();
    SetCaret({link.owner, link.tableItem, 1});
    return true;
}

TCustomRVItemInfo* TRtEditor::CurItem() const {
    return caret_.list->ItemCount() ? &caret_.list->Item(caret_.item) : nullptr;
}

int32_t TRtEditor::CurTextStyleNo() const {
    // A style picked for typing wins over the one at the caret. Without either, as in an empty
    // list, text goes in style 0.
    if (typingStyle_ >= 0) return typingStyle_;
    const TCustomRVItemInfo* item = CurItem();
    if (!item) return 0;
    if (IsPlainText(*item) || item->TextStyleNo() >= 0) return std::max(item->TextStyleNo(), 0);
    return 0;
}

// Changes no item: the number is used by the next typed text and forgotten when the caret moves. A
// number outside the sheet is ignored.
void TRtEditor::SetCurTextStyleNo(int32_t style) {
    if (style >= 0 && static_cast<size_t>(style) < Style().TextStyles.size()) typingStyle_ = style;
}

int32_t TRtEditor::CurParaStyleNo() const {
    const TCustomRVItemInfo* item = CurItem();
    return item ? std::max(item->ParaNo, 0) : 0;
}

// ---- Moves.

namespace {

// One place to the right (left) of pos in its list; pos itself at the list's end (start).
TRtPos StepRight(const TRtPos& pos) {
    const TCustomRVData& list = *pos.list;
    if (list.ItemCount() == 0) return pos;
    const int32_t len = TRtEditor::ItemLength(list.Item(pos.item));
    // Moves inside the item by one UTF-16 unit; an item without text is crossed from 0 to 1.
    if (pos.offset < len) return {pos.list, pos.item, pos.offset + 1};
    if (pos.item + 1 >= list.ItemCount()) return pos;
    const size_t next = pos.item + 1;
    if (StartsLine(list, next)) return {pos.list, next, 0};
    // In one line the end of an item and the start of the next are the same place, so the step
    // lands after the next item's first character: from the end of "ab" before "cd" it goes to
    // offset 1 of "cd". The minimum covers an empty item, which has no offset 1.
    return {pos.list, next, std::min(1, TRtEditor::ItemLength(list.Item(next)))};
}

TRtPos StepLeft(const TRtPos& pos) {
    const TCustomRVData& list = *pos.list;
    if (list.ItemCount() == 0) return pos;
    if (pos.offset > 0) {
        // Inside a line the end of the previous item and the start of this one are one place.
        if (pos.offset == 1 && pos.item > 0 && !StartsLine(list, pos.item))
            return {pos.list, pos.item - 1, TRtEditor::ItemLength(list.Item(pos.item - 1))};
        return {pos.list, pos.item, pos.offset - 1};
    }
    if (pos.item == 0) return pos;
    const size_t prev = pos.item - 1;
    const int32_t len = TRtEditor::ItemLength(list.Item(prev));
    if (StartsLine(list, pos.item)) return {pos.list, prev, len};
    // Offset 0 inside a line already means the end of the previous item, so a step left goes one
    // further: from the start of "cd" after "ab" it lands at offset 1 of "ab". At a line's start
    // the break itself is the step, and the caret goes to the previous line's end.
    return {pos.list, prev, std::max(0, len - 1)};
}

}  // namespace

void TRtEditor::MoveTo(const TRtPos& pos, bool extend) {
    // A selection cannot span two lists, so a move into another list drops it even when extending.
    if (!extend || pos.list != caret_.list) {
        SetCaret(pos);
        return;
    }
    // SetCaret brings the position into range but also moves the anchor, so the anchor is put back
    // after it.
    const TRtPos anchor = anchor_;
    SetCaret(pos);
    anchor_ = anchor;
}

void TRtEditor::MoveChar(bool right, bool extend) {
    // An arrow without Shift over a selection goes to the selection's edge.
    if (!extend && SelectionExists()) {
        TRtPos s, e;
        GetSelectionBounds(s, e);
        SetCaret(right ? e : s);
        return;
    }
    MoveTo(right ? StepRight(caret_) : StepLeft(caret_), extend);
}

void TRtEditor::MoveWordLeft(bool extend) {
    // The first step left may cross into the previous item; after that the scan stays in one item
    // and stops at its start. In "one two  " from offset 9, the step gives 8, the spaces take it
    // to 7 and the word to 4, the start of "two".
    TRtPos p = StepLeft(caret_);
    // Back over the spaces, then over the word.
    for (int phase = 0; phase < 2; ++phase)
        while (true) {
            const TCustomRVItemInfo& item = p.list->Item(p.item);
            if (!item.IsTextLike() || p.offset == 0) break;
            const std::u16string t = ItemText(item);
            const bool word = IsWordChar(t[static_cast<size_t>(p.offset - 1)]);
            // The first pass stops at a word character, the second at anything else.
            if ((phase == 0) == word) break;
            --p.offset;
        }
    MoveTo(p, extend);
}

void TRtEditor::MoveWordRight(bool extend) {
    TRtPos p = caret_;
    if (p.list->ItemCount() == 0) return;
    const TCustomRVItemInfo& item = p.list->Item(p.item);
    // At the end of an item, or on one without text, the move is a single step, which is what
    // carries it into the next item or line.
    if (!item.IsTextLike() || p.offset >= ItemLength(item)) {
        MoveTo(StepRight(p), extend);
        return;
    }
    const std::u16string t = ItemText(item);
    // The rest of the word is passed first, then what separates it from the next one: in "one
    // two" from offset 1 the caret goes to 5.
    auto at = static_cast<size_t>(p.offset);
    while (at < t.size() && IsWordChar(t[at])) ++at;
    while (at < t.size() && !IsWordChar(t[at])) ++at;
    p.offset = static_cast<int32_t>(at);
    MoveTo(p, extend);
}

// A line here runs between breaks held by the items. Wrapping done by the layout is not known at
// this level.
void TRtEditor::MoveLineStart(bool extend) {
    if (caret_.list->ItemCount() == 0) return;
    size_t i = caret_.item;
    while (i > 0 && !StartsLine(*caret_.list, i)) --i;
    MoveTo({caret_.list, i, 0}, extend);
}

void TRtEditor::MoveLineEnd(bool extend) {
    if (caret_.list->ItemCount() == 0) return;
    size_t i = caret_.item;
    while (i + 1 < caret_.list->ItemCount() && !StartsLine(*caret_.list, i + 1)) ++i;
    MoveTo({caret_.list, i, ItemLength(caret_.list->Item(i))}, extend);
}

// The ends are those of the caret's list: inside a cell the caret goes to the cell's own start,
// and MoveDocEnd to its end.
void TRtEditor::MoveDocStart(bool extend) { MoveTo({caret_.list, 0, 0}, extend); }

void TRtEditor::MoveDocEnd(bool extend) {
    TCustomRVData& list = *caret_.list;
    if (list.ItemCount() == 0) return;
    MoveTo({&list, list.ItemCount() - 1, ItemLength(list.Item(list.ItemCount() - 1))}, extend);
}

// ---- Selection.

void TRtEditor::SetSelection(const TRtPos& anchor, const TRtPos& caret) {
    // The anchor goes through SetCaret, which validates it and opens the cell it lies in. The
    // caret is then placed by hand, because a second SetCaret would collapse the selection.
    SetCaret(anchor);
    TRtPos c = caret;
    // A caret in another list than the anchor gives an empty selection at the anchor.
    if (c.list != anchor_.list) c = anchor_;
    if (c.list->ItemCount()) {
        c.item = std::min(c.item, c.list->ItemCount() - 1);
        c.offset = std::clamp(c.offset, 0, ItemLength(c.list->Item(c.item)));
    }
    caret_ = c;
}

// Both ends are in one list, so comparing item and then offset is enough. The result is in
// document order whichever way the selection was made.
void TRtEditor::GetSelectionBounds(TRtPos& start, TRtPos& end) const {
    start = anchor_;
    end = caret_;
    if (end.item < start.item || (end.item == start.item && end.offset < start.offset)) std::swap(start, end);
}

// Covers the caret's list only, so inside a cell it selects that cell's contents.
void TRtEditor::SelectAll() {
    TCustomRVData& list = *caret_.list;
    if (list.ItemCount() == 0) return;
    const size_t last = list.ItemCount() - 1;
    SetSelection({&list, 0, 0}, {&list, last, ItemLength(list.Item(last))});
}

void TRtEditor::Deselect() {
    anchor_ = caret_;
    // Cell selections are cleared in tables lying directly in the caret's list, the same ones
    // CellSelectionTable looks through.
    for (size_t i = 0; i < caret_.list->ItemCount(); ++i)
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&caret_.list->Item(i))) table->Deselect();
}

bool TRtEditor::SelectCells(TRVTableItemInfo& table, int row1, int col1, int row2, int col2) {
    std::vector<TRtCellEdit> chain;
    TRVTableCellData* cell = table.RowCount() && table.ColCount() ? nullptr : nullptr;
    // Any cell will do: it is only used to find where the table stands, since ChainTo looks for
    // lists. A table with no cells, or one outside the document, is refused.
    for (size_t r = 0; r < table.RowCount() && !cell; ++r)
        for (size_t c = 0; c < table.ColCount() && !cell; ++c) cell = table.Cell(r, c);
    if (!cell || !ChainTo(root_, *cell, chain)) return false;
    // The last link belongs to the given table, so its owner and index are the table's own place.
    const TRtCellEdit link = chain.back();
    SetCaret({link.owner, link.tableItem, 1});
    // Select takes a starting cell and the distance to the opposite corner, not that corner
    // itself: rows 1 to 3 are passed as 1 and 2.
    table.Select(row1, col1, row2 - row1, col2 - col1);
    return true;
}

TRVTableItemInfo* TRtEditor::CellSelectionTable() const {
    // The innermost table around the caret is asked first, then the outer ones, and last the
    // tables beside the caret in its own list.
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        int a, b, c, d;
        if (it->table->GetSelectionBounds(a, b, c, d)) return it->table;
    }
    for (size_t i = 0; i < caret_.list->ItemCount(); ++i)
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&caret_.list->Item(i))) {
            int a, b, c, d;
            if (table->GetSelectionBounds(a, b, c, d)) return table;
        }
    return nullptr;
}

namespace {

void AppendListText(const TCustomRVData& list, size_t from, int32_t fromOffset, size_t to, int32_t toOffset,
                    std::u16string& out);

void AppendTableText(const TRVTableItemInfo& table, std::u16string& out) {
    for (size_t r = 0; r < table.RowCount(); ++r) {
        bool first = true;
        for (size_t c = 0; c < table.ColCount(); ++c)
            if (const TRVTableCellData* cell = table.Cell(r, c)) {
                // The tab goes before each cell but the first one present in the row. Places where
                // Cell gives null add no tab.
                if (!first) out += u'\t';
                first = false;
                if (cell->ItemCount())
                    AppendListText(*cell, 0, 0, cell->ItemCount() - 1,
                                   TRtEditor::ItemLength(cell->Item(cell->ItemCount() - 1)), out);
            }
        out += u'\n';
    }
}

// Both from and to are inclusive, and the offsets apply only to those two items; what lies between
// is taken whole. Kinds with neither text nor a form of their own here, such as pictures, add
// nothing.
void AppendListText(const TCustomRVData& list, size_t from, int32_t fromOffset, size_t to, int32_t toOffset,
                    std::u16string& out) {
    for (size_t i = from; i <= to && i < list.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = list.Item(i);
        // A table's text ends with its own line end, so the line after it does not add a second
        // one.
        if (i != from && StartsLine(list, i) && (out.empty() || out.back() != u'\n')) out += u'\n';
        if (item.IsTextLike()) {
            const std::u16string t = TRtEditor::ItemText(item);
            const auto a = static_cast<size_t>(i == from ? std::clamp<int32_t>(fromOffset, 0, static_cast<int32_t>(t.size())) : 0);
            const auto b = i == to ? static_cast<size_t>(std::clamp<int32_t>(toOffset, 0, static_cast<int32_t>(t.size()))) : t.size();
            if (b > a) out.append(t, a, b - a);
        } else if (i == from && fromOffset > 0) {
            // For an item without text the offset tells whether the range holds it: starting at 1
            // means it lies before the range, and ending at 0 means after it.
            continue;
        } else if (i == to && toOffset == 0) {
            continue;
        } else if (dynamic_cast<const TRVTabItemInfo*>(&item)) {
            out += u'\t';
        } else if (auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
            AppendTableText(*table, out);
        }
    }
}

}  // namespace

std::u16string TRtEditor::SelectedText() const {
    std::u16string out;
    // Selected cells are used only when there is no text selection; with both present the text
    // selection wins.
    if (TRVTableItemInfo* table = CellSelectionTable(); table && !SelectionExists()) {
        TRVCellRect rect;
        // The normalized rectangle has its corner at the top left whichever way the cells were
        // selected, so the loops can count upward.
        if (!table->GetNormalizedSelectionBounds(false, rect)) return out;
        for (int r = rect.TopRow; r < rect.TopRow + rect.RowSpan; ++r) {
            for (int c = rect.LeftCol; c < rect.LeftCol + rect.ColSpan; ++c) {
                const TRVTableCellData* cell = table->Cell(static_cast<size_t>(r), static_cast<size_t>(c));
                if (!cell) continue;
                if (c > rect.LeftCol) out += u'\t';
                if (cell->ItemCount())
                    AppendListText(*cell, 0, 0, cell->ItemCount() - 1, ItemLength(cell->Item(cell->ItemCount() - 1)), out);
            }
            out += u'\n';
        }
        return out;
    }
    if (!SelectionExists()) return out;
    TRtPos s, e;
    GetSelectionBounds(s, e);
    AppendListText(*s.list, s.item, s.offset, e.item, e.offset, out);
    return out;
}

// ---- Edits.

void TRtEditor::BeginGroup() { undo_.Begin(caret_); }

void TRtEditor::EndGroup() {
    undo_.End(caret_);
    // The listener is called once, when the outermost group closes, and only if something is
    // marked dirty. Methods such as InsertText rely on this to nest their inner edits.
    if (!undo_.InStep() && dirty_.any && OnChange) OnChange();
}

// The changes of the open step are taken back first; only then is the caret set, since its place
// may exist only in the restored items.
void TRtEditor::CancelGroup() {
    const TRtPos caret = undo_.Cancel();
    SetCaret(caret);
    if (OnChange) OnChange();
}

bool TRtEditor::InsertText(std::u16string_view text) {
    if (readOnly_) return false;
    BeginGroup();
    if (SelectionExists()) DeleteSelection();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        // The text is cut into runs between control characters. A carriage return ends a run but
        // inserts nothing, so "a\r\nb" makes one new paragraph, as "a\nb" does.
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\v' && text[end] != u'\t' && text[end] != u'\r')
            ++end;
        if (end > at) {
            const std::u16string_view chunk = text.substr(at, end - at);
            // The list, style and current item are read again for each run, because a break or tab
            // inserted before it has moved the caret.
            TCustomRVData& list = *caret_.list;
            const int32_t style = CurTextStyleNo();
            TCustomRVItemInfo* cur = CurItem();
            // The common case of typing: the item at the caret has the wanted style and simply
            // grows.
            if (cur && IsPlainText(*cur) && cur->StyleNo == style) {
                std::u16string t = ItemText(*cur);
                t.insert(static_cast<size_t>(caret_.offset), chunk);
                actions_->SetText(list, caret_.item, std::move(t));
                caret_.offset += static_cast<int32_t>(chunk.size());
            } else if (cur && caret_.offset == 0 && caret_.item > 0 && !StartsLine(list, caret_.item) &&
                       IsPlainText(list.Item(caret_.item - 1)) && list.Item(caret_.item - 1).StyleNo == style) {
                // The caret is at the start of an item of another style, but the item before it in
                // the line has the right one. The text is appended there, which saves making a new
                // item.
                const size_t prev = caret_.item - 1;
                std::u16string t = ItemText(list.Item(prev));
                t += chunk;
                // The caret is set before the text is moved away, as the size is not to be relied
                // on afterwards.
                caret_ = {&list, prev, static_cast<int32_t>(t.size())};
                actions_->SetText(list, prev, std::move(t));
            } else {
                auto item = NewText(list, style, CurParaStyleNo(), chunk);
                size_t index = 0;
                if (!cur) {
                    item->SameAsPrev = false;
                } else if (caret_.offset == 0) {
                    // Before the current item: the new one takes its place at the line's start.
                    index = caret_.item;
                    // The new item takes over the line start, paragraph start or page break, and
                    // the current item then continues it. If the current item kept its flags, the
                    // typed text would be cut off onto a line of its own. A full-width item cannot
                    // continue a line and keeps starting its own paragraph.
                    TProps props = PropsOf(*cur);
                    item->SameAsPrev = props.sameAsPrev;
                    item->BR = props.br;
                    item->PageBreakBefore = props.pageBreak;
                    props.sameAsPrev = true;
                    props.br = false;
                    props.pageBreak = false;
                    if (cur->FullWidth()) props.sameAsPrev = false;
                    // The flags are changed before the insertion moves the current item to the
                    // next index.
                    actions_->Props(list, caret_.item, props);
                } else if (caret_.offset >= ItemLength(*cur)) {
                    index = caret_.item + 1;
                    item->SameAsPrev = !cur->FullWidth();
                } else {
                    // Inside a text item of another style: split it.
                    actions_->Split(list, caret_.item, caret_.offset);
                    // Typing X in another style at offset 2 of "abcd" gives the items "ab", "X"
                    // and "cd"; the index lies between the two halves.
                    index = caret_.item + 1;
                    item->SameAsPrev = true;
                }
                actions_->Insert(list, index, std::move(item));
                caret_ = {&list, index, static_cast<int32_t>(chunk.size())};
            }
            anchor_ = caret_;
            // Keeps the style for the following run and for the next keystroke, although the caret
            // has moved.
            typingStyle_ = style;
        }
        if (end < text.size()) {
            if (text[end] == u'\n') InsertParagraph();
            else if (text[end] == u'\v') InsertLineBreak();
            else if (text[end] == u'\t') InsertTab();
        }
        // Steps over the control character; after the last run it passes the end of the text and
        // stops the loop.
        at = end + 1;
    }
    EndGroup();
    return true;
}

bool TRtEditor::InsertTextUtf8(std::string_view text) { return InsertText(Utf8ToUtf16(text)); }

bool TRtEditor::InsertItem(std::unique_ptr<TCustomRVItemInfo> item) {
    if (readOnly_ || !item) return false;
    // A temporary list lets a single item take the same path as a fragment, with the same
    // treatment of flags and neighbours. It is made a cell list when the caret is in a cell.
    TCustomRVData items(&Style(), caret_.list->IsCell());
    items.InsertItemAt(0, std::move(item));
    return InsertFragment(items);
}

bool TRtEditor::InsertFragment(TCustomRVData& items) {
    if (readOnly_ || items.ItemCount() == 0) return false;
    BeginGroup();
    if (SelectionExists()) DeleteSelection();
    TCustomRVData& list = *caret_.list;
    const int32_t para = CurParaStyleNo();
    // The items are taken out of the caller's list, which is left empty.
    std::vector<std::unique_ptr<TCustomRVItemInfo>> moved;
    while (items.ItemCount()) moved.push_back(items.TakeItemAt(0));
    items.Clear();
    // A full-width item (a table) stands in a paragraph of its own, and so does what follows it.
    for (size_t k = 0; k < moved.size(); ++k) {
        TCustomRVItemInfo& it = *moved[k];
        if (it.FullWidth()) {
            // The item after a full-width one is made to start a paragraph too, otherwise it would
            // claim to continue the table's line.
            it.SameAsPrev = false;
            it.BR = false;
            if (k + 1 < moved.size()) moved[k + 1]->SameAsPrev = false;
        }
        // A paragraph number the sheet does not have is replaced by the caret's. Numbers in range
        // are kept and read against this document's sheet, so a fragment must already use its
        // styles.
        if (it.ParaNo < 0 || static_cast<size_t>(it.ParaNo) >= Style().ParaStyles.size()) it.ParaNo = para;
    }
    // The first item continues the caret's line, as typed text would.
    if (!moved.front()->FullWidth()) {
        moved.front()->SameAsPrev = true;
        moved.front()->BR = false;
    }
    // Read before the items are moved into the list; it tells whether what follows the insertion
    // can continue its last line.
    const bool tailAlone = moved.back()->FullWidth();
    size_t index = 0;
    TCustomRVItemInfo* cur = CurItem();
    if (cur) {
        const int32_t len = ItemLength(*cur);
        if (caret_.offset == 0) {
            index = caret_.item;
            TProps props = PropsOf(*cur);
            if (moved.front()->SameAsPrev || !moved.front()->FullWidth()) {
                moved.front()->SameAsPrev = props.sameAsPrev;
                moved.front()->BR = props.br;
            }
            // A page break belongs to the top of the line, so it moves from the current item to
            // the first inserted one.
            moved.front()->PageBreakBefore = moved.front()->PageBreakBefore || props.pageBreak;
            props.pageBreak = false;
            // The current item now follows the fragment on its last line, unless either of the two
            // needs a paragraph of its own.
            props.sameAsPrev = !(tailAlone || cur->FullWidth());
            props.br = false;
            actions_->Props(list, caret_.item, props);
        } else if (caret_.offset >= len) {
            index = caret_.item + 1;
            if (cur->FullWidth()) moved.front()->SameAsPrev = false;
            // Text that followed the caret in the same line cannot continue a table, so it becomes
            // a new paragraph.
            if (index < list.ItemCount() && tailAlone && list.Item(index).SameAsPrev) {
                TProps props = PropsOf(list.Item(index));
                props.sameAsPrev = false;
                actions_->Props(list, index, props);
            }
        } else {
            // The cut-off half keeps its styles but not the line break or page break of the whole
            // item, which stay with the first half.
            TProps tail = PropsOf(*cur);
            tail.sameAsPrev = !tailAlone;
            tail.br = false;
            tail.pageBreak = false;
            actions_->Split(list, caret_.item, caret_.offset, &tail);
            index = caret_.item + 1;
        }
    } else {
        moved.front()->SameAsPrev = false;
    }
    const size_t count = moved.size();
    // The reference and the count are taken before the vector is moved. The item itself does not
    // move in memory, so the reference is good after the insertion.
    TCustomRVItemInfo& last = *moved.back();
    actions_->InsertMany(list, index, std::move(moved));
    caret_ = anchor_ = {&list, index + count - 1, ItemLength(last)};
    typingStyle_ = -1;
    EndGroup();
    return true;
}

bool TRtEditor::InsertTab() {
    if (readOnly_) return false;
    auto tab = std::make_unique<TRVTabItemInfo>();
    tab->SetTextStyleNo(CurTextStyleNo());
    // A lone item would get this flag from InsertFragment anyway when it is put into a line, as a
    // tab is not full width by that path's test; a tab continues the text around it.
    tab->SameAsPrev = true;
    return InsertItem(std::move(tab));
}

bool TRtEditor::InsertParagraph() { return Break(TBreak::Paragraph); }
bool TRtEditor::InsertLineBreak() { return Break(TBreak::Line); }
bool TRtEditor::InsertPageBreak() { return Break(TBreak::Page); }

bool TRtEditor::DeleteSelection() {
    if (readOnly_ || !SelectionExists()) return false;
    TRtPos s, e;
    GetSelectionBounds(s, e);
    BeginGroup();
    TCustomRVData& list = *s.list;
    const size_t i0 = s.item, i1 = e.item;
    TCustomRVItemInfo& first = list.Item(i0);
    // Copied now, because the line flags of the first item are needed after it has been removed.
    const TProps firstProps = PropsOf(first);
    const bool firstStartsLine = i0 == 0 || StartsLine(list, i0);
    if (i0 == i1 && first.IsTextLike()) {
        std::u16string t = ItemText(first);
        t.erase(static_cast<size_t>(s.offset), static_cast<size_t>(e.offset - s.offset));
        // An item that is the only one of its line stays as an empty item when its text goes,
        // since without an item the line would vanish.
        const bool alone = firstStartsLine && (i0 + 1 >= list.ItemCount() || StartsLine(list, i0 + 1));
        if (t.empty() && !alone && IsPlainText(first)) {
            // An emptied item inside a line goes; the next one takes its line start.
            if (firstStartsLine) {
                // The next item exists here: the emptied one heads its line and is not alone in
                // it. Its flags are set before the removal shifts it down.
                TProps next = PropsOf(list.Item(i0 + 1));
                next.sameAsPrev = firstProps.sameAsPrev;
                next.br = firstProps.br;
                next.pageBreak = firstProps.pageBreak;
                actions_->Props(list, i0 + 1, next);
            }
            actions_->Remove(list, i0, 1);
            SetCaret(firstStartsLine ? TRtPos{&list, i0, 0} : TRtPos{&list, i0 - 1, ItemLength(list.Item(i0 - 1))});
        } else {
            actions_->SetText(list, i0, std::move(t));
            SetCaret(s);
        }
        EndGroup();
        return true;
    }
    // For an item without text an offset past 0 means it lies before the range and stays whole. An
    // item kept at either end is shortened if it is text and untouched otherwise.
    const bool firstKept = s.offset > 0;
    TCustomRVItemInfo& lastItem = list.Item(i1);
    const bool lastKept = lastItem.IsTextLike() ? e.offset < ItemLength(lastItem) : e.offset == 0;
    // Read before anything is removed, because what remains of the last paragraph takes the style
    // of the first.
    const int32_t firstPara = list.Item(ParaStart(list, i0)).ParaNo;
    if (firstKept && first.IsTextLike()) actions_->SetText(list, i0, ItemText(first).substr(0, static_cast<size_t>(s.offset)));
    if (lastKept && lastItem.IsTextLike()) actions_->SetText(list, i1, ItemText(lastItem).substr(static_cast<size_t>(e.offset)));
    // A half-open range. With items 2 to 5 selected and both ends kept in part, it runs from 3 to
    // 5 and removes items 3 and 4; k is then 3, where the old item 5 now stands.
    const size_t removeFrom = firstKept ? i0 + 1 : i0;
    const size_t removeTo = lastKept ? i1 : i1 + 1;
    if (removeTo > removeFrom) actions_->Remove(list, removeFrom, removeTo - removeFrom);
    const size_t k = removeFrom;
    // Gives the item and the rest of its paragraph the first paragraph's style, so a joined
    // paragraph does not carry two.
    const auto joinPara = [&](size_t from) {
        for (size_t j = from; j < list.ItemCount() && (j == from || list.Item(j).SameAsPrev); ++j) {
            TProps p = PropsOf(list.Item(j));
            p.paraNo = firstPara;
            actions_->Props(list, j, p);
        }
    };
    const bool fullWidth = (k < list.ItemCount() && list.Item(k).FullWidth()) || (firstKept && first.FullWidth());
    if (!firstKept && !lastKept && firstStartsLine && (k >= list.ItemCount() || !list.Item(k).SameAsPrev || list.Item(k).BR)) {
        // The range took its lines whole: an empty line stays in their place.
        auto empty = NewText(list, IsPlainText(first) ? firstProps.styleNo : CurTextStyleNo(), firstPara, u"");
        // The removed first item can still be asked about its kind, since the undo record of the
        // removal owns it.
        empty->SameAsPrev = firstProps.sameAsPrev && !first.FullWidth();
        empty->BR = firstProps.br && !first.FullWidth();
        empty->PageBreakBefore = firstProps.pageBreak;
        // The first item of a list has nothing before it to continue.
        if (i0 == 0) empty->SameAsPrev = false;
        actions_->Insert(list, k, std::move(empty));
    } else if (k < list.ItemCount()) {
        TProps next = PropsOf(list.Item(k));
        if (firstKept) {
            // The range crossed a break and text remains on both sides: "ab" and "gh" left from
            // two paragraphs become one line. A full-width item on either side prevents this, as
            // it must stay alone in its paragraph.
            if (lastKept && !fullWidth) {
                next.sameAsPrev = true;
                next.br = false;
                next.pageBreak = false;
                actions_->Props(list, k, next);
                joinPara(k);
            } else if (list.Item(k).SameAsPrev) {
                joinPara(k);
            }
        } else if (lastKept || list.Item(k).SameAsPrev) {
            // The first item is gone, so the one now in its place takes its line start and page
            // break. Without that it would keep its own place in a line that no longer exists.
            next.sameAsPrev = list.Item(k).FullWidth() ? false : firstProps.sameAsPrev;
            next.br = list.Item(k).FullWidth() ? false : firstProps.br;
            next.pageBreak = firstProps.pageBreak;
            if (k == 0) next.sameAsPrev = false;
            actions_->Props(list, k, next);
            joinPara(k);
        }
    }
    // Runs last, when the items are final; the minimum covers a removal that reached the end of
    // the list.
    if (list.ItemCount() == 0)
        SetCaret({&list, 0, 0});
    else if (firstKept)
        SetCaret({&list, i0, s.offset});
    else
        SetCaret({&list, std::min(k, list.ItemCount() - 1), 0});
    EndGroup();
    return true;
}

bool TRtEditor::DeleteBack() {
    if (readOnly_) return false;
    if (SelectionExists()) return DeleteSelection();
    const TRtPos to = caret_;
    TRtPos from = StepLeft(caret_);
    // Equal positions mean the start of the list, so the key does nothing at the start of a
    // document or of a cell.
    if (from == to) return false;
    // A table is not deleted by a character key: the caret only steps over it.
    if (from.list->Item(from.item).FullWidth() || (to.list->Item(to.item).FullWidth() && to.offset == 0 && from.item != to.item)) {
        SetCaret(from);
        return false;
    }
    if (from.item < to.item && to.offset == 0 && !StartsLine(*to.list, to.item)) from.offset = 0;
    // The ends are written directly since SetCaret would collapse them into one place;
    // DeleteSelection then does the joining of lines as for a selection made by hand.
    anchor_ = from;
    caret_ = to;
    return DeleteSelection();
}

bool TRtEditor::DeleteForward() {
    if (readOnly_) return false;
    if (SelectionExists()) return DeleteSelection();
    const TRtPos from = caret_;
    TRtPos to = StepRight(caret_);
    if (from == to) return false;
    // A table on either side of the step is not deleted: the caret moves over it and the call
    // reports no change.
    if (to.list->Item(to.item).FullWidth() || from.list->Item(from.item).FullWidth()) {
        SetCaret(to);
        return false;
    }
    anchor_ = from;
    caret_ = to;
    return DeleteSelection();
}

bool TRtEditor::Break(TBreak kind) {
    if (readOnly_) return false;
    BeginGroup();
    if (SelectionExists()) DeleteSelection();
    TCustomRVData& list = *caret_.list;
    const int32_t style = CurTextStyleNo();
    // A line break continues the paragraph (SameAsPrev and BR both set), a paragraph break clears
    // both, and a page break is a paragraph start with the page flag. A full-width item cannot
    // continue a paragraph, so a line break before it becomes a paragraph break.
    const auto flags = [kind](TProps p, const TCustomRVItemInfo& item) {
        p.sameAsPrev = kind == TBreak::Line && !item.FullWidth();
        p.br = kind == TBreak::Line && !item.FullWidth();
        p.pageBreak = kind == TBreak::Page;
        return p;
    };
    // An empty list first gets an empty item, so the code below has a current item whose line it
    // can break.
    if (list.ItemCount() == 0) actions_->Insert(list, 0, NewText(list, style, 0, u""));
    TCustomRVItemInfo& cur = list.Item(caret_.item);
    const size_t i = caret_.item;
    const int32_t len = ItemLength(cur);
    if (cur.IsTextLike() && caret_.offset > 0 && caret_.offset < len) {
        if (!IsPlainText(cur)) {
            // A label is not cut: the break goes after it.
            caret_.offset = len;
        } else {
            // Only the tail gets the new flags; the head keeps the line start and page break the
            // item had.
            const TProps tail = flags(PropsOf(cur), cur);
            actions_->Split(list, i, caret_.offset, &tail);
            caret_ = anchor_ = {&list, i + 1, 0};
            EndGroup();
            return true;
        }
    }
    const bool lineStart = i == 0 || StartsLine(list, i);
    // With the caret before a table, a paragraph or line break falls through to the end of the
    // method and the new line goes after the table. A page break is handled here, as it can be set
    // on the table itself.
    if (caret_.offset == 0 && !(cur.FullWidth() && kind != TBreak::Page)) {
        if (lineStart && kind == TBreak::Page) {
            TProps p = PropsOf(cur);
            // A line start needs no new item for a page break: the item there is marked and
            // becomes a paragraph start.
            p.pageBreak = true;
            p.sameAsPrev = false;
            p.br = false;
            actions_->Props(list, i, p);
        } else if (lineStart) {
            // An empty line before the caret's: the caret's item keeps its place in the new one.
            auto empty = NewText(list, style, cur.ParaNo, u"");
            const TProps old = PropsOf(cur);
            empty->SameAsPrev = old.sameAsPrev;
            empty->BR = old.br;
            empty->PageBreakBefore = old.pageBreak;
            // The current item is still at i here; the insertion on the next line moves it to i +
            // 1, where the caret then follows it.
            actions_->Props(list, i, flags(old, cur));
            actions_->Insert(list, i, std::move(empty));
            caret_ = anchor_ = {&list, i + 1, 0};
        } else {
            // In the middle of a line the item at the caret simply becomes the start of the new
            // one, and the caret is already in front of it.
            actions_->Props(list, i, flags(PropsOf(cur), cur));
        }
        EndGroup();
        return true;
    }
    if (i + 1 < list.ItemCount() && !StartsLine(list, i + 1) && !cur.FullWidth()) {
        // The caret is at an item's end with more of the line after it, so the next item starts
        // the new line and nothing is inserted.
        TCustomRVItemInfo& next = list.Item(i + 1);
        actions_->Props(list, i + 1, flags(PropsOf(next), next));
    } else {
        auto empty = NewText(list, style, cur.ParaNo, u"");
        SetProps(*empty, flags(PropsOf(*empty), *empty));
        // An empty item carries the typing style, so text typed on the new line goes on in the
        // style before the break.
        empty->StyleNo = style;
        if (cur.FullWidth()) {
            empty->SameAsPrev = false;
            empty->BR = false;
        }
        actions_->Insert(list, i + 1, std::move(empty));
    }
    // Right for both branches: i + 1 is either the item that was re-flagged or the empty one just
    // inserted.
    caret_ = anchor_ = {&list, i + 1, 0};
    EndGroup();
    return true;
}

std::vector<size_t> TRtEditor::SelectedParas() const {
    std::vector<size_t> paras;
    const TCustomRVData& list = *caret_.list;
    if (list.ItemCount() == 0) return paras;
    TRtPos s, e;
    GetSelectionBounds(s, e);
    // The first entry may lie before the selection, at its paragraph's start. The indexes come out
    // in ascending order, which lets callers walk them backwards while they insert or remove.
    for (size_t i = ParaStart(list, s.item); i <= e.item; i = ParaEnd(list, i) + 1) paras.push_back(i);
    return paras;
}

void TRtEditor::SelectedTextItems(std::vector<size_t>& items) {
    TRtPos s, e;
    GetSelectionBounds(s, e);
    TCustomRVData& list = *s.list;
    const auto split = [&](size_t i, int32_t at) { actions_->Split(list, i, at); };
    // Text partly inside the selection is cut so that a style change hits whole items. With 2 to 4
    // of "abcdef" selected, the first cut gives "ab" and "cdef" and moves both ends to item 1, the
    // end offset becoming 2; the second cut leaves "cd" as item 1.
    if (IsPlainText(list.Item(s.item)) && s.offset > 0 && s.offset < ItemLength(list.Item(s.item))) {
        split(s.item, s.offset);
        if (e.item == s.item) e.offset -= s.offset;
        // The cut inserted an item, so the end moves up by one even when it lies in a later item,
        // whose offset stays as it was.
        ++e.item;
        ++s.item;
        s.offset = 0;
    }
    if (IsPlainText(list.Item(e.item)) && e.offset > 0 && e.offset < ItemLength(list.Item(e.item))) split(e.item, e.offset);
    for (size_t i = s.item; i <= e.item; ++i) {
        // An item that the selection merely touches, at its end here or at its start on the next
        // line, is left out.
        if (i == s.item && s.offset >= ItemLength(list.Item(i)) && ItemLength(list.Item(i)) > 0) continue;
        if (i == e.item && e.offset == 0 && i != s.item) continue;
        if (list.Item(i).IsTextLike() || list.Item(i).TextStyleNo() >= 0) items.push_back(i);
    }
    // The cuts shifted the indexes, so the selection is written anew. It now runs forward,
    // whichever way it was made.
    anchor_ = {&list, s.item, s.offset};
    caret_ = {&list, e.item, e.offset};
}

// Appends without looking for an equal style. The returned index holds until the addition is
// undone.
int32_t TRtEditor::AddTextStyle(const TFontInfo& style) {
    BeginGroup();
    actions_->AddTextStyle(style);
    EndGroup();
    return static_cast<int32_t>(Style().TextStyles.size()) - 1;
}

int32_t TRtEditor::AddParaStyle(const TParaInfo& style) {
    BeginGroup();
    actions_->AddParaStyle(style);
    EndGroup();
    return static_cast<int32_t>(Style().ParaStyles.size()) - 1;
}

bool TRtEditor::ApplyStyleConversion(int32_t userData, const TRtStyleConversion& convert) {
    if (readOnly_ || !convert) return false;
    // Each old style is converted once and the answer reused. A conversion that adds a style to
    // the sheet then adds one for each distinct style in the selection, not one for each item.
    std::map<int32_t, int32_t> done;
    const auto to = [&](int32_t old) {
        auto it = done.find(old);
        if (it == done.end()) it = done.emplace(old, convert(old, userData)).first;
        return it->second;
    };
    // With nothing selected no item changes: the result is only the style for the next typed text.
    if (!SelectionExists()) {
        const int32_t style = to(CurTextStyleNo());
        if (style >= 0 && static_cast<size_t>(style) < Style().TextStyles.size()) typingStyle_ = style;
        return true;
    }
    BeginGroup();
    std::vector<size_t> items;
    SelectedTextItems(items);
    TCustomRVData& list = *caret_.list;
    for (size_t i : items) {
        TProps p = PropsOf(list.Item(i));
        const int32_t style = to(p.textStyle);
        // A conversion refuses a style by returning a number outside the sheet; those items keep
        // what they have.
        if (style < 0 || static_cast<size_t>(style) >= Style().TextStyles.size()) continue;
        // Plain text names its style by StyleNo, so both fields change. In other kinds StyleNo is
        // not a text style and must stay.
        if (IsPlainText(list.Item(i))) p.styleNo = style;
        p.textStyle = style;
        actions_->Props(list, i, p);
    }
    EndGroup();
    return true;
}

bool TRtEditor::ApplyTextStyle(int32_t style) {
    if (style < 0 || static_cast<size_t>(style) >= Style().TextStyles.size()) return false;
    // The style travels as the user data, and the conversion returns it whatever the old style
    // was.
    return ApplyStyleConversion(style, [](int32_t, int32_t s) { return s; });
}

bool TRtEditor::ApplyParaStyleConversion(int32_t userData, const TRtStyleConversion& convert) {
    if (readOnly_ || !convert || caret_.list->ItemCount() == 0) return false;
    std::map<int32_t, int32_t> done;
    BeginGroup();
    TCustomRVData& list = *caret_.list;
    // Only paragraph numbers change in this loop, so the list of starts stays valid throughout.
    // The style is written to each item of the paragraph, not just the first.
    for (size_t start : SelectedParas()) {
        const int32_t old = list.Item(start).ParaNo;
        auto it = done.find(old);
        if (it == done.end()) it = done.emplace(old, convert(old, userData)).first;
        const int32_t style = it->second;
        if (style < 0 || static_cast<size_t>(style) >= Style().ParaStyles.size()) continue;
        for (size_t j = start; j <= ParaEnd(list, start); ++j) {
            TProps p = PropsOf(list.Item(j));
            p.paraNo = style;
            actions_->Props(list, j, p);
        }
    }
    EndGroup();
    return true;
}

bool TRtEditor::ApplyParaStyle(int32_t style) {
    if (style < 0 || static_cast<size_t>(style) >= Style().ParaStyles.size()) return false;
    return ApplyParaStyleConversion(style, [](int32_t, int32_t s) { return s; });
}

namespace {

// The lists of the tables among the items [from, to] of a list, cells of cells included.
void CellLists(TCustomRVData& list, size_t from, size_t to, std::vector<TCustomRVData*>& out) {
    // An outer cell comes before the cells nested in it. The lists are collected up front so that
    // callers can edit them without walking tables that change underneath.
    for (size_t i = from; i <= to && i < list.ItemCount(); ++i)
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&list.Item(i)))
            for (size_t r = 0; r < table->RowCount(); ++r)
                for (size_t c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) {
                        out.push_back(cell);
                        if (cell->ItemCount()) CellLists(*cell, 0, cell->ItemCount() - 1, out);
                    }
}

}  // namespace

bool TRtEditor::ApplyListStyle(int32_t listNo, int32_t level, int32_t startFrom, bool useStart, bool recursive) {
    if (readOnly_ || listNo < 0 || static_cast<size_t>(listNo) >= Style().ListStyles.size() || caret_.list->ItemCount() == 0)
        return false;
    BeginGroup();
    TCustomRVData& list = *caret_.list;
    const std::vector<size_t> paras = SelectedParas();
    // Returns how many items the list grew by: 1 for a new marker, 0 where an old marker was
    // replaced or a table heads the paragraph. The sum is needed later to find the last paragraph
    // again.
    const auto apply = [&](TCustomRVData& in, size_t start, bool first) {
        TCustomRVItemInfo& head = in.Item(start);
        if (head.FullWidth()) return 0;
        auto marker = std::make_unique<TRVMarkerItemInfo>(listNo, level, startFrom, useStart && first);
        marker->ParaNo = head.ParaNo;
        // The marker becomes the paragraph's first item, so the page break goes to it and the old
        // head continues its line.
        marker->PageBreakBefore = head.PageBreakBefore;
        int added = 1;
        if (dynamic_cast<TRVMarkerItemInfo*>(&head)) {
            actions_->Remove(in, start, 1);
            added = 0;
        } else {
            TProps p = PropsOf(head);
            p.sameAsPrev = true;
            p.br = false;
            p.pageBreak = false;
            actions_->Props(in, start, p);
        }
        actions_->Insert(in, start, std::move(marker));
        return added;
    };
    // The cells are done first, while the paragraph indexes of the outer list are still exact;
    // edits inside cells do not move its items.
    if (recursive) {
        std::vector<TCustomRVData*> cells;
        CellLists(list, paras.front(), ParaEnd(list, paras.back()), cells);
        for (TCustomRVData* cell : cells) {
            std::vector<size_t> starts;
            for (size_t i = 0; i < cell->ItemCount(); i = ParaEnd(*cell, i) + 1) starts.push_back(i);
            // From the last paragraph to the first, since each inserted marker shifts the items
            // after it and the starts still to come lie before it.
            for (auto it = starts.rbegin(); it != starts.rend(); ++it) apply(*cell, *it, false);
        }
    }
    int added = 0;
    // The loop runs backwards, and k == 0 is the first selected paragraph, the only one that may
    // restart the numbering.
    for (size_t k = paras.size(); k-- > 0;) added += apply(list, paras[k], k == 0);
    // With paragraphs starting at 0 and 2, two items each, two new markers make the list six long;
    // 2 + 2 = 4 lies in the last paragraph, and its end is 5.
    const size_t last = ParaEnd(list, paras.back() + static_cast<size_t>(added));
    anchor_ = {&list, paras.front(), 0};
    caret_ = {&list, last, ItemLength(list.Item(last))};
    if (paras.size() == 1) anchor_ = caret_;
    EndGroup();
    return true;
}

bool TRtEditor::RemoveLists(bool recursive) {
    if (readOnly_ || caret_.list->ItemCount() == 0) return false;
    BeginGroup();
    TCustomRVData& list = *caret_.list;
    const std::vector<size_t> paras = SelectedParas();
    const auto remove = [&](TCustomRVData& in, size_t start) {
        auto* marker = dynamic_cast<TRVMarkerItemInfo*>(&in.Item(start));
        if (!marker) return 0;
        const TProps mp = PropsOf(*marker);
        if (start + 1 < in.ItemCount() && in.Item(start + 1).SameAsPrev) {
            // The item after the marker becomes the head of the paragraph and takes over its start
            // and page break. Its flags are set while it is still at start + 1.
            TProps p = PropsOf(in.Item(start + 1));
            p.sameAsPrev = mp.sameAsPrev;
            p.br = false;
            p.pageBreak = mp.pageBreak;
            actions_->Props(in, start + 1, p);
            actions_->Remove(in, start, 1);
            return 1;
        }
        // A marker alone in its paragraph leaves the paragraph empty.
        auto empty = NewText(in, 0, mp.paraNo, u"");
        empty->SameAsPrev = mp.sameAsPrev;
        empty->PageBreakBefore = mp.pageBreak;
        actions_->Remove(in, start, 1);
        actions_->Insert(in, start, std::move(empty));
        // One item out and one in, so the list's length is unchanged and nothing is added to the
        // count.
        return 0;
    };
    if (recursive) {
        std::vector<TCustomRVData*> cells;
        CellLists(list, paras.front(), ParaEnd(list, paras.back()), cells);
        for (TCustomRVData* cell : cells) {
            std::vector<size_t> starts;
            for (size_t i = 0; i < cell->ItemCount(); i = ParaEnd(*cell, i) + 1) starts.push_back(i);
            for (auto it = starts.rbegin(); it != starts.rend(); ++it) remove(*cell, *it);
        }
    }
    int removed = 0;
    // Backwards for the same reason as in ApplyListStyle: a removal shifts only the items after
    // it.
    for (size_t k = paras.size(); k-- > 0;) removed += remove(list, paras[k]);
    const size_t lastStart = paras.back() >= static_cast<size_t>(removed) ? paras.back() - static_cast<size_t>(removed) : 0;
    const size_t last = ParaEnd(list, std::min(lastStart, list.ItemCount() - 1));
    caret_ = {&list, last, ItemLength(list.Item(last))};
    anchor_ = paras.size() == 1 ? caret_ : TRtPos{&list, paras.front(), 0};
    EndGroup();
    return true;
}

namespace {

// The list and index of an item of the document, cells included.
bool FindItem(TCustomRVData& list, const TCustomRVItemInfo& target, TCustomRVData*& owner, size_t& index) {
    // The target is matched by address and may lie in a cell at any depth; owner and index are
    // written only when it is found.
    for (size_t i = 0; i < list.ItemCount(); ++i) {
        if (&list.Item(i) == &target) {
            owner = &list;
            index = i;
            return true;
        }
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&list.Item(i)))
            for (size_t r = 0; r < table->RowCount(); ++r)
                for (size_t c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c); cell && FindItem(*cell, target, owner, index)) return true;
    }
    return false;
}

}  // namespace

TRVTableItemInfo* TRtEditor::ModifyTable(TRVTableItemInfo& table, const TTableCommand& command, const TItemClone& clone) {
    TCustomRVData* list = nullptr;
    size_t index = 0;
    if (readOnly_ || !command || !clone || !FindItem(root_, table, list, index)) return nullptr;
    // The command works on a copy that takes the table's place, so undo swaps whole tables and the
    // command need not record what it does to the cells.
    std::unique_ptr<TCustomRVItemInfo> copy = clone(*list, index);
    auto* copied = dynamic_cast<TRVTableItemInfo*>(copy.get());
    // The copy must have the same grid, because the selection and the edited cell are carried over
    // by row and column.
    if (!copied || copied->RowCount() != table.RowCount() || copied->ColCount() != table.ColCount()) return nullptr;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (table.GetSelectionBounds(r1, c1, r2, c2)) copied->Select(r1, c1, r2 - r1, c2 - c1);
    int editedRow = -1, editedCol = -1;
    const bool edited = std::any_of(chain_.begin(), chain_.end(), [&](const TRtCellEdit& l) { return l.table == &table; });
    for (const TRtCellEdit& link : chain_)
        if (link.table == &table) {
            editedRow = link.row;
            editedCol = link.col;
        }
    BeginGroup();
    // The caret leaves the table before it is removed; otherwise the chain would go on pointing
    // into a table that is out of the document.
    if (edited) SetCaret({list, index, 0});
    if (editedRow >= 0) copied->SetEditedCell(editedRow, editedCol);
    actions_->Remove(*list, index, 1);
    actions_->Insert(*list, index, std::move(copy));
    // The command runs with the copy already in the list, so a refusal is taken back by cancelling
    // the whole group, which brings the old table back.
    if (!command(*copied)) {
        CancelGroup();
        return nullptr;
    }
    // The command changed the cells in place: the table is laid out anew.
    actions_->Touch(*list, index, true);
    // The caret returns to the start of the cell it was in, if the command left that cell in the
    // grid; otherwise it goes after the table.
    if (!(edited && EditCell(*copied, editedRow, editedCol))) SetCaret({list, index, 1});
    EndGroup();
    // The list owns the copy. The table passed in is now held only by the undo record, so the
    // caller must go on with the returned pointer.
    return copied;
}

bool TRtEditor::SetCheckpoint(TRVCheckpoint checkpoint) {
    if (readOnly_ || caret_.list->ItemCount() == 0) return false;
    BeginGroup();
    // The checkpoint the item had, if any, is swapped into the undo record rather than lost.
    actions_->Checkpoint(*caret_.list, caret_.item, std::make_unique<TRVCheckpoint>(std::move(checkpoint)));
    EndGroup();
    return true;
}

bool TRtEditor::Undo() {
    TRtPos caret;
    if (!undo_.Undo(caret)) return false;
    // Undoing is a change of the document as well, so it counts as modified even when the step
    // leads back to an earlier state.
    modified_ = true;
    SetCaret(caret);
    if (OnChange) OnChange();
    return true;
}

bool TRtEditor::Redo() {
    TRtPos caret;
    if (!undo_.Redo(caret)) return false;
    modified_ = true;
    SetCaret(caret);
    if (OnChange) OnChange();
    return true;
}

bool TRtEditor::SearchText(std::u16string_view text, const TRtSearchOptions& options) {
    if (text.empty()) return false;
    struct TPlace {
        TCustomRVData* list;
        size_t item;
    };
    std::vector<TPlace> places;
    // Gathers text items with the list each stands in. Each item is searched on its own, so a
    // phrase that a style change splits over two items is not found.
    root_.EnumItems([&](TCustomRVItemInfo& item, TCustomRVData& list, size_t i) {
        if (item.IsTextLike()) places.push_back({&list, i});
    });
    TRtPos s, e;
    GetSelectionBounds(s, e);
    // Starting from the far edge of the selection in the search direction makes a repeated search
    // go past the match it selected last.
    const TRtPos from = options.down ? e : s;
    // Stays at the size of places when no text item stands at or after the caret in its list; a
    // downward search then finds nothing.
    size_t here = places.size();
    for (size_t k = 0; k < places.size(); ++k)
        if (places[k].list == from.list && places[k].item >= from.item) {
            here = k;
            break;
        }
    const auto fold = [&](std::u16string t) {
        if (!options.matchCase)
            for (char16_t& c : t) c = Lower(c);
        return t;
    };
    const std::u16string needle = fold(std::u16string(text));
    const auto matchAt = [&](const std::u16string& hay, size_t at) {
        if (hay.compare(at, needle.size(), needle) != 0) return false;
        if (!options.wholeWords) return true;
        // The start and end of an item count as word edges, because the neighbouring items are not
        // looked at.
        const bool before = at == 0 || !IsWordChar(hay[at - 1]);
        const bool after = at + needle.size() >= hay.size() || !IsWordChar(hay[at + needle.size()]);
        return before && after;
    };
    // Selecting the match also opens the cell it lies in, and the caret ends up behind the match.
    const auto found = [&](const TPlace& p, size_t at) {
        SetSelection({p.list, p.item, static_cast<int32_t>(at)}, {p.list, p.item, static_cast<int32_t>(at + needle.size())});
        return true;
    };
    if (options.down) {
        for (size_t k = here; k < places.size(); ++k) {
            const std::u16string hay = fold(ItemText(places[k].list->Item(places[k].item)));
            // The offset applies only to the item holding the caret; later items are searched from
            // their start.
            size_t at = places[k].list == from.list && places[k].item == from.item ? static_cast<size_t>(from.offset) : 0;
            for (; at + needle.size() <= hay.size(); ++at)
                if (matchAt(hay, at)) return found(places[k], at);
        }
        return false;
    }
    // The item at the caret is included, as the text before the caret in it has yet to be
    // searched.
    for (size_t k = std::min(here + 1, places.size()); k-- > 0;) {
        const std::u16string hay = fold(ItemText(places[k].list->Item(places[k].item)));
        const bool atFrom = places[k].list == from.list && places[k].item == from.item;
        // When the caret is on an item without text, here names a later one, which lies on the
        // wrong side for an upward search.
        if (!atFrom && places[k].list == from.list && places[k].item > from.item) continue;
        // A match must end at or before the caret.
        size_t limit = atFrom ? static_cast<size_t>(from.offset) : hay.size();
        if (limit < needle.size()) continue;
        // The check above keeps this subtraction from wrapping. With a limit of 5 and a needle of
        // 2 units, at runs from 3 down to 0, so the nearest match comes first.
        for (size_t at = limit - needle.size() + 1; at-- > 0;)
            if (matchAt(hay, at)) return found(places[k], at);
    }
    return false;
}

// Reading the range empties it, so the changes of later groups are gathered afresh; a second call
// in a row returns an empty one.
TRtDirty TRtEditor::TakeDirty() {
    const TRtDirty d = dirty_;
    dirty_ = {};
    return d;
}

// The entries point at lists in the document and should be used before further edits remove a
// table that holds one.
std::vector<TRtEditor::TTouched> TRtEditor::TakeTouched() { return std::exchange(touched_, {}); }

}  // namespace pagora::rt
