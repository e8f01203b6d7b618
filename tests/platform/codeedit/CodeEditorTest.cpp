/*
 * Drives the code editor as its users and its host program do: by commands, key events, direct
 * text edits and recorded changes. The coordinate tests convert between buffer positions, display
 * cells and pixels and take Qt's own caret rectangle as the reference. The undo tests follow items
 * through the undo and redo lists, and the remaining ones cover command handlers, plugins, the
 * highlighter, the context menu and the hint window. Lines, characters, rows and columns count
 * from 1 throughout, while Qt's blocks and positions count from 0.
 */
#include "platform/codeedit/CodeEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

#include "../../QtTestApp.h"
#include "platform/codeedit/HintWindow.h"
#include "platform/codeedit/SqlHighlighter.h"

namespace kiv {
namespace {

// Gives each test a fresh editor that is already laid out.
class CodeEditorTest : public ::testing::Test {
protected:
    // The application must exist before any widget. Showing the editor and processing events gives
    // it a real viewport and layout, which the pixel and scrolling checks depend on.
    void SetUp() override {
        testing::App();
        editor = std::make_unique<TCustomSynEdit>();
        editor->resize(400, 200);
        editor->show();
        QApplication::processEvents();
    }

    // Enters the text as ecChar commands, one per character, without key events; Key covers the
    // path from the keyboard.
    void Type(const QString& text) {
        for (QChar c : text) editor->ExecuteCommand(ecChar, c);
    }

    // sendEvent delivers at once, so the effect can be checked on the next line. A letter key
    // needs its text as well, since the key code alone does not say what to insert.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(editor.get(), &press);
    }

    // The caret rectangle Qt draws at a buffer position.
    QPoint QtCaretAt(TBufferCoord pos) {
        // Shifts to Qt's zero-based counting: {3, 2} is block 1, two characters after its start.
        QTextCursor cursor(editor->document()->findBlockByNumber(pos.Line - 1));
        cursor.setPosition(cursor.position() + pos.Char - 1);
        return editor->cursorRect(cursor).topLeft();
    }

    // Every position of every line lands where Qt draws the caret, and converts back.
    void ExpectPixelsMatchQt() {
        // The upper bound is one past the text, so that the caret position after the last
        // character is checked too; an empty line has just that one.
        for (int line = 1; line <= editor->LineCount(); ++line)
            for (int ch = 1; ch <= editor->LineText(line).size() + 1; ++ch) {
                const TBufferCoord pos{ch, line};
                const TDisplayCoord display = editor->BufferToDisplayPos(pos);
                EXPECT_EQ(editor->RowColumnToPixels(display), QtCaretAt(pos)) << line << ":" << ch;
                EXPECT_EQ(editor->DisplayToBufferPos(display), pos) << line << ":" << ch;
            }
    }

    // Held by pointer so that a test can destroy the editor early and watch what goes with it.
    std::unique_ptr<TCustomSynEdit> editor;
};

TEST_F(CodeEditorTest, TabsExpandToTabWidth) {
    editor->SetTabWidth(4);
    editor->SetText("a\tb\t\tc\nx");
    // Pairs of character and column. With stops every 4 columns the first tab, at column 2,
    // reaches to 4 and puts b at 5. The next tab covers 6 to 8, the third 9 to 12, c stands at 13,
    // and 14 is the position after it.
    const std::pair<int, int> columns[] = {{1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 9}, {6, 13}, {7, 14}};
    for (auto [ch, column] : columns) EXPECT_EQ(editor->BufferToDisplayPos({ch, 1}), (TDisplayCoord{column, 1})) << ch;
    // A column in the middle of a tab belongs to the tab character, here the second.
    EXPECT_EQ(editor->DisplayToBufferPos({3, 1}), (TBufferCoord{2, 1}));  // inside the tab
    EXPECT_EQ(editor->DisplayToBufferPos({4, 2}), (TBufferCoord{4, 2}));  // past the line's end
    EXPECT_EQ(editor->RowToLine(2), 2);
    ExpectPixelsMatchQt();
}

TEST_F(CodeEditorTest, CyrillicTextLandsWhereQtDrawsTheCaret) {
    editor->SetText(QString::fromUtf8("Привет\tмир\n  ёлка"));
    // Columns count characters, not UTF-8 bytes: the word fills 1 to 6, the tab 7 and 8, so the
    // eighth character stands at column 9.
    EXPECT_EQ(editor->BufferToDisplayPos({8, 1}), (TDisplayCoord{9, 1}));
    ExpectPixelsMatchQt();
    // The character width may be fractional, so the product is rounded once, after multiplying.
    EXPECT_EQ(QtCaretAt({3, 2}).x() - QtCaretAt({1, 2}).x(), qRound(2 * editor->CharWidth()));
    EXPECT_EQ(editor->cursorRect().height(), editor->LineHeight());
}

TEST_F(CodeEditorTest, WrappedRowsCountAsDisplayRows) {
    editor->SetWordWrap(true);
    // This is what the frame and anything else around the viewport take up. Adding it to 20
    // character widths and 2 spare pixels leaves room for about 20 characters, so 50 of them need
    // at least three rows.
    const int width = editor->width() - editor->viewport()->width();
    editor->resize(width + qRound(20 * editor->CharWidth()) + 2, 200);
    QApplication::processEvents();
    editor->SetText(QString(50, u'x') + "\nend");
    QApplication::processEvents();
    const int rowsOfFirst = editor->BufferToDisplayPos({50, 1}).Row;
    ASSERT_GE(rowsOfFirst, 3);
    // Rows are counted across lines: if the first line takes 3 rows, "end" is on row 4, which is
    // also the total.
    EXPECT_EQ(editor->BufferToDisplayPos({1, 2}).Row, rowsOfFirst + 1);
    EXPECT_EQ(editor->DisplayRowCount(), rowsOfFirst + 1);
    EXPECT_EQ(editor->RowToLine(rowsOfFirst), 1);
    EXPECT_EQ(editor->RowToLine(rowsOfFirst + 1), 2);
    // The second row starts at column 1 again.
    const TBufferCoord secondRow = editor->DisplayToBufferPos({1, 2});
    // The column restarts on a wrapped row but the character number goes on: with 20 characters to
    // a row, the second begins at character 21.
    EXPECT_GT(secondRow.Char, 1);
    EXPECT_EQ(editor->BufferToDisplayPos(secondRow), (TDisplayCoord{1, 2}));
    ExpectPixelsMatchQt();
}

TEST_F(CodeEditorTest, TopRowFollowsTheScrollBar) {
    QStringList lines;
    for (int i = 1; i <= 100; ++i) lines << QString::number(i);
    editor->SetText(lines.join('\n'));
    QApplication::processEvents();
    editor->verticalScrollBar()->setValue(10);
    QApplication::processEvents();
    // The scroll bar counts the rows hidden above, so value 10 makes row 11 the top one, at y 0.
    EXPECT_EQ(editor->TopRow(), 11);
    EXPECT_EQ(editor->RowColumnToPixels({1, 11}), QPoint(editor->TextOffset(), 0));
    EXPECT_EQ(editor->RowColumnToPixels({3, 12}), QtCaretAt({3, 12}));
}

TEST_F(CodeEditorTest, TypingIsOneUndoItemAndUndoRedoRunAsCommands) {
    EXPECT_EQ(editor->PeekUndoItem(), nullptr);
    Type("abc");
    ASSERT_NE(editor->PeekUndoItem(), nullptr);
    // Characters typed in a row merge into one item. Its end is exclusive: three characters from
    // {1, 1} end at {4, 1}.
    const TSynEditUndoItem item = *editor->PeekUndoItem();
    EXPECT_EQ(item.ChangeReason, crInsert);
    EXPECT_EQ(item.ChangeStartPos, (TBufferCoord{1, 1}));
    EXPECT_EQ(item.ChangeEndPos, (TBufferCoord{4, 1}));
    EXPECT_EQ(item.ChangeString, "abc");
    EXPECT_EQ(editor->UndoList().ItemCount(), 1);
    editor->ExecuteCommand(ecUndo);
    EXPECT_EQ(editor->Text(), "");
    // An undone item leaves the undo list, and Peek gives null once the list is empty.
    EXPECT_EQ(editor->PeekUndoItem(), nullptr);
    editor->ExecuteCommand(ecRedo);
    EXPECT_EQ(editor->Text(), "abc");
    EXPECT_EQ(editor->CaretXY(), (TBufferCoord{4, 1}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->Text(), "");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->Text(), "abc");
    Key(Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Shift+Z redoes just as Ctrl+Y does.
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->Text(), "abc");
}

TEST_F(CodeEditorTest, EditingKeysAreRecordedAndANewChangeClearsRedo) {
    Key(Qt::Key_A, Qt::NoModifier, "a");
    Key(Qt::Key_B, Qt::NoModifier, "b");
    Key(Qt::Key_Return);
    Key(Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_EQ(editor->Text(), "ab\nc");
    // Each Backspace makes an item of its own here, first for c and then for the line break,
    // unlike typed letters. That is why two undos are needed to get both back.
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(editor->Text(), "ab");
    EXPECT_EQ(editor->PeekUndoItem()->ChangeReason, crDelete);
    EXPECT_EQ(editor->PeekUndoItem()->ChangeString, "\n");
    editor->Undo();
    editor->Undo();
    EXPECT_EQ(editor->Text(), "ab\nc");
    editor->Undo();  // c
    editor->Undo();  // the line break
    EXPECT_EQ(editor->Text(), "ab");
    EXPECT_TRUE(editor->CanRedo());
    // The four undone steps were waiting for redo; a new change discards them, as they no longer
    // fit the text.
    Type("x");
    EXPECT_FALSE(editor->CanRedo());
    EXPECT_EQ(editor->Text(), "abx");
    // Navigation keys move the caret and change nothing.
    Key(Qt::Key_Left);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(editor->CaretXY(), (TBufferCoord{2, 1}));
    EXPECT_EQ(editor->SelText(), "b");
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(editor->Text(), "a x");
    // The blank replaced the selection: a deletion and an insertion, undone as one step.
    EXPECT_EQ(editor->UndoList().ItemCount(), 4);
    // The four items are "ab", "x", the deletion of b and the blank. One undo takes back the last
    // two together, so steps and items are not the same count.
    editor->Undo();
    EXPECT_EQ(editor->Text(), "abx");
}

TEST_F(CodeEditorTest, SetTextEndsLinesAtCrLfAndCr) {
    // CR LF is one line end and a lone CR is another, which makes three lines. Loading a text this
    // way leaves nothing to undo.
    editor->SetText("a\r\nb\rc");
    EXPECT_EQ(editor->LineCount(), 3);
    EXPECT_EQ(editor->LineText(3), "c");
    EXPECT_FALSE(editor->CanUndo());
}

TEST_F(CodeEditorTest, BlockIsOneChangeNumberAndOneStep) {
    editor->SetText(QString::fromUtf8("старое слово"));
    editor->SetCaretXY({13, 1});
    Type("!");
    // Kept to recognise the state before the block: the number has to come back once the block is
    // undone.
    const int before = editor->PeekUndoItem()->ChangeNumber;
    // A caller replacing a word as one change: a recorded deletion and insertion.
    editor->BeginUndoBlock();
    // SetLineText records nothing by itself, so the caller describes the edit. The deletion
    // carries the removed text, six letters up to {7, 1}. The insertion is added after the edit
    // with an empty string, its five letters already standing between {1, 1} and {6, 1}.
    editor->AddChange(crDelete, {1, 1}, {7, 1}, QString::fromUtf8("старое"));
    editor->SetLineText(1, QString::fromUtf8("новое слово!"));
    editor->AddChange(crInsert, {1, 1}, {6, 1}, {});
    editor->EndUndoBlock();
    // A copy, because the item is compared again after an undo and a redo have changed the lists.
    const TSynEditUndoItem newest = *editor->PeekUndoItem();
    EXPECT_EQ(newest.ChangeReason, crInsert);
    EXPECT_NE(newest.ChangeNumber, before);
    // One item for the typed mark and two for the block, which a single ecUndo reverts together.
    EXPECT_EQ(editor->UndoList().ItemCount(), 3);
    editor->ExecuteCommand(ecUndo);
    EXPECT_EQ(editor->Text(), QString::fromUtf8("старое слово!"));
    EXPECT_EQ(editor->PeekUndoItem()->ChangeNumber, before);
    editor->ExecuteCommand(ecRedo);
    EXPECT_EQ(editor->Text(), QString::fromUtf8("новое слово!"));
    // Redo gives the change its old number back, so a number keeps identifying the same state of
    // the text.
    EXPECT_EQ(editor->PeekUndoItem()->ChangeNumber, newest.ChangeNumber);
}

TEST_F(CodeEditorTest, AddChangeOfAPasteUndoesTheInsertedText) {
    editor->SetText("ab");
    editor->SetLineText(1, "aXYZb");
    // The inserted XYZ lies from character 2 up to, not including, 5. No string is passed, yet
    // redo restores the text.
    editor->AddChange(crPaste, {2, 1}, {5, 1}, {});
    EXPECT_EQ(editor->PeekUndoItem()->ChangeReason, crPaste);
    editor->Undo();
    EXPECT_EQ(editor->Text(), "ab");
    editor->Redo();
    EXPECT_EQ(editor->Text(), "aXYZb");
}

// Notes the commands that get as far as CommandProcessor; one a handler has taken is missing from
// the list.
class RecordingEditor : public TCustomSynEdit {
public:
    std::vector<int> processed;

protected:
    void CommandProcessor(int command, QChar ch, void* data) override {
        processed.push_back(command);
        TCustomSynEdit::CommandProcessor(command, ch, data);
    }
};

TEST(CodeEditorCommands, HandlersRunInOrderAndAHandledCommandStops) {
    testing::App();
    RecordingEditor editor;
    std::vector<std::string> calls;
    // Command, character and flag come by reference, so a handler can change what later handlers
    // and the editor see. The flag is noted before this handler sets it.
    editor.AddCommandHandler([&](TCustomSynEdit*, int& command, QChar&, void*, bool& handled) {
        calls.push_back("first " + std::to_string(command) + (handled ? " handled" : ""));
        if (command == ecAutoCompletion) handled = true;
    });
    const int second = editor.AddCommandHandler([&](TCustomSynEdit*, int& command, QChar& ch, void*, bool& handled) {
        calls.push_back("second " + std::to_string(command) + (handled ? " handled" : ""));
        if (command == ecChar && ch == u'a') ch = u'b';
    });
    QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
    QApplication::sendEvent(&editor, &ctrlSpace);
    editor.ExecuteCommand(ecChar, u'a');
    // Both handlers see Ctrl+Space as 650, the second with the flag already set. Setting it does
    // not cut the chain short, but it keeps the command from the editor, and the blank is not
    // typed. The second handler turns a into b before the editor inserts it.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 650", "second 650 handled", "first 511", "second 511"}));
    EXPECT_EQ(editor.processed, std::vector<int>{ecChar});
    EXPECT_EQ(editor.Text(), "b");
    // The number AddCommandHandler returned is what removes the handler; afterwards the first one
    // alone is called.
    editor.RemoveCommandHandler(second);
    editor.ExecuteCommand(ecCallParams);
    EXPECT_EQ(calls.back(), "first 1002");
    EXPECT_EQ(editor.processed.back(), ecCallParams);
}

TEST_F(CodeEditorTest, ReadOnlyRefusesTypingWhileProgramEditsPass) {
    editor->SetText("abc");
    editor->SetReadOnly(true);
    Type("x");
    Key(Qt::Key_Y, Qt::NoModifier, "y");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(editor->Text(), "abc");
    // Read-only stops commands and keys, not the program's own edits, which are still recorded.
    // The undo command is refused too, but its item survives and works once the editor is
    // writable.
    editor->SetLineText(1, "abcd");
    editor->AddChange(crInsert, {4, 1}, {5, 1}, {});
    editor->ExecuteCommand(ecUndo);
    EXPECT_EQ(editor->Text(), "abcd");
    editor->SetReadOnly(false);
    editor->ExecuteCommand(ecUndo);
    EXPECT_EQ(editor->Text(), "abc");
}

// Notes what the editor reports to a plugin. Tests create it with new and normally leave its
// deletion to the editor.
class RecordingPlugin : public TSynEditPlugin {
public:
    using TSynEditPlugin::TSynEditPlugin;
    // The flag belongs to the test and must outlive the plugin; left null, nothing is reported.
    ~RecordingPlugin() override {
        if (destroyed) *destroyed = true;
    }
    void AfterPaint(QPainter&, const QRect&, int firstRow, int lastRow) override {
        painted.emplace_back(firstRow, lastRow);
    }
    void LinesInserted(int firstLine, int count) override { inserted.emplace_back(firstLine, count); }
    void LinesDeleted(int firstLine, int count) override { deleted.emplace_back(firstLine, count); }

    std::vector<std::pair<int, int>> painted, inserted, deleted;
    bool* destroyed = nullptr;
};

TEST_F(CodeEditorTest, AfterPaintGetsThePaintedRows) {
    QStringList lines;
    for (int i = 1; i <= 100; ++i) lines << QString::number(i);
    editor->SetText(lines.join('\n'));
    auto* plugin = new RecordingPlugin(editor.get());
    editor->verticalScrollBar()->setValue(20);
    editor->viewport()->repaint();
    ASSERT_FALSE(plugin->painted.empty());
    // The number of rows below the top one that show at least in part. Taking 1 off the height
    // matters when it is an exact multiple: 160 pixels at 16 a row give 9, so rows 21 to 30 and
    // not a row beyond the edge.
    const int visible = (editor->viewport()->height() - 1) / editor->LineHeight();
    EXPECT_EQ(plugin->painted.back(), std::make_pair(21, 21 + visible));
    plugin->painted.clear();
    // A partial repaint reports just its own rows: the rectangle starts two rows below 21, hence
    // 23.
    editor->viewport()->repaint(QRect(0, editor->LineHeight() * 2, 10, editor->LineHeight()));
    ASSERT_FALSE(plugin->painted.empty());
    EXPECT_EQ(plugin->painted.back().first, 23);
}

TEST_F(CodeEditorTest, PluginsHearWholeLinesInsertedAndDeleted) {
    editor->SetText("one\ntwo\nthree\nfour");
    auto* plugin = new RecordingPlugin(editor.get());
    QApplication::clipboard()->setText("x\ny\nz\n");
    editor->SetCaretXY({1, 2});
    editor->ExecuteCommand(ecPaste);
    EXPECT_EQ(editor->Text(), "one\nx\ny\nz\ntwo\nthree\nfour");
    EXPECT_EQ(plugin->inserted, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(editor->PeekUndoItem()->ChangeReason, crPaste);
    editor->SetBlock({1, 2}, {1, 4});
    editor->ExecuteCommand(ecDeleteChar);
    EXPECT_EQ(editor->Text(), "one\nz\ntwo\nthree\nfour");
    EXPECT_EQ(plugin->deleted, (std::vector<std::pair<int, int>>{{2, 2}}));
    plugin->deleted.clear();
    editor->Undo();
    // Undoing a deletion reaches the plugin as an insertion. The paste's entry is still in the
    // list, so the last one is checked.
    EXPECT_EQ(plugin->inserted.back(), std::make_pair(2, 2));
    // Within one line nothing is whole.
    editor->SetBlock({2, 1}, {3, 1});
    editor->ExecuteCommand(ecCut);
    EXPECT_TRUE(plugin->deleted.empty());
}

TEST_F(CodeEditorTest, PluginsGoWithTheirOwnerOrTheEditor) {
    bool first = false, second = false;
    auto* a = new RecordingPlugin(editor.get());
    a->destroyed = &first;
    auto* b = new RecordingPlugin(editor.get());
    b->destroyed = &second;
    EXPECT_EQ(editor->Plugins().size(), 2u);
    // A plugin deleted by its owner takes itself off the editor's list, or the editor would later
    // delete it again; those still on the list go with the editor.
    delete a;
    EXPECT_EQ(editor->Plugins(), std::vector<TSynEditPlugin*>{b});
    editor.reset();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

TEST_F(CodeEditorTest, HighlighterRangesAndFormats) {
    TSynSQLSyn sql;
    editor->SetText("a /* b\nc\nd */ e");
    editor->SetHighlighter(&sql);
    EXPECT_EQ(editor->GetLineRange(1), rsComment);
    EXPECT_EQ(editor->GetLineRange(2), rsComment);
    EXPECT_EQ(editor->GetLineRange(3), rsUnknown);
    const auto formats = editor->document()->firstBlock().layout()->formats();
    ASSERT_FALSE(formats.isEmpty());
    EXPECT_EQ(formats.back().start, 2);
    EXPECT_EQ(formats.back().length, 4);
    EXPECT_TRUE(formats.back().format.fontItalic());
    // The edit that removes the close carries the range on.
    editor->SetLineText(3, "d e");
    EXPECT_EQ(editor->GetLineRange(3), rsComment);
    {
        // The highlighter dies at the end of the block while the editor still uses it. The editor
        // has to let go of the pointer, and the line ranges fall back to 0.
        TSynSQLSyn shortLived;
        editor->SetHighlighter(&shortLived);
        EXPECT_EQ(editor->Highlighter(), &shortLived);
    }
    EXPECT_EQ(editor->Highlighter(), nullptr);
    EXPECT_EQ(editor->GetLineRange(1), 0);
}

TEST_F(CodeEditorTest, ContextMenuMovesTheCaretThenTheOwnerFillsIt) {
    editor->SetText("first\nsecond");
    bool filled = false;
    // Called after the standard items are in the menu, so what the owner adds comes last.
    editor->OnContextMenu = [&](QMenu& menu) {
        filled = true;
        menu.addAction("extra");
    };
    QMenu menu;
    // The extra pixels put the click inside the character cell instead of on its corner.
    editor->FillContextMenu(editor->RowColumnToPixels({4, 2}) + QPoint(1, 2), menu);
    EXPECT_TRUE(filled);
    EXPECT_EQ(editor->CaretXY(), (TBufferCoord{4, 2}));
    QStringList captions;
    for (QAction* action : menu.actions())
        if (!action->isSeparator()) captions << action->text();
    EXPECT_EQ(captions,
              (QStringList{"Отменить", "Повторить", "Вырезать", "Копировать", "Вставить", "Выделить всё", "extra"}));
    // SetText left nothing to undo, so the first item is disabled.
    EXPECT_FALSE(menu.actions().front()->isEnabled());
}

TEST(CodeEditorHint, ShowsAtTheRectangleAndHides) {
    testing::App();
    TSynHintWindow hint;
    const QSize size = hint.TextSize("f(a, b)");
    EXPECT_GT(size.width(), 0);
    // The caller measures the text and adds room around it; the window takes the rectangle exactly
    // as given.
    const QRect rect(100, 120, size.width() + 5, size.height() + 5);
    hint.ActivateHint(rect, "f(a, b)");
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.geometry(), rect);
    EXPECT_EQ(hint.text(), "f(a, b)");
    EXPECT_EQ(hint.backgroundRole(), QPalette::ToolTipBase);
    hint.HideHint();
    EXPECT_FALSE(hint.isVisible());
}

}  // namespace
}  // namespace kiv
