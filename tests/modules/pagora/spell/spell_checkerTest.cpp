// The checker's rules on dictionaries a test controls: the words accepted without a look-up, the
// order in which dictionaries are asked and activated, the suggestions (nearest first, in the
// word's letter case, never the word itself, at most 10), the distance, the folder's files, the
// alert about a checker without dictionaries, and the user's words written back on release.
#include "modules/pagora/spell/spell_checker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "../../../QtTestApp.h"
#include "../../../rtl/tools/TempLog.h"
#include "SpellFixtures.h"
#include "modules/pagora/spell/uHunSpellLib.h"
#include "modules/pagora/spell/uSSpell_dictUD.h"
#include "platform/text/CodePages.h"

namespace pagora {
namespace {

using kiv::ComPtr;
using test::TCountingDict;
using test::TDictionaryFolder;

// Exercises the checker through small folders and counting dictionaries, so that a test can tell
// both the answer and which dictionary was asked for it. The free functions for ignored words,
// distance and letter case come first as tables of cases, since the suggestion tests rest on them.
// EmptyChecker builds a checker over what the folder holds at that moment, so files must be
// written before it is called. The last tests watch the user's words travel from the dictionary,
// marked as modified, into the stored topic when a checker reference is released or a save is
// asked for.
ComPtr<TSpellChecker> EmptyChecker(const TDictionaryFolder& folder) {
    return ComPtr<TSpellChecker>(new TSpellChecker(folder.Dir(), HunSpellLib()));
}

TEST(IsIgnoredWord, TheRulesAndTheSeparators) {
    struct Case {
        const char* word;
        bool ignored;
    };
    // Neighbouring cases mark where a rule stops: "м2" and "см3" are accepted unseen but "м4" is
    // not, "Аб#" but not "Аб=", and "Qщы" but neither "Qщ" nor "qщы". False means that the word
    // goes on to the dictionaries.
    const Case cases[] = {
        {"", true},          {"я", true},       {"a", true},    {"ГОСТ", true}, {"2024", true}, {"Windowsом", true},
        {"м2", true},        {"см3", true},     {"Qщы", true},  {"Аб#", true},  {"ЁЖ", true},   {"слово", false},
        {"Привет", false},   {"кто-то", false}, {"А-б", false}, {"Аб«", false}, {"Аб…", false}, {"А б", false},
        {"А\u00A0б", false}, {"Qщ", false},     {"qщы", false}, {"Ящы", false}, {"Qwё", false}, {"м4", false},
        {"Слово.", false},   {"Аб=", false},    {"Аб„", false}, {"Аб’", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsIgnoredWord(c.word), c.ignored) << c.word;
}

TEST(EditDistance, LevenshteinOverTheFirst254Characters) {
    const std::u16string a254(254, u'a'), a255(255, u'a'), a253(253, u'a');
    struct Case {
        std::u16string a, b;
        int distance;
    };
    // A letter's case counts as a difference and a swap of neighbours costs two steps. Past the
    // limit characters drop out: a254 and a255 compare as equal, and "b" against "c" at place 255
    // is not seen, while "b" at place 254 still costs 1. An empty side returns the other's full
    // length, 300, without the cut.
    const Case cases[] = {
        {u"", u"", 0},
        {u"", u"abc", 3},
        {u"abc", u"", 3},
        {std::u16string(300, u'a'), u"", 300},
        {u"kitten", u"sitting", 3},
        {u"превет", u"привет", 1},
        {u"Привет", u"привет", 1},
        {u"абв", u"бав", 2},
        {u"аб", u"ба", 2},
        {a254, a255, 0},
        {a254 + u"b", a254 + u"c", 0},
        {a253, a254, 1},
        {a253 + u"b", a254, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a.size() << " " << c.b.size();
        EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << "symmetric";
    }
}

TEST(ApplyLetterCase, FollowsTheWordUpToTheShorterLength) {
    struct Case {
        const char* suggestion;
        const char* word;
        const char* result;
    };
    // Letters are paired by position: for "abc" and "1b" the digit, which is not lower case, gives
    // "A", "b" gives "b", and "c" has no partner and stays as it was. Likewise "HE" touches the
    // first two letters of "hello".
    const Case cases[] = {
        {"привет", "Превет", "Привет"}, {"ПРИВЕТ", "превет", "привет"}, {"hello", "HE", "HEllo"}, {"hi", "Hello", "Hi"},
        {"abc", "1b", "Abc"},           {"ёлка", "ЁЛКИН", "ЁЛКА"},      {"", "Слово", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyLetterCase(c.suggestion, c.word), c.result) << c.suggestion;
}

TEST(SpellChecker, WordsTheRulesAcceptAreNotLookedUp) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    auto dict = ComPtr<TCountingDict>(new TCountingDict("d", {}));
    ASSERT_TRUE(checker->AddDictionary(dict));
    for (const char* word : {"ГОСТ", "2024", "Windowsом", "м2", "я", "x"}) {
        EXPECT_TRUE(checker->CheckWord(word)) << word;
        EXPECT_EQ(dict->checks, 0) << word;
    }
    // An ordinary word does reach the dictionary, which shows that the zero counts above are not
    // due to a dictionary left out.
    EXPECT_FALSE(checker->CheckWord("слово"));
    EXPECT_EQ(dict->checks, 1);
}

TEST(SpellChecker, WithoutDictionariesEveryWordIsCorrect) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    EXPECT_EQ(checker->DictCount(), 0);
    EXPECT_TRUE(checker->CheckWord("ошибкка"));
    EXPECT_TRUE(checker->GetSuggestions("ошибкка").empty());
    EXPECT_TRUE(checker->GetSuggestions("").empty());
}

TEST(SpellChecker, ActiveDictionariesFirstThenEachInactiveIsActivatedInOrder) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    auto inactive = ComPtr<TCountingDict>(new TCountingDict("inactive", {"слово", "дом"}, {}, false));
    auto active = ComPtr<TCountingDict>(new TCountingDict("active", {"дом"}));
    // The inactive dictionary is added first, so asking in plain list order would activate it for
    // "дом", which both know.
    ASSERT_TRUE(checker->AddDictionary(inactive));
    ASSERT_TRUE(checker->AddDictionary(active));

    EXPECT_TRUE(checker->CheckWord("дом"));
    EXPECT_EQ(inactive->activations, 0) << "an active dictionary accepted it";
    EXPECT_EQ(active->checks, 1);

    EXPECT_TRUE(checker->CheckWord("слово"));
    EXPECT_EQ(inactive->activations, 1);
    EXPECT_TRUE(inactive->GetActive());
    EXPECT_FALSE(checker->CheckWord("нет"));
    EXPECT_EQ(inactive->activations, 1) << "activated once";
}

TEST(SpellChecker, ADictionaryThatCannotLoadLetsTheOthersAnswer) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    auto broken = ComPtr<TCountingDict>(new TCountingDict("broken", {}, {"сломан"}, false));
    broken->failing = true;
    auto other = ComPtr<TCountingDict>(new TCountingDict("other", {"слово"}, {"слова"}, false));
    ASSERT_TRUE(checker->AddDictionary(broken));
    ASSERT_TRUE(checker->AddDictionary(other));

    // The failed activation of the first dictionary is held back, and since the second accepts the
    // word no error comes out.
    EXPECT_TRUE(checker->CheckWord("слово"));
    EXPECT_FALSE(broken->GetActive());
    // Here no dictionary accepts the word and one could not be asked, so the checker passes on the
    // loading error instead of answering false. The broken dictionary is still inactive, so its
    // activation is tried again.
    try {
        checker->CheckWord("нечто");
        ADD_FAILURE() << "no error for a misspelling that the broken dictionary could not look at";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(e.Message(), "Невозможно загрузить словарь broken");
    }
    EXPECT_THROW(checker->GetSuggestions("слвоо"), kiv::Exception);
    EXPECT_GE(other->suggestionCalls, 1) << "the others were asked";
}

TEST(SpellChecker, AddingADictionaryComparesNamesRegardlessOfCase) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    auto first = ComPtr<TCountingDict>(new TCountingDict("/d/Ёлка", {}));
    EXPECT_TRUE(checker->AddDictionary(first));
    EXPECT_FALSE(checker->AddDictionary(first)) << "the same dictionary";
    // Ё and ё must compare as equal, so the comparison has to fold more than ASCII letters; "Ёлки"
    // below differs in its last letter and is accepted.
    EXPECT_FALSE(checker->AddDictionary(ComPtr<TCountingDict>(new TCountingDict("/d/ёЛКА", {}))));
    EXPECT_TRUE(checker->AddDictionary(ComPtr<TCountingDict>(new TCountingDict("/d/Ёлки", {}))));
    EXPECT_EQ(checker->DictCount(), 2);
}

TEST(SpellChecker, SuggestionsNearestFirstAtMostTenNeverTheWordItself) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    // Twelve suggestions, the first being the misspelling itself: dropping it leaves 11, and the
    // cap leaves 10. The double returns the whole list whatever max it is given, so the checker
    // has to cut it itself.
    std::vector<std::string> many = {"слвоо", "слово", "слова", "словами", "сова",  "слон",
                                     "слой",  "слот",  "слог",  "слоган",  "сплав", "слива"};
    auto dict = ComPtr<TCountingDict>(new TCountingDict("d", {}, many));
    ASSERT_TRUE(checker->AddDictionary(dict));
    EXPECT_TRUE(checker->GetSuggestions("").empty()) << "nothing is near an empty word";
    EXPECT_EQ(dict->suggestionCalls, 0);
    const std::vector<std::string> got = checker->GetSuggestions("слвоо");
    EXPECT_EQ(dict->lastMax, 10);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(std::count(got.begin(), got.end(), "слвоо"), 0);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_LE(EditDistance(kiv::platform::Utf8ToUtf16(got[i - 1]), u"слвоо"),
                  EditDistance(kiv::platform::Utf8ToUtf16(got[i]), u"слвоо"))
            << got[i];
}

TEST(SpellChecker, TheSameSuggestionFromTwoDictionariesComesTwice) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    ASSERT_TRUE(checker->AddDictionary(ComPtr<TCountingDict>(new TCountingDict("a", {}, {"слово"}))));
    ASSERT_TRUE(checker->AddDictionary(ComPtr<TCountingDict>(new TCountingDict("b", {}, {"слово", "слава"}))));
    // "слово" is 2 steps from "слвоо" and "слава" 3, so both copies of the nearer word come first;
    // duplicates are not merged.
    EXPECT_EQ(checker->GetSuggestions("слвоо"), (std::vector<std::string>{"слово", "слово", "слава"}));
}

TEST(SpellChecker, ACapitalisedMisspellingGetsCapitalisedSuggestionsThatAreWords) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    // "Привет" is a word here, "Прибор" is not: that suggestion stays as the dictionary gave it.
    ASSERT_TRUE(checker->AddDictionary(
        ComPtr<TCountingDict>(new TCountingDict("d", {"привет", "Привет", "прибор"}, {"привет", "прибор"}))));
    EXPECT_EQ(checker->GetSuggestions("Превет"), (std::vector<std::string>{"Привет", "прибор"}));
}

TEST(SpellChecker, AWordListOffersItsUpperCasedWordInTheWordsCase) {
    TDictionaryFolder folder;
    // One text holds the line ends CRLF, LF and CR alone, with blank lines among them; a CR left
    // on a word would make its look-up fail.
    folder.Write("names.words", "ПРИВЕТ\r\nмир\n\nДОМ\rкот\r\r");
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    ASSERT_EQ(checker->DictCount(), 1);
    EXPECT_EQ(checker->GetSuggestions("превет"), (std::vector<std::string>{"привет"}));
    EXPECT_TRUE(checker->CheckWord("Мир"));
    EXPECT_TRUE(checker->CheckWord("дом"));
    EXPECT_TRUE(checker->CheckWord("кот")) << "a line ended by CR alone";
    EXPECT_FALSE(checker->CheckWord("Мирр"));
    EXPECT_TRUE(checker->GetSuggestions("привет").empty()) << "the listed word in its case is the word itself";
}

TEST(SpellChecker, WordListsAreReadAsUtf8OrElseAsWindows1251) {
    TDictionaryFolder folder;
    folder.Write("utf.words", "ёжик\n");
    // In Windows-1251 "ко" is the bytes EA EE; in UTF-8 EA must be followed by a byte from 80 to
    // BF, so the file is not valid UTF-8 and the code page is used.
    folder.Write("ansi.words", kiv::StringTo8bitCP("кошка\nёлка\n", 1251));
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    ASSERT_EQ(checker->DictCount(), 2);
    for (const char* word : {"ёжик", "кошка", "Ёлка"}) EXPECT_TRUE(checker->CheckWord(word)) << word;
}

TEST(SpellChecker, TheFolderFilesFoundRegardlessOfTheExtensionsCase) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> names;  // in the list's order, relative to the folder
    };
    // A Hunspell dictionary needs both files under one name, and a word list called like a pair
    // adds no second entry, so "ru" appears once. The order does not follow the writing of the
    // files: "ru" comes before "z", which was written first.
    const Case cases[] = {
        {{"ru.dic"}, {}},
        {{"ru.aff"}, {}},
        {{"ru.dic", "ru.aff"}, {"ru"}},
        {{"ru.DIC", "ru.Aff"}, {"ru"}},
        {{"ru.dic", "en.aff"}, {}},
        {{"z.words", "ru.dic", "ru.aff"}, {"ru", "z"}},
        {{"list.Words"}, {"list"}},
        {{"ru.dic", "ru.aff", "ru.words"}, {"ru"}},
        {{"readme.txt", "a.words"}, {"a"}},
    };
    for (const Case& c : cases) {
        TDictionaryFolder folder;
        for (const std::string& f : c.files) folder.Write(f, "1\nслово\n");
        ComPtr<TSpellChecker> checker = EmptyChecker(folder);
        std::vector<std::string> names;
        // Names are full paths without the extension; the 1 skips the separator, so for the folder
        // "/tmp/x" the name "/tmp/x/ru" becomes "ru".
        for (const ComPtr<TAbstractDict>& d : checker->Dictionaries())
            names.push_back(d->GetName().substr(folder.Dir().size() + 1));
        EXPECT_EQ(names, c.names) << c.files.front();
    }
}

TEST(SpellChecker, AnUnreadableWordListFailsTheCreation) {
    TDictionaryFolder folder;
    std::filesystem::create_directory(folder.Path("broken.words"));
    folder.Write("fine.words", "слово\n");
    // A folder named like a word list is no file: it is skipped, not read.
    EXPECT_EQ(EmptyChecker(folder)->DictCount(), 1);
    EXPECT_THROW(TDictWL(folder.Path("missing.words")), kiv::Exception);
}

// Runs call while the one dialog it may open is read and closed; the texts of each dialog seen.
std::vector<QStringList> Dialogs(const std::function<void()>& call) {
    kiv::testing::App();
    std::vector<QStringList> seen;
    // The timer is set before call because a modal dialog blocks it; the dialog's own event loop
    // runs the timer, which reads the texts and closes it so that call can return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen.push_back(
                {dialog->findChild<QLabel*>("instruction")->text(), dialog->findChild<QLabel*>("content")->text()});
            dialog->reject();
        }
    });
    call();
    // If no dialog opened, the timer is still waiting and refers to the local seen; it has to run
    // before this function returns.
    QCoreApplication::processEvents();
    return seen;
}

TEST(SpellChecker, IsReadyAlertsOnceWhenThereAreNoDictionaries) {
    TDictionaryFolder folder;
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    // Asking without the alert does not use it up: the next call, with true, still opens the
    // dialog.
    EXPECT_TRUE(Dialogs([&] { EXPECT_FALSE(checker->IsReady(false)); }).empty());
    const std::vector<QStringList> first = Dialogs([&] { EXPECT_FALSE(checker->IsReady(true)); });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (QStringList{"Невозможно осуществить проверку правописания", "Словари не загружены"}));
    EXPECT_TRUE(Dialogs([&] { EXPECT_FALSE(checker->IsReady(true)); }).empty()) << "only once";

    folder.Write("a.words", "слово\n");
    ComPtr<TSpellChecker> ready = EmptyChecker(folder);
    EXPECT_TRUE(Dialogs([&] { EXPECT_TRUE(ready->IsReady(true)); }).empty());
}

TEST(SpellChecker, TheUserDictionaryAcceptsItsWordsInAnyCase) {
    TDictionaryFolder folder;
    // The list keeps this out of the case without dictionaries, where every word is accepted and
    // "Превед" would pass.
    folder.Write("a.words", "дом\n");
    auto kernel = ComPtr<test::TConfigKernel>(new test::TConfigKernel);
    kernel->SetStoredWords({"привет"});
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    checker->SetUserDictionary(ComPtr<TAbstractUserDict>(new TDictUD(kernel.Get())));
    EXPECT_TRUE(checker->CheckWord("Привет"));
    EXPECT_TRUE(checker->CheckWord("ПРИВЕТ"));
    EXPECT_FALSE(checker->CheckWord("Превед"));
    EXPECT_EQ(checker->GetSuggestions("Превет"), (std::vector<std::string>{"Привет"}));
    ASSERT_TRUE(checker->GetUserDictionary());
    checker->GetUserDictionary()->AddWord("Превед");
    EXPECT_TRUE(checker->CheckWord("превед"));
}

// A checker without dictionaries of its own, with a user dictionary over a configuration in
// memory.
struct TUserWords {
    // The body runs after the members are set up in the order below: the checker needs the folder
    // and the user dictionary the kernel, so the order of the declarations matters.
    TUserWords() { checker->SetUserDictionary(user); }
    TDictionaryFolder folder;
    ComPtr<test::TConfigKernel> kernel{new test::TConfigKernel};
    ComPtr<TSpellChecker> checker = EmptyChecker(folder);
    ComPtr<TDictUD> user{new TDictUD(kernel.Get())};
};

TEST(SpellChecker, AReleaseOnTheGuiThreadWritesChangedWordsOnce) {
    TUserWords words;
    ComPtr<test::TConfigKernel>& kernel = words.kernel;
    ComPtr<TSpellChecker>& checker = words.checker;
    ComPtr<TDictUD>& user = words.user;

    { ComPtr<kiv::ISpellChecker> copy(checker.Get()); }
    EXPECT_EQ(kernel->config->stores, 0) << "nothing changed";

    user->AddWord("Квас");
    // Releasing a temporary reference is enough to trigger a save, but not from this thread; join
    // ends it before the count is read.
    std::thread([&checker] { ComPtr<kiv::ISpellChecker> copy(checker.Get()); }).join();
    EXPECT_EQ(kernel->config->stores, 0) << "another thread leaves the save pending";
    EXPECT_TRUE(user->Modified());

    { ComPtr<kiv::ISpellChecker> copy(checker.Get()); }
    // The release on the GUI thread picks up the change left by the other thread, though the
    // checker itself lives on.
    EXPECT_EQ(kernel->config->stores, 1);
    EXPECT_EQ(kernel->StoredWords(), (std::vector<std::string>{"квас"}));
    { ComPtr<kiv::ISpellChecker> copy(checker.Get()); }
    EXPECT_EQ(kernel->config->stores, 1) << "saved once";
}

TEST(SpellChecker, ARefusedSaveIsLoggedAndStaysPending) {
    kiv::test::TempLog log;
    TUserWords words;
    ComPtr<test::TConfigKernel>& kernel = words.kernel;
    ComPtr<TSpellChecker>& checker = words.checker;
    ComPtr<TDictUD>& user = words.user;
    user->AddWord("квас");
    kernel->config->refusing = true;
    checker->SaveUserDictionary();
    EXPECT_TRUE(user->Modified());
    EXPECT_NE(kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log").find("Конфигурация не сохранена"),
              std::string::npos);
    kernel->config->refusing = false;
    checker->SaveUserDictionary();
    EXPECT_FALSE(user->Modified());
    EXPECT_EQ(kernel->config->stores, 1);
    EXPECT_EQ(kernel->StoredWords(), (std::vector<std::string>{"квас"}));
}

TEST(SpellChecker, AWordAddedWhileTheWordsAreWrittenStaysPending) {
    TUserWords words;
    ComPtr<test::TConfigKernel>& kernel = words.kernel;
    ComPtr<TSpellChecker>& checker = words.checker;
    ComPtr<TDictUD>& user = words.user;
    user->AddWord("квас");
    // The hook adds a word from inside the store, after the list to write was taken. Clearing the
    // modified mark unconditionally afterwards would lose "борщ", and holding a non-recursive lock
    // on the words during the store would block AddWord on this same thread.
    kernel->config->storing = [&user] { user->AddWord("борщ"); };
    checker->SaveUserDictionary();
    kernel->config->storing = nullptr;
    EXPECT_EQ(kernel->StoredWords(), (std::vector<std::string>{"квас"}));
    EXPECT_TRUE(user->Modified()) << "the word added meanwhile is not stored yet";
    checker->SaveUserDictionary();
    // "борщ" comes first although it was added second: the stored order is alphabetical, not the
    // order of adding.
    EXPECT_EQ(kernel->StoredWords(), (std::vector<std::string>{"борщ", "квас"}));
    EXPECT_FALSE(user->Modified());
}

}  // namespace
}  // namespace pagora
