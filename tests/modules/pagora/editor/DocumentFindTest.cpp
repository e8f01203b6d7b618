// Find and replace in the editor through its two modeless dialogs: the options as the dialog sets
// them, one match per press, the user told when nothing (more) is found, the replace buttons each
// replacing one match, the search text offered from the selection and F3's repeat.
#include <gtest/gtest.h>

#include <QPushButton>

#include "EditorOnKernel.h"
#include "modules/pagora/editor/document_find.h"

namespace pagora {
namespace {

// Drives the two dialogs of a TDocumentFinder over a real editor by clicking their buttons, then
// checks the editor's selection, caret and paragraphs. A test fills the editor through Paragraphs,
// shows a dialog and only then sets its search text, because showing it offers the text of the
// selection. PressUntilNone turns a run of presses into the list of matches, and the fixture's
// alerts hold what the user was told. Those alerts pile up within a test, so an expected message
// is compared with the whole list.
class DocumentFind : public test::EditorOnKernel {
protected:
    // Presses the button until the user is told nothing is found (at most ten times): the
    // selected text after each press that found one.
    std::vector<std::string> PressUntilNone(QPushButton& button) {
        std::vector<std::string> found;
        alerts.clear();
        // The limit of ten ends a search that would go round for ever; such a run leaves alerts
        // empty and fails the check below.
        for (int i = 0; i < 10 && alerts.empty(); ++i) {
            button.click();
            // The press that raises the alert adds nothing, so two matches take three presses and
            // give a list of two.
            if (alerts.empty()) found.push_back(editor.SelectedText().toStdString());
        }
        EXPECT_EQ(alerts, std::vector<std::string>{kNoMatchText});
        return found;
    }
    // Holds the editor by reference; as a member of the derived class it is destroyed before the
    // editor in the base.
    TDocumentFinder finder{editor};
};

using Found = std::vector<std::string>;

TEST_F(DocumentFind, TheDialogsOptionsDecideWhatEachPressFinds) {
    // The text holds Кот, кота, КОТ and котлета. Matching case leaves the beginnings of кота and
    // котлета, whole words leave Кот and КОТ, and both together leave nothing, since no lowercase
    // кот stands alone.
    const struct {
        const char* text;
        bool matchCase, wholeWords;
        Found found;
    } cases[] = {
        {"кот", false, false, {"Кот", "кот", "КОТ", "кот"}},
        {"кот", true, false, {"кот", "кот"}},
        {"кот", false, true, {"Кот", "КОТ"}},
        {"кот", true, true, {}},
        {"собака", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.matchCase ? " case" : "") + (c.wholeWords ? " words" : ""));
        // Fills the editor afresh for each case, as the presses of the case before have moved the
        // selection to the last match.
        Paragraphs({"Кот видит кота.", "КОТ спит, котлета стынет."});
        finder.ShowFind();
        TDocFindDialog& dialog = *finder.FindDialog();
        dialog.SetFindText(QString::fromUtf8(c.text));
        // The first option is the direction: true searches down towards the end, false up towards
        // the start.
        dialog.SetOptions({true, c.matchCase, c.wholeWords});
        EXPECT_EQ(PressUntilNone(*dialog.FindNextButton()), c.found);
        EXPECT_EQ(Texts(), (std::vector<std::string>{"Кот видит кота.", "КОТ спит, котлета стынет."}));
    }
}

TEST_F(DocumentFind, UpwardsFromTheEndFindsTheLastMatchFirst) {
    Paragraphs({"один два", "два три два"});
    // The starting point makes the count tell the direction: a search downwards from here would
    // find none of the three matches.
    editor.SetCaretPos(editor.GetTextLength());
    finder.ShowFind();
    TDocFindDialog& dialog = *finder.FindDialog();
    dialog.SetFindText(QStringLiteral("два"));
    dialog.SetOptions({false, false, false});
    EXPECT_EQ(PressUntilNone(*dialog.FindNextButton()).size(), 3u);
}

TEST_F(DocumentFind, EachReplacePressReplacesOneMatch) {
    Paragraphs({"кот и кот", "и ещё кот"});
    finder.ShowReplace();
    TDocFindDialog& dialog = *finder.ReplaceDialog();
    ASSERT_TRUE(dialog.IsReplace());
    dialog.SetFindText(QStringLiteral("кот"));
    dialog.SetReplaceText(QStringLiteral("пёс"));
    // Nothing has been searched for yet, so this one press both finds the first match and replaces
    // it.
    dialog.ReplaceButton()->click();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"пёс и кот", "и ещё кот"}));
    dialog.ReplaceAllButton()->click();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"пёс и пёс", "и ещё кот"})) << "Replace All replaces one match too";
    // The last match is in the second paragraph, so the search goes on across the paragraph break.
    dialog.ReplaceButton()->click();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"пёс и пёс", "и ещё пёс"}));
    // Three presses made three replacements without a message, so the alert checked next comes
    // from the fourth press alone.
    EXPECT_TRUE(alerts.empty());
    dialog.ReplaceAllButton()->click();
    EXPECT_EQ(alerts, std::vector<std::string>{kNoMatchText});
    EXPECT_EQ(Texts(), (std::vector<std::string>{"пёс и пёс", "и ещё пёс"})) << "nothing found, nothing changed";
    // The replace dialog's own find-next finds without replacing.
    editor.SetCaretPos(0);
    alerts.clear();
    dialog.SetFindText(QStringLiteral("ещё"));
    dialog.FindNextButton()->click();
    EXPECT_EQ(editor.SelectedText(), QStringLiteral("ещё"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"пёс и пёс", "и ещё пёс"}));
}

TEST_F(DocumentFind, AnEmptyReplacementDeletesTheMatch) {
    Paragraphs({"лишнее слово лишнее"});
    finder.ShowReplace();
    TDocFindDialog& dialog = *finder.ReplaceDialog();
    // The trailing space matters: it matches the first word together with its space, but not the
    // last word, which ends the paragraph.
    dialog.SetFindText(QStringLiteral("лишнее "));
    dialog.SetReplaceText({});
    dialog.ReplaceButton()->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"слово лишнее"});
}

TEST_F(DocumentFind, TheSearchTextIsTheSelectionsFirstLineAndTheSelectionStays) {
    Paragraphs({"первая строка", "вторая строка"});
    editor.SelectAll();
    EXPECT_EQ(InitialSearchText(editor), QStringLiteral("первая строка"));
    finder.ShowFind();
    EXPECT_EQ(finder.FindDialog()->FindText(), QStringLiteral("первая строка"));
    // Opening the find dialog must leave the selection alone, since the replace dialog opened next
    // takes its text from the same selection.
    EXPECT_TRUE(editor.SelectionExists());
    finder.ShowReplace();
    EXPECT_EQ(finder.ReplaceDialog()->FindText(), QStringLiteral("первая строка"));
    editor.Deselect();
    EXPECT_EQ(InitialSearchText(editor), QString());
}

TEST_F(DocumentFind, TheDialogsAreMadeOnceKeptAndModeless) {
    Paragraphs({"текст"});
    EXPECT_EQ(finder.FindDialog(), nullptr);
    EXPECT_EQ(finder.ReplaceDialog(), nullptr);
    finder.ShowFind();
    TDocFindDialog* find = finder.FindDialog();
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->isModal());
    EXPECT_TRUE(find->isVisible());
    EXPECT_FALSE(find->IsReplace());
    // The find dialog has no replace button at all, so callers must test IsReplace or the pointer
    // before using it.
    EXPECT_EQ(find->ReplaceButton(), nullptr);
    // Hiding does not destroy the dialog: the next ShowFind brings back the same object, so the
    // pointer taken above stays valid.
    find->hide();
    finder.ShowFind();
    EXPECT_EQ(finder.FindDialog(), find);
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(finder.ReplaceDialog(), nullptr) << "the replace dialog is its own";
    finder.ShowReplace();
    EXPECT_NE(finder.ReplaceDialog(), find);
    // As a Qt child of the editor, the dialog cannot outlive it.
    EXPECT_EQ(find->parent(), &editor);
}

TEST_F(DocumentFind, RepeatingFindsTheNextMatchOnlyAfterASearch) {
    Paragraphs({"раз два раз два"});
    EXPECT_FALSE(finder.RepeatFind()) << "no dialog yet";
    finder.ShowFind();
    // Nothing is selected, so the dialog opens with an empty search text; the repeat then returns
    // false and leaves the caret where it was.
    EXPECT_FALSE(finder.RepeatFind()) << "no text to find";
    EXPECT_EQ(editor.CaretPos(), 0);
    finder.FindDialog()->SetFindText(QStringLiteral("два"));
    finder.FindDialog()->FindNextButton()->click();
    // Both matches read the same, so the caret is what tells the second from the first.
    const int32_t first = editor.CaretPos();
    EXPECT_EQ(editor.SelectedText(), QStringLiteral("два"));
    EXPECT_TRUE(finder.RepeatFind());
    EXPECT_EQ(editor.SelectedText(), QStringLiteral("два"));
    EXPECT_GT(editor.CaretPos(), first);
    EXPECT_TRUE(alerts.empty());
    // True means that there was a text to search for, not that it was found: this repeat runs past
    // the last match and tells the user so.
    EXPECT_TRUE(finder.RepeatFind());
    EXPECT_EQ(alerts, std::vector<std::string>{kNoMatchText});
}

}  // namespace
}  // namespace pagora
