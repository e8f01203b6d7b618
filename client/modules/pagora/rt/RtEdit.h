// Editing of a document's item list: a caret and a selection, inserts and deletes of text and
// items, paragraph and line breaks, style applies and conversions, lists, table cells as the
// places the caret edits in, search, and one undo history over all of it. The editor works on the
// model only; the editing view lays out what the editor reports as changed.
//
// Positions. A position is an item of an item list (the document's or a table cell's) and an
// offset in it: for a text or label item the UTF-16 characters before the position (0 to the
// text's length), for any other item 0 before it and 1 after it. A linear position numbers the
// places of the whole document in order: each character and each non-text item counts one, and so
// does every paragraph or line start after the first of a list and every table cell boundary (a
// table counts the cells of its rows in order, each cell its content and one more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rt/RtUndo.h"

namespace pagora::rt {

// One link of the chain of cells the caret is in: the table (an item of owner at tableItem) and
// the cell edited. A cell of a table inside a cell makes a longer chain.
struct TRtCellEdit {
    TCustomRVData* owner = nullptr;
    size_t tableItem = 0;
    TRVTableItemInfo* table = nullptr;
    int row = 0;
    int col = 0;
    TRVTableCellData* cell = nullptr;
};

struct TRtSearchOptions {
    bool down = true;
    bool matchCase = false;
    bool wholeWords = false;
};

// What the last edits touched, for the view to lay out again: the items of the document's own
// list from first to last (a table stands for everything inside it), whether items were added or
// removed there (structure), and whether items were added or removed in any list (moved).
struct TRtDirty {
    bool any = false;
    bool structure = false;
    bool moved = false;
    size_t first = 0;
    size_t last = 0;
};

// Computes the style an old style becomes (ApplyStyleConversion): the old style's number and the
// value the caller passed.
using TRtStyleConversion = std::function<int32_t(int32_t style, int32_t userData)>;

class TRtEditor {
public:
    // Edits the list (the document's own), whose style sheet the styles go to.
    explicit TRtEditor(TCustomRVData& root);
    TRtEditor(const TRtEditor&) = delete;
    TRtEditor& operator=(const TRtEditor&) = delete;
    ~TRtEditor();

    TCustomRVData& Root() const { return root_; }
    TRVStyle& Style() const { return *root_.Style(); }
    // The model was replaced from outside (a document loaded): the caret goes to the start, the
    // selection and the history are dropped and Modified becomes false.
    void Reset();

    // ---- The caret.
    const TRtPos& Caret() const { return caret_; }
    // Puts the caret there (kept inside its list and item) and drops the selection; a position in
    // a cell opens the chain of cells down to it.
    void SetCaret(const TRtPos& pos);
    int32_t CaretLinear() const { return ToLinear(caret_); }
    void SetCaretLinear(int32_t linear) { SetCaret(FromLinear(linear)); }
    int32_t ToLinear(const TRtPos& pos) const;
    // The position of a linear number, limited to the document.
    TRtPos FromLinear(int32_t linear) const;
    // The count of linear places.
    int32_t TextLength() const;

    // The cells the caret edits in, the outermost first; empty when it is in the document's list.
    const std::vector<TRtCellEdit>& InplaceChain() const { return chain_; }
    // The innermost list the caret is in (the document's own outside tables).
    TCustomRVData& InplaceData() const { return *caret_.list; }
    // Puts the caret at the start of that cell of a table of the caret's list (or of any list
    // reached through it); false for a covered position or a table not in the document.
    bool EditCell(TRVTableItemInfo& table, int row, int col);
    // Leaves the innermost cell: the caret goes after its table.
    bool LeaveCell();

    // The item at the caret and the offset there; nullptr for an empty list.
    TCustomRVItemInfo* CurItem() const;
    size_t CurItemNo() const { return caret_.item; }
    int32_t OffsetInCurItem() const { return caret_.offset; }
    // The text style new text takes (the current item's, unless set since the caret moved).
    int32_t CurTextStyleNo() const;
    void SetCurTextStyleNo(int32_t style);
    // The paragraph style of the caret's paragraph.
    int32_t CurParaStyleNo() const;

    // Caret moves by character, word and paragraph edge; with extend the selection grows to the
    // new place. Up, down and page moves need the layout and are the view's.
    void MoveLeft(bool extend) { MoveChar(false, extend); }
    void MoveRight(bool extend) { MoveChar(true, extend); }
    void MoveWordLeft(bool extend);
    void MoveWordRight(bool extend);
    void MoveLineStart(bool extend);
    void MoveLineEnd(bool extend);
    void MoveDocStart(bool extend);
    void MoveDocEnd(bool extend);
    // Moves the caret to pos, growing the selection from where it stood with extend.
    void MoveTo(const TRtPos& pos, bool extend);

    // ---- The selection: from the anchor to the caret, both in the caret's list.
    bool SelectionExists() const { return anchor_ != caret_; }
    const TRtPos& Anchor() const { return anchor_; }
    // Selects from anchor to caret; a caret in another list than the anchor is taken to the anchor's.
    void SetSelection(const TRtPos& anchor, const TRtPos& caret);
    // The selection's start and end in document order (both the caret where there is none).
    void GetSelectionBounds(TRtPos& start, TRtPos& end) const;
    // Selects the caret's list whole (the document's outside tables).
    void SelectAll();
    void Deselect();
    // Selects the rectangle of cells of a table from (row1, col1) to (row2, col2) and leaves its
    // cells (the caret goes after the table); the table's own selection holds the cells.
    bool SelectCells(TRVTableItemInfo& table, int row1, int col1, int row2, int col2);
    // The table of the caret's list whose cells are selected (the innermost edited table first);
    // nullptr when none.
    TRVTableItemInfo* CellSelectionTable() const;
    // The selected text: paragraphs end with "\n", a table's cells with "\t" and its rows with "\n".
    std::u16string SelectedText() const;

    // ---- Edits. Each is one undo step; false when nothing changed (read-only, nothing to do).
    // Text in place of the selection, in the current text style and paragraph. "\n" starts a
    // paragraph, "\v" a line, "\t" becomes a tab; "\r" is dropped.
    bool InsertText(std::u16string_view text);
    bool InsertTextUtf8(std::string_view text);
    // An item in place of the selection, continuing the caret's line (a full-width item, a table,
    // stands in a paragraph of its own); the caret goes after it.
    bool InsertItem(std::unique_ptr<TCustomRVItemInfo> item);
    // Every item of the list taken into the document in place of the selection, the first one
    // continuing the caret's line; the list is left empty. Styles must be of this sheet.
    bool InsertFragment(TCustomRVData& items);
    // Enter: a new paragraph in the current paragraph style. Shift+Enter: a new line (BR).
    bool InsertParagraph();
    bool InsertLineBreak();
    bool InsertTab();
    // The paragraph at the caret begins a new page (the caret's paragraph is split first when the
    // caret stands inside it).
    bool InsertPageBreak();
    bool DeleteSelection();
    // Backspace and Delete: the selection, else one character or item before (after) the caret,
    // joining paragraphs at their edges.
    bool DeleteBack();
    bool DeleteForward();

    // The text style of the selected text (of the typing style without a selection).
    bool ApplyTextStyle(int32_t style);
    // The paragraph style of the selected paragraphs (the caret's without a selection).
    bool ApplyParaStyle(int32_t style);
    // Each text style of the selection (the typing style without one) becomes what convert answers
    // for it and userData, once per style number.
    bool ApplyStyleConversion(int32_t userData, const TRtStyleConversion& convert);
    bool ApplyParaStyleConversion(int32_t userData, const TRtStyleConversion& convert);
    // Makes the selected paragraphs items of the list style at level, numbered from startFrom when
    // useStart; recursive also reaches the paragraphs of the tables in the selection.
    bool ApplyListStyle(int32_t listNo, int32_t level, int32_t startFrom, bool useStart, bool recursive);
    // The selected paragraphs lose their list markers.
    bool RemoveLists(bool recursive);
    // A style added to the sheet as part of the open edit, so that undo takes it away again (the
    // handlers of style conversions add their new styles through these). Answers its index.
    int32_t AddTextStyle(const TFontInfo& style);
    int32_t AddParaStyle(const TParaInfo& style);
    // A structure command on a table of the document (rows, columns, merging: the table's own
    // operations) as one undo step: the command runs on a copy of the table made by clone, which
    // takes the table's place with its selection and edited cell; the table itself is kept by the
    // history. Answers the table now in the document; nullptr (and nothing changed) when the table
    // is not in the document, cannot be copied, or the command answers false.
    using TTableCommand = std::function<bool(TRVTableItemInfo&)>;
    using TItemClone = std::function<std::unique_ptr<TCustomRVItemInfo>(const TCustomRVData& list, size_t index)>;
    TRVTableItemInfo* ModifyTable(TRVTableItemInfo& table, const TTableCommand& command, const TItemClone& clone);
    // A checkpoint on the item at the caret (replacing any it had).
    bool SetCheckpoint(TRVCheckpoint checkpoint);

    // Several edits as one undo step: Begin and End nest; CancelGroup takes back what the open
    // group changed (the model is as before its Begin) and closes it.
    void BeginGroup();
    void EndGroup();
    void CancelGroup();

    bool CanUndo() const { return undo_.CanUndo(); }
    bool CanRedo() const { return undo_.CanRedo(); }
    bool Undo();
    bool Redo();
    void ClearUndo() { undo_.Clear(); }

    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    // A read-only editor refuses every edit; the caret and the selection still move.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    // Finds the text from the caret (down: after the selection; up: before it) through the
    // document, cells included, and selects it; false when it is not there.
    bool SearchText(std::u16string_view text, const TRtSearchOptions& options);

    // What the edits since the last call touched.
    TRtDirty TakeDirty();
    // The text items whose text changed since the last call (for live spelling), by list.
    struct TTouched {
        TCustomRVData* list = nullptr;
        size_t item = 0;
    };
    std::vector<TTouched> TakeTouched();

    // Called after every edit, undo and redo with the model consistent.
    std::function<void()> OnChange;

    // The item's text as the caret counts it (UTF-16); an item without text has none.
    static std::u16string ItemText(const TCustomRVItemInfo& item);
    // The offset after the item's last place.
    static int32_t ItemLength(const TCustomRVItemInfo& item);

private:
    class TActions;
    enum class TBreak { Paragraph, Line, Page };
    void MoveChar(bool right, bool extend);
    // The caret's line is cut at the caret (the selection deleted first), and the part after
    // begins a paragraph, a line or a page.
    bool Break(TBreak kind);
    // The paragraphs of the selection (of the caret without one), each by its first item.
    std::vector<size_t> SelectedParas() const;
    // The text items of the selection, cut at its ends (each whole item of it).
    void SelectedTextItems(std::vector<size_t>& items);
    friend class TActions;

    TCustomRVData& root_;
    TRtPos caret_;
    TRtPos anchor_;
    std::vector<TRtCellEdit> chain_;
    int32_t typingStyle_ = -1;
    TRtUndoList undo_;
    TRtDirty dirty_;
    std::vector<TTouched> touched_;
    bool modified_ = false;
    bool readOnly_ = false;
    std::unique_ptr<TActions> actions_;
};

}  // namespace pagora::rt
