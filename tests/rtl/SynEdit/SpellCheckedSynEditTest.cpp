#include "rtl/SynEdit/SpellCheckedSynEdit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "../../QtTestApp.h"
#include "../KernelDouble.h"
#include "HunspellChecker.h"
#include "rtl/SynEdit/SynHighlighterKivWebRequest.h"
#include "rtl/gui/text/GlobalSpellCheck.h"

namespace kiv {
namespace {

using THighlights = TAbstractSynEditUnderliner::THighlights;

// The context menu of a click on the column of the first line.
void OpenMenu(TCustomSynEdit& editor, int column, QMenu& menu) {
    editor.show();
    // The caret goes first because its pixel position supplies the click point. One pixel right
    // and half a line down lands inside the character cell, and the assert checks that the click
    // maps back to the same column.
    editor.SetCaretXY({column, 1});
    editor.FillContextMenu(editor.CaretPixels() + QPoint(1, editor.LineHeight() / 2), menu);
    ASSERT_EQ(editor.CaretXY(), (TBufferCoord{column, 1}));
}

QStringList Captions(const QMenu& menu) {
    QStringList captions;
    // Separators become "-" so that a test can check their place among the captions.
    for (const QAction* a : menu.actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

class SpellCheckedSynEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::App(); }
    void SetUp() override { QuorvelKernel = kernel; }
    // The switch goes off and the global checker is finalized while the kernel is still set;
    // otherwise the next test would start with this one's state.
    void TearDown() override {
        GlobalSpellCheck::SetSpellCheckActive(false);
        GlobalSpellCheck::Finalize();
        QuorvelKernel = nullptr;
    }
    // The key is the name under which the kernel double looks the component up. Without this call
    // the lookup yields null.
    void Offer(ISpellChecker* checker) { kernel->components["spell_checker"] = ComPtr<IUnknown>(checker); }

    // Declared before hunspell, whose constructor is given the paths of these files; members are
    // built in declaration order and destroyed in reverse.
    test::TinyRussianDictionary dictionary{{"проверка", "слово", "текст", "ответ"}};
    ComPtr<test::THunspellChecker> hunspell{new test::THunspellChecker(dictionary.Aff(), dictionary.Dic())};
    ComPtr<test::TKernelDouble> kernel{new test::TKernelDouble};
    TSynKivWebRequest js;
};

TEST_F(SpellCheckedSynEditTest, TheEditorFollowsTheSwitchAndAlwaysMarksLookAlikes) {
    Offer(hunspell.Get());
    TSpellCheckedSynEdit editor;
    ASSERT_NE(editor.ConfusingChars(), nullptr);
    EXPECT_EQ(editor.SpellChecker(), nullptr);
    GlobalSpellCheck::SetSpellCheckActive(true);
    ASSERT_NE(editor.SpellChecker(), nullptr);
    EXPECT_EQ(editor.SpellChecker()->SpellChecker(), static_cast<ISpellChecker*>(hunspell.Get()));
    // One plugin marks look-alikes and the other checks spelling; switching off leaves the first.
    EXPECT_EQ(editor.Plugins().size(), 2u);
    GlobalSpellCheck::SetSpellCheckActive(false);
    EXPECT_EQ(editor.SpellChecker(), nullptr);
    EXPECT_EQ(editor.Plugins().size(), 1u);
    // An editor made while the switch is on starts with a spell checker.
    GlobalSpellCheck::SetSpellCheckActive(true);
    TSpellCheckedSynEdit later;
    EXPECT_NE(later.SpellChecker(), nullptr);
}

TEST_F(SpellCheckedSynEditTest, AMisspeltCommentWordIsMarkedAndHunspellsSuggestionsReplaceIt) {
    Offer(hunspell.Get());
    GlobalSpellCheck::SetSpellCheckActive(true);
    TSpellCheckedSynEdit editor;
    editor.SetText(QStringLiteral("var x = 1; // проверка слво"));
    editor.SetHighlighter(&js);
    TSynEditSpellChecker& spell = *editor.SpellChecker();
    // Columns count from 1: the code and "// " take 1 to 14, "проверка" 15 to 22, a space 23, so
    // "слво" starts at 24 and is 4 long.
    EXPECT_EQ(spell.GetLineHighlights(1), (THighlights{{24, 4}}));

    QMenu menu;
    OpenMenu(editor, 26, menu);
    const std::vector<std::string> expected = hunspell->GetSuggestions("слво");
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "слово"), expected.end());
    const QStringList captions = Captions(menu);
    // Suggestions open the menu in Hunspell's own order, so an index into expected is also an
    // index into the menu's actions.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(captions[int(i)].toStdString(), expected[i]);
    EXPECT_EQ(captions[int(expected.size())], QStringLiteral("Добавить в словарь"));
    EXPECT_EQ(captions[int(expected.size()) + 1], QStringLiteral("-"));
    EXPECT_EQ(captions[int(expected.size()) + 2], QStringLiteral("Отменить"));  // then the editor's own

    const int slovo = int(std::find(expected.begin(), expected.end(), "слово") - expected.begin());
    menu.actions()[slovo]->trigger();
    EXPECT_EQ(editor.LineText(1), QStringLiteral("var x = 1; // проверка слово"));
    // The change emptied the cache: the line is examined anew, and is right now.
    EXPECT_TRUE(spell.GetLineHighlights(1).empty());
}

TEST_F(SpellCheckedSynEditTest, AddingAWordToTheUserDictionaryRemovesTheMark) {
    Offer(hunspell.Get());
    GlobalSpellCheck::SetSpellCheckActive(true);
    TSpellCheckedSynEdit editor;
    editor.SetText(QStringLiteral("// Кивора ответ"));
    editor.SetHighlighter(&js);
    // The name follows "// " at column 4 and has six letters.
    EXPECT_EQ(editor.SpellChecker()->GetLineHighlights(1), (THighlights{{4, 6}}));
    QMenu menu;
    OpenMenu(editor, 4, menu);
    const QList<QAction*> items = menu.actions();
    // Found by caption, since the number of suggestions above it depends on Hunspell.
    auto add = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->text() == "Добавить в словарь"; });
    ASSERT_NE(add, items.end());
    (*add)->trigger();
    EXPECT_TRUE(editor.SpellChecker()->GetLineHighlights(1).empty());
    // AddWord stored the lower-case form, and Hunspell accepts a capitalised spelling of a
    // lower-case word, so one entry serves both.
    EXPECT_TRUE(hunspell->CheckWord("кивора"));
}

// No checker is offered and the switch stays off, so the note comes from the look-alike marker
// alone.
TEST_F(SpellCheckedSynEditTest, TheConfusingNoteIsInTheMenuOnlyOnAMarkedIdentifier) {
    TSpellCheckedSynEdit editor;
    editor.SetText(QStringLiteral("Сopy(x);"));
    editor.SetHighlighter(&js);
    struct Case {
        int column;
        bool note;
    };
    // The first letter of the identifier in columns 1 to 4 is Cyrillic. Column 2 lies inside it,
    // while column 7 is the closing parenthesis.
    for (const Case c : {Case{2, true}, Case{7, false}}) {
        SCOPED_TRACE(c.column);
        QMenu menu;
        OpenMenu(editor, c.column, menu);
        const QStringList captions = Captions(menu);
        EXPECT_EQ(captions.startsWith(QStringLiteral("Обнаружены символы кириллицы")), c.note)
            << captions.join('|').toStdString();
        if (c.note) {
            EXPECT_EQ(captions[1], QStringLiteral("-"));
        }
    }
}

}  // namespace
}  // namespace kiv
