/*
 * Exercises in-place cell editing by sending keys, clicks and focus changes to a grid and its
 * editor, then checking the current cell, the editor's state and the recorded commits. The common
 * path is that the grid opens the editor on the current cell, the text is changed there, and a
 * closing event commits it, cancels it or is refused. The last tests attach a pick list viewer:
 * typed characters then search the list's rows, and closing hands the found row to the grid
 * instead of the text.
 */
#include "rtl/gui/grids/InplaceEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QMenu>
#include <QTest>

#include "../../../QtTestApp.h"
#include "InputGrid.h"
#include "rtl/gui/grids/PickLists.h"

namespace kiv {
namespace {

using kiv::testing::App;
using kiv::testing::TInputGrid;

// A base class rather than a SetUp step: bases are constructed before members, so the application
// object exists by the time a fixture's grid member, a widget, is built.
struct WithApp {
    WithApp() { App(); }
};

class InplaceEdit : public ::testing::Test, WithApp {
protected:
    // Common start: editing allowed, "old" in column 2, row 2, and that cell current. Coordinates
    // are given column first.
    InplaceEdit() {
        grid.SetOptions(kDefaultGridOptions | goEditing);
        grid.cells[{2, 2}] = "old";
        grid.MoveCurrent(2, 2, true, true);
    }
    TInplaceEdit* Editor() { return grid.InplaceEditor(); }
    // EditorMode alone is not enough: the editor widget must also exist and be shown.
    bool Open() { return grid.EditorMode() && Editor() && Editor()->isVisible(); }
    TInputGrid grid;
};

TEST_F(InplaceEdit, OpensByEachRouteOnTheCurrentCell) {
    struct Route {
        const char* what;
        std::function<void(TInputGrid&)> open;
        const char* text;  // the editor's text right after opening
        bool selected;     // all of it selected
    } routes[] = {
        {"typed letter", [](TInputGrid& g) { QTest::keyClick(&g, Qt::Key_X); }, "x", false},
        {"F2", [](TInputGrid& g) { QTest::keyClick(&g, Qt::Key_F2); }, "old", true},
        {"Enter", [](TInputGrid& g) { QTest::keyClick(&g, Qt::Key_Return); }, "old", true},
        {"click on the current cell",
         [](TInputGrid& g) {
             // Click editing is turned on and range selection off for this route alone. The click
             // lands on the cell that is already current, so it opens the editor instead of
             // moving.
             g.fMouseEditing = true;
             g.SetOptions(g.Options() & ~goRangeSelect);
             QTest::mouseClick(g.Area(), Qt::LeftButton, {}, g.CellCenter(2, 2));
         },
         "old", true},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        // A new grid for each route, so that an editor left open by one cannot make the next one
        // pass.
        TInputGrid g;
        g.SetOptions(kDefaultGridOptions | goEditing);
        g.cells[{2, 2}] = "old";
        g.MoveCurrent(2, 2, true, true);
        r.open(g);
        ASSERT_TRUE(g.EditorMode());
        ASSERT_TRUE(g.InplaceEditor() && g.InplaceEditor()->isVisible());
        EXPECT_EQ(g.InplaceEditor()->text(), r.text);
        // Compares two booleans. For the typed letter the selection is empty while the text is
        // "x", so further typing appends instead of replacing.
        EXPECT_EQ(g.InplaceEditor()->selectedText() == g.InplaceEditor()->text(), r.selected);
        EXPECT_EQ(g.InplaceEditor()->geometry(), g.CellRect(2, 2));
        EXPECT_EQ(g.InplaceCol(), 2);
        EXPECT_EQ(g.InplaceRow(), 2);
    }
}

TEST_F(InplaceEdit, WithoutEditingNothingOpens) {
    // Without goEditing, three keys that otherwise open the editor must do nothing; further down,
    // goRowSelect blocks the opening even with goEditing set.
    grid.SetOptions(kDefaultGridOptions);
    QTest::keyClick(&grid, Qt::Key_X);
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_FALSE(Open());
    grid.SetOptions(kDefaultGridOptions | goEditing | goRowSelect);
    QTest::keyClick(&grid, Qt::Key_X);
    EXPECT_FALSE(Open());
}

TEST_F(InplaceEdit, MaskedTextOpensUnselectedByF2) {
    grid.mask = "$2";
    grid.cells[{2, 2}] = "12.5";
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Editor()->selectedText().isEmpty());
    // With nothing selected, typing continues the number: "3" turns 12.5 into 12.53, and the
    // second decimal point is turned away.
    QTest::keyClicks(Editor(), "3.");
    EXPECT_EQ(Editor()->text(), "12.53");
    EXPECT_TRUE(Editor()->alignment() & Qt::AlignRight);
}

// Each case opens the editor on "old", changes the text or not, and closes with one key; the
// recorded commits tell whether anything went to the cell. Typing on the grid replaces the old
// text, while F2 keeps it.
TEST_F(InplaceEdit, CommitAndCancel) {
    struct Case {
        const char* what;
        std::function<void(TInputGrid&)> edit;
        int key;
        // Expected number of commits, 0 or 1; committed is compared just when there is one.
        size_t commits;
        const char* committed;
    } cases[] = {
        {"typed and Enter", [](TInputGrid& g) { QTest::keyClicks(&g, "new"); }, Qt::Key_Return, 1, "new"},
        {"typed and Escape", [](TInputGrid& g) { QTest::keyClicks(&g, "new"); }, Qt::Key_Escape, 0, ""},
        {"unchanged and Enter", [](TInputGrid& g) { QTest::keyClick(&g, Qt::Key_F2); }, Qt::Key_Return, 0, ""},
        {"always set and Enter",
         [](TInputGrid& g) {
             QTest::keyClick(&g, Qt::Key_F2);
             // Forces a commit although the text is unchanged, in contrast with the case before.
             g.InplaceEditor()->alwaysSetEditText = true;
         },
         Qt::Key_Return, 1, "old"},
        {"cleared and Enter",
         [](TInputGrid& g) {
             QTest::keyClick(&g, Qt::Key_F2);
             // F2 selected the whole text, so a single Delete empties it. An empty text counts as
             // a change and is committed as such.
             QTest::keyClick(g.InplaceEditor(), Qt::Key_Delete);
         },
         Qt::Key_Return, 1, ""},
        {"typed and Down", [](TInputGrid& g) { QTest::keyClicks(&g, "down"); }, Qt::Key_Down, 1, "down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TInputGrid g;
        g.SetOptions(kDefaultGridOptions | goEditing);
        g.cells[{2, 2}] = "old";
        g.MoveCurrent(2, 2, true, true);
        c.edit(g);
        ASSERT_TRUE(g.InplaceEditor() && g.InplaceEditor()->isVisible());
        QTest::keyClick(g.InplaceEditor(), static_cast<Qt::Key>(c.key));
        EXPECT_FALSE(g.EditorMode());
        // The editor object outlives the edit and is merely hidden, which is why its pointer is
        // still used here.
        EXPECT_FALSE(g.InplaceEditor()->isVisible());
        ASSERT_EQ(g.commits.size(), c.commits);
        if (c.commits) {
            EXPECT_EQ(g.commits[0].col, 2);
            EXPECT_EQ(g.commits[0].row, 2);
            EXPECT_EQ(g.commits[0].text, c.committed);
        }
        // -1 means that no cell is being edited.
        EXPECT_EQ(g.InplaceCol(), -1);
    }
}

TEST_F(InplaceEdit, ARefusedCommitKeepsTheEditorOpenWithTheText) {
    // Makes the grid reject commits. A rejected one must leave both the editor and the current
    // cell as they were.
    grid.refuse = true;
    // The letters are sent to the grid, not to the editor: "b" opens it, and "ad" still has to end
    // up in its text.
    QTest::keyClicks(&grid, "bad");
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(grid.refusals, 1);
    EXPECT_TRUE(Open());
    EXPECT_EQ(Editor()->text(), "bad");
    // Neither moving away nor clicking another cell loses it.
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 2}));
    EXPECT_TRUE(Open());
    QTest::mouseClick(grid.Area(), Qt::LeftButton, {}, grid.CellCenter(4, 4));
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 2}));
    EXPECT_EQ(Editor()->text(), "bad");
    EXPECT_EQ(grid.InplaceCol(), 2);
    // The text kept through Enter, Down and the click goes in unchanged once the grid accepts it.
    grid.refuse = false;
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_FALSE(Open());
    EXPECT_EQ(grid.cells[std::make_pair(2, 2)], "bad");
}

TEST_F(InplaceEdit, ClickOnAnotherCellCommitsAndMoves) {
    grid.SetOptions(grid.Options() & ~goRangeSelect);
    QTest::keyClicks(&grid, "v");
    QTest::mouseClick(grid.Area(), Qt::LeftButton, {}, grid.CellCenter(4, 4));
    EXPECT_FALSE(Open());
    EXPECT_EQ(grid.Current(), (TGridCoord{4, 4}));
    // Exactly one commit: closing the editor and moving the current cell must not both store the
    // text.
    ASSERT_EQ(grid.commits.size(), 1u);
    EXPECT_EQ(grid.commits[0].text, "v");
}

TEST_F(InplaceEdit, AlwaysShownEditorFollowsTheCurrentCell) {
    grid.SetOptions(grid.Options() | goAlwaysShowEditor);
    ASSERT_TRUE(Open());
    QTest::keyClicks(Editor(), "z");
    // Down commits "z" for row 2 and moves on; with the option set, the editor is then open over
    // row 3 instead of closed.
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 3}));
    EXPECT_TRUE(Open());
    EXPECT_EQ(grid.InplaceRow(), 3);
    EXPECT_EQ(Editor()->geometry(), grid.InplaceEditorRect(2, 3));
    ASSERT_EQ(grid.commits.size(), 1u);
    // Scrolling moves the editor with its cell.
    grid.SetTopRow(2);
    // Row 2 is now the top row, so row 3 sits one row higher, and the editor has to have gone with
    // it without any key press.
    EXPECT_EQ(Editor()->geometry(), grid.CellRect(2, 3));
    grid.SetOptions(grid.Options() & ~goAlwaysShowEditor);
    EXPECT_FALSE(Open());
}

TEST_F(InplaceEdit, KeysThatGoBackToTheGrid) {
    grid.SetOptions(grid.Options() | goTabs);
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClick(Editor(), Qt::Key_Tab);
    // Tab moves down a row here, from (2, 2) to (2, 3), not to the next column.
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 3}));
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClick(Editor(), Qt::Key_PageDown);
    // A page is 12 rows in this grid, from row 3 to row 15.
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 15}));
    // Home and End stay in the editor unless the editor is always shown.
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClick(Editor(), Qt::Key_Home);
    EXPECT_TRUE(Open());
    EXPECT_EQ(Editor()->cursorPosition(), 0);
    grid.SetOptions(grid.Options() | goAlwaysShowEditor);
    // With the option on, Ctrl+End passes from the editor to the grid, keeps the column and ends
    // on row 29.
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 29}));
}

TEST_F(InplaceEdit, SmartArrowsLeaveTheEditor) {
    grid.SetSmartArrows(true);
    QTest::keyClicks(&grid, "a");
    QTest::keyClick(Editor(), Qt::Key_Right);
    // Right was sent to the editor but moves the grid to the next column, because the editor was
    // opened by typing with smart arrows on.
    EXPECT_EQ(grid.Current(), (TGridCoord{3, 2}));
    // In the last column Right closes the editor with commit.
    grid.MoveCurrent(7, 2, true, true);
    QTest::keyClicks(&grid, "b");
    QTest::keyClick(Editor(), Qt::Key_Right);
    EXPECT_FALSE(Open());
    EXPECT_EQ(grid.cells[std::make_pair(7, 2)], "b");
    // In the first column Left stays in the editor and ends the smart arrows.
    grid.MoveCurrent(1, 2, true, true);
    QTest::keyClicks(&grid, "c");
    QTest::keyClick(Editor(), Qt::Key_Left);
    EXPECT_TRUE(Open());
    EXPECT_FALSE(Editor()->SmartArrows());
    // F2 opens without smart arrows.
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QTest::keyClick(&grid, Qt::Key_F2);
    // The flag read here is the editor's; it is off although SetSmartArrows(true) on the grid was
    // not undone.
    EXPECT_FALSE(Editor()->SmartArrows());
}

TEST_F(InplaceEdit, AHandlerCanSwallowTheOpeningCharacter) {
    QChar seen;
    grid.OnShowEditorChar = [&](TGenericGrid*, QChar ch, bool& accept) {
        seen = ch;
        // Clearing accept drops the character and the opening of the editor with it.
        accept = false;
    };
    QTest::keyClick(&grid, Qt::Key_Q);
    EXPECT_EQ(seen, QChar('q'));
    EXPECT_FALSE(Open());
    TInplaceEdit* shown = nullptr;
    grid.OnShowEditorChar = nullptr;
    grid.OnShowInplaceEditor = [&](TGenericGrid*, TInplaceEdit* e) { shown = e; };
    QTest::keyClick(&grid, Qt::Key_Q);
    EXPECT_EQ(shown, Editor());
}

TEST_F(InplaceEdit, ALimitOfMinusOneOpensReadOnly) {
    // A limit of -1 still lets the editor open but forbids changes: the editing keys below must
    // leave "old" alone, while copying stays possible.
    grid.limit = -1;
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(grid.CanEditModify());
    // Puts the caret before the text, so that Delete would have a character to remove.
    Editor()->setCursorPosition(0);
    QTest::keyClick(Editor(), Qt::Key_Delete);
    QTest::keyClicks(Editor(), "zz");
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Editor()->text(), "old");
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(Editor(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Editor()->text(), "old");
    Editor()->selectAll();
    // Ctrl+Insert copies: the clipboard goes from "pasted" to "old", which shows that selecting
    // and copying still work.
    QTest::keyClick(Editor(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "old");
}

TEST_F(InplaceEdit, ViewOnlyCellsShowTheirTextForSelecting) {
    // goEditing is off here; with sub-cell text selection enabled, ShowEditor opens the editor all
    // the same, but read-only.
    grid.SetOptions(kDefaultGridOptions);
    grid.SetEnableSubCellTextSelection(true);
    grid.ShowEditor();
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Editor()->isReadOnly());
    EXPECT_FALSE(grid.CanEditModify());
    EXPECT_EQ(Editor()->text(), "old");
}

TEST_F(InplaceEdit, PasteDropsTrailingLineBreaksAndKeepsTheClipboard) {
    QTest::keyClick(&grid, Qt::Key_F2);
    Editor()->clear();
    QApplication::clipboard()->setText("abc\r\n");
    // The line break is cut from what is inserted, not from the clipboard, which other programs
    // share. Shift+Insert below must behave the same way and adds a second "abc" at the caret.
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor()->text(), "abc");
    EXPECT_EQ(QApplication::clipboard()->text(), "abc\r\n");
    QTest::keyClick(Editor(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Editor()->text(), "abcabc");
}

TEST_F(InplaceEdit, EditorMenuHasCutCopyAndPaste) {
    QTest::keyClick(&grid, Qt::Key_F2);
    // The menu is a child object of the open editor, so the test reaches it without a right click.
    QMenu* menu = Editor()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    // Qt shows the part after the tab as the shortcut. The order matters too: the test triggers
    // paste as item 2.
    EXPECT_EQ(texts, (QStringList{"Вырезать\tCtrl+X", "Копировать\tCtrl+C", "Вставить\tCtrl+V"}));
    QApplication::clipboard()->setText("12\n");
    Editor()->clear();
    menu->actions()[2]->trigger();
    EXPECT_EQ(Editor()->text(), "12");
}

TEST_F(InplaceEdit, LeavingTheGridCommits) {
    // A child of the grid, so it shares the window and can take the focus from the editor. As a
    // local it is destroyed before the fixture's grid, which would otherwise delete it as its
    // parent.
    QWidget other(&grid);
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    QTest::keyClicks(&grid, "gone");
    other.setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(Open());
    EXPECT_EQ(grid.cells[std::make_pair(2, 2)], "gone");
}

TEST_F(InplaceEdit, InvalidateEditorReloadsWithoutCommit) {
    QTest::keyClicks(&grid, "typed");
    // Changes the cell behind the open editor. The reload must show this value and drop "typed"
    // without storing it.
    grid.cells[{2, 2}] = "reloaded";
    grid.InvalidateEditor();
    EXPECT_TRUE(grid.commits.empty());
    EXPECT_EQ(Editor()->text(), "reloaded");
}

TEST_F(InplaceEdit, WheelDoesNotScrollUnderAnOpenEditor) {
    QTest::keyClick(&grid, Qt::Key_F2);
    grid.Wheel(-120);
    EXPECT_EQ(grid.TopRow(), 1);
    // With FMouseWheellChangeRow set, the same wheel step moves the current cell down a row
    // instead of leaving everything in place.
    grid.FMouseWheellChangeRow = true;
    grid.Wheel(-120);
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 3}));
}

TEST_F(InplaceEdit, MultiLineEditorKeepsEnterAndClosesOnCtrlEnter) {
    QTest::keyClicks(&grid, "m");
    // Set after opening, so the editor has to switch while in use. Enter and Down then no longer
    // close it, and Ctrl+Enter takes over the commit.
    Editor()->SetMultiLine(true);
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_TRUE(Open());
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 2})) << "Down stays in a multi-line editor";
    QTest::keyClick(Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(Open());
    EXPECT_EQ(grid.cells[std::make_pair(2, 2)], "m");
}

TEST_F(InplaceEdit, RefusedCharactersNeverReachTheText) {
    class Digits : public TInputGrid {
    protected:
        // Refusal works per character: of "1a2" the letter is dropped and typing goes on, leaving
        // "12".
        bool CanEditAcceptKey(QChar k) override { return k.isDigit(); }
    } g;
    g.SetOptions(kDefaultGridOptions | goEditing);
    QTest::keyClick(&g, Qt::Key_F2);
    ASSERT_TRUE(g.InplaceEditor());
    QTest::keyClicks(g.InplaceEditor(), "1a2");
    EXPECT_EQ(g.InplaceEditor()->text(), "12");
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// A viewer that counts its preliminary choices.
class TCountingViewer : public TStringsPickListViewer {
public:
    using TStringsPickListViewer::TStringsPickListViewer;
    int preliminary = 0;
    void ItemSelectedPreliminary() override { ++preliminary; }
};

// A grid that records the rows handed to it and the lists it drops down.
class TDirectoryGrid : public kiv::testing::TInputGrid {
public:
    std::vector<std::pair<std::pair<int, int>, int>> directoryRecs;  // cell, row
    int dropDowns = 0;
    // Notes the viewer's row at the moment of the call and stores nothing in cells, so a text
    // commit would show up separately in commits.
    void SetDirectoryRec(int32_t ACol, int32_t ARow, TPickListViewer* Viewer) override {
        directoryRecs.push_back({{ACol, ARow}, Viewer->ItemIndex});
    }
    // Counts the request without opening a list, and checks that no character is passed along with
    // it.
    void DropDownPickList(QChar Ch) override {
        EXPECT_TRUE(Ch.isNull());
        ++dropDowns;
    }
};

class PickListTyping : public ::testing::Test, WithApp {
protected:
    PickListTyping() {
        grid.SetOptions(kDefaultGridOptions | goEditing);
        grid.cells[{3, 4}] = "прежнее";
        grid.MoveCurrent(3, 4, true, true);
        // The viewer gets a pointer to the fixture's list, so rows has to stay alive as long as
        // the viewer uses it.
        viewer.Items = &rows;
    }
    TInplaceEdit* Editor() { return grid.InplaceEditor(); }
    // Builds the key event by hand, so that Cyrillic letters arrive as plain text under
    // Key_unknown; character 8 becomes Backspace with no text.
    void TypeChar(QChar ch) {
        QKeyEvent e(QEvent::KeyPress, ch.unicode() == 8 ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier,
                    ch.unicode() == 8 ? QString() : QString(ch));
        QApplication::sendEvent(Editor(), &e);
    }
    // Snapshot of editor and list. wordPos is the 1-based place where the search word starts in
    // text and caret sits at its end, so the word is caret - wordPos + 1 long: in "Синий", caret 4
    // and wordPos 3 mean "ни". A row of -1 means none is chosen.
    struct State {
        QString text;
        int caret, wordPos, row;
    };
    State Now() { return {Editor()->text(), Editor()->cursorPosition(), Editor()->SearchWordPos(), viewer.ItemIndex}; }
    static void Expect(const State& s, const QString& text, int caret, int wordPos, int row) {
        EXPECT_EQ(s.text, text);
        EXPECT_EQ(s.caret, caret);
        EXPECT_EQ(s.wordPos, wordPos);
        EXPECT_EQ(s.row, row);
    }

    // The order of these members matters: they are destroyed in reverse, so the grid goes first,
    // then the viewer it may still refer to, then the rows the viewer points at.
    QStringList rows{"Синий", "Красный", "Кирпичный", "Зелёный", "Оранжевый"};
    TCountingViewer viewer;
    TDirectoryGrid grid;
};

TEST_F(PickListTyping, TheOpeningCharacterTakesTheFirstRowBeginningWithIt) {
    // The result is false although the editor opens, so the opening itself is checked through
    // EditorMode.
    EXPECT_FALSE(grid.AutoCompleteDirectoryField(&viewer, QChar(0x043A), false));  // "к"
    ASSERT_TRUE(grid.EditorMode());
    ASSERT_TRUE(Editor() && Editor()->isVisible());
    EXPECT_EQ(grid.InplaceCol(), 3);
    EXPECT_EQ(grid.InplaceRow(), 4);
    EXPECT_EQ(Editor()->AvailData(), &viewer);
    // "Красный" and "Кирпичный" both begin with the letter, and the lower index, 1, wins. The
    // small letter typed matches the capital in the row.
    Expect(Now(), "Красный", 1, 1, 1);
    EXPECT_EQ(Editor()->PreferredPickListIndex(), 1);
    EXPECT_EQ(viewer.preliminary, 1);
    EXPECT_EQ(grid.dropDowns, 0);

    // Typing goes on from the word: each character narrows it, the character itself never lands.
    struct Step {
        QChar ch;
        const char* text;
        int caret, wordPos, row;
    };
    // State is carried from step to step. Backspace shortens the search word and searches again,
    // which is why "К" leads back to row 1 instead of staying on row 2.
    const Step steps[] = {
        {QChar(0x0438), "Кирпичный", 2, 1, 2},  // "и": "КИ"
        {QChar('x'), "Кирпичный", 2, 1, 2},     // no row has "КИX": nothing changes
        {QChar(8), "Красный", 1, 1, 1},         // Backspace: back to "К"
        {QChar(8), "", 0, 1, 1},                // the empty word matches nothing; the row stays
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        TypeChar(s.ch);
        Expect(Now(), QString::fromUtf8(s.text), s.caret, s.wordPos, s.row);
    }
}

TEST_F(PickListTyping, AWordInsideARowTakesTheEarliestPlace) {
    // The letter stands at place 3 in "Синий", against 5, 7, 5 and 4 in the rows after it.
    grid.AutoCompleteDirectoryField(&viewer, QChar(0x043D), false);  // "н": no row begins with it
    Expect(Now(), "Синий", 3, 3, 0);                                 // "Си|н|ий" beats later places
    TypeChar(QChar(0x0438));                                         // "НИ"
    Expect(Now(), "Синий", 4, 3, 0);
    TypeChar(QChar(0x0436));  // "НИЖ": nowhere
    Expect(Now(), "Синий", 4, 3, 0);

    // Nothing at all: the editor opens empty and no row is chosen.
    grid.CancelEdit();
    // The last argument asks for the list to drop down along with the opening, even when no row
    // matches.
    grid.AutoCompleteDirectoryField(&viewer, QChar('q'), true);
    Expect(Now(), "", 0, 0, -1);
    EXPECT_EQ(grid.dropDowns, 1) << "dropped down once";
    // Control characters do not open it.
    grid.CancelEdit();
    // An opening gives false as well, so EditorMode on the next line is what tells the two apart.
    EXPECT_FALSE(grid.AutoCompleteDirectoryField(&viewer, QChar(13), false));
    EXPECT_FALSE(grid.EditorMode());
}

TEST_F(PickListTyping, ClosingHandsTheRowToTheGridInsteadOfTheText) {
    grid.AutoCompleteDirectoryField(&viewer, QChar(0x0437), false);  // "з"
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_FALSE(grid.EditorMode());
    ASSERT_EQ(grid.directoryRecs.size(), 1u);
    // Cell (3, 4) and row 3, the index of "Зелёный", which is the one row that begins with the
    // letter.
    EXPECT_EQ(grid.directoryRecs[0], (std::pair<std::pair<int, int>, int>{{3, 4}, 3}));
    EXPECT_TRUE(grid.commits.empty()) << "the text is not committed";
    EXPECT_EQ(Editor()->AvailData(), nullptr) << "the list is detached";

    // Cancelled, or without a row: nothing is handed over.
    grid.AutoCompleteDirectoryField(&viewer, QChar(0x0437), false);
    grid.CancelEdit();
    // "q" matches no row, so ItemIndex is -1 and even an ordinary close has nothing to hand over;
    // the count stays at 1 from the first edit.
    grid.AutoCompleteDirectoryField(&viewer, QChar('q'), false);
    grid.HideEditor();
    EXPECT_EQ(grid.directoryRecs.size(), 1u);
    EXPECT_TRUE(grid.commits.empty());

    // Without a list the editor commits its text as always.
    QTest::keyClick(&grid, Qt::Key_F2);
    // Text set by the program is committed like typed text, now that no viewer is attached.
    Editor()->setText("новое");
    grid.HideEditor();
    ASSERT_EQ(grid.commits.size(), 1u);
    EXPECT_EQ(grid.commits[0].text, "новое");
}

}  // namespace
}  // namespace kiv
