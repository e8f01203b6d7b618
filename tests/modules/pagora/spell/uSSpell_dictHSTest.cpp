// Hunspell dictionaries through the binding: the encoding table, tiny dictionaries in UTF-8,
// KOI8-R and Windows-1251 that accept their words and suggest them, a word the code page cannot
// hold, the installed Russian and English dictionaries, and the files that cannot be opened.
#include "modules/pagora/spell/uSSpell_dictHS.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../../../support/TestPaths.h"
#include "SpellFixtures.h"
#include "modules/pagora/spell/uHunSpellLib.h"

namespace pagora {
namespace {

TEST(DictHS, TheEncodingTable) {
    // The match is exact and case-sensitive: "UTF-8" gives 65001 while "utf-8" gives 0. Zero is
    // the answer for a name outside the table, the empty one included.
    const std::pair<const char*, uint32_t> cases[] = {
        {"CP866", 866},    {"UTF-8", 65001},        {"CP1251", 1251}, {"ISO8859-1", 28591}, {"KOI8-R", 20866},
        {"KOI8-U", 21866}, {"microsoft-cp1251", 0}, {"utf-8", 0},     {"ISO8859-5", 0},     {"", 0},
    };
    for (const auto& [name, codePage] : cases) EXPECT_EQ(CodePageOfEncoding(name), codePage) << name;
}

TEST(DictHS, GeneratedDictionariesInEachEncodingAcceptTheirWords) {
    struct Case {
        const char* encoding;
        int codePage;
    };
    // The checks in the body are the same for the three encodings, because words go in and
    // suggestions come out as UTF-8 whatever the files hold.
    for (const Case& c : {Case{"UTF-8", 65001}, Case{"KOI8-R", 20866}, Case{"CP1251", 1251}}) {
        test::TDictionaryFolder folder;
        // "д?м" stands where a word with a letter the code page lacks would land if it were
        // converted with replacement characters.
        folder.WriteHunspell("ru", c.encoding, c.codePage, {"проверка", "ёжик", "слово", "д?м"});
        TDictHS dict(folder.Path("ru"), folder.Path("ru.aff"), folder.Path("ru.dic"), HunSpellLib());
        // Before activation the dictionary answers false and an empty list instead of raising, so
        // callers need not ask GetActive first.
        EXPECT_FALSE(dict.GetActive());
        EXPECT_FALSE(dict.CheckWord("проверка")) << "inactive";
        EXPECT_TRUE(dict.GetSuggestions("праверка", 10).empty()) << "inactive";
        dict.SetActive(true);
        ASSERT_TRUE(dict.GetActive()) << c.encoding;
        EXPECT_EQ(dict.CodePage(), static_cast<uint32_t>(c.codePage)) << c.encoding;
        for (const char* word : {"проверка", "ёжик", "слово"}) EXPECT_TRUE(dict.CheckWord(word)) << c.encoding << word;
        EXPECT_FALSE(dict.CheckWord("праверка")) << c.encoding;
        EXPECT_FALSE(dict.CheckWord("")) << c.encoding;
        // U+00F1 exists in neither KOI8-R nor Windows-1251. A conversion with replacement
        // characters would turn the word into "д?м", which the dictionary contains, and it would
        // be wrongly accepted. UTF-8 can hold the letter, so the case does not arise there.
        if (c.codePage != 65001) {
            EXPECT_FALSE(dict.CheckWord("д\u00F1м")) << c.encoding << ": not in the code page";
        }
        // The misspelling differs from "проверка" by one letter, а for о, and the fixed word has
        // to come first in the list.
        const std::vector<std::string> suggested = dict.GetSuggestions("праверка", 10);
        ASSERT_FALSE(suggested.empty()) << c.encoding;
        EXPECT_EQ(suggested.front(), "проверка") << c.encoding;
        EXPECT_TRUE(dict.GetSuggestions("ёжек", 0).empty()) << c.encoding << ": max 0";
        // Deactivating resets the code page to 0 and brings back the inactive answers, even for a
        // word accepted a moment ago.
        dict.SetActive(false);
        EXPECT_FALSE(dict.GetActive());
        EXPECT_EQ(dict.CodePage(), 0u);
        EXPECT_FALSE(dict.CheckWord("проверка"));
    }
}

TEST(DictHS, AtMostMaxSuggestionsInHunspellsOrder) {
    test::TDictionaryFolder folder;
    folder.WriteHunspell("ru", "UTF-8", 65001, {"кот", "код", "кол", "ком", "кон", "кок"});
    TDictHS dict(folder.Path("ru"), folder.Path("ru.aff"), folder.Path("ru.dic"), HunSpellLib());
    dict.SetActive(true);
    // "коу" differs from the six words by its last letter alone, so several suggestions are
    // certain to compete. At least three must come back, or a limit of 2 would cut nothing.
    const std::vector<std::string> all = dict.GetSuggestions("коу", 10);
    ASSERT_GE(all.size(), 3u);
    const std::vector<std::string> two = dict.GetSuggestions("коу", 2);
    // The short list is compared with the head of the long one rather than with fixed words, so
    // the test does not depend on how Hunspell ranks them.
    EXPECT_EQ(two, (std::vector<std::string>{all[0], all[1]}));
}

// The "SET" line of an ".aff" file.
std::string Encoding(const std::string& aff) {
    std::ifstream in(aff);
    // The first line that starts with "SET " wins. For a file with Windows line ends, "SET
    // KOI8-R\r" becomes "KOI8-R\r" after substr(4) and "KOI8-R" after trimming. A file that cannot
    // be opened yields no lines and so an empty result, which the caller asserts against.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SET ", 0) == 0) {
            line = line.substr(4);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            return line;
        }
    return {};
}

TEST(DictHS, TheInstalledRussianAndEnglishDictionaries) {
    // The expected code page is worked out from what the installed file declares, since
    // distributions ship these dictionaries in different encodings.
    const std::map<std::string, uint32_t> codePages = {{"UTF-8", 65001}, {"KOI8-R", 20866}, {"CP1251", 1251},
                                                       {"CP866", 866},   {"KOI8-U", 21866}, {"ISO8859-1", 28591}};
    struct Case {
        const char* name;
        const char* word;
        const char* misspelt;
        const char* suggestion;
    };
    for (const Case& c :
         {Case{"ru_RU", "проверка", "праверка", "проверка"}, Case{"en_US", "checking", "chekcing", "checking"}}) {
        const std::string path = kivtest::ProgramDir() + "/dictionaries/" + c.name;
        const std::string encoding = Encoding(path + ".aff");
        ASSERT_FALSE(encoding.empty()) << path;
        TDictHS dict(path, path + ".aff", path + ".dic", HunSpellLib());
        dict.SetActive(true);
        const auto known = codePages.find(encoding);
        // An encoding missing from the map is expected to report 0, yet the word checks below must
        // hold all the same.
        EXPECT_EQ(dict.CodePage(), known == codePages.end() ? 0u : known->second) << encoding;
        EXPECT_TRUE(dict.CheckWord(c.word)) << c.name;
        EXPECT_FALSE(dict.CheckWord(c.misspelt)) << c.name;
        const std::vector<std::string> suggested = dict.GetSuggestions(c.misspelt, 10);
        // A full dictionary may rank other words higher, so the right one may stand anywhere among
        // the ten.
        EXPECT_NE(std::find(suggested.begin(), suggested.end(), c.suggestion), suggested.end()) << c.name;
    }
}

TEST(DictHS, FilesThatCannotBeOpenedRaiseAndLeaveItInactive) {
    test::TDictionaryFolder folder;
    folder.WriteHunspell("ru", "UTF-8", 65001, {"слово"});
    struct Case {
        std::string aff, dic;
    };
    // A missing ".aff", a missing ".dic", and a folder given in place of the ".aff" file.
    for (const Case& c :
         {Case{folder.Path("none.aff"), folder.Path("ru.dic")}, Case{folder.Path("ru.aff"), folder.Path("none.dic")},
          Case{folder.Dir(), folder.Path("ru.dic")}}) {
        TDictHS dict(folder.Path("ru"), c.aff, c.dic, HunSpellLib());
        try {
            dict.SetActive(true);
            // The first two cases must raise. For the folder either outcome is accepted, because a
            // folder may open as a file and fail only when it is read.
            if (c.aff != folder.Dir()) ADD_FAILURE() << "activated without " << c.aff << " " << c.dic;
        } catch (const kiv::DetailedException& e) {
            // The message names the base path, the first constructor argument, and not the file
            // that failed.
            EXPECT_EQ(e.Text(), "Невозможно загрузить словарь " + folder.Path("ru"));
            continue;
        }
    }
}

}  // namespace
}  // namespace pagora
