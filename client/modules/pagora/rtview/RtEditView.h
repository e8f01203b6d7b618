// The editing view of a document: the view with a caret, typing and keys, the mouse placing the
// caret and selecting text or table cells, our own copy format on the clipboard beside plain text,
// undo and redo, search and live spelling. Edits go through the model's editor (TRtEditor); the
// view lays out again what an edit touched (the paragraph alone when that is all) and keeps the
// caret in sight.
//
// A subclass (the document editor) takes part through the Do… operations: it sees keys before
// the view (and may swallow them), is told of caret moves and changes, adds its own formats to a
// copy and runs its own steps around a paste, and computes the styles of style conversions.
// Observers that only listen use the signals.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/pagora/rt/RtClip.h"
#include "modules/pagora/rt/RtEdit.h"
#include "modules/pagora/rtview/RtDocumentClip.h"
#include "modules/pagora/rtview/RtLiveSpell.h"
#include "modules/pagora/rtview/RtView.h"

class QMimeData;

namespace pagora::rt {

class RtEditView : public RtView {
    Q_OBJECT

public:
    explicit RtEditView(QWidget* parent = nullptr);
    ~RtEditView() override;

    // Shows and edits the list (not owned); the caret goes to its start, the history is empty.
    void SetDocument(TCustomRVData* data, const TRtImageLists* images = nullptr);
    // The model's editor of the document; nullptr without one.
    TRtEditor* Editor() const { return editor_.get(); }
    // Lays out what the edits since the last layout touched and repaints (the edits made through
    // the view do it themselves; an edit made on Editor() directly calls this).
    void Reformat();

    // ---- The caret (a linear position, see RtEdit.h) and the cells it edits in.
    int32_t CaretPos() const;
    void SetCaretPos(int32_t linear);
    // The item under the caret in the innermost list, and the offset there.
    TCustomRVItemInfo* CurItem() const;
    int32_t OffsetInCurItem() const;
    // The innermost list the caret edits in (the document's own outside table cells).
    TCustomRVData* InplaceData() const;
    const std::vector<TRtCellEdit>& InplaceChain() const;
    int32_t CurTextStyleNo() const;
    void SetCurTextStyleNo(int32_t style);
    int32_t CurParaStyleNo() const;

    // ---- Selection.
    bool SelectionExists() const;
    void SelectAll();
    void Deselect();
    QString SelectedText() const;

    // ---- Edits (each one undo step; false when refused or nothing changed).
    bool InsertText(const QString& text);
    bool InsertItem(std::unique_ptr<TCustomRVItemInfo> item);
    bool InsertPageBreak();
    bool DeleteSelection();
    bool ApplyTextStyle(int32_t style);
    bool ApplyParaStyle(int32_t style);
    // Each text (paragraph) style of the selection becomes what DoStyleConversion
    // (DoParaStyleConversion) answers for it and userData.
    bool ApplyStyleConversion(int32_t userData);
    bool ApplyParaStyleConversion(int32_t userData);
    bool ApplyListStyle(int32_t listNo, int32_t level, int32_t startFrom, bool useStart, bool recursive);
    bool RemoveLists(bool recursive);
    // A structure command on a table (the table's own operations) as one undo step, run on the
    // table's copy (see TRtEditor::ModifyTable); the table now in the document, or nullptr.
    TRVTableItemInfo* ModifyTable(TRVTableItemInfo& table, const TRtEditor::TTableCommand& command);

    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();
    bool Modified() const;
    void SetModified(bool value);
    // A read-only document takes no edits and draws no caret.
    virtual void SetReadOnly(bool value);
    bool ReadOnly() const { return RtView::ReadOnly(); }

    // Finds the text from the caret and selects it; false when it is not found.
    bool SearchText(const QString& text, const TRtSearchOptions& options);

    // Tab in a table's last cell adds a row at the table's end and goes into its first cell
    // (one undo step); off, Tab stays in the last cell. Tab and Shift+Tab in a cell always go to
    // the next and the previous cell, row by row.
    void SetTableAutoAddRow(bool value) { tableAutoAddRow_ = value; }
    bool TableAutoAddRow() const { return tableAutoAddRow_; }

    // ---- The clipboard. Copy puts our format and plain text there (false without a selection);
    // Cut copies and deletes; Paste takes our format, else HTML, else plain text.
    bool Copy();
    bool Cut();
    virtual void Paste();
    // Pastes what the data holds as Paste does (for the clipboard and drops). A paste that fails
    // leaves the document as it was.
    bool PasteMime(const QMimeData& data);
    // How the module's own items travel in our format: the document module's codec unless set
    // (not owned); nullptr carries their common fields only.
    void SetClipCodec(const TRtClipCodec* codec) { codec_ = codec; }
    // The module's codec the view uses by default: the document and kernel pasted items get.
    TRtDocumentClipCodec& DocumentClipCodec() { return documentCodec_; }

    // ---- Live spelling.
    TRtLiveSpelling& LiveSpelling() { return *spelling_; }
    // Selects the misspelled word the caret stands in (the word a popup offers suggestions for);
    // false when the caret is in none.
    bool SelectCurrentMisspelling(std::string& word);

signals:
    void caretMoved();
    void changed();
    // An action that could not act (a paste that brought nothing usable): emitted with the beep.
    void refused();

protected:
    // A key before the view handles it; true swallows it.
    virtual bool DoKeyDown(QKeyEvent& event);
    // A typed character before it is inserted: it may be changed; true swallows it.
    virtual bool DoKeyPress(QChar& ch);
    virtual void DoCaretMove();
    virtual void DoChange();
    // After our copy was put on the data: the subclass adds its own formats.
    virtual void DoCopy(QMimeData& data);
    // Before a paste: false suppresses the ordinary paste (the subclass pasted itself).
    virtual bool DoBeforePaste();
    // The style an old text (paragraph) style becomes for userData; the old one by default. A new
    // style goes into the sheet through Editor()->AddTextStyle (AddParaStyle), so that undo takes
    // it away with the conversion.
    virtual int32_t DoStyleConversion(int32_t style, int32_t userData);
    virtual int32_t DoParaStyleConversion(int32_t style, int32_t userData);
    // Live spelling asks whether a word (UTF-8) is misspelled; it may raise (live spelling is then
    // logged once and switched off). None is by default.
    virtual bool DoSpellingCheck(const std::string& word);
    // Tells the user an action could not act: a beep and refused().
    void Refuse();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab is the editor's own key while the document is editable, not a move to the next widget.
    bool focusNextPrevChild(bool next) override;

private:
    // After an edit or a caret move: what changed laid out, the selection and the marks drawn, the
    // caret kept in sight, the events raised.
    void Sync();
    void ShowSelection();
    void ShowMarks();
    // The laid-out list of a model list (a cell's inside the document's layout); nullptr when not
    // laid out.
    const TRtLayout* LayoutOf(const TCustomRVData* list) const;
    bool CaretRect(QRect& rect) const;
    void EnsureCaretVisible();
    // A model position under a window point; false outside the document.
    bool PosAt(const QPoint& viewPoint, TRtPos& pos) const;
    // Where the caret goes lines down (up when negative) at its own x; false at the document's
    // edge.
    bool TargetVertically(int lines, TRtPos& pos) const;
    void MoveVertically(int lines, bool extend);
    // Shift and an arrow at the edge of a cell, or over selected cells: the cell selection grows
    // by a row or a column from the cell the caret was in; false when there is none to grow.
    bool ExtendCells(int rows, int cols);
    bool HandleEditKey(QKeyEvent& event);
    bool HandleMoveKey(QKeyEvent& event);
    // Tab (Shift+Tab with back) in a cell: the caret goes into the next (previous) cell of the
    // innermost edited table; false outside tables.
    bool TabInTable(bool back);

    std::unique_ptr<TRtEditor> editor_;
    std::unique_ptr<TRtLiveSpelling> spelling_;
    TRtDocumentClipCodec documentCodec_;
    const TRtClipCodec* codec_ = &documentCodec_;
    bool mouseSelecting_ = false;
    bool cellSelecting_ = false;
    TRVTableItemInfo* pressTable_ = nullptr;
    int pressRow_ = 0;
    int pressCol_ = 0;
    TRtPos pressPos_;
    TRtPos lastCaret_;
    bool tableAutoAddRow_ = false;
};

}  // namespace pagora::rt
