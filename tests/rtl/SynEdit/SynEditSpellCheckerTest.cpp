/*
 * Checks the two underliners of a code editor: one marks misspelt Russian words, the other
 * identifiers whose Cyrillic letters all look like Latin ones. Tests open a text through the
 * fixture and read highlights per line, each a column counted from 1 and a length; others paint
 * the editor and inspect pixels, or fill a menu at the caret and trigger its items. The spell
 * checker keeps its findings per line, so a result can depend on earlier reads, edits and
 * Invalidate. The fixture and the underliner share one fake checker, so a test can change its
 * words and see what was asked.
 */
#include "rtl/SynEdit/SynEditSpellChecker.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../QtTestApp.h"
#include "platform/codeedit/JsHighlighter.h"
#include "rtl/SynEdit/SynHighlighterTextMono.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

using THighlight = TAbstractSynEditUnderliner::THighlight;
using THighlights = TAbstractSynEditUnderliner::THighlights;

class UserDictionary : public TImplements<TInterfacedObject, ISpellUserDictionary> {
public:
    // Appends without looking for a duplicate, so a word added twice stands twice in `added`.
    void AddWord(const std::string& word) override { added.push_back(word); }
    void GetWords(std::vector<std::string>& list) override { list = added; }
    void SetWords(const std::vector<std::string>& list) override { added = list; }
    std::vector<std::string> added;
};

// Rejects the words it is given (until they are added to its user dictionary), suggests what it
// is told, and counts every word it is asked.
class CountingChecker : public TImplements<TInterfacedObject, ISpellChecker> {
public:
    bool CheckWord(const std::string& word) override {
        // Noted before the answer is worked out, so accepted words are recorded too and a repeated
        // question shows as a repeated entry.
        asked.push_back(word);
        // The dictionary may be null, and then `rejected` alone decides. Otherwise an added word
        // is accepted even though it stays in `rejected`.
        if (dictionary)
            for (const std::string& w : dictionary->added)
                if (w == word) return true;
        return !rejected.count(word);
    }
    std::vector<std::string> GetSuggestions(const std::string& word) override {
        // Looked up with find, since operator[] would insert an empty entry for a word that has no
        // suggestions.
        auto it = suggestions.find(word);
        return it == suggestions.end() ? std::vector<std::string>{} : it->second;
    }
    // Gives a null pointer once a test has taken the dictionary away.
    ComPtr<ISpellUserDictionary> GetUserDictionary() override { return ComPtr<ISpellUserDictionary>(dictionary.Get()); }
    bool IsReady(bool) override { return true; }

    // Compared byte for byte, so the same word in another letter case is accepted.
    std::set<std::string> rejected;
    std::map<std::string, std::vector<std::string>> suggestions;
    ComPtr<UserDictionary> dictionary{new UserDictionary};
    std::vector<std::string> asked;
};

// An editor that says itself whether its text may change.
class GuardedEditor : public TCustomSynEdit, public ICanEditText {
public:
    bool CanEditText() override { return canEdit; }
    bool canEdit = false;
};

class UnderlinerTest : public ::testing::Test {
protected:
    // The editor is a member and so is built before SetUp runs. Qt needs an application object
    // before the first widget, hence the suite-wide step, which comes before any fixture object.
    static void SetUpTestSuite() { testing::App(); }
    void SetUp() override {
        editor.resize(600, 300);
        // The two-letter "ош" is in the set too, so asking about short words would give an extra
        // mark and fail the column checks.
        checker->rejected = {"слво", "ош", "ошб", "ошибкаа"};
    }
    void Open(const QString& text, TSynCustomHighlighter* highlighter) {
        editor.SetText(text);
        editor.SetHighlighter(highlighter);
    }
    // One paint of the whole viewport, as a repaint of a shown editor does.
    QImage Paint() { return editor.viewport()->grab().toImage(); }
    // Built on first use, so a test can do without a spell checker. Tests that only paint call it
    // once beforehand, because otherwise nothing would be attached to the editor.
    TSynEditSpellChecker& Spell() {
        // Hands over the same object the fixture holds, which is why later changes to `rejected`,
        // `suggestions` or `dictionary` take effect and `asked` can be read.
        if (!spell) spell = std::make_unique<TSynEditSpellChecker>(&editor, ComPtr<ISpellChecker>(checker.Get()));
        return *spell;
    }

    TCustomSynEdit editor;
    TSynJScriptSyn js;
    TSynTextMonoSyn mono;
    ComPtr<CountingChecker> checker{new CountingChecker};
    // Declared last and therefore destroyed first, while the editor and the checker it was built
    // on still exist.
    std::unique_ptr<TSynEditSpellChecker> spell;
};

TEST_F(UnderlinerTest, ConfusingCharactersMarkWholeIdentifiersOfLookAlikesOnly) {
    struct Case {
        const char* line;
        THighlights expected;
    };
    // One letter that is not a look-alike clears the whole identifier. In the last case "a." fills
    // columns 1 and 2, so the mixed word starts at 3 with length 4; "сор" follows "ёжик, Ёж, " and
    // starts at 18.
    const Case cases[] = {
        {"var Сopy = 1;", {{5, 4}}},                   // a Cyrillic С in Latin text
        {"Сахар + x", {{1, 5}}},                       // look-alikes only
        {"Привет + x", {}},                            // П, и, в are other Cyrillic letters
        {"copy2 = x1 + ABC", {}},                      // Latin letters and digits
        {"s = \"Сopy\"; // Сopy Сахар", {}},           // strings and comments are never examined
        {"a.Сopy(ёжик, Ёж, сор)", {{3, 4}, {18, 3}}},  // ё and Ё are other letters
    };
    TSynEditConfusingCharsUnderliner confusing(&editor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Open(QString::fromUtf8(c.line), &js);
        confusing.Invalidate();
        EXPECT_EQ(confusing.GetLineHighlights(1), c.expected);
    }
}

TEST_F(UnderlinerTest, WithoutAHighlighterOnlyTheSpellCheckerLooksAndBothSeeWholeLinesUnderTheMonoOne) {
    TSynEditConfusingCharsUnderliner confusing(&editor);
    Open(QStringLiteral("Сopy ошибкаа"), nullptr);
    EXPECT_TRUE(confusing.GetLineHighlights(1).empty());
    // "Сopy " takes five columns, so the seven-letter word starts at 6. Its Latin letters do not
    // make the first word a mark here.
    EXPECT_EQ(Spell().GetLineHighlights(1), (THighlights{{6, 7}}));
    Open(QStringLiteral("Сopy ошибкаа\nСopy Сахар"), &mono);
    confusing.Invalidate();
    Spell().Invalidate();
    EXPECT_EQ(Spell().GetLineHighlights(1), (THighlights{{6, 7}}));
    EXPECT_TRUE(confusing.GetLineHighlights(1).empty());  // ш and б are other letters of the one token
    // The mono highlighter gives the line as one token, and the blank inside it does no harm: four
    // letters, a blank and five letters make a mark of length 10.
    EXPECT_EQ(confusing.GetLineHighlights(2), (THighlights{{1, 10}}));
}

TEST_F(UnderlinerTest, RussianWordsOfThreeLettersOrMoreAreCheckedAtTheirColumns) {
    Open(QStringLiteral("x = 1; // ош ошб слво word\n/* ошибкаа */ ошб"), &js);
    // "x = 1; // ош " is 13 characters long, which puts "ошб" at 14 and "слво" at 18.
    EXPECT_EQ(Spell().GetLineHighlights(1), (THighlights{{14, 3}, {18, 4}}));
    EXPECT_EQ(Spell().GetLineHighlights(2), (THighlights{{4, 7}, {15, 3}}));
    // The missing marks alone would not show that a word was skipped, as "word" would be accepted
    // anyway; the record of questions does.
    EXPECT_EQ(std::count(checker->asked.begin(), checker->asked.end(), "ош"), 0);
    EXPECT_EQ(std::count(checker->asked.begin(), checker->asked.end(), "word"), 0);

    // A filter that refuses comments leaves only the identifier.
    Spell().SetHighlighterAttributesFilter([this](TSynHighlighterAttributes* a) { return a != js.CommentAttri(); });
    // Both lines were already read without the filter, so their kept highlights are dropped first.
    Spell().Invalidate();
    EXPECT_TRUE(Spell().GetLineHighlights(1).empty());
    EXPECT_EQ(Spell().GetLineHighlights(2), (THighlights{{15, 3}}));
}

TEST_F(UnderlinerTest, ABlockCommentGoingOnFromTheLineBeforeIsStillAComment) {
    Open(QStringLiteral("/* начало\nслво */ Сopy"), &js);
    TSynEditConfusingCharsUnderliner confusing(&editor);
    Spell().SetHighlighterAttributesFilter([this](TSynHighlighterAttributes* a) { return a == js.CommentAttri(); });
    EXPECT_EQ(Spell().GetLineHighlights(2), (THighlights{{1, 4}}));
    EXPECT_EQ(confusing.GetLineHighlights(2), (THighlights{{9, 4}}));
}

TEST_F(UnderlinerTest, TheCaretOnAHighlightCountsUpToJustAfterItsLastLetter) {
    // The word fills columns 7 to 10. Column 11 is the caret position right behind its last letter
    // and still counts; 12 does not.
    Open(QStringLiteral("// да слво нет"), &js);
    struct Case {
        int column;
        bool on;
    };
    for (const Case c : {Case{6, false}, Case{7, true}, Case{9, true}, Case{11, true}, Case{12, false}}) {
        SCOPED_TRACE(c.column);
        THighlight h;
        EXPECT_EQ(Spell().TryGetCaretHighlight({c.column, 1}, h), c.on);
        // The out parameter is looked at only after a hit; a miss promises nothing about its
        // value.
        if (c.on) {
            EXPECT_EQ(h, (THighlight{7, 4}));
        }
    }
}

TEST_F(UnderlinerTest, EachLineIsCheckedOnceUntilTheCacheIsEmptied) {
    Open(QStringLiteral("// слво\n// ошибкаа\n// ошб"), &js);
    // Called for its side effect: the spell checker must exist before the first paint, as the
    // questions counted here come from painting alone.
    Spell();
    editor.show();
    for (int i = 0; i < 3; ++i) Paint();
    EXPECT_EQ(checker->asked, (std::vector<std::string>{"слво", "ошибкаа", "ошб"}));
    checker->asked.clear();
    Spell().Invalidate();
    Paint();
    Paint();
    EXPECT_EQ(checker->asked.size(), 3u);
    checker->asked.clear();
    editor.SetCaretXY({1, 1});
    editor.ExecuteCommand(ecLineBreak);
    Paint();
    Paint();
    EXPECT_EQ(checker->asked, (std::vector<std::string>{"слво", "ошибкаа", "ошб"}));
}

TEST_F(UnderlinerTest, TheTwoDottedLinesLieUnderTheWordTheSecondThreePixelsShorter) {
    Open(QStringLiteral("var x;\n// да слво"), &js);
    Spell();
    editor.show();
    const QImage image = Paint();
    // The last pixel row but one of text row 2. With top row 1 and a line height of 20, that row
    // covers pixels 20 to 39 and y is 38.
    const int y = (2 - editor.TopRow() + 1) * editor.LineHeight() - 2;
    const int x = editor.RowColumnToPixels({7, 2}).x();
    const int right = editor.RowColumnToPixels({11, 2}).x();
    // Finds the first and last clearly red pixel in one pixel row, or -1 for both when there is
    // none. The thresholds leave room for slight colour differences.
    auto redSpan = [&](int row) {
        int first = -1, last = -1;
        for (int px = 0; px < image.width(); ++px) {
            const QColor c = image.pixelColor(px, row);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                if (first < 0) first = px;
                last = px;
            }
        }
        return std::pair{first, last};
    };
    const auto [first, last] = redSpan(y);
    EXPECT_NEAR(first, x, 1);
    // The dots leave gaps, so the last red pixel may fall a little short of the word's end.
    EXPECT_GE(last, right - 3);
    EXPECT_LE(last, right);
    const auto [first2, last2] = redSpan(y - 1);
    // The shorter line lies one pixel above the longer one and starts three pixels further right.
    EXPECT_EQ(first2, first + 3);
    EXPECT_LE(last2, right);
    EXPECT_EQ(redSpan(y + 1).first, -1);
    EXPECT_EQ(redSpan(y - 2).first, -1);
    // Dotted: some pixels of the span are not red.
    int red = 0;
    for (int px = first; px <= last; ++px)
        red += image.pixelColor(px, y).red() > 200 && image.pixelColor(px, y).green() < 60;
    EXPECT_LT(red, last - first + 1);
}

TEST_F(UnderlinerTest, TheConfusingNoteIsOneDisabledItemAtTheIndex) {
    TSynEditConfusingCharsUnderliner confusing(&editor);
    QMenu menu;
    menu.addAction("a");
    menu.addAction("b");
    confusing.FillMenu(menu, 1);
    // Index 1 put the first note between "a" and "b"; -1 appends the second. The order is now a,
    // note, b, note, hence the indices 1 and 3 below.
    confusing.FillMenu(menu, -1);
    ASSERT_EQ(menu.actions().size(), 4);
    for (int i : {1, 3}) {
        EXPECT_EQ(menu.actions()[i]->text(), QStringLiteral("Обнаружены символы кириллицы"));
        EXPECT_FALSE(menu.actions()[i]->isEnabled());
    }
}

TEST_F(UnderlinerTest, TheMenuOffersTheSuggestionsInOrderThenTheDictionaryAndASeparator) {
    checker->suggestions["слво"] = {"слово", "слава"};
    Open(QStringLiteral("// да слво"), &js);
    QMenu menu;
    menu.addAction("own");
    // Column 5 lies in "да", an accepted word, so nothing may be added, not even a separator.
    editor.SetCaretXY({5, 1});
    Spell().FillMenu(menu, 0);
    EXPECT_EQ(menu.actions().size(), 1);  // the caret on no highlight
    editor.SetCaretXY({8, 1});
    Spell().FillMenu(menu, 0);
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), QStringLiteral("слово"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("слава"));
    for (int i : {0, 1}) {
        EXPECT_TRUE(items[i]->font().bold());
        // Each item carries the position of its suggestion in the list.
        EXPECT_EQ(items[i]->data().toInt(), i);
        EXPECT_TRUE(items[i]->isEnabled());
    }
    EXPECT_EQ(items[2]->text(), QStringLiteral("Добавить в словарь"));
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), QStringLiteral("own"));
}

TEST_F(UnderlinerTest, WhoMayApplyASuggestionAndWhetherThereIsADictionary) {
    checker->suggestions["слво"] = {"слово"};
    struct Case {
        const char* name;
        bool guarded, canEdit, readOnly, dictionary;
        bool suggestionEnabled, addEnabled;
    };
    // An editor that implements ICanEditText decides by its answer alone, whatever its read-only
    // flag; for a plain one the flag decides. Adding to the dictionary changes no text, so it
    // depends only on there being a dictionary.
    const Case cases[] = {
        {"editable", false, false, false, true, true, true},
        {"read-only", false, false, true, true, false, true},
        {"the editor says no", true, false, false, true, false, true},
        {"the editor says yes though read-only", true, true, true, true, true, true},
        {"no user dictionary", false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedEditor guarded;
        TCustomSynEdit plain;
        TCustomSynEdit& e = c.guarded ? static_cast<TCustomSynEdit&>(guarded) : plain;
        guarded.canEdit = c.canEdit;
        e.SetText(QStringLiteral("слво"));
        e.SetReadOnly(c.readOnly);
        checker->dictionary = c.dictionary ? ComPtr<UserDictionary>(new UserDictionary) : nullptr;
        // Declared after both editors, so it is destroyed before the one it points to.
        TSynEditSpellChecker s(&e, ComPtr<ISpellChecker>(checker.Get()));
        QMenu menu;
        s.FillMenu(menu, -1);
        // One suggestion, the dictionary item and the separator. The caret was never moved, so its
        // starting position has to count as being on the word.
        ASSERT_EQ(menu.actions().size(), 3);
        EXPECT_EQ(menu.actions()[0]->isEnabled(), c.suggestionEnabled);
        EXPECT_EQ(menu.actions()[1]->isEnabled(), c.addEnabled);
    }
}

TEST_F(UnderlinerTest, ASuggestionReplacesTheWordAndOneUndoBringsItBack) {
    checker->suggestions["слво"] = {"слово", "слава"};
    Open(QStringLiteral("// да слво нет"), &js);
    editor.SetCaretXY({9, 1});
    QMenu menu;
    Spell().FillMenu(menu, -1);
    menu.actions()[1]->trigger();
    EXPECT_EQ(editor.LineText(1), QStringLiteral("// да слава нет"));
    editor.Undo();
    EXPECT_EQ(editor.LineText(1), QStringLiteral("// да слво нет"));
    // Nothing is left to undo after one step: the replacement is a single entry, and neither
    // loading the text nor moving the caret made another.
    EXPECT_FALSE(editor.CanUndo());
    editor.Redo();
    EXPECT_EQ(editor.LineText(1), QStringLiteral("// да слава нет"));
}

TEST_F(UnderlinerTest, AddingTheWordToTheDictionaryRemovesItsMarkAtOnce) {
    Open(QStringLiteral("// слво ошб"), &js);
    editor.SetCaretXY({5, 1});
    QMenu menu;
    Spell().FillMenu(menu, -1);
    // No suggestions are set for this word, so the dictionary item comes first and the separator
    // second.
    ASSERT_EQ(menu.actions().size(), 2);
    menu.actions()[0]->trigger();
    EXPECT_EQ(checker->dictionary->added, std::vector<std::string>{"слво"});
    // Read without calling Invalidate here: the menu action itself must have dropped the kept
    // highlights. The word is still in `rejected`, but the checker now finds it in the dictionary.
    EXPECT_EQ(Spell().GetLineHighlights(1), (THighlights{{9, 3}}));
}

}  // namespace
}  // namespace kiv
