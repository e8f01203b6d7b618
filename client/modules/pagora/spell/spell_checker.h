// The spell checker of the document module and the dictionaries it asks: Hunspell dictionaries
// (".dic" with ".aff"), word lists (".words") from the folder "dictionaries" of the program
// folder, and the user's own dictionary. Words are UTF-8 throughout; letter case follows Unicode,
// never the process locale.
//
// One mutex guards the dictionary list, the lazy activation of Hunspell dictionaries and every
// Hunspell handle (they are not safe to share between threads); the user dictionary guards its
// words itself. The checker is made on the GUI thread, and only a release of a reference on that
// thread writes the user's changed words back; a release elsewhere leaves them pending.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rtl/intf/documents/document_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora {

class THunSpellLib;

// Letter case by Unicode's rules (UTF-8 in and out).
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// The Levenshtein distance (each step costs 1, characters compared exactly) between the first 254
// characters of each text, in two rows of 256; with one text empty, the other's length.
int EditDistance(std::u16string_view a, std::u16string_view b);
// A word list's or the user dictionary's suggestion: the distance below half the word's length
// (never for an empty word).
bool IsNearWord(std::u16string_view candidate, std::u16string_view word);

// Words accepted without a look-up: shorter than 2 characters; more than one character that
// upper-casing leaves as it is (capitals, digits, caseless signs) other than the separators;
// ending with '2' or '3'; or longer than 2 characters, opening with a Latin capital and ending
// with two small Cyrillic letters (a Latin name with a Russian ending).
bool IsIgnoredWord(std::string_view word);

// The suggestion in the letter case of the word: up to the shorter length, a character is
// upper-cased where the word's character is left as it is by upper-casing, lower-cased elsewhere;
// the rest keeps its case.
std::string ApplyLetterCase(std::string_view suggestion, std::string_view word);

// A dictionary of the checker.
class TAbstractDict : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellDictionary> {
public:
    bool GetActive() override { return true; }
    // Activating may load the dictionary and raise when it cannot.
    virtual void SetActive(bool) {}
    virtual bool CheckWord(const std::string& word) = 0;
    virtual std::vector<std::string> GetSuggestions(const std::string& word, uint8_t max) = 0;
};

// The user's own dictionary, written back by Save.
class TAbstractUserDict : public kiv::TImplements<TAbstractDict, kiv::ISpellUserDictionary> {
public:
    // Writes the words when they changed since they were loaded or written; raises when the
    // store fails, and the words then stay changed.
    virtual void Save() = 0;
};

// The words of a ".words" file: its lines (ended by LF, CR or CR LF) but empty ones, read as UTF-8
// when the bytes are valid UTF-8, else as Windows-1251, upper-cased and sorted ordinally.
std::vector<std::string> ReadWordList(std::string_view bytes);

// A word list: the lines of a ".words" file (UTF-8 when valid, else Windows-1251), upper-cased
// and sorted for a binary search.
class TDictWL final : public TAbstractDict {
public:
    // Reads the file at once; raises when it cannot be read. The name is its path without the
    // extension.
    explicit TDictWL(const std::string& filePath);

    std::string GetName() override { return _name; }
    bool CheckWord(const std::string& word) override;
    // Every listed word (upper-cased) within a distance below half the word's length, in list
    // order; max is not applied.
    std::vector<std::string> GetSuggestions(const std::string& word, uint8_t max) override;

private:
    std::string _name;
    std::vector<std::string> _words;
};

class TSpellChecker final : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellChecker> {
public:
    // Finds the dictionaries in folder (Hunspell dictionaries bound through lib, loaded on first
    // use); raises when a word list cannot be read.
    TSpellChecker(const std::string& folder, THunSpellLib& lib);
    ~TSpellChecker() override;

    uint32_t Release() noexcept override;

    bool CheckWord(const std::string& word) override;
    // At most 10, nearest first, never the word itself; nothing for an empty word.
    std::vector<std::string> GetSuggestions(const std::string& word) override;
    kiv::ComPtr<kiv::ISpellUserDictionary> GetUserDictionary() override;
    bool IsReady(bool alert) override;

    int DictCount();
    // The dictionaries in their order: Hunspell dictionaries, then word lists.
    std::vector<kiv::ComPtr<TAbstractDict>> Dictionaries();
    // Adds the dictionary unless it or one of the same name (regardless of case) is listed.
    bool AddDictionary(kiv::ComPtr<TAbstractDict> dictionary);
    void SetUserDictionary(kiv::ComPtr<TAbstractUserDict> value);
    // Writes the user's changed words; a failure is logged and they stay pending. The module's
    // Done calls it for what a release on another thread left.
    void SaveUserDictionary() noexcept;

private:
    void LoadDictionaries(const std::string& folder, THunSpellLib& lib);
    bool CheckWordLocked(const std::string& word);

    std::mutex lock;
    const std::thread::id guiThread = std::this_thread::get_id();
    bool f_firstCheckAlert = false;
    kiv::ComPtr<TAbstractUserDict> f_UserDict;
    std::vector<kiv::ComPtr<TAbstractDict>> f_Dicts;
};

}  // namespace pagora
