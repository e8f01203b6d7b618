// links: kivrtl
// The period kind that two dates form, over every (begin, end) pair of days of 2023 (365 x 365 =
// 133,225 pairs), beside a plain loop that computes the same month and quarter boundaries of each
// pair (the twin).
#include <benchmark/benchmark.h>

#include "rtl/gui/dropdowns/DateInputModel.h"
#include "rtl/gui/dropdowns/PeriodModel.h"

namespace {

constexpr int kDays = 365;

void BM_AnalysePeriod(benchmark::State& state) {
    const double first = kiv::EncodeYmd(2023, 1, 1);
    for (auto _ : state) {
        int matched = 0;
        for (int b = 0; b < kDays; ++b)
            for (int e = 0; e < kDays; ++e)
                matched += kiv::AnalysePeriod(first + b, first + e).Kind != kiv::TPeriodKind::Any;
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kDays * kDays);
}
BENCHMARK(BM_AnalysePeriod)->Unit(benchmark::kMillisecond);

// The twin: each pair's day, month, month length and quarter start, compared as the table does
// for its first rows.
void BM_PlainBoundaries(benchmark::State& state) {
    const double first = kiv::EncodeYmd(2023, 1, 1);
    for (auto _ : state) {
        int matched = 0;
        for (int b = 0; b < kDays; ++b) {
            const kiv::TYmd db = kiv::DecodeYmd(first + b);
            for (int e = 0; e < kDays; ++e) {
                const kiv::TYmd de = kiv::DecodeYmd(first + e);
                const int last = kiv::DaysInMonth(de.Year, de.Month);
                const bool quarterStart = db.Day == 1 && kiv::QuarterFirstMonth(db.Month) == db.Month;
                matched += (quarterStart && de.Day == last) || (db.Month == de.Month && de.Day == last);
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kDays * kDays);
}
BENCHMARK(BM_PlainBoundaries)->Unit(benchmark::kMillisecond);

}  // namespace
