/*
 * Cuts UTF-16 text into words and prepares the Russian ones for a spell check. WordizeText classes
 * each character and yields adjoining words that cover the whole text. SpellCheckableWords then
 * walks that list, gives checkable words their UTF-8 spelling and joins hyphenated halves, relying
 * on the words lying end to end in one buffer.
 */
#include "rtl/intf/documents/document_intf.h"

#include "platform/text/CodePages.h"

namespace kiv {

namespace {

// A length up to which a letter word keeps a full stop that follows it.
constexpr uint32_t kAbbreviationLength = 6;

struct CharClass {
    Wordizer::WordKind kind;
    bool upper;
};

CharClass ClassOf(char16_t c) {
    if (c >= u'A' && c <= u'Z') return {Wordizer::wkForeign, true};
    if (c >= u'a' && c <= u'z') return {Wordizer::wkForeign, false};
    // Ё and ё lie outside the А-Я and а-я ranges in Unicode, so they are tested separately.
    if (c == u'Ё' || (c >= u'А' && c <= u'Я')) return {Wordizer::wkRussian, true};
    if (c == u'ё' || (c >= u'а' && c <= u'я')) return {Wordizer::wkRussian, false};
    return {Wordizer::wkSymbolic, false};
}

bool KindBreaks(Wordizer::WordKind current, Wordizer::WordKind next, bool symbolsOnly) {
    if (symbolsOnly) return (current == Wordizer::wkSymbolic) != (next == Wordizer::wkSymbolic);
    return current != next;
}

std::string Utf8(const Wordizer::Word& word) { return platform::Utf16ToUtf8(word.Text()); }

}  // namespace

void Wordizer::WordizeText(std::u16string_view text, bool symbolsOnly, std::vector<Word>& words) {
    words.clear();
    if (text.empty()) return;
    const char16_t* base = text.data();
    size_t start = 0;
    CharClass first = ClassOf(text[0]);
    // Reads start and first by reference, so it must run before either moves on to the next word.
    auto finish = [&](size_t end) { words.push_back({first.kind, base + start, static_cast<uint32_t>(end - start)}); };
    for (size_t i = 1; i < text.size(); ++i) {
        const CharClass c = ClassOf(text[i]);
        const bool breaks = (c.upper && !first.upper) || KindBreaks(first.kind, c.kind, symbolsOnly);
        if (!breaks) continue;
        // i - start leaves out the stop, so a kept word can be 7 characters long. "т.е." becomes
        // "т." and "е.".
        if (text[i] == u'.' && first.kind != wkSymbolic && i - start <= kAbbreviationLength) {
            finish(i + 1);
            start = i + 1;
            if (start == text.size()) return;
            first = ClassOf(text[start]);
            ++i;  // the character after the stop opens the next word
            continue;
        }
        finish(i);
        start = i;
        first = c;
    }
    finish(text.size());
}

bool Wordizer::IsSpellCheckable(const Word& word) {
    // The length test comes first and keeps the index of the last character valid.
    return word.kind == wkRussian && word.length >= 3 && word.start[word.length - 1] != u'.';
}

void Wordizer::SpellCheckableWords(const std::vector<Word>& words, std::vector<SpellWord>& spellWords) {
    spellWords.clear();
    for (size_t i = 0; i < words.size(); ++i) {
        // A copy, so lengthening it below leaves the caller's list as it was.
        SpellWord entry{words[i], {}};
        if (IsSpellCheckable(words[i])) {
            entry.spell = Utf8(words[i]);
            const size_t after = words.size() - i - 1;
            const auto symbolic = [&](size_t k, std::u16string_view text) {
                return words[k].kind == wkSymbolic && words[k].Text() == text;
            };
            // The count of words left guards the indexes, and the symbols must match exactly: " -
            // " joins nothing.
            if (after >= 2 && (symbolic(i + 1, u"-\n") || symbolic(i + 1, u"- "))) {
                // The drawn length includes the hyphen, the spelling does not: "сло-\nво" with a
                // line feed gives length 3 + 2 + 2 = 7 and "слово". The joined words get no
                // entries of their own.
                entry.word.length += words[i + 1].length + words[i + 2].length;
                entry.spell += Utf8(words[i + 2]);
                // The loop's own increment steps past the last joined word.
                i += 2;
            } else if (after >= 3 && symbolic(i + 1, u"-\\") && words[i + 2].kind == wkForeign &&
                       words[i + 2].Text() == u"n") {
                entry.word.length += words[i + 1].length + words[i + 2].length + words[i + 3].length;
                entry.spell += Utf8(words[i + 3]);
                i += 3;
            }
        }
        spellWords.push_back(std::move(entry));
    }
}

}  // namespace kiv
