// A Hunspell dictionary: a ".aff" and ".dic" pair opened through the Hunspell binding when it is
// first activated. Words travel to Hunspell in the dictionary's code page; a word that code page
// cannot hold is misspelled for it. Not safe between threads: the checker's lock guards it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modules/pagora/spell/spell_checker.h"

namespace pagora {

struct Hunhandle;

// The Windows code page of a Hunspell encoding name; 0 (the system's ANSI code page) for a name
// not in the table.
uint32_t CodePageOfEncoding(std::string_view encoding);

class TDictHS final : public TAbstractDict {
public:
    // Inactive; dictPath (the files' path without extension) is the name.
    TDictHS(std::string dictPath, std::string affPath, std::string dicPath, THunSpellLib& lib);
    ~TDictHS() override;

    std::string GetName() override { return f_DictPath; }
    bool GetActive() override { return speller != nullptr; }
    // On: loads the library and opens the dictionary, raising "Невозможно загрузить словарь "
    // and the path (the reason below it) when either fails; the dictionary then stays inactive.
    // Off: closes it.
    void SetActive(bool value) override;
    bool CheckWord(const std::string& word) override;
    // The first min(count, max) of Hunspell's suggestions, in its order.
    std::vector<std::string> GetSuggestions(const std::string& word, uint8_t max) override;

    uint32_t CodePage() const { return f_CodePage; }

private:
    // The word in the dictionary's code page; false when that code page cannot hold it.
    bool Encode(const std::string& word, std::string& encoded) const;
    [[noreturn]] void CannotLoad(const std::string& reason) const;

    THunSpellLib& lib;
    Hunhandle* speller = nullptr;
    uint32_t f_CodePage = 0;
    std::string f_DictPath, affPath, dicPath;
};

}  // namespace pagora
