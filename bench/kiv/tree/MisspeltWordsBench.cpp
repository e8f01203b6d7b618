// links: kiv_core
// The misspelt words of a 10 MB node content (tagged items holding paragraphs of Russian text in
// Windows-1251, one word in twelve misspelt) through a checker over Hunspell, against Hunspell's
// own check of the same words in a loop (the twin): what the walk adds to the checking itself.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../../tests/rtl/SynEdit/HunspellChecker.h"
#include "kiv/tree/find/FindInTree.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

const std::vector<std::string> kWords = {"таблица",    "заказов",     "клиента",    "поставка",  "договор", "накладная",
                                         "получатель", "отправитель", "количество", "стоимость", "документ"};
const std::vector<std::string> kWrong = {"таблеца", "закозов", "клеента", "поставко"};

struct TFixture {
    test::TinyRussianDictionary dictionary{kWords};
    test::THunspellChecker checker{dictionary.Aff(), dictionary.Dic()};
    std::vector<uint8_t> content;
    std::vector<std::string> asked;  // the words the walk hands the checker, in order

    TFixture() {
        TMemoryTaggedWriter writer;
        size_t n = 0;
        while (writer.MemorySize() < (10u << 20)) {
            std::string paragraph;
            for (int w = 0; w < 40; ++w, ++n) {
                paragraph += n % 12 == 11 ? kWrong[n / 12 % kWrong.size()] : kWords[n % kWords.size()];
                paragraph += w % 10 == 9 ? ". " : " ";
            }
            writer.PutAnsi(4, stringToCP1251(paragraph));
        }
        const auto* bytes = static_cast<const uint8_t*>(writer.Memory());
        content.assign(bytes, bytes + writer.MemorySize());
        // The words the walk asks about, taken once with a checker that records them.
        class TRecorder : public TImplements<TInterfacedObject, ISpellChecker> {
        public:
            std::vector<std::string>* out = nullptr;
            bool CheckWord(const std::string& word) override {
                out->push_back(word);
                return true;
            }
            std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
            ComPtr<ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
            bool IsReady(bool) override { return true; }
        } recorder;
        recorder.out = &asked;
        CollectMisspelledWords(content, recorder);
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_MisspeltWordsWalk(benchmark::State& state) {
    TFixture& f = Fixture();
    size_t found = 0;
    for (auto _ : state) {
        found = CollectMisspelledWords(f.content, f.checker).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["words"] = static_cast<double>(f.asked.size());
    state.counters["misspelt"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.content.size()));
}
BENCHMARK(BM_MisspeltWordsWalk)->Unit(benchmark::kMillisecond);

void BM_HunspellSameWords(benchmark::State& state) {
    TFixture& f = Fixture();
    Hunspell speller(f.dictionary.Aff().c_str(), f.dictionary.Dic().c_str());
    size_t wrong = 0;
    for (auto _ : state) {
        wrong = 0;
        for (const std::string& w : f.asked) wrong += speller.spell(w) ? 0 : 1;
        benchmark::DoNotOptimize(wrong);
    }
    state.counters["words"] = static_cast<double>(f.asked.size());
    state.counters["misspelt"] = static_cast<double>(wrong);
}
BENCHMARK(BM_HunspellSameWords)->Unit(benchmark::kMillisecond);

}  // namespace
