/*
 * Turns keys, mouse, input-method text and clipboard data into calls on a TRtEditor, which changes
 * the model, while the base view lays it out and paints it. Commands end in Sync, which brings
 * layout, selection, spelling marks and notifications into line with what the editor changed. The
 * editor belongs to one document: SetDocument replaces it, and without a document it is null and
 * commands fail or do nothing. Mouse and vertical moves go the other way, from a point through the
 * layout to a position in the model.
 */
#include "modules/pagora/rtview/RtEditView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <exception>

#include "modules/pagora/rtview/RtHtmlPaste.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora::rt {

namespace {

// SameAsPrev marks an item that continues its paragraph, so the walk goes back to the first item
// without it. If items 4, 5 and 6 form one paragraph, 6 gives 4. An index at or past the end comes
// back unchanged.
size_t ParaStartOf(const TCustomRVData& list, size_t i) {
    while (i > 0 && i < list.ItemCount() && list.Item(i).SameAsPrev) --i;
    return i;
}

// Searches depth first through the contents of table cells, matching a layout by the address of
// the list it shows. Null means that the list has no layout in this tree.
const TRtLayout* FindLayout(const TRtLayout& layout, const TCustomRVData* list) {
    if (&layout.Data() == list) return &layout;
    for (const TRtPara& para : layout.Paras())
        if (para.table)
            for (const TRtCellBox& cb : para.table->cells)
                if (cb.content)
                    if (const TRtLayout* found = FindLayout(*cb.content, list)) return found;
    return nullptr;
}

}  // namespace

RtEditView::RtEditView(QWidget* parent) : RtView(parent), spelling_(std::make_unique<TRtLiveSpelling>(this)) {
    DocumentScrollArea::SetReadOnly(false);
    setAttribute(Qt::WA_InputMethodEnabled);
    spelling_->SetCheck([this](const std::string& word) { return DoSpellingCheck(word); });
    connect(spelling_.get(), &TRtLiveSpelling::marksChanged, this, [this] { ShowMarks(); });
}

RtEditView::~RtEditView() {
    // Stopped while the view's members still exist, because the check and the marks signal both
    // call back into the view.
    spelling_->Stop();
}

void RtEditView::SetDocument(TCustomRVData* data, const TRtImageLists* images) {
    // Remembered before the stop, so that spelling that was running goes on in the new document.
    // With null data it stays stopped.
    const bool spelling = spelling_->Active();
    spelling_->Stop();
    // Spelling lets go of the old list before the editor and the base view move away from it.
    spelling_->SetDocument(nullptr);
    editor_.reset();
    RtView::SetDocument(data, images);
    if (data) {
        editor_ = std::make_unique<TRtEditor>(*data);
        editor_->SetReadOnly(ReadOnly());
        editor_->OnChange = [this] { Sync(); };
        // Starting from the new editor's caret keeps the first Sync from reporting a move that
        // nobody made.
        lastCaret_ = editor_->Caret();
        spelling_->SetDocument(data);
        if (spelling) spelling_->Start();
    }
    viewport()->update();
}

void RtEditView::Reformat() { Sync(); }

void RtEditView::Sync() {
    if (!editor_) return;
    const TRtDirty dirty = editor_->TakeDirty();
    std::vector<TRtEditor::TTouched> touched = editor_->TakeTouched();
    if (dirty.any) {
        const TCustomRVData& root = editor_->Root();
        // A change inside one paragraph needs a layout just from its first item on. With items 4
        // to 6 as one paragraph and 5 to 6 dirty, both ends lead back to 4 and the tail from 5 is
        // formatted. The test against ItemCount comes first because a deletion may leave the dirty
        // end past the list.
        const bool onePara = !dirty.structure && dirty.last < root.ItemCount() &&
                             ParaStartOf(root, dirty.first) == ParaStartOf(root, dirty.last);
        if (onePara && Layout())
            RtView::FormatTail(dirty.first);
        else
            RtView::Format();
        // When items have moved, the touched item numbers can't be relied on, so spelling is told
        // of the structure as a whole instead of item by item.
        if (dirty.moved) {
            spelling_->StructureChanged();
        } else {
            for (const TRtEditor::TTouched& t : touched) spelling_->ItemChanged(t.list, t.item);
        }
    }
    // Selection and marks hold pointers to layouts, so they are rebuilt after formatting and
    // before anything is painted.
    ShowSelection();
    ShowMarks();
    if (dirty.any) DoChange();
    if (!(editor_->Caret() == lastCaret_)) {
        // Stored before the scrolling and the hook, so that a Sync started from either one doesn't
        // report the same move again.
        lastCaret_ = editor_->Caret();
        EnsureCaretVisible();
        DoCaretMove();
    }
    viewport()->update();
}

const TRtLayout* RtEditView::LayoutOf(const TCustomRVData* list) const {
    return Layout() ? FindLayout(*Layout(), list) : nullptr;
}

void RtEditView::ShowSelection() {
    TRtPainter* painter = Painter();
    if (!painter || !editor_) return;
    // A read-only document keeps the selection the view's own mouse made.
    if (ReadOnly() && !editor_->SelectionExists()) return;
    // Cleared first, so a selection that has gone, or one in a list without a layout, leaves
    // nothing highlighted.
    painter->selection = {};
    if (!editor_->SelectionExists()) return;
    TRtPos s, e;
    editor_->GetSelectionBounds(s, e);
    if (const TRtLayout* layout = LayoutOf(s.list)) painter->selection = {layout, s.item, s.offset, e.item, e.offset};
}

void RtEditView::ShowMarks() {
    // Marks are translated from list and item to the layout showing that list. A mark whose list
    // has no layout, or whose item number is past the end of the list, is left out.
    if (!Painter()) return;
    std::vector<TRtRange> ranges;
    for (const TRtMisspelling& m : spelling_->Misspellings())
        if (const TRtLayout* layout = LayoutOf(m.list); layout && m.item < layout->Data().ItemCount())
            ranges.push_back({layout, m.item, m.from, m.item, m.from + m.length});
    SetMisspellings(std::move(ranges));
}

bool RtEditView::CaretRect(QRect& rect) const {
    if (!editor_) return false;
    const TRtPos& c = editor_->Caret();
    const TRtLayout* layout = LayoutOf(c.list);
    if (!layout) return false;
    int32_t ox = 0, oy = 0;
    layout->Origin(ox, oy);
    TRtRect r;
    // An empty list, or a position the layout has no rectangle for, still gets a caret, 16 pixels
    // high at the layout's origin.
    if (c.list->ItemCount() == 0 || !layout->CharRect(c.item, c.offset, r)) r = {0, 0, 1, 16};
    // The character's place is relative to its own layout, which for a cell lies inside the
    // document. A layout origin of 100, a character at 20 and a scroll of 50 put the caret at 70
    // plus the margin in the viewport.
    rect = QRect(ox + r.x + kMargin, oy + r.y + kMargin - VScrollPos(), 1, std::max(r.height, 1));
    return true;
}

void RtEditView::EnsureCaretVisible() {
    QRect r;
    if (!CaretRect(r)) return;
    // Takes margin and scroll out again, since the span to scroll to is given in document
    // coordinates. The added two margins keep some room around the line.
    const int top = r.top() - kMargin + VScrollPos();
    ScrollToSpan(top, top + r.height() + 2 * kMargin);
}

bool RtEditView::PosAt(const QPoint& viewPoint, TRtPos& pos) const {
    if (!Layout()) return false;
    const QPoint p = ToDocument(viewPoint);
    // A point above or below the document counts as its first or last pixel row, so a drag past
    // the edge still finds a position. A height of 200 allows 0 to 199; the inner max keeps the
    // range valid for a height of 0.
    const TRtHit hit = Layout()->HitTest(p.x(), std::clamp(p.y(), 0, std::max(Layout()->Height() - 1, 0)));
    if (!hit.layout) return false;
    pos = {&hit.layout->Data(), hit.item, hit.offset};
    return true;
}

void RtEditView::paintEvent(QPaintEvent* event) {
    RtView::paintEvent(event);
    // The caret is drawn over the finished page, and only where typing is possible and no
    // selection is shown.
    if (ReadOnly() || !editor_ || editor_->SelectionExists()) return;
    QRect r;
    if (!CaretRect(r)) return;
    QPainter painter(viewport());
    // The rectangle is one pixel wide, and moving its right edge by one makes the caret two pixels
    // wide.
    painter.fillRect(r.adjusted(0, 0, 1, 0), palette().color(QPalette::Text));
}

// ---- Caret and selection.

int32_t RtEditView::CaretPos() const { return editor_ ? editor_->CaretLinear() : 0; }

void RtEditView::SetCaretPos(int32_t linear) {
    if (!editor_) return;
    editor_->SetCaretLinear(linear);
    Sync();
}

TCustomRVItemInfo* RtEditView::CurItem() const { return editor_ ? editor_->CurItem() : nullptr; }
int32_t RtEditView::OffsetInCurItem() const { return editor_ ? editor_->OffsetInCurItem() : 0; }
TCustomRVData* RtEditView::InplaceData() const { return editor_ ? &editor_->InplaceData() : nullptr; }

const std::vector<TRtCellEdit>& RtEditView::InplaceChain() const {
    // A static empty chain gives the returned reference something lasting to refer to when there
    // is no editor.
    static const std::vector<TRtCellEdit> none;
    return editor_ ? editor_->InplaceChain() : none;
}

int32_t RtEditView::CurTextStyleNo() const { return editor_ ? editor_->CurTextStyleNo() : 0; }

void RtEditView::SetCurTextStyleNo(int32_t style) {
    if (editor_) editor_->SetCurTextStyleNo(style);
}

int32_t RtEditView::CurParaStyleNo() const { return editor_ ? editor_->CurParaStyleNo() : 0; }

bool RtEditView::SelectionExists() const { return editor_ && editor_->SelectionExists(); }

void RtEditView::SelectAll() {
    if (!editor_) return;
    editor_->SelectAll();
    Sync();
}

void RtEditView::Deselect() {
    if (!editor_) return;
    editor_->Deselect();
    Sync();
}

QString RtEditView::SelectedText() const {
    if (!editor_) return {};
    const std::u16string t = editor_->SelectedText();
    // QChar and char16_t are both single UTF-16 units, so the buffer is read as it is; QString
    // makes its own copy before t goes away.
    return QString(reinterpret_cast<const QChar*>(t.data()), static_cast<qsizetype>(t.size()));
}

// ---- Edits.

namespace {

// Gives false for a null editor, so a command without a document reports failure, and the Sync
// that follows it returns at once.
template <class F>
bool Run(TRtEditor* editor, F&& f) {
    return editor && f(*editor);
}

}  // namespace

bool RtEditView::InsertText(const QString& text) {
    const bool done = Run(editor_.get(), [&](TRtEditor& e) { return e.InsertText(text.toStdU16String()); });
    Sync();
    return done;
}

bool RtEditView::InsertItem(std::unique_ptr<TCustomRVItemInfo> item) {
    const bool done = Run(editor_.get(), [&](TRtEditor& e) { return e.InsertItem(std::move(item)); });
    Sync();
    return done;
}

bool RtEditView::InsertPageBreak() {
    const bool done = Run(editor_.get(), [](TRtEditor& e) { return e.InsertPageBreak(); });
    Sync();
    return done;
}

bool RtEditView::DeleteSelection() {
    const bool done = Run(editor_.get(), [](TRtEditor& e) { return e.DeleteSelection(); });
    Sync();
    return done;
}

bool RtEditView::ApplyTextStyle(int32_t style) {
    const bool done = Run(editor_.get(), [&](TRtEditor& e) { return e.ApplyTextStyle(style); });
    Sync();
    return done;
}

bool RtEditView::ApplyParaStyle(int32_t style) {
    const bool done = Run(editor_.get(), [&](TRtEditor& e) { return e.ApplyParaStyle(style); });
    Sync();
    return done;
}

bool RtEditView::ApplyStyleConversion(int32_t userData) {
    const bool done = Run(editor_.get(), [&](TRtEditor& e) {
        // The editor asks back for the new number of a style, and the view answers through its
        // hook, which by default returns the style unchanged.
        return e.ApplyStyleConversion(userData, [this](int32_t s, int32_t d) { return DoStyleConversion(s, d); });
    });
    Sync();
    return done;
}

bool RtEditView::ApplyParaStyleConversion(int32_t userData) {
    const bool done = Run(editor_.get(), [&](TRtEditor& e) {
        return e.ApplyParaStyleConversion(userData, [this](int32_t s, int32_t d) { return DoParaStyleConversion(s, d); });
    });
    Sync();
    return done;
}

bool RtEditView::ApplyListStyle(int32_t listNo, int32_t level, int32_t startFrom, bool useStart, bool recursive) {
    const bool done =
        Run(editor_.get(), [&](TRtEditor& e) { return e.ApplyListStyle(listNo, level, startFrom, useStart, recursive); });
    Sync();
    return done;
}

bool RtEditView::RemoveLists(bool recursive) {
    const bool done = Run(editor_.get(), [&](TRtEditor& e) { return e.RemoveLists(recursive); });
    Sync();
    return done;
}

TRVTableItemInfo* RtEditView::ModifyTable(TRVTableItemInfo& table, const TRtEditor::TTableCommand& command) {
    if (!editor_) return nullptr;
    // The editor gets its item copies from this callback, so that they go through the view's
    // codec. The list is both source and target, hence the const_cast.
    TRVTableItemInfo* now = editor_->ModifyTable(table, command, [this](const TCustomRVData& list, size_t index) {
        return CloneItem(list, index, const_cast<TCustomRVData&>(list), codec_);
    });
    Sync();
    // Callers go on with the returned table, as TabInTable does, and must not assume that the one
    // they passed in is still in the document. Null means there was no editor or the command gave
    // no table.
    return now;
}

bool RtEditView::CanUndo() const { return editor_ && editor_->CanUndo(); }
bool RtEditView::CanRedo() const { return editor_ && editor_->CanRedo(); }

bool RtEditView::Undo() {
    const bool done = !ReadOnly() && Run(editor_.get(), [](TRtEditor& e) { return e.Undo(); });
    Sync();
    return done;
}

bool RtEditView::Redo() {
    const bool done = !ReadOnly() && Run(editor_.get(), [](TRtEditor& e) { return e.Redo(); });
    Sync();
    return done;
}

bool RtEditView::Modified() const { return editor_ && editor_->Modified(); }

void RtEditView::SetModified(bool value) {
    if (editor_) editor_->SetModified(value);
}

void RtEditView::SetReadOnly(bool value) {
    DocumentScrollArea::SetReadOnly(value);
    if (editor_) editor_->SetReadOnly(value);
    viewport()->update();
}

bool RtEditView::SearchText(const QString& text, const TRtSearchOptions& options) {
    const bool found = Run(editor_.get(), [&](TRtEditor& e) { return e.SearchText(text.toStdU16String(), options); });
    Sync();
    // Sync scrolls just when the caret has moved, so a match that ends where the caret already
    // stood needs this call to come into view.
    if (found) EnsureCaretVisible();
    return found;
}

// ---- The clipboard.

bool RtEditView::Copy() {
    // Selected cells without a text selection are enough to copy, but then our own block is left
    // out and the data starts with the text alone.
    if (!editor_ || (!editor_->SelectionExists() && !editor_->CellSelectionTable())) return false;
    auto data = std::make_unique<QMimeData>();
    if (editor_->SelectionExists()) {
        TRtPos s, e;
        editor_->GetSelectionBounds(s, e);
        const std::vector<uint8_t> block = SaveClip(s, e, editor_->Style(), codec_);
        data->setData(QString::fromLatin1(kRtClipMime),
                      QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    }
    data->setText(SelectedText());
    // The hook runs last, so it can add formats or replace those set above before the clipboard
    // gets the data.
    DoCopy(*data);
    // The clipboard takes ownership of the data, hence the release.
    QApplication::clipboard()->setMimeData(data.release());
    return true;
}

bool RtEditView::Cut() {
    // Nothing is deleted unless the copy has reached the clipboard.
    if (ReadOnly() || !Copy()) return false;
    return DeleteSelection();
}

void RtEditView::Paste() {
    if (ReadOnly() || !editor_) return;
    // A hook that says no ends the paste silently; Refuse is kept for data that is absent or can't
    // be inserted.
    if (!DoBeforePaste()) return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !PasteMime(*data)) Refuse();
}

bool RtEditView::PasteMime(const QMimeData& data) {
    if (ReadOnly() || !editor_) return false;
    TRtEditor& ed = *editor_;
    const QString mime = QString::fromLatin1(kRtClipMime);
    bool ok = true;
    // The group makes the paste one undo step, however many styles and items it adds. It has to be
    // closed on each path below, by EndGroup or CancelGroup.
    ed.BeginGroup();
    try {
        // The richest format wins: our own block, then HTML, then plain text. A block that fails
        // to load doesn't fall back to the others.
        if (data.hasFormat(mime) || data.hasHtml()) {
            // The block is read against a copy of the sheet; the styles it needs are then added
            // through the editor, so that undo and a failure take them away again.
            TRVStyle sheet = ed.Style();
            // The old counts tell which styles the import appended. With 12 text styles before and
            // 14 after, numbers 12 and 13 are added, in that order, so that the style numbers the
            // items carry keep their meaning.
            const size_t texts = sheet.TextStyles.size(), paras = sheet.ParaStyles.size(), lists = sheet.ListStyles.size();
            // The items refer to the editor's sheet and not to the local copy, which ends with
            // this block.
            TCustomRVData items(&ed.Style(), ed.InplaceData().IsCell());
            if (data.hasFormat(mime)) {
                const QByteArray bytes = data.data(mime);
                ok = LoadClip({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())}, items,
                              sheet, codec_);
            } else {
                ok = ImportHtml(data.html(), items, sheet);
            }
            if (ok) {
                for (size_t k = texts; k < sheet.TextStyles.size(); ++k) ed.AddTextStyle(sheet.TextStyles[k]);
                for (size_t k = paras; k < sheet.ParaStyles.size(); ++k) ed.AddParaStyle(sheet.ParaStyles[k]);
                for (size_t k = lists; k < sheet.ListStyles.size(); ++k) ed.Style().ListStyles.push_back(sheet.ListStyles[k]);
                // An import without items counts as success, so it causes no refusal.
                ok = items.ItemCount() == 0 || ed.InsertFragment(items);
            }
        } else if (data.hasText()) {
            ok = ed.InsertText(data.text().toStdU16String());
        } else {
            ok = false;
        }
    } catch (const std::exception& e) {
        // The exception is logged and turned into a plain failure, so control still reaches the
        // code that closes the group.
        kiv::PutException(e);
        ok = false;
    }
    if (ok) {
        ed.EndGroup();
    } else {
        ed.CancelGroup();
    }
    // Runs after the group is closed, so the view shows the final state, whether kept or taken
    // back.
    Sync();
    return ok;
}

bool RtEditView::SelectCurrentMisspelling(std::string& word) {
    if (!editor_) return false;
    const TRtPos& c = editor_->Caret();
    TRtMisspelling found;
    if (!spelling_->MisspellingAt(c.list, c.item, c.offset, found)) return false;
    // A misspelling lies within one item, so both ends share the caret's item: a word at 4 with
    // length 5 is selected from 4 to 9.
    editor_->SetSelection({c.list, c.item, found.from}, {c.list, c.item, found.from + found.length});
    word = found.word;
    Sync();
    return true;
}

// ---- Hooks.

bool RtEditView::DoKeyDown(QKeyEvent& /*event*/) { return false; }
// Returning true swallows the character. It is passed by reference, so a hook may also change it,
// and HandleEditKey then inserts the changed one.
bool RtEditView::DoKeyPress(QChar& /*ch*/) { return false; }
void RtEditView::DoCaretMove() { emit caretMoved(); }
void RtEditView::DoChange() { emit changed(); }
void RtEditView::DoCopy(QMimeData& /*data*/) {}
bool RtEditView::DoBeforePaste() { return true; }
int32_t RtEditView::DoStyleConversion(int32_t style, int32_t /*userData*/) { return style; }
int32_t RtEditView::DoParaStyleConversion(int32_t style, int32_t /*userData*/) { return style; }
bool RtEditView::DoSpellingCheck(const std::string& /*word*/) { return false; }

void RtEditView::Refuse() {
    QApplication::beep();
    emit refused();
}

// ---- Mouse.

void RtEditView::mousePressEvent(QMouseEvent* event) {
    // The base view handles a press with Ctrl held, as well as all presses in a read-only
    // document. mouseSelecting_ is then not set here, so a later move goes to the base view too.
    if (ReadOnly() || !editor_ || (event->modifiers() & Qt::ControlModifier)) {
        RtView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    TRtPos pos;
    if (!PosAt(event->position().toPoint(), pos)) return;
    if (event->modifiers() & Qt::ShiftModifier)
        editor_->MoveTo(pos, true);
    else
        editor_->SetCaret(pos);
    // The anchor is read back from the editor because after a Shift press it is where the
    // selection began, not where the mouse went down; dragging on then extends from there.
    pressPos_ = editor_->Anchor();
    pressTable_ = nullptr;
    const QPoint p = ToDocument(event->position().toPoint());
    TRtCellHit cell;
    if (Layout()->CellAt(p.x(), p.y(), cell)) {
        // The pressed cell is kept so that a drag can tell when it enters another one; a null
        // table means the press was outside any cell.
        pressTable_ = cell.table;
        pressRow_ = static_cast<int>(cell.row);
        pressCol_ = static_cast<int>(cell.col);
    }
    mouseSelecting_ = true;
    cellSelecting_ = false;
    Sync();
}

void RtEditView::mouseMoveEvent(QMouseEvent* event) {
    if (ReadOnly() || !editor_ || !mouseSelecting_) {
        RtView::mouseMoveEvent(event);
        return;
    }
    const QPoint p = ToDocument(event->position().toPoint());
    TRtCellHit cell;
    // A hit in a different table, or still in the pressed cell, goes on to the text selection
    // below.
    if (pressTable_ && Layout()->CellAt(p.x(), p.y(), cell) && cell.table == pressTable_ &&
        (static_cast<int>(cell.row) != pressRow_ || static_cast<int>(cell.col) != pressCol_)) {
        // From one cell into another of the same table: the cells are selected.
        cellSelecting_ = editor_->SelectCells(*pressTable_, pressRow_, pressCol_, static_cast<int>(cell.row),
                                              static_cast<int>(cell.col));
        Sync();
        return;
    }
    TRtPos pos;
    // A text selection lies within one list, so a point in another list changes nothing.
    if (!PosAt(event->position().toPoint(), pos) || pos.list != pressPos_.list) return;
    // Back in the cell of the press, the cell selection gives way to text again. After a press in
    // row 1 and a drag to row 2, returning to row 1 selects characters from the press position.
    if (cellSelecting_ && pressTable_) {
        pressTable_->Deselect();
        cellSelecting_ = false;
    }
    editor_->SetSelection(pressPos_, pos);
    Sync();
}

void RtEditView::mouseReleaseEvent(QMouseEvent* event) {
    if (ReadOnly() || !editor_ || !mouseSelecting_) {
        RtView::mouseReleaseEvent(event);
        return;
    }
    mouseSelecting_ = false;
}

// ---- Keys.

bool RtEditView::TargetVertically(int lines, TRtPos& pos) const {
    QRect r;
    if (!editor_ || !Layout() || !CaretRect(r)) return false;
    const int x = r.left() - kMargin;
    int y = r.top() - kMargin + VScrollPos();
    // Aims just past the caret's edge, so that the hit falls in the neighbouring line. With the
    // top at 100 and a height of 16, one line down aims at 117 and one up at 98; three lines give
    // 149 and 66. The caret's height stands in for that of every line crossed.
    y = lines > 0 ? y + r.height() + 1 + (lines - 1) * r.height() : y - 2 + (lines + 1) * r.height();
    if (y < 0 || y >= Layout()->Height()) return false;
    const TRtHit hit = Layout()->HitTest(x, y);
    if (!hit.layout) return false;
    pos = {&hit.layout->Data(), hit.item, hit.offset};
    return true;
}

void RtEditView::MoveVertically(int lines, bool extend) {
    TRtPos pos;
    // With no line to go to, the move ends at the document's end or start, so Down on the last
    // line still does something.
    if (TargetVertically(lines, pos))
        editor_->MoveTo(pos, extend);
    else
        lines > 0 ? editor_->MoveDocEnd(extend) : editor_->MoveDocStart(extend);
}

bool RtEditView::ExtendCells(int rows, int cols) {
    TRVTableItemInfo* table = editor_->CellSelectionTable();
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // Without a cell selection to grow, it starts from the innermost cell being edited, and fails
    // when the caret is in no table.
    if (!table || !table->GetSelectionBounds(r1, c1, r2, c2)) {
        if (editor_->InplaceChain().empty()) return false;
        const TRtCellEdit& link = editor_->InplaceChain().back();
        table = link.table;
        r1 = r2 = link.row;
        c1 = c2 = link.col;
    }
    // The first corner stays and the second one moves, held inside the table. In a table of 3
    // rows, Down from row 2 stays at 2, which selects that cell alone.
    r2 = std::clamp(r2 + rows, 0, static_cast<int>(table->RowCount()) - 1);
    c2 = std::clamp(c2 + cols, 0, static_cast<int>(table->ColCount()) - 1);
    return editor_->SelectCells(*table, r1, c1, r2, c2);
}

bool RtEditView::HandleMoveKey(QKeyEvent& event) {
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    TRtEditor& ed = *editor_;
    if (shift && !ctrl) {
        const int key = event.key();
        const int rows = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
        const int cols = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        if (rows || cols) {
            // Over selected cells the selection grows by cells; so it does from a cell's edge.
            bool cells = ed.CellSelectionTable() && !ed.SelectionExists();
            // In a cell, Up and Down switch to cells when the next line lies in another list or
            // doesn't exist; Left and Right do so at the very start or end of the cell's contents.
            if (!cells && !ed.InplaceChain().empty()) {
                TRtPos to;
                if (rows)
                    cells = !TargetVertically(rows, to) || to.list != ed.Caret().list;
                else {
                    const TRtPos& here = ed.Caret();
                    const TCustomRVData& list = ed.InplaceData();
                    const bool atStart = here.item == 0 && here.offset == 0;
                    const bool atEnd = list.ItemCount() == 0 || (here.item + 1 == list.ItemCount() &&
                                                                 here.offset == TRtEditor::ItemLength(list.Item(here.item)));
                    cells = (cols < 0 && atStart) || (cols > 0 && atEnd);
                }
            }
            // If the cells can't be selected, the key goes on to the ordinary moves below and
            // extends the text selection.
            if (cells && ExtendCells(rows, cols)) return true;
        }
    }
    switch (event.key()) {
        case Qt::Key_Left: ctrl ? ed.MoveWordLeft(shift) : ed.MoveLeft(shift); return true;
        case Qt::Key_Right: ctrl ? ed.MoveWordRight(shift) : ed.MoveRight(shift); return true;
        case Qt::Key_Home: ctrl ? ed.MoveDocStart(shift) : ed.MoveLineStart(shift); return true;
        case Qt::Key_End: ctrl ? ed.MoveDocEnd(shift) : ed.MoveLineEnd(shift); return true;
        case Qt::Key_Up: MoveVertically(-1, shift); return true;
        case Qt::Key_Down: MoveVertically(1, shift); return true;
        // A page is counted in lines of 16 pixels and is at least one line: a viewport of 480
        // gives 30.
        case Qt::Key_PageUp: MoveVertically(-std::max(viewport()->height() / 16, 1), shift); return true;
        case Qt::Key_PageDown: MoveVertically(std::max(viewport()->height() / 16, 1), shift); return true;
        default: return false;
    }
}

bool RtEditView::HandleEditKey(QKeyEvent& event) {
    TRtEditor& ed = *editor_;
    // Keypad keys carry a modifier of their own, which must not make them differ from the same
    // keys on the main block.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
        case Qt::Key_Backspace: ed.DeleteBack(); return true;
        case Qt::Key_Delete: ed.DeleteForward(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: (mods & Qt::ShiftModifier) ? ed.InsertLineBreak() : ed.InsertParagraph(); return true;
        case Qt::Key_Tab:
            if (mods & Qt::ControlModifier) return false;
            // Inside a table Tab goes to the next cell, so a tab character is inserted only
            // outside of one.
            if (!TabInTable(mods & Qt::ShiftModifier)) ed.InsertTab();
            return true;
        // Qt reports Shift+Tab as Backtab. Outside a table it goes on to the text handling below.
        case Qt::Key_Backtab:
            if (mods & Qt::ControlModifier) return false;
            if (TabInTable(true)) return true;
            break;
        default: break;
    }
    // Shortcuts are left to others, but Ctrl with Alt passes because Windows reports AltGr that
    // way, and it types characters on many layouts.
    if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier)) return false;
    const QString text = event.text();
    if (text.isEmpty()) return false;
    bool any = false;
    // The characters of one key event form a single undo step.
    ed.BeginGroup();
    for (QChar ch : text) {
        if (ch.category() == QChar::Other_Control) continue;
        if (DoKeyPress(ch)) continue;
        ed.InsertText(std::u16string(1, ch.unicode()));
        any = true;
    }
    ed.EndGroup();
    // A key that carries text counts as handled even when the hook took every character, so it
    // doesn't reach the base view.
    return any || !text.isEmpty();
}

bool RtEditView::TabInTable(bool back) {
    if (editor_->InplaceChain().empty()) return false;
    // A copy, not a reference, so it holds whatever EditCell and ModifyTable do to the chain.
    const TRtCellEdit link = editor_->InplaceChain().back();
    TRVTableItemInfo& table = *link.table;
    const int rows = static_cast<int>(table.RowCount()), cols = static_cast<int>(table.ColCount());
    // Positions are numbered row by row: with 3 columns, row 1, column 2 is 5, and a step forward
    // gives 6, which is row 2, column 0.
    const int step = back ? -1 : 1;
    // Row by row over the positions; a position a merged cell covers has no cell of its own.
    for (int at = link.row * cols + link.col + step; at >= 0 && at < rows * cols; at += step)
        if (table.Cell(static_cast<size_t>(at / cols), static_cast<size_t>(at % cols)))
            return editor_->EditCell(table, at / cols, at % cols);
    // Reached when no cell is left in that direction. The key still counts as handled, so Tab in
    // the last cell doesn't put a tab character into it.
    if (back || !tableAutoAddRow_) return true;
    TRVTableItemInfo* grown = ModifyTable(table, [rows](TRVTableItemInfo& t) {
        t.InsertRows(rows, 1, rows - 1, false);
        return true;
    });
    // Rows count from 0, so the old row count is the index of the row just added.
    if (grown) editor_->EditCell(*grown, rows, 0);
    return true;
}

void RtEditView::keyPressEvent(QKeyEvent* event) {
    if (!editor_) {
        RtView::keyPressEvent(event);
        return;
    }
    // The hook sees each key before the read-only test and the built-in keys, and true ends the
    // handling.
    if (DoKeyDown(*event)) {
        event->accept();
        return;
    }
    if (ReadOnly()) {
        // A read-only document is selected by the view's own mouse: its copy is ours all the same.
        const TRtRange& shown = RtView::Selection();
        if (event->matches(QKeySequence::Copy) && !shown.Empty()) {
            // Copy reads the editor's selection, so the one made by the view's mouse is handed
            // over first.
            editor_->SetSelection({&shown.layout->Data(), shown.startItem, shown.startOffset},
                                  {&shown.layout->Data(), shown.endItem, shown.endOffset});
            Copy();
            event->accept();
            return;
        }
        RtView::keyPressEvent(event);
        return;
    }
    bool handled = true;
    // Standard shortcuts are tested before the move and edit keys, so that a platform's binding
    // for them wins over the plain meaning of the key.
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        editor_->SelectAll();
    } else if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else if (event->matches(QKeySequence::Undo)) {
        editor_->Undo();
    } else if (event->matches(QKeySequence::Redo)) {
        editor_->Redo();
    } else if (!HandleMoveKey(*event) && !HandleEditKey(*event)) {
        handled = false;
    }
    if (!handled) {
        RtView::keyPressEvent(event);
        return;
    }
    event->accept();
    // The handlers above mostly call the editor directly, so this one Sync brings the view up to
    // date for all of them.
    Sync();
}

void RtEditView::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text enters the document; text still being composed is not inserted.
    if (!ReadOnly() && editor_ && !event->commitString().isEmpty()) {
        editor_->InsertText(event->commitString().toStdU16String());
        Sync();
    }
    event->accept();
}

bool RtEditView::focusNextPrevChild(bool next) {
    // Refusing the focus change lets Qt deliver Tab and Backtab to keyPressEvent, where they move
    // between cells or insert a tab.
    if (editor_ && !ReadOnly()) return false;
    return RtView::focusNextPrevChild(next);
}

void RtEditView::focusInEvent(QFocusEvent* event) {
    RtView::focusInEvent(event);
    viewport()->update();
}

void RtEditView::focusOutEvent(QFocusEvent* event) {
    RtView::focusOutEvent(event);
    viewport()->update();
}

}  // namespace pagora::rt
