/*
 * Holds the user's words in memory as pairs of an upper-cased key and the word itself, sorted so
 * that a lookup is a binary search. The constructor loads them from a configuration topic, and
 * Save writes them back when a change is pending. Methods ending in Locked expect the caller to
 * hold CritSect, which is not recursive.
 */
#include "modules/pagora/spell/uSSpell_dictUD.h"

#include <algorithm>

#include "platform/text/CodePages.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

namespace {

constexpr std::string_view kTopic = "word_list";
constexpr kiv::TBinTag kTagWord = 1;

}  // namespace

TDictUD::TDictUD(kiv::IKivoraKernel* kernel) {
    KIV_ASSERT_MSG(kernel != nullptr, "uSSpell_dictUD");
    f_Config = kernel->CreateConfiguration();
    KIV_ASSERT_MSG(f_Config != nullptr, "uSSpell_dictUD");
    f_Config->Load(kUserDictionaryConfiguration);
    Load();
}

TDictUD::~TDictUD() = default;

void TDictUD::Load() {
    kiv::TMemoryTaggedReader reader(f_Config->GetTopic(kTopic));
    std::vector<TWord> words;
    while (const kiv::TBinTag tag = reader.NextTag()) {
        if (tag != kTagWord) continue;
        std::string word(reader.CurrentTagSize(), '\0');
        reader.GetRaw(word.data(), word.size());
        words.emplace_back(AnsiUpperCase(word), std::move(word));
    }
    // The stored words are parsed before the lock is taken, so other threads wait only for the
    // swap and the sort.
    std::lock_guard guard(CritSect);
    fWList = std::move(words);
    SortLocked();
    fMod = false;
}

void TDictUD::Save() {
    std::vector<uint8_t> bytes;
    uint64_t saved = 0;
    {
        std::lock_guard guard(CritSect);
        if (!fMod) return;
        kiv::TMemoryTaggedWriter writer;
        for (const TWord& word : fWList) writer.PutRaw(kTagWord, word.second.data(), word.second.size());
        bytes = writer.ToByteArray();
        // The count is taken together with the bytes, and storing runs without the lock. If a word
        // is added meanwhile, changes goes from, say, 4 to 5, no longer equals saved, and fMod
        // stays set for the next Save.
        saved = changes;
    }
    f_Config->SetTopic(kTopic, std::move(bytes));
    f_Config->Store();
    std::lock_guard guard(CritSect);
    if (changes == saved) fMod = false;
}

void TDictUD::AddWord(const std::string& word) {
    std::lock_guard guard(CritSect);
    if (KnownLocked(word)) return;
    std::string lower = AnsiLowerCase(word);
    // "Hello" is held as "hello" under the key "HELLO"; adding "HELLO" later finds that key and
    // changes nothing.
    fWList.emplace_back(AnsiUpperCase(lower), std::move(lower));
    SortLocked();
    fMod = true;
    ++changes;
}

void TDictUD::GetWords(std::vector<std::string>& list) {
    std::lock_guard guard(CritSect);
    list.clear();
    for (const TWord& word : fWList) list.push_back(word.second);
}

void TDictUD::SetWords(const std::vector<std::string>& list) {
    std::lock_guard guard(CritSect);
    fWList.clear();
    // Unlike AddWord, this keeps the case given and does not drop duplicates.
    for (const std::string& word : list) fWList.emplace_back(AnsiUpperCase(word), word);
    SortLocked();
    fMod = true;
    ++changes;
}

bool TDictUD::CheckWord(const std::string& word) {
    std::lock_guard guard(CritSect);
    return KnownLocked(word);
}

std::vector<std::string> TDictUD::GetSuggestions(const std::string& word, uint8_t) {
    const std::u16string checked = kiv::platform::Utf8ToUtf16(word);
    std::lock_guard guard(CritSect);
    std::vector<std::string> result;
    for (const TWord& listed : fWList)
        if (IsNearWord(kiv::platform::Utf8ToUtf16(listed.second), checked)) result.push_back(listed.second);
    return result;
}

bool TDictUD::Modified() {
    std::lock_guard guard(CritSect);
    return fMod;
}

// Pairs compare by key first, the order KnownLocked searches by, so each change to fWList must end
// here before the lock is released.
void TDictUD::SortLocked() { std::sort(fWList.begin(), fWList.end()); }

bool TDictUD::KnownLocked(const std::string& word) const {
    const std::string key = AnsiUpperCase(word);
    const auto it = std::lower_bound(fWList.begin(), fWList.end(), key,
                                     [](const TWord& listed, const std::string& k) { return listed.first < k; });
    return it != fWList.end() && it->first == key;
}

}  // namespace pagora
