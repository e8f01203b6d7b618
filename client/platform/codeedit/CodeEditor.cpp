/*
 * Builds a code editor on QPlainTextEdit with its own commands, undo and plugins. Keys, committed
 * input and menu items become commands in ExecuteCommand, which offers them to the registered
 * handlers and then to CommandProcessor. Edits made there go through InsertRecorded or
 * DeleteRecorded, which change the text by Replace and log it in FUndoList; UndoStep moves steps
 * between that list and FRedoList. Replace and SetText tell the plugins which lines came or went
 * and call OnChange, so a new edit path must do so too. Buffer coordinates count lines and UTF-16
 * units from 1; display coordinates count wrapped rows and tab-expanded columns.
 */
#include "platform/codeedit/CodeEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>

namespace kiv {

// Registers the plugin with its editor. The editor deletes the plugins it still has when it is
// destroyed, so one that may be attached then must have been created with new.
TSynEditPlugin::TSynEditPlugin(TCustomSynEdit* owner) : FOwner(owner) {
    if (FOwner) FOwner->FPlugins.push_back(this);
}

TSynEditPlugin::~TSynEditPlugin() {
    if (FOwner) std::erase(FOwner->FPlugins, this);
}

void TSynEditPlugin::AfterPaint(QPainter&, const QRect&, int, int) {}
void TSynEditPlugin::LinesInserted(int, int) {}
void TSynEditPlugin::LinesDeleted(int, int) {}

// ---------------------------------------------------------------------------------------------

namespace {

int CountBreaks(const QString& text) { return static_cast<int>(text.count(u'\n')); }

// The keys that only move the caret or the selection: the base widget's own handling serves.
bool IsNavigation(QKeyEvent* e) {
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::MoveToNextChar,        QKeySequence::MoveToPreviousChar,  QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,    QKeySequence::MoveToNextLine,      QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToNextPage,        QKeySequence::MoveToPreviousPage,  QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,       QKeySequence::MoveToStartOfBlock,  QKeySequence::MoveToEndOfBlock,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,    QKeySequence::SelectNextWord,      QKeySequence::SelectPreviousWord,
        QKeySequence::SelectNextLine,        QKeySequence::SelectPreviousLine,  QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage,    QKeySequence::SelectStartOfLine,   QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfBlock,    QKeySequence::SelectEndOfBlock,    QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
    };
    return std::any_of(std::begin(keys), std::end(keys), [e](auto key) { return e->matches(key); });
}

}  // namespace

TCustomSynEdit::TCustomSynEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // The layer's list is the only history: one step per change number.
    document()->setUndoRedoEnabled(false);
    // Without a margin, column 1 starts at the viewport's left and the first visible row at its top.
    document()->setDocumentMargin(0);
    setLineWrapMode(NoWrap);
    // The widget's own editing is off (its drags, drops and middle-button pastes would change the
    // text past the undo list); keys and input reach the text as commands. The caret stays.
    QPlainTextEdit::setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after setReadOnly, which turns input methods off for the widget.
    setAttribute(Qt::WA_InputMethodEnabled);
    FRedoList.SetCounter(&FChangeCounter);
    FUndoList.SetCounter(&FChangeCounter);
    FBridge = std::make_unique<TSynHighlighterBridge>(document());
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    ApplyFont();
    using K = QKeyCombination;
    // CommandOfKey takes the first entry with exactly this key and these modifiers, so each
    // variant, such as Shift with Return, needs an entry of its own.
    FKeystrokes = {
        {K(Qt::CTRL, Qt::Key_Z), ecUndo},
        {K(Qt::CTRL | Qt::SHIFT, Qt::Key_Z), ecRedo},
        {K(Qt::CTRL, Qt::Key_Y), ecRedo},
        {K(Qt::CTRL, Qt::Key_Space), ecAutoCompletion},
        {K(Qt::Key_Backspace), ecDeleteLastChar},
        {K(Qt::SHIFT, Qt::Key_Backspace), ecDeleteLastChar},
        {K(Qt::Key_Delete), ecDeleteChar},
        {K(Qt::Key_Return), ecLineBreak},
        {K(Qt::Key_Enter), ecLineBreak},
        {K(Qt::SHIFT, Qt::Key_Return), ecLineBreak},
        {K(Qt::Key_Tab), ecTab},
        {K(Qt::CTRL, Qt::Key_X), ecCut},
        {K(Qt::SHIFT, Qt::Key_Delete), ecCut},
        {K(Qt::CTRL, Qt::Key_C), ecCopy},
        {K(Qt::CTRL, Qt::Key_Insert), ecCopy},
        {K(Qt::CTRL, Qt::Key_V), ecPaste},
        {K(Qt::SHIFT, Qt::Key_Insert), ecPaste},
        {K(Qt::CTRL, Qt::Key_A), ecSelectAll},
    };
}

// Each delete takes the plugin out of FPlugins through its own destructor, which is what ends the
// loop. Plugins go while the editor is still whole, since their destructors touch it.
TCustomSynEdit::~TCustomSynEdit() {
    while (!FPlugins.empty()) delete FPlugins.back();
    FBridge.reset();
}

// ---------------------------------------------------------------------------------------------
// Buffer

int TCustomSynEdit::LineCount() const { return document()->blockCount(); }

QString TCustomSynEdit::LineText(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    return block.isValid() ? block.text() : QString();
}

// Clamps instead of failing. A block's length counts its separator, so length() - 1 is the line's
// end: in "abc" (length 4) Char 10 gives offset 3, right behind the c.
int TCustomSynEdit::PositionOf(TBufferCoord pos) const {
    QTextBlock block = document()->findBlockByNumber(std::clamp(pos.Line, 1, LineCount()) - 1);
    return block.position() + std::clamp(pos.Char - 1, 0, block.length() - 1);
}

TBufferCoord TCustomSynEdit::CoordOf(int position) const {
    const QTextBlock block = document()->findBlock(position);
    return {position - block.position() + 1, block.blockNumber() + 1};
}

// Exchanges a range of the text, given as document positions with from not above to, and records
// nothing for undo, which is left to the callers. The caret is not set here: Qt moves a cursor
// standing at the insertion point behind the inserted text.
void TCustomSynEdit::Replace(int from, int to, const QString& text) {
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    const QString removed = cursor.selection().toPlainText();
    const TBufferCoord start = CoordOf(from);
    const TBufferCoord removedEnd = CoordOf(to);
    cursor.insertText(text);
    // Whole lines: those between the first and the last line of the range; at column 1 with
    // the range ending at column 1, the first line itself.
    if (const int deleted = CountBreaks(removed)) {
        const int first = start.Char == 1 && removedEnd.Char == 1 ? start.Line : start.Line + 1;
        // The loop runs over a copy because a plugin's reaction may change FPlugins.
        for (TSynEditPlugin* plugin : std::vector(FPlugins)) plugin->LinesDeleted(first, deleted);
    }
    if (const int inserted = CountBreaks(text)) {
        const int first = start.Char == 1 && text.endsWith(u'\n') ? start.Line : start.Line + 1;
        for (TSynEditPlugin* plugin : std::vector(FPlugins)) plugin->LinesInserted(first, inserted);
    }
    if (OnChange) OnChange();
}

void TCustomSynEdit::SetLineText(int line, const QString& text) {
    if (line < 1 || line > LineCount()) return;
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    // The range stops before the line's separator, so neighbouring lines stay apart. As with
    // ReplaceText, undo is not informed; a caller who wants the edit undoable adds it with
    // AddChange.
    Replace(block.position(), block.position() + block.length() - 1, text);
}

void TCustomSynEdit::ReplaceText(TBufferCoord from, TBufferCoord to, const QString& text) {
    int a = PositionOf(from), b = PositionOf(to);
    if (b < a) std::swap(a, b);
    Replace(a, b, text);
}

QString TCustomSynEdit::Text() const { return document()->toPlainText(); }

void TCustomSynEdit::SetText(const QString& text) {
    const int before = LineCount() - 1;
    QString lines = text;
    // Pairs first, then single carriage returns; the other way round a CR LF pair would become two
    // breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    document()->setPlainText(lines);
    // Recorded changes hold coordinates of the old text and could not be replayed on the new one.
    ClearUndo();
    if (before)
        for (TSynEditPlugin* plugin : std::vector(FPlugins)) plugin->LinesDeleted(1, before);
    if (const int after = LineCount() - 1)
        for (TSynEditPlugin* plugin : std::vector(FPlugins)) plugin->LinesInserted(1, after);
    if (OnChange) OnChange();
}

TBufferCoord TCustomSynEdit::CaretXY() const { return CoordOf(textCursor().position()); }

void TCustomSynEdit::SetCaretXY(TBufferCoord pos) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(PositionOf(pos));
    setTextCursor(cursor);
}

TBufferCoord TCustomSynEdit::BlockBegin() const { return CoordOf(textCursor().selectionStart()); }
TBufferCoord TCustomSynEdit::BlockEnd() const { return CoordOf(textCursor().selectionEnd()); }

// The caret lands on end, even when end lies before begin; BlockBegin and BlockEnd report the pair
// in text order regardless.
void TCustomSynEdit::SetBlock(TBufferCoord begin, TBufferCoord end) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(PositionOf(begin));
    cursor.setPosition(PositionOf(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool TCustomSynEdit::SelAvail() const { return textCursor().hasSelection(); }

QString TCustomSynEdit::SelText() const { return TextRange(BlockBegin(), BlockEnd()); }

QString TCustomSynEdit::TextRange(TBufferCoord from, TBufferCoord to) const {
    QTextCursor cursor(document());
    cursor.setPosition(PositionOf(from));
    cursor.setPosition(PositionOf(to), QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

// ---------------------------------------------------------------------------------------------
// Display

void TCustomSynEdit::ApplyFont() { setTabStopDistance(FTabWidth * CharWidth()); }

void TCustomSynEdit::SetTabWidth(int width) {
    // At least 1, because the tab arithmetic divides by it.
    FTabWidth = std::max(1, width);
    ApplyFont();
}

void TCustomSynEdit::changeEvent(QEvent* e) {
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) ApplyFont();
}

bool TCustomSynEdit::WordWrap() const { return lineWrapMode() != NoWrap; }

void TCustomSynEdit::SetWordWrap(bool wrap) { setLineWrapMode(wrap ? WidgetWidth : NoWrap); }

qreal TCustomSynEdit::CharWidth() const { return QFontMetricsF(font()).horizontalAdvance(u' '); }

// The laid-out height can differ from the font's, so the first visible line is measured; the font
// serves only while nothing is laid out.
int TCustomSynEdit::LineHeight() const {
    const QTextBlock block = firstVisibleBlock();
    if (QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
        return qRound(layout->lineAt(0).height());
    return QFontMetrics(font()).height();
}

int TCustomSynEdit::TextOffset() const { return qRound(contentOffset().x()); }

int TCustomSynEdit::TopRow() const { return verticalScrollBar()->value() + 1; }

int TCustomSynEdit::DisplayRowCount() const {
    const QTextBlock last = document()->lastBlock();
    return last.firstLineNumber() + std::max(1, last.lineCount());
}

namespace {

// The laid-out line of a block that holds a position in it.
QTextLine LineAt(const QTextBlock& block, int posInBlock) {
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return {};
    QTextLine line = layout->lineForTextPosition(posInBlock);
    return line.isValid() ? line : layout->lineAt(layout->lineCount() - 1);
}

}  // namespace

TDisplayCoord TCustomSynEdit::BufferToDisplayPos(TBufferCoord pos) const {
    const QTextBlock block = document()->findBlockByNumber(std::clamp(pos.Line, 1, LineCount()) - 1);
    document()->documentLayout()->blockBoundingRect(block);  // lays the block out when it is not yet
    const QString text = block.text();
    // May lie behind the text: the row lookup is capped at the text's size, but the loop counts
    // one column for each position beyond it.
    const int target = std::max(0, pos.Char - 1);
    const QTextLine line = LineAt(block, std::min(target, static_cast<int>(text.size())));
    const int rowInBlock = line.isValid() ? line.lineNumber() : 0;
    int column = 0;
    // Columns start anew on each wrapped row. With a tab width of 4, Char 3 in "a\tb" passes the a
    // (column 1) and the tab (next multiple, 4), giving Column 5.
    for (int i = line.isValid() ? line.textStart() : 0; i < target; ++i)
        column = i < text.size() && text[i] == u'\t' ? (column / FTabWidth + 1) * FTabWidth : column + 1;
    return {column + 1, block.firstLineNumber() + rowInBlock + 1};
}

TBufferCoord TCustomSynEdit::DisplayToBufferPos(TDisplayCoord pos) const {
    const QTextBlock block = document()->findBlockByLineNumber(std::max(0, pos.Row - 1));
    if (!block.isValid()) return {1, LineCount()};
    document()->documentLayout()->blockBoundingRect(block);
    const QString text = block.text();
    QTextLayout* layout = block.layout();
    int start = 0, end = static_cast<int>(text.size());
    bool lastRow = true;
    if (layout && layout->lineCount() > 0) {
        const int index = std::clamp(pos.Row - 1 - block.firstLineNumber(), 0, layout->lineCount() - 1);
        const QTextLine line = layout->lineAt(index);
        start = line.textStart();
        lastRow = index == layout->lineCount() - 1;
        // Only the last row of a wrapped line may run past its end; elsewhere an overshoot stops
        // at the row's end, since the positions beyond belong to the next row.
        if (!lastRow) end = start + line.textLength();
    }
    const int wanted = std::max(0, pos.Column - 1);
    int column = 0, i = start;
    for (; i < end; ++i) {
        const int next = text[i] == u'\t' ? (column / FTabWidth + 1) * FTabWidth : column + 1;
        // A column inside a tab snaps to the tab itself: in "a\tb" with width 4, Column 3 wants 2,
        // the tab would reach 4, so Char is 2.
        if (next > wanted) break;
        column = next;
    }
    // In "ab" Column 6 wants 5 columns, the text gives 2, and the missing 3 are added: Char 6.
    if (i == end && lastRow) i += wanted - column;  // past the line's end
    return {i + 1, block.blockNumber() + 1};
}

QPoint TCustomSynEdit::RowColumnToPixels(TDisplayCoord pos) const {
    const int x = qRound((pos.Column - 1) * CharWidth() + contentOffset().x());
    const QTextBlock block = document()->findBlockByLineNumber(std::max(0, pos.Row - 1));
    if (!block.isValid()) return {x, (pos.Row - TopRow()) * LineHeight()};
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    const int rowInBlock = pos.Row - 1 - block.firstLineNumber();
    qreal y = geometry.top();
    if (QTextLayout* layout = block.layout(); layout && rowInBlock < layout->lineCount())
        y += layout->lineAt(rowInBlock).y();
    return {x, qRound(y)};
}

// ---------------------------------------------------------------------------------------------
// Commands

int TCustomSynEdit::AddCommandHandler(TSynCommandHandler handler) {
    FHandlers.emplace_back(FNextHandlerKey, std::move(handler));
    return FNextHandlerKey++;
}

void TCustomSynEdit::RemoveCommandHandler(int key) {
    std::erase_if(FHandlers, [key](const auto& entry) { return entry.first == key; });
}

int TCustomSynEdit::CommandOfKey(QKeyCombination key) const {
    for (const TSynEditKeyStroke& stroke : FKeystrokes)
        if (stroke.key == key) return stroke.command;
    return ecNone;
}

void TCustomSynEdit::ExecuteCommand(int command, QChar ch, void* data) {
    bool handled = false;
    // Copied: a handler may add or remove handlers.
    const auto handlers = FHandlers;
    // Every handler is called even after one has set handled; they share the flag, so a later one
    // can see or reset it. The built-in behaviour runs only if it ends up false.
    for (const auto& [key, handler] : handlers) handler(this, command, ch, data, handled);
    if (!handled && command != ecNone) CommandProcessor(command, ch, data);
}

// Inserts at the caret, replacing a selection. The deletion and the insertion then form one undo
// block, so one undo brings the selected text back.
void TCustomSynEdit::InsertRecorded(const QString& text, TSynChangeReason reason) {
    const bool replacing = SelAvail();
    if (replacing) {
        BeginUndoBlock();
        DeleteSelectionRecorded();
    }
    // Read after the deletion, which has moved the caret to the start of the range.
    const int from = textCursor().position();
    const TBufferCoord start = CoordOf(from);
    Replace(from, from, text);
    const TBufferCoord end = CoordOf(from + static_cast<int>(text.size()));
    // Only plain typing may join the previous change; text that replaced a selection, a paste or a
    // line break gets an entry of its own.
    if (reason == crInsert && !replacing)
        FUndoList.MergeTyping(start, end, text);
    else
        FUndoList.AddChange(reason, start, end, text);
    // A new edit invalidates the coordinates that undone changes hold.
    FRedoList.Clear();
    if (replacing) EndUndoBlock();
    ensureCursorVisible();
}

void TCustomSynEdit::DeleteRecorded(int from, int to) {
    if (from >= to) return;
    const TBufferCoord start = CoordOf(from), end = CoordOf(to);
    // The coordinates and the text must be taken before Replace; undo needs both to put the text
    // back.
    const QString removed = TextRange(start, end);
    Replace(from, to, QString());
    FUndoList.AddChange(crDelete, start, end, removed);
    FRedoList.Clear();
    ensureCursorVisible();
}

void TCustomSynEdit::DeleteSelectionRecorded() {
    const QTextCursor cursor = textCursor();
    DeleteRecorded(cursor.selectionStart(), cursor.selectionEnd());
}

void TCustomSynEdit::CommandProcessor(int command, QChar ch, void*) {
    // The commands that change the text. FReadOnly has to block them here, since the base widget
    // is kept read-only in either case. A new editing command must join this list.
    const bool editing = command == ecChar || command == ecTab || command == ecLineBreak || command == ecDeleteChar ||
                         command == ecDeleteLastChar || command == ecCut || command == ecPaste || command == ecUndo ||
                         command == ecRedo;
    if (editing && FReadOnly) return;
    switch (command) {
        case ecUndo: Undo(); break;
        case ecRedo: Redo(); break;
        case ecChar:
            if (!ch.isNull()) InsertRecorded(QString(ch), crInsert);
            break;
        case ecTab: InsertRecorded(QStringLiteral("\t"), crInsert); break;
        case ecLineBreak: {
            // The new line keeps the leading blanks of the caret's line.
            const QString line = LineText(CaretXY().Line);
            // Stops at the caret too: with the caret at column 3 of a line indented by 4 blanks, 2
            // are carried over.
            int n = 0;
            while (n < line.size() && n < CaretXY().Char - 1 && (line[n] == u' ' || line[n] == u'\t')) ++n;
            InsertRecorded(u'\n' + line.left(n), crLineBreak);
            break;
        }
        case ecDeleteLastChar: {
            if (SelAvail()) {
                DeleteSelectionRecorded();
                break;
            }
            const int pos = textCursor().position();
            if (pos == 0) break;
            // A surrogate pair is one character in two positions; both halves go together.
            const bool pair = pos >= 2 && document()->characterAt(pos - 1).isLowSurrogate() &&
                              document()->characterAt(pos - 2).isHighSurrogate();
            DeleteRecorded(pos - (pair ? 2 : 1), pos);
            break;
        }
        case ecDeleteChar: {
            if (SelAvail()) {
                DeleteSelectionRecorded();
                break;
            }
            const int pos = textCursor().position();
            // characterCount includes the final separator, so count - 1 is the position at the
            // very end: 0 in an empty document, where the count is 1. At the end of any earlier
            // line the deletion takes the break and joins the next line.
            if (pos >= document()->characterCount() - 1) break;
            const bool pair =
                document()->characterAt(pos).isHighSurrogate() && document()->characterAt(pos + 1).isLowSurrogate();
            DeleteRecorded(pos, pos + (pair ? 2 : 1));
            break;
        }
        case ecCopy:
            if (SelAvail()) QApplication::clipboard()->setText(SelText());
            break;
        case ecCut:
            if (SelAvail()) {
                QApplication::clipboard()->setText(SelText());
                DeleteSelectionRecorded();
            }
            break;
        case ecPaste: {
            QString text = QApplication::clipboard()->text();
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            if (!text.isEmpty()) InsertRecorded(text, crPaste);
            break;
        }
        case ecSelectAll: selectAll(); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Undo

void TCustomSynEdit::AddChange(TSynChangeReason reason, TBufferCoord start, TBufferCoord end, const QString& text,
                               TSynSelectionMode selMode) {
    FUndoList.AddChange(reason, start, end, text, selMode);
    FRedoList.Clear();
}

// Reverts or replays one step of one list and moves it to the other. The edits bypass the
// recording methods, because those would add new entries and clear the redo list.
void TCustomSynEdit::UndoStep(TSynEditUndoList& from, TSynEditUndoList& to, bool undo) {
    std::vector<TSynEditUndoItem> step = from.PopStep();
    // Undo reverts newest first; redo replays in the order the changes were made.
    if (!undo) std::reverse(step.begin(), step.end());
    TBufferCoord caret = CaretXY();
    for (TSynEditUndoItem& item : step) {
        // An insertion is taken away on undo and put back on redo; a deletion the other way.
        const bool remove = IsInsertion(item.ChangeReason) == undo;
        if (remove) {
            // The text as it stands now goes with the item, so that the other way puts it back.
            item.ChangeString = TextRange(item.ChangeStartPos, item.ChangeEndPos);
            ReplaceText(item.ChangeStartPos, item.ChangeEndPos, QString());
        } else {
            // The coordinates hold here because the items run in an order that restores the text
            // each one was recorded against.
            const int at = PositionOf(item.ChangeStartPos);
            Replace(at, at, item.ChangeString);
            item.ChangeEndPos = CoordOf(at + static_cast<int>(item.ChangeString.size()));
        }
        // Undoing "ab" typed at column 1 leaves the caret at column 1; redoing it leaves the caret
        // at column 3.
        caret = remove || undo ? item.ChangeStartPos : item.ChangeEndPos;
    }
    // Pushed so that the other list pops the step newest first again.
    if (undo) std::reverse(step.begin(), step.end());
    for (TSynEditUndoItem& item : step) to.Push(std::move(item));
    if (!step.empty()) {
        SetCaretXY(caret);
        ensureCursorVisible();
    }
}

void TCustomSynEdit::Undo() { UndoStep(FUndoList, FRedoList, true); }

void TCustomSynEdit::Redo() { UndoStep(FRedoList, FUndoList, false); }

void TCustomSynEdit::ClearUndo() {
    FUndoList.Clear();
    FRedoList.Clear();
}

// ---------------------------------------------------------------------------------------------
// Highlighter

void TCustomSynEdit::SetHighlighter(TSynCustomHighlighter* highlighter) { FBridge->SetHighlighter(highlighter); }

int TCustomSynEdit::GetLineRange(int line) const {
    if (!Highlighter()) return 0;
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    // The block's user state serves as the range; Qt's default of -1, for a line not highlighted
    // yet, becomes 0.
    return block.isValid() ? std::max(0, block.userState()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Events

void TCustomSynEdit::keyPressEvent(QKeyEvent* e) {
    // Keypad keys carry an extra modifier; without removing it the Enter entry of the table would
    // not match.
    const QKeyCombination key(e->modifiers() & ~Qt::KeypadModifier, Qt::Key(e->key()));
    if (const int command = CommandOfKey(key); command != ecNone) {
        ExecuteCommand(command);
        e->accept();
        return;
    }
    if (IsNavigation(e)) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const QString text = e->text();
    // Control combinations and control characters (below 32, and 127) are not text; such keys are
    // ignored below, which lets Qt pass them to the parent widget.
    const bool printable =
        !text.isEmpty() && !(e->modifiers() & Qt::ControlModifier) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() != 127; });
    if (printable) {
        for (QChar c : text) ExecuteCommand(ecChar, c);
        e->accept();
        return;
    }
    e->ignore();
}

// Committed text takes the same path as typed keys, so handlers, FReadOnly and undo apply to it.
void TCustomSynEdit::inputMethodEvent(QInputMethodEvent* e) {
    if (!e->commitString().isEmpty()) {
        for (QChar c : e->commitString()) ExecuteCommand(ecChar, c);
        e->accept();
        return;
    }
    // Composition only: the base widget shows it in the layout, not in the text.
    if (e->replacementLength() == 0) QPlainTextEdit::inputMethodEvent(e);
}

void TCustomSynEdit::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (FPlugins.empty()) return;
    const int height = std::max(1, LineHeight());
    const int top = TopRow();
    // With rows 16 pixels high and TopRow 10, a rectangle from y 32 to 79 covers rows 12 to 14.
    const int firstRow = top + std::max(0, e->rect().top()) / height;
    const int lastRow = std::min(DisplayRowCount(), top + std::max(0, e->rect().bottom()) / height);
    QPainter painter(viewport());
    for (TSynEditPlugin* plugin : std::vector(FPlugins)) {
        painter.save();
        plugin->AfterPaint(painter, e->rect(), firstRow, lastRow);
        painter.restore();
    }
}

void TCustomSynEdit::FillContextMenu(const QPoint& viewportPos, QMenu& menu) {
    // A click inside the selection keeps it, for the clipboard's items.
    const int clicked = cursorForPosition(viewportPos).position();
    const QTextCursor cursor = textCursor();
    // Settled before the items are added, since their enabled state depends on the selection.
    if (!cursor.hasSelection() || clicked < cursor.selectionStart() || clicked > cursor.selectionEnd())
        setTextCursor(cursorForPosition(viewportPos));
    // Items send commands rather than act themselves, so handlers see them like keys; the enabled
    // state is fixed when the menu is filled.
    auto add = [&](const QString& caption, int command, bool enabled) {
        QAction* action = menu.addAction(caption, this, [this, command] { ExecuteCommand(command); });
        action->setEnabled(enabled);
    };
    const bool editable = !FReadOnly;
    add(QStringLiteral("Отменить"), ecUndo, editable && CanUndo());
    add(QStringLiteral("Повторить"), ecRedo, editable && CanRedo());
    menu.addSeparator();
    add(QStringLiteral("Вырезать"), ecCut, editable && SelAvail());
    add(QStringLiteral("Копировать"), ecCopy, SelAvail());
    add(QStringLiteral("Вставить"), ecPaste, editable && !QApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    add(QStringLiteral("Выделить всё"), ecSelectAll, !document()->isEmpty());
    if (OnContextMenu) OnContextMenu(menu);
}

void TCustomSynEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    // A menu opened from the keyboard has no mouse position to go by and appears at the caret.
    const QPoint pos = e->reason() == QContextMenuEvent::Mouse ? e->pos() : cursorRect().center();
    FillContextMenu(pos, menu);
    if (!menu.isEmpty()) menu.exec(viewport()->mapToGlobal(pos));
}

}  // namespace kiv
