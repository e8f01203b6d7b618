// The code editor: a QPlainTextEdit whose every edit goes through numbered commands and its own
// undo list, with buffer and display coordinates, plug-ins that paint after the text and hear of
// inserted and deleted lines, and a token highlighter.
//
// Columns are UTF-16 code units of a line. The caret never stands past the end of its line: a
// caret column is at most the line's length + 1.
#pragma once

#include <QKeyCombination>
#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <vector>

#include "platform/codeedit/CodeHighlighter.h"
#include "platform/codeedit/UndoList.h"

class QMenu;

namespace kiv {

// A position on the screen's grid: 1-based column with tabs expanded to TabWidth, 1-based
// display row counting wrapped rows.
struct TDisplayCoord {
    int Column = 1;
    int Row = 1;
    friend bool operator==(const TDisplayCoord&, const TDisplayCoord&) = default;
};

// Editor commands. Typed characters and editing keys run as commands too.
enum TSynEditorCommand : int {
    ecNone = 0,
    ecDeleteLastChar = 501,
    ecDeleteChar = 502,
    ecLineBreak = 503,
    ecTab = 504,
    ecChar = 511,
    ecUndo = 601,
    ecRedo = 602,
    ecCut = 603,
    ecCopy = 604,
    ecPaste = 605,
    ecSelectAll = 606,
    ecAutoCompletion = 650,
    // Commands from here on are the hosts'; the editor does nothing with them itself.
    ecUserFirst = 1001,
    ecCallParams = 1002,
};

struct TSynEditKeyStroke {
    QKeyCombination key;
    int command = ecNone;
};

class TCustomSynEdit;

// A plug-in registers with its editor when made and unregisters when destroyed; an editor
// destroys the plug-ins still registered with it.
class TSynEditPlugin {
public:
    explicit TSynEditPlugin(TCustomSynEdit* owner);
    virtual ~TSynEditPlugin();
    TSynEditPlugin(const TSynEditPlugin&) = delete;
    TSynEditPlugin& operator=(const TSynEditPlugin&) = delete;

    TCustomSynEdit* Editor() const { return FOwner; }

    // After the text is painted, with the display rows the paint covered.
    virtual void AfterPaint(QPainter& painter, const QRect& clip, int firstRow, int lastRow);
    // Whole lines inserted or deleted, first line 1-based.
    virtual void LinesInserted(int firstLine, int count);
    virtual void LinesDeleted(int firstLine, int count);

private:
    friend class TCustomSynEdit;
    TCustomSynEdit* FOwner;
};

// A command handler, called before the command is processed, in registration order; it may
// change the command or its character and mark it handled, which stops the editor's own action.
using TSynCommandHandler =
    std::function<void(TCustomSynEdit* editor, int& command, QChar& ch, void* data, bool& handled)>;

class TCustomSynEdit : public QPlainTextEdit {
public:
    explicit TCustomSynEdit(QWidget* parent = nullptr);
    ~TCustomSynEdit() override;

    // Buffer
    int LineCount() const;
    QString LineText(int line) const;
    // Writes one line without an undo record (callers record what they change); passes read-only.
    void SetLineText(int line, const QString& text);
    // Replaces the text between two positions without an undo record; passes read-only.
    void ReplaceText(TBufferCoord from, TBufferCoord to, const QString& text);
    QString Text() const;
    // The whole text anew (CR LF and CR end lines as LF does): the undo and redo lists are emptied.
    void SetText(const QString& text);
    TBufferCoord CaretXY() const;
    void SetCaretXY(TBufferCoord pos);
    TBufferCoord BlockBegin() const;
    TBufferCoord BlockEnd() const;
    void SetBlock(TBufferCoord begin, TBufferCoord end);
    bool SelAvail() const;
    QString SelText() const;
    // The text between two positions.
    QString TextRange(TBufferCoord from, TBufferCoord to) const;

    // Display
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int width);
    bool WordWrap() const;
    void SetWordWrap(bool wrap);
    TDisplayCoord BufferToDisplayPos(TBufferCoord pos) const;
    TBufferCoord DisplayToBufferPos(TDisplayCoord pos) const;
    int RowToLine(int row) const { return DisplayToBufferPos({1, row}).Line; }
    int DisplayRowCount() const;
    // The advance of one character of the fixed-pitch font, in pixels (it may have a fraction).
    qreal CharWidth() const;
    int LineHeight() const;
    // The x of column 1 in the viewport (the text is scrolled by it).
    int TextOffset() const;
    // The first visible display row.
    int TopRow() const;
    // The viewport point of a display position: its column's left, its row's top.
    QPoint RowColumnToPixels(TDisplayCoord pos) const;
    QPoint CaretPixels() const { return RowColumnToPixels(BufferToDisplayPos(CaretXY())); }

    // Commands
    void ExecuteCommand(int command, QChar ch = {}, void* data = nullptr);
    int AddCommandHandler(TSynCommandHandler handler);
    void RemoveCommandHandler(int key);
    std::vector<TSynEditKeyStroke>& Keystrokes() { return FKeystrokes; }
    // The command bound to a key, ecNone when none.
    int CommandOfKey(QKeyCombination key) const;

    // Undo
    void BeginUndoBlock() { FUndoList.BeginBlock(); }
    void EndUndoBlock() { FUndoList.EndBlock(); }
    // Records a change the caller made itself (with SetLineText or ReplaceText).
    void AddChange(TSynChangeReason reason, TBufferCoord start, TBufferCoord end, const QString& text,
                   TSynSelectionMode selMode = smNormal);
    const TSynEditUndoItem* PeekUndoItem() const { return FUndoList.PeekItem(); }
    const TSynEditUndoList& UndoList() const { return FUndoList; }
    const TSynEditUndoList& RedoList() const { return FRedoList; }
    bool CanUndo() const { return FUndoList.CanUndo(); }
    bool CanRedo() const { return FRedoList.CanUndo(); }
    void Undo();
    void Redo();
    void ClearUndo();

    // Highlighter (not owned; the editor lets go of one that is destroyed)
    TSynCustomHighlighter* Highlighter() const { return FBridge->Highlighter(); }
    void SetHighlighter(TSynCustomHighlighter* highlighter);
    // The range the highlighter ended line (1-based) in; 0 without a highlighter.
    int GetLineRange(int line) const;

    // User edits refused; program edits pass.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }

    // The context menu: the caret moves to the click (a click inside the selection keeps it),
    // the editor's own items are added, then
    // the owner's handler adds or changes items.
    std::function<void(QMenu& menu)> OnContextMenu;
    void FillContextMenu(const QPoint& viewportPos, QMenu& menu);
    // After every change of the text.
    std::function<void()> OnChange;

    const std::vector<TSynEditPlugin*>& Plugins() const { return FPlugins; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;
    // The editor's own action for a command nobody handled.
    virtual void CommandProcessor(int command, QChar ch, void* data);

private:
    friend class TSynEditPlugin;

    int PositionOf(TBufferCoord pos) const;
    TBufferCoord CoordOf(int position) const;
    // Every change of the text goes through here: it tells the plug-ins of whole lines.
    void Replace(int from, int to, const QString& text);
    // A user's insertion at the caret, replacing the selection, recorded as one change.
    void InsertRecorded(const QString& text, TSynChangeReason reason);
    void DeleteRecorded(int from, int to);
    void DeleteSelectionRecorded();
    void UndoStep(TSynEditUndoList& from, TSynEditUndoList& to, bool undo);
    void ApplyFont();

    TSynEditUndoList FUndoList;
    TSynEditUndoList FRedoList;
    int FChangeCounter = 0;
    bool FReadOnly = false;
    int FTabWidth = 8;
    std::unique_ptr<TSynHighlighterBridge> FBridge;
    std::vector<TSynEditPlugin*> FPlugins;
    std::vector<std::pair<int, TSynCommandHandler>> FHandlers;
    int FNextHandlerKey = 1;
    std::vector<TSynEditKeyStroke> FKeystrokes;
};

}  // namespace kiv
