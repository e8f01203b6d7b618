/*
 * Checks how text is cut into words for spell checking. WordizeText splits it into runs of one
 * kind, IsSpellCheckable decides about a single word, and SpellCheckableWords turns the list into
 * entries, joining a word that was broken by a hyphen. Two helpers flatten the results into
 * strings so that a case fits on one line.
 */
#include "rtl/intf/documents/document_intf.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

namespace kiv {
namespace {

using W = Wordizer;

// "kind:text" of each word, UTF-8, joined by "|".
std::string Split(const std::string& text, bool symbolsOnly) {
    const std::u16string utf16 = QString::fromStdString(text).toStdU16String();
    std::vector<W::Word> words;
    W::WordizeText(utf16, symbolsOnly, words);
    std::string out;
    for (const W::Word& w : words) {
        if (!out.empty()) out += "|";
        out += std::to_string(w.kind) + ":" + QString::fromStdU16String(std::u16string(w.Text())).toStdString();
    }
    return out;
}

TEST(Wordizer, SplitsByKindCapitalAndFullStop) {
    struct Case {
        const char* text;
        bool symbolsOnly;
        const char* words;
    };
    // Kind 2 marks Russian letters, 1 other letters and 0 everything else. With symbolsOnly set, a
    // change of alphabet no longer splits, so the mixed word stays whole as kind 1, while digits
    // and full stops still do.
    const Case cases[] = {
        {"", false, ""},
        {"словоСлово", false, "2:слово|2:Слово"},
        {"Слово", false, "2:Слово"},
        {"СЛОВО", false, "2:СЛОВО"},
        {"т.е.", false, "2:т.|2:е."},
        {"т.е.", true, "2:т.|2:е."},
        {"abc123", false, "1:abc|0:123"},
        {"abc123", true, "1:abc|0:123"},
        {"abcабв", false, "1:abc|2:абв"},
        {"abcабв", true, "1:abcабв"},
        {"ёлка Ёж", false, "2:ёлка|0: |2:Ёж"},
        {"один, два", false, "2:один|0:, |2:два"},
        // A stop after a word of more than 6 letters is a symbol of its own.
        {"семерка.", false, "2:семерка|0:."},
        {"шестьш.", false, "2:шестьш."},
        {"см. рис", false, "2:см.|0: |2:рис"},
        {"1.5", false, "0:1.5"},
        {"пере-\nнос", false, "2:пере|0:-\n|2:нос"},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.symbolsOnly), c.words) << c.text << " " << c.symbolsOnly;
}

TEST(Wordizer, OnlyRussianWordsOfThreeLettersWithoutAStopAreCheckable) {
    struct Case {
        const char* text;
        bool checkable;
    };
    for (const Case& c : {Case{"да", false}, Case{"нет", true}, Case{"abc", false}, Case{"123", false},
                          Case{"кв.", false}, Case{"ёжик", true}}) {
        const std::u16string utf16 = QString::fromUtf8(c.text).toStdU16String();
        std::vector<W::Word> words;
        W::WordizeText(utf16, false, words);
        // The full stop stays with a short word, so "кв." is one word here. Stopping at any other
        // count also protects the access to words[0].
        ASSERT_EQ(words.size(), 1u) << c.text;
        EXPECT_EQ(W::IsSpellCheckable(words[0]), c.checkable) << c.text;
    }
}

// "text=spell" of each entry, joined by "|".
std::string Entries(const std::string& text) {
    const std::u16string utf16 = QString::fromStdString(text).toStdU16String();
    std::vector<W::Word> words;
    W::WordizeText(utf16, false, words);
    std::vector<W::SpellWord> entries;
    W::SpellCheckableWords(words, entries);
    std::string out;
    for (const W::SpellWord& e : entries) {
        if (!out.empty()) out += "|";
        out += QString::fromStdU16String(std::u16string(e.word.Text())).toStdString() + "=" + e.spell;
    }
    return out;
}

TEST(Wordizer, HyphenatedWordsAreCheckedTogether) {
    // A joined entry keeps the break in its text but not in its spelling. An empty spelling means
    // there is nothing to check, as for "да" with its two letters. The doubled backslash stands
    // for a literal backslash and n in the text, which also counts as a line break.
    const std::pair<const char*, const char*> cases[] = {
        {"пере-\nнос", "пере-\nнос=перенос"},
        {"пере- нос", "пере- нос=перенос"},
        {"пере-\\nнос", "пере-\\nнос=перенос"},
        // Not a break: a plain hyphen, a word too short to be checked, nothing after the break.
        {"кто-то", "кто=кто|-=|то="},
        {"по-\nнос", "по=|-\n=|нос=нос"},
        {"пере-\n", "пере=пере|-\n="},
        {"да нет", "да=| =|нет=нет"},
    };
    for (const auto& [text, entries] : cases) EXPECT_EQ(Entries(text), entries) << text;
}

}  // namespace
}  // namespace kiv
