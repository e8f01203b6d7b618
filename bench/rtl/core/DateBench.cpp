// links: kivrtl
// The elapsed time between two local date-times corrected for seasonal clock shifts, over
// 1,000,000 random pairs from 2000 to 2020, beside the plain difference of the same pairs (the
// twin). Pairs whose ends fall in a skipped hour are left out, so no call raises.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <utility>
#include <vector>

#include "rtl/tools/dates/SeasonDate.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace {

using namespace std::chrono;

constexpr int kPairs = 1000000;

const std::vector<std::pair<double, double>>& Pairs() {
    static const std::vector<std::pair<double, double>> pairs = [] {
        const double first = kiv::EncodeDate(2000y / 1 / 1), last = kiv::EncodeDate(2021y / 1 / 1);
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> date(first, last);
        std::vector<std::pair<double, double>> v;
        v.reserve(kPairs);
        while (v.size() < kPairs) {
            double a = date(random), b = date(random);
            if (a > b) std::swap(a, b);
            try {
                kiv::IntervalBySeasonShiftDate(a, b);
                v.emplace_back(a, b);
            } catch (const kiv::Exception&) {
            }
        }
        return v;
    }();
    return pairs;
}

void BM_IntervalBySeasonShiftDate(benchmark::State& state) {
    const auto& pairs = Pairs();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [from, to] : pairs) sum += kiv::IntervalBySeasonShiftDate(from, to);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_IntervalBySeasonShiftDate)->Unit(benchmark::kMillisecond);

void BM_TwinPlainDifference(benchmark::State& state) {
    const auto& pairs = Pairs();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [from, to] : pairs) {
            benchmark::DoNotOptimize(to);
            sum += to > from ? to - from : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_TwinPlainDifference)->Unit(benchmark::kMillisecond);

}  // namespace
