// Arbitrary bytes as a word list and as a word: the list's words are the non-empty lines,
// upper-cased and sorted, and each is found again by a binary search; any UTF-8 is checked and
// given suggestions by a checker over a small word list without a crash, never more than 10 and
// never the word itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "modules/pagora/spell/spell_checker.h"
#include "modules/pagora/spell/uHunSpellLib.h"
#include "platform/text/CodePages.h"

namespace {

// A checker over a word list in a folder of its own, removed at exit.
struct TFixture {
    TFixture() {
        char pattern[] = "/tmp/kiv-spellfuzz-XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream(dir + "/words.words") << "ПРИВЕТ\nмир\nWindows\nёлка\n";
        checker = kiv::ComPtr<pagora::TSpellChecker>(new pagora::TSpellChecker(dir, pagora::HunSpellLib()));
    }
    ~TFixture() {
        checker.Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    kiv::ComPtr<pagora::TSpellChecker> checker;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFixture fixture;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = pagora::ReadWordList(bytes);
    if (!std::is_sorted(words.begin(), words.end())) std::abort();
    for (const std::string& w : words) {
        if (w.empty() || w.find('\n') != std::string::npos || w.back() == '\r') std::abort();
        if (kiv::platform::MultiByteToWide(65001, w, nullptr, 0) < 0 && !w.empty()) std::abort();
        if (!std::binary_search(words.begin(), words.end(), pagora::AnsiUpperCase(w))) std::abort();
    }
    // The checker takes UTF-8: the input as the lenient conversion reads it.
    const std::string word = kiv::platform::Utf16ToUtf8(kiv::platform::Utf8ToUtf16(bytes));
    const bool ignored = pagora::IsIgnoredWord(word);
    const bool correct = fixture.checker->CheckWord(word);
    if (ignored && !correct) std::abort();
    const std::vector<std::string> suggested = fixture.checker->GetSuggestions(word);
    if (suggested.size() > 10 || std::find(suggested.begin(), suggested.end(), word) != suggested.end()) std::abort();
    return 0;
}
