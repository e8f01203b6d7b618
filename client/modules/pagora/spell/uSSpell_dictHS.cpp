/*
 * Checks words and finds suggestions through one Hunspell handle, which SetActive creates and
 * destroys. Hunspell works in the dictionary's own encoding, so Encode turns a UTF-8 word into it
 * and GetSuggestions turns the answers back. No lock is taken here: the caller must keep two
 * threads from using a dictionary at once.
 */
#include "modules/pagora/spell/uSSpell_dictHS.h"

#include <unistd.h>

#include "modules/pagora/spell/uHunSpellLib.h"
#include "platform/text/CodePages.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace pagora {

namespace {

constexpr uint32_t kUtf8 = 65001;
constexpr uint32_t kAnsiCodePage = 1251;

}  // namespace

uint32_t CodePageOfEncoding(std::string_view encoding) {
    static constexpr std::pair<std::string_view, uint32_t> table[] = {
        {"CP866", 866}, {"UTF-8", kUtf8}, {"CP1251", 1251}, {"ISO8859-1", 28591}, {"KOI8-R", 20866}, {"KOI8-U", 21866},
    };
    for (const auto& [name, codePage] : table)
        if (name == encoding) return codePage;
    // 0 means an unknown name; Encode and GetSuggestions then both work with Windows-1251.
    return 0;
}

TDictHS::TDictHS(std::string dictPath, std::string affPath, std::string dicPath, THunSpellLib& lib)
    : lib(lib), f_DictPath(std::move(dictPath)), affPath(std::move(affPath)), dicPath(std::move(dicPath)) {}

TDictHS::~TDictHS() { SetActive(false); }

// Never returns, and SetActive relies on it: a failed step leaves before a missing handle is used.
void TDictHS::CannotLoad(const std::string& reason) const {
    throw kiv::DetailedException("Невозможно загрузить словарь " + f_DictPath, reason);
}

void TDictHS::SetActive(bool value) {
    // Asking again for the present state does nothing, so TSpellChecker::GetSuggestions can
    // activate every dictionary at each call.
    if (value == GetActive()) return;
    if (!value) {
        lib.Destroy(speller);
        speller = nullptr;
        f_CodePage = 0;
        return;
    }
    if (!lib.Load()) CannotLoad(lib.LastFailure());
    // Hunspell opens a missing file as an empty dictionary: the files are looked at first.
    for (const std::string* path : {&affPath, &dicPath})
        if (access(path->c_str(), R_OK) != 0) CannotLoad(kiv::LastError("Нет доступа к файлу " + *path).Message());
    speller = lib.Create(affPath.c_str(), dicPath.c_str());
    if (!speller) CannotLoad("Hunspell не открыл словарь");
    const char* encoding = lib.GetDicEncoding(speller);
    f_CodePage = CodePageOfEncoding(encoding ? encoding : "");
}

bool TDictHS::Encode(const std::string& word, std::string& encoded) const {
    if (f_CodePage == kUtf8) {
        encoded = word;
        return true;
    }
    const int codePage = static_cast<int>(f_CodePage ? f_CodePage : kAnsiCodePage);
    // No character takes fewer bytes in UTF-8 than in a single-byte code page, so the word's size
    // is enough: "кот" has 6 bytes, and 3 remain in Windows-1251.
    encoded.resize(word.size());
    const int length =
        kiv::platform::Utf8ToSingleByteExact(codePage, word, encoded.data(), static_cast<int>(word.size()));
    if (length < 0) return false;
    encoded.resize(static_cast<size_t>(length));
    return true;
}

bool TDictHS::CheckWord(const std::string& word) {
    if (!GetActive() || word.empty()) return false;
    // A UTF-8 dictionary takes the word as it is (the common case, spared a copy).
    if (f_CodePage == kUtf8) return lib.Spell(speller, word.c_str()) != 0;
    std::string encoded;
    // A word with a character the code page lacks is answered as unknown, not raised as an error.
    if (!Encode(word, encoded) || encoded.empty()) return false;
    return lib.Spell(speller, encoded.c_str()) != 0;
}

std::vector<std::string> TDictHS::GetSuggestions(const std::string& word, uint8_t max) {
    std::string encoded;
    if (!GetActive() || !Encode(word, encoded) || encoded.empty()) return {};
    char** list = nullptr;
    const int count = lib.Suggest(speller, &list, encoded.c_str());
    std::vector<std::string> result;
    const int codePage = static_cast<int>(f_CodePage ? f_CodePage : kAnsiCodePage);
    // The list is Hunspell's to free, and FreeList is called on both ways out, since a conversion
    // or push_back may throw. It gets the full count, not the number cut by max.
    try {
        for (int i = 0; i < count && i < max; ++i)
            result.push_back(f_CodePage == kUtf8 ? std::string(list[i]) : kiv::StringAToStringW(list[i], codePage));
    } catch (...) {
        lib.FreeList(speller, &list, count);
        throw;
    }
    lib.FreeList(speller, &list, count);
    return result;
}

}  // namespace pagora
