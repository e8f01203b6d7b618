// links: buildup_core
// The timeline walk of one item over 100,000 events in one year, with day, month and year totals
// (every event code, repair kinds, stop causes and non-interrupting events with their accumulators),
// beside its twin: the same event list charged to work, repair and reserve per day by a flat loop,
// with no periods beyond the day and no detail lists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "modules/buildup/calc/Bp_Calc.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace {

using namespace buildup;

constexpr int kEvents = 100000;
constexpr double kMinute = 1.0 / 1440;

double YearStart() { return kiv::EncodeDate(std::chrono::year{2021} / 1 / 1); }

std::unique_ptr<TBpCalc> MakeCalc() {
    auto calc = std::make_unique<TBpCalc>();
    calc->FParams.bDays = calc->FParams.bMonths = calc->FParams.bYears = true;
    const double start = YearStart();
    calc->FParams.StartDate = calc->CalcStartDate = start;
    calc->FParams.EndDate = start + 364;
    for (int i = 0; i < 4; ++i) {
        calc->lRepDetails.Add().Init(500 + i, "ремонт");
        calc->lStopDetails.Add().Init(600 + i, "причина");
        calc->lNIDetails.Add("событие", 800 + i);
        calc->lReservDetals.Add("резерв", 700 + i);
        calc->lNIRepairDetails.Add("событие", "ремонт", 800 + i, 500 + i);
    }
    std::mt19937 random(2021);
    std::vector<std::pair<int, int>> moments;  // day, minute of the day
    for (int i = 0; i < kEvents - 2; ++i)
        moments.emplace_back(std::uniform_int_distribution<int>(0, 364)(random),
                             std::uniform_int_distribution<int>(0, 1439)(random));
    std::sort(moments.begin(), moments.end());
    calc->lEvents.reserve(kEvents);
    calc->lEvents.emplace_back().Init(-1, start, 0, 0, 1, wsWork, 0, 0, nullptr, 0, 0);
    for (const auto& [day, minute] : moments) {
        const int code = std::uniform_int_distribution<int>(1, 8)(random);
        const int which = std::uniform_int_distribution<int>(0, 3)(random);
        calc->lEvents.emplace_back().Init(1, start + day, minute * kMinute, 0, 1, code, 500 + which, 600 + which,
                                          nullptr, code == wsNotInterrupted ? 800 + which : 700 + which,
                                          code == wsNotInterrupted ? 30 * kMinute : 0);
    }
    calc->lEvents.emplace_back().Init(-1, start + 364, 1, 0, 1, wsWork, 0, 0, nullptr, 0, 0);
    return calc;
}

void BM_WalkTimeline(benchmark::State& state) {
    const auto calc = MakeCalc();
    int32_t rows = 0;
    for (auto _ : state) {
        calc->BldupData.Clear();
        calc->WalkTimeline(0);
        rows = calc->BldupData.Count();
    }
    // 365 days, 12 months, one year and the whole period.
    if (rows != 365 + 12 + 1 + 1) state.SkipWithError("the walk closed another number of periods");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_WalkTimeline)->Unit(benchmark::kMillisecond);

// The twin: per event the time since the previous one goes to the day totals of the state it
// leaves, split at midnights.
void BM_WalkTimelineTwin(benchmark::State& state) {
    const auto calc = MakeCalc();
    const std::vector<TEventItem>& events = calc->lEvents;
    const double start = YearStart();
    std::vector<std::array<double, 3>> days(365);
    for (auto _ : state) {
        std::fill(days.begin(), days.end(), std::array<double, 3>{});
        double previous = start;
        int current = wsWork;
        for (const TEventItem& e : events) {
            const double moment = e.Date + e.Time;
            const size_t slot = current == wsWork ? 0 : current == wsRepair ? 1 : 2;
            while (previous < moment) {
                const double midnight = std::floor(previous) + 1;
                const double until = std::min(midnight, moment);
                days[static_cast<size_t>(std::floor(previous) - start)][slot] += until - previous;
                previous = until;
            }
            if (e.Event != wsNotInterrupted && e.Event != wsUnknown) current = e.Event;
        }
        benchmark::DoNotOptimize(days.data());
        benchmark::ClobberMemory();
    }
    double total = 0;
    for (const auto& d : days) total += d[0] + d[1] + d[2];
    if (std::fabs(total - 365) > 1e-6) state.SkipWithError("the twin lost time");
}
BENCHMARK(BM_WalkTimelineTwin)->Unit(benchmark::kMillisecond);

}  // namespace
