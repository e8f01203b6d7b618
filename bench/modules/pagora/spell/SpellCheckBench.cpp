// links: pagora_core
// The checker over the installed Russian Hunspell dictionary: CheckWord of a 100,000-word Russian
// text (its words taken from the dictionary, one in twenty misspelt) and GetSuggestions of 1,000
// misspellings through TSpellChecker, beside its twin: Hunspell_spell and Hunspell_suggest (with
// the list's release) called through the same binding on a handle of the same files.
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../../tests/support/TestPaths.h"
#include "modules/pagora/spell/spell_checker.h"
#include "modules/pagora/spell/uHunSpellLib.h"

namespace {

namespace fs = std::filesystem;
using kiv::ComPtr;

constexpr size_t kWords = 100000, kMisspellings = 1000;

// A suggestion takes Hunspell about 85 ms: the short round that only shows the work succeeds asks
// for a few, not a minute and a half of them.
size_t Misspellings() { return std::getenv("KIV_BENCH_SHORT_ROUND") ? 20 : kMisspellings; }

std::string Installed(const char* ext) { return kivtest::ProgramDir() + "/dictionaries/ru_RU." + ext; }

// Swaps the second and third letters (two bytes each in UTF-8 Cyrillic).
std::string Misspelt(const std::string& word) {
    std::string w = word;
    if (w.size() >= 6) std::swap_ranges(w.begin() + 2, w.begin() + 4, w.begin() + 4);
    return w;
}

struct TSetup {
    TSetup() {
        char pattern[] = "/tmp/kiv-spellbench-XXXXXX";
        dir = mkdtemp(pattern);
        fs::create_symlink(Installed("aff"), dir + "/ru_RU.aff");
        fs::create_symlink(Installed("dic"), dir + "/ru_RU.dic");
        // Words of at least five letters from the dictionary's stems, as a text's words.
        std::ifstream dic(Installed("dic"));
        std::vector<std::string> stems;
        std::string line;
        std::getline(dic, line);
        while (stems.size() < 20000 && std::getline(dic, line)) {
            const std::string stem = line.substr(0, line.find('/'));
            if (stem.size() >= 10 && static_cast<unsigned char>(stem[0]) >= 0xD0) stems.push_back(stem);
        }
        for (size_t i = 0; i < kWords && !stems.empty(); ++i) {
            const std::string& stem = stems[(i * 7919) % stems.size()];
            text.push_back(i % 20 == 19 ? Misspelt(stem) : stem);
        }
        for (size_t i = 0, n = Misspellings(); i < n && !stems.empty(); ++i)
            misspellings.push_back(Misspelt(stems[(i * 104729) % stems.size()]));
        pagora::THunSpellLib& lib = pagora::HunSpellLib();
        if (!lib.Load()) return;
        checker = ComPtr<pagora::TSpellChecker>(new pagora::TSpellChecker(dir, lib));
        handle = lib.Create(Installed("aff").c_str(), Installed("dic").c_str());
    }
    ~TSetup() {
        if (handle) pagora::HunSpellLib().Destroy(handle);
        checker.Reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bool Ready(benchmark::State& state) const {
        if (checker && handle && text.size() == kWords && checker->DictCount() == 1) return true;
        state.SkipWithError("no Russian dictionary or no Hunspell library");
        return false;
    }
    std::string dir;
    std::vector<std::string> text, misspellings;
    ComPtr<pagora::TSpellChecker> checker;
    pagora::Hunhandle* handle = nullptr;
};

TSetup& Setup() {
    static TSetup setup;
    return setup;
}

void BM_CheckWord(benchmark::State& state) {
    TSetup& s = Setup();
    if (!s.Ready(state)) return;
    size_t wrong = 0;
    for (auto _ : state) {
        wrong = 0;
        for (const std::string& w : s.text) wrong += !s.checker->CheckWord(w);
        benchmark::DoNotOptimize(wrong);
    }
    if (wrong == 0) state.SkipWithError("no misspelling found");
    state.counters["misspelt"] = static_cast<double>(wrong);
}
BENCHMARK(BM_CheckWord)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckWordTwin(benchmark::State& state) {
    TSetup& s = Setup();
    if (!s.Ready(state)) return;
    pagora::THunSpellLib& lib = pagora::HunSpellLib();
    size_t wrong = 0;
    for (auto _ : state) {
        wrong = 0;
        for (const std::string& w : s.text) wrong += lib.Spell(s.handle, w.c_str()) == 0;
        benchmark::DoNotOptimize(wrong);
    }
    state.counters["misspelt"] = static_cast<double>(wrong);
}
BENCHMARK(BM_CheckWordTwin)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetSuggestions(benchmark::State& state) {
    TSetup& s = Setup();
    if (!s.Ready(state)) return;
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const std::string& w : s.misspellings) count += s.checker->GetSuggestions(w).size();
        benchmark::DoNotOptimize(count);
    }
    if (count == 0) state.SkipWithError("no suggestion");
    state.counters["suggestions"] = static_cast<double>(count);
}
BENCHMARK(BM_GetSuggestions)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GetSuggestionsTwin(benchmark::State& state) {
    TSetup& s = Setup();
    if (!s.Ready(state)) return;
    pagora::THunSpellLib& lib = pagora::HunSpellLib();
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const std::string& w : s.misspellings) {
            char** list = nullptr;
            const int n = lib.Suggest(s.handle, &list, w.c_str());
            for (int i = 0; i < n && i < 10; ++i) count += list[i][0] != 0;
            lib.FreeList(s.handle, &list, n);
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["suggestions"] = static_cast<double>(count);
}
BENCHMARK(BM_GetSuggestionsTwin)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
