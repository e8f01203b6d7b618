// links: kivrtl
// The distinct values of pasted and loaded value lists: UniqueValues over 10,000 and 100,000
// variants holding texts and numbers of 10,000 distinct values, beside its twin, a
// std::unordered_set<std::string> over the same variants' text forms.
#include <benchmark/benchmark.h>

#include <QString>
#include <QVariant>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "rtl/core/params/param_list.h"

namespace {

constexpr int kDistinct = 10000;

// count variants drawn from kDistinct values: a quarter texts, a quarter integers, a quarter
// fractions, a quarter whole numbers held as doubles (which meet the integers of their value).
const QVariantList& Values(int count) {
    static std::vector<std::pair<int, QVariantList>> made;
    for (const auto& [n, list] : made)
        if (n == count) return list;
    std::mt19937 random(7);
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int k = static_cast<int>(random() % kDistinct);
        switch (k % 4) {
            case 0: list.append(QString("значение %1").arg(k)); break;
            case 1: list.append(k); break;
            case 2: list.append(k + 0.25); break;
            default: list.append(static_cast<double>(k - 2)); break;
        }
    }
    made.emplace_back(count, std::move(list));
    return made.back().second;
}

// The text forms the twin hashes, made once outside its timing.
const std::vector<std::string>& Texts(int count) {
    static std::vector<std::pair<int, std::vector<std::string>>> made;
    for (const auto& [n, texts] : made)
        if (n == count) return texts;
    std::vector<std::string> texts;
    for (const QVariant& v : Values(count)) texts.push_back(kiv::VariantToString(v));
    made.emplace_back(count, std::move(texts));
    return made.back().second;
}

void BM_UniqueValues(benchmark::State& state) {
    const QVariantList& values = Values(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kiv::UniqueValues(values).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TwinUnorderedSetOfTexts(benchmark::State& state) {
    const std::vector<std::string>& texts = Texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_set<std::string> seen;
        std::vector<const std::string*> out;
        for (const std::string& t : texts)
            if (seen.insert(t).second) out.push_back(&t);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_UniqueValues)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinUnorderedSetOfTexts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
