// The user's own dictionary: the words a user adds, kept in the user's configuration of type 55
// (".пользовательский словарь"), topic "word_list", one item of tag 1 per word in UTF-8. The words
// are held sorted regardless of case behind a lock of their own, so any thread may ask them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "modules/pagora/spell/spell_checker.h"

namespace kiv {
class IKivoraKernel;
class IConfiguration;
}  // namespace kiv

namespace pagora {

inline constexpr int32_t kUserDictionaryConfiguration = 55;

class TDictUD final : public TAbstractUserDict {
public:
    // Loads the user's words from a configuration the kernel makes.
    explicit TDictUD(kiv::IKivoraKernel* kernel);
    ~TDictUD() override;

    std::string GetName() override { return "Словарь пользователя"; }
    // Replaces the words by those stored.
    void Load();
    void Save() override;
    // Adds the word lower-cased unless it is known.
    void AddWord(const std::string& word) override;
    void GetWords(std::vector<std::string>& list) override;
    void SetWords(const std::vector<std::string>& list) override;
    // Known regardless of case.
    bool CheckWord(const std::string& word) override;
    // Every word within a distance below half the word's length, in list order; max is not
    // applied.
    std::vector<std::string> GetSuggestions(const std::string& word, uint8_t max) override;

    bool Modified();

private:
    // A word beside its upper-cased form, by which the list is sorted.
    using TWord = std::pair<std::string, std::string>;
    void SortLocked();
    bool KnownLocked(const std::string& word) const;

    kiv::ComPtr<kiv::IConfiguration> f_Config;
    std::mutex CritSect;
    std::vector<TWord> fWList;
    bool fMod = false;
    // Counts the changes, so that a save that raced with a change leaves the change pending.
    uint64_t changes = 0;
};

}  // namespace pagora
