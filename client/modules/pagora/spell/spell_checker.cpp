/*
 * Tells whether a word is spelled correctly and what could stand in its place, by asking the
 * user's dictionary and the dictionaries found in one folder. The constructor fills the list;
 * CheckWordLocked loads a dictionary only when those already loaded do not know the word, while
 * GetSuggestions loads them all, ranks what they return by edit distance and gives it the letter
 * case of the word. The mutex is not recursive, so code that already holds it must call
 * CheckWordLocked and not CheckWord.
 */
#include "modules/pagora/spell/spell_checker.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "modules/pagora/spell/uHunSpellLib.h"
#include "modules/pagora/spell/uSSpell_dictHS.h"
#include "platform/text/CodePages.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/text/StringConversions.h"

namespace pagora {

using kiv::ComPtr;

namespace {

constexpr uint8_t kMaxSuggestions = 10;

// Calls each with every code point of the UTF-8 text; a malformed byte stands for U+FFFD. Checking
// a word runs this on every word a text holds, so it allocates nothing.
template <class F>
void ForEachCodePoint(std::string_view utf8, F each) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p;
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a character. For D0 96 extra is 1, the lead leaves 0x10, and the loop makes (0x10
        // << 6) | 0x16 = 0x416, the letter Ж.
        const int extra = lead < 0x80             ? 0
                          : (lead & 0xE0) == 0xC0 ? 1
                          : (lead & 0xF0) == 0xE0 ? 2
                          : (lead & 0xF8) == 0xF0 ? 3
                                                  : -1;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = extra >= 0 && end - p > extra;
        for (int i = 1; valid && i <= extra; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (!valid) {
            each(U'\uFFFD');
            // Only one byte is skipped, so a good character right after a broken one is still
            // found: D0 41 gives U+FFFD and then A.
            ++p;
            continue;
        }
        each(c);
        p += extra + 1;
    }
}

std::u32string CodePoints(std::string_view utf8) {
    std::u32string result;
    ForEachCodePoint(utf8, [&result](char32_t c) { result.push_back(c); });
    return result;
}

bool KeptByUpperCase(char32_t c) { return QChar::toUpper(c) == c; }

bool IsSeparator(char32_t c) {
    static constexpr std::u32string_view separators =
        U" .;,:(){}\"/\\<>!?[]\u2018\u2019\u201C\u201D-+*=\u00A0\u201E\u00AB\u00BB\u2026";
    return separators.find(c) != std::u32string_view::npos;
}

std::string LowerExtension(const std::filesystem::path& path) {
    return QString::fromStdString(path.extension().string()).toLower().toStdString();
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

std::string AnsiLowerCase(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// The limit is strict and relative to the word, not the candidate: for a word of 4 characters a
// distance of 1 gives 0.25 and passes, 2 gives 0.5 and does not.
bool IsNearWord(std::u16string_view candidate, std::u16string_view word) {
    return !word.empty() && static_cast<double>(EditDistance(candidate, word)) / static_cast<double>(word.size()) < 0.5;
}

int EditDistance(std::u16string_view a, std::u16string_view b) {
    if (a.empty()) return static_cast<int>(b.size());
    if (b.empty()) return static_cast<int>(a.size());
    // The cut keeps the indexes at 254 or below, within the rows of 256; without it a long text
    // would write past them.
    a = a.substr(0, 254);
    b = b.substr(0, 254);
    std::array<int, 256> previous{}, current{};
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
    // previous[j] is the distance between the first i - 1 characters of a and the first j of b.
    // For "кот" and "кит" the rows run 0 1 2 3, then 1 0 1 2, then 2 1 1 2, then 3 2 2 1, so the
    // result is 1.
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

bool IsIgnoredWord(std::string_view word) {
    const auto smallCyrillic = [](char32_t c) { return c >= U'\u0430' && c <= U'\u044F'; };
    size_t length = 0;
    int kept = 0;
    char32_t first = 0, beforeLast = 0, last = 0;
    ForEachCodePoint(word, [&](char32_t c) {
        if (length++ == 0) first = c;
        // One capital is allowed, so "Москва" is looked up, while "МГУ" has three and is accepted
        // without a look-up.
        if (KeptByUpperCase(c) && !IsSeparator(c)) ++kept;
        beforeLast = last;
        last = c;
    });
    if (length < 2 || kept > 1) return true;
    if (last == U'2' || last == U'3') return true;
    return length > 2 && first >= U'A' && first <= U'Z' && smallCyrillic(last) && smallCyrillic(beforeLast);
}

std::string ApplyLetterCase(std::string_view suggestion, std::string_view word) {
    std::u32string result = CodePoints(suggestion);
    const std::u32string pattern = CodePoints(word);
    // The suggestion "МОСКВА" for the word "Масква" becomes "Москва": only the first letter of the
    // word is left as it is by upper-casing.
    for (size_t i = 0; i < std::min(result.size(), pattern.size()); ++i)
        result[i] = KeptByUpperCase(pattern[i]) ? QChar::toUpper(result[i]) : QChar::toLower(result[i]);
    return QString::fromUcs4(result.data(), static_cast<qsizetype>(result.size())).toStdString();
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> ReadWordList(std::string_view bytes) {
    // The call gets no output buffer: only its sign is used, and a negative answer sends the bytes
    // through Windows-1251.
    const std::string text = kiv::platform::MultiByteToWide(65001, bytes, nullptr, 0) >= 0
                                 ? std::string(bytes)
                                 : kiv::StringAToStringW(bytes, 1251);
    // A line ends at LF, CR or both, as the text files of the system's own lists do; the empty
    // lines between them are no words.
    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) words.push_back(AnsiUpperCase(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    // TDictWL::CheckWord does a binary search and needs exactly this byte order; duplicates stay
    // in the list.
    std::sort(words.begin(), words.end());
    return words;
}

TDictWL::TDictWL(const std::string& filePath) : _name(std::filesystem::path(filePath).replace_extension().string()) {
    std::ifstream file(filePath, std::ios::binary);
    if (!file) throw kiv::LastError("Невозможно прочитать файл " + filePath);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw kiv::LastError("Невозможно прочитать файл " + filePath);
    _words = ReadWordList(bytes);
}

bool TDictWL::CheckWord(const std::string& word) {
    return std::binary_search(_words.begin(), _words.end(), AnsiUpperCase(word));
}

std::vector<std::string> TDictWL::GetSuggestions(const std::string& word, uint8_t) {
    // The list is in capitals, so the word must be too, or letter case would count as edits. The
    // results stay in capitals until TSpellChecker::GetSuggestions gives them the word's case.
    const std::u16string upper = kiv::platform::Utf8ToUtf16(AnsiUpperCase(word));
    std::vector<std::string> result;
    for (const std::string& listed : _words)
        if (IsNearWord(kiv::platform::Utf8ToUtf16(listed), upper)) result.push_back(listed);
    return result;
}

// ---------------------------------------------------------------------------------------------

TSpellChecker::TSpellChecker(const std::string& folder, THunSpellLib& lib) { LoadDictionaries(folder, lib); }

TSpellChecker::~TSpellChecker() = default;

void TSpellChecker::LoadDictionaries(const std::string& folder, THunSpellLib& lib) {
    namespace fs = std::filesystem;
    // The files of the folder by name without extension and lower-cased extension; sorted, so
    // that the dictionaries stand in the same order on every file system.
    std::map<std::pair<std::string, std::string>, std::string> files;
    std::error_code ec;
    // The error codes keep the walk from raising: a missing folder ends the loop at once and
    // leaves the checker without dictionaries, which IsReady then reports.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const fs::path& path = it->path();
        files.emplace(std::pair(path.stem().string(), LowerExtension(path)), path.string());
    }
    const auto find = [&files](const std::string& stem, const char* extension) {
        const auto it = files.find({stem, extension});
        return it == files.end() ? nullptr : &it->second;
    };
    for (const auto& [key, path] : files) {
        // A ".dic" without its ".aff" is passed over. Nothing is opened here for a Hunspell
        // dictionary; CheckWordLocked or GetSuggestions activates it later.
        if (key.second != ".dic") continue;
        const std::string* aff = find(key.first, ".aff");
        if (!aff) continue;
        AddDictionary(ComPtr<TAbstractDict>(new TDictHS((fs::path(folder) / key.first).string(), *aff, path, lib)));
    }
    for (const auto& [key, path] : files)
        if (key.second == ".words") AddDictionary(ComPtr<TAbstractDict>(new TDictWL(path)));
}

bool TSpellChecker::AddDictionary(ComPtr<TAbstractDict> dictionary) {
    std::lock_guard guard(lock);
    const std::string name = AnsiUpperCase(dictionary->GetName());
    for (const ComPtr<TAbstractDict>& listed : f_Dicts)
        if (listed == dictionary || AnsiUpperCase(listed->GetName()) == name) return false;
    f_Dicts.push_back(std::move(dictionary));
    return true;
}

uint32_t TSpellChecker::Release() noexcept {
    // The save comes before the count goes down, because the object may be gone after
    // TImplements::Release. It runs at every release on this thread, not only the last one.
    if (std::this_thread::get_id() == guiThread) SaveUserDictionary();
    return TImplements::Release();
}

void TSpellChecker::SaveUserDictionary() noexcept {
    ComPtr<TAbstractUserDict> user;
    {
        // Only the pointer is copied under the lock. Save runs outside it, so a slow store does
        // not hold up checks on other threads, and the copy keeps the dictionary alive if
        // SetUserDictionary replaces it meanwhile.
        std::lock_guard guard(lock);
        user = f_UserDict;
    }
    if (!user) return;
    try {
        user->Save();
    } catch (...) {
        kiv::PutException();
    }
}

bool TSpellChecker::CheckWord(const std::string& word) {
    std::lock_guard guard(lock);
    return CheckWordLocked(word);
}

bool TSpellChecker::CheckWordLocked(const std::string& word) {
    // Without dictionaries every word counts as right, so a text is not marked as misspelled from
    // end to end.
    if (f_Dicts.empty() || IsIgnoredWord(word)) return true;
    if (f_UserDict && f_UserDict->CheckWord(word)) return true;
    // Loaded dictionaries are asked first, so a word they know does not cost the loading of
    // another one.
    for (const ComPtr<TAbstractDict>& dictionary : f_Dicts)
        if (dictionary->GetActive() && dictionary->CheckWord(word)) return true;
    // A dictionary that cannot be loaded does not keep the others from answering; its error
    // reaches the caller only when none of them accepts the word.
    std::exception_ptr failure;
    for (const ComPtr<TAbstractDict>& dictionary : f_Dicts) {
        if (dictionary->GetActive()) continue;
        try {
            dictionary->SetActive(true);
        } catch (...) {
            if (!failure) failure = std::current_exception();
            continue;
        }
        if (dictionary->CheckWord(word)) return true;
    }
    if (failure) std::rethrow_exception(failure);
    return false;
}

std::vector<std::string> TSpellChecker::GetSuggestions(const std::string& word) {
    if (word.empty()) return {};
    std::lock_guard guard(lock);
    std::vector<std::string> found;
    if (f_UserDict) found = f_UserDict->GetSuggestions(word, kMaxSuggestions);
    std::exception_ptr failure;
    for (const ComPtr<TAbstractDict>& dictionary : f_Dicts) {
        try {
            dictionary->SetActive(true);
        } catch (...) {
            if (!failure) failure = std::current_exception();
            continue;
        }
        std::vector<std::string> more = dictionary->GetSuggestions(word, kMaxSuggestions);
        found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    // Unlike in CheckWordLocked, one dictionary that failed makes the call raise even when others
    // found something.
    if (failure) std::rethrow_exception(failure);

    // Nearest first, measured in lower case; the word itself stands first among its equals and
    // goes.
    struct TEntry {
        int distance;
        std::string text;
    };
    const std::u16string lowerWord = kiv::platform::Utf8ToUtf16(AnsiLowerCase(word));
    // The word goes in first with distance 0, so the stable sort keeps it at the front and find_if
    // below is sure to find an entry; erasing end() would be undefined. For "кот" with "КИТ" and
    // "КОТ" found, the order becomes кот 0, КОТ 0, КИТ 1, and the first one is erased.
    std::vector<TEntry> entries{{0, word}};
    // Braces evaluate from left to right, so the distance is taken before the text is moved away.
    for (std::string& text : found)
        entries.push_back({EditDistance(kiv::platform::Utf8ToUtf16(AnsiLowerCase(text)), lowerWord), std::move(text)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.distance < b.distance; });
    entries.erase(std::find_if(entries.begin(), entries.end(), [&word](const TEntry& e) { return e.text == word; }));

    std::vector<std::string> result;
    for (const TEntry& entry : entries) {
        if (result.size() == kMaxSuggestions) break;
        std::string cased = ApplyLetterCase(entry.text, word);
        // The recased form is taken only when the checker accepts it: for "масква" the entry
        // "Москва" keeps its capital if "москва" is not accepted.
        std::string suggestion = CheckWordLocked(cased) ? std::move(cased) : entry.text;
        // A listed word that only differs in case comes back as the word itself: no suggestion.
        if (suggestion != word) result.push_back(std::move(suggestion));
    }
    return result;
}

ComPtr<kiv::ISpellUserDictionary> TSpellChecker::GetUserDictionary() {
    std::lock_guard guard(lock);
    return ComPtr<kiv::ISpellUserDictionary>(f_UserDict.Get());
}

bool TSpellChecker::IsReady(bool alert) {
    {
        std::lock_guard guard(lock);
        if (!f_Dicts.empty()) return true;
        // The message comes once in the checker's life; a call without alert does not use it up.
        if (!alert || f_firstCheckAlert) return false;
        f_firstCheckAlert = true;
    }
    // Shown after the lock is released, so other threads can go on checking meanwhile.
    kiv::AppUi::AlertEx("Словари не загружены", "Невозможно осуществить проверку правописания",
                        "Обратитесь к администратору сервера", kiv::platform::TaskDialogIcon::Information);
    return false;
}

int TSpellChecker::DictCount() {
    std::lock_guard guard(lock);
    return static_cast<int>(f_Dicts.size());
}

std::vector<ComPtr<TAbstractDict>> TSpellChecker::Dictionaries() {
    std::lock_guard guard(lock);
    // The caller gets a copy and can walk it while AddDictionary changes the list.
    return f_Dicts;
}

// Save is not called here for the dictionary being replaced; a caller that wants its pending words
// written calls SaveUserDictionary first.
void TSpellChecker::SetUserDictionary(ComPtr<TAbstractUserDict> value) {
    std::lock_guard guard(lock);
    f_UserDict = std::move(value);
}

}  // namespace pagora
