// links: buildup_core kiv_core agent_core sqlite3
// A whole recalculation (ReCalc with day, month and year totals) of kva's build-up load item:
// 100,000 events over 2006-2010 read through the real kernel and network library on loopback,
// ordered, walked and totalled, beside its twin: one SQLite query with window functions over the
// same event rows of kva's database file that gives the time in work, in repair and in reserve
// per year. The run's whole-period and yearly totals must agree with the twin's to the minute.
// The ordering of the event list is shown alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../tests/agent/TreeClient.h"
#include "../../../tests/kiv/KvaKernel.h"
#include "../../../tests/support/ScratchFolders.h"
#include "../../../tests/support/TestPaths.h"
#include "../../support/KvaSession.h"
#include "../../support/KvaTwin.h"
#include "../../support/SharedSetup.h"
#include "agent/DataTables.h"
#include "modules/buildup/calc/Bp_Calc.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace {

using namespace kva::test;
using namespace buildup;

constexpr double kPlain = 17021, kEquipment = 17004, kInOut = 17006;
constexpr uint32_t kAddLoadItem = 60040;
constexpr int kEvents = 100000;
constexpr int kFirstYear = 2006, kLastYear = 2010, kYears = kLastYear - kFirstYear + 1;
// Times are counted in days, so a minute is 1/1440, about 0.000694.
constexpr double kMinute = 1.0 / 1440;

double YearStart(int year) { return kiv::EncodeDate(std::chrono::year{year} / 1 / 1); }

// The time in work, in repair and in reserve of one period, in days.
struct Totals {
    double work = 0, repair = 0, reserve = 0;
};
// The years in order, then the whole period.
using YearTotals = std::array<Totals, kYears + 1>;

// Compares all six entries, the whole period included. A year off by more than a minute fails even
// where another year cancels it in the sum.
bool Agree(const YearTotals& a, const YearTotals& b) {
    const auto near = [](double x, double y) { return std::fabs(x - y) <= kMinute; };
    for (size_t i = 0; i < a.size(); ++i)
        if (!near(a[i].work, b[i].work) || !near(a[i].repair, b[i].repair) || !near(a[i].reserve, b[i].reserve))
            return false;
    return true;
}

// The load item, the session and the calculation settings are made once and shared, so none of
// this is timed. item stays 0 or kernel stays null when a step fails, and Ready reports either.
struct Setup : kivbench::KvaTwinBase {
    kiv::test::ScratchFolder scratch;
    std::unique_ptr<QCoreApplication> app;
    kivtest::HostStrings strings;
    kiv::THostByteDynArrayManager arrays;
    kiv::ComPtr<kiv::TKivoraKernel> kernel;
    std::unique_ptr<TBpParameters> settings;
    double item = 0;
    // QCoreApplication keeps referring to argc and argv for its whole life, so they are members
    // and not locals of the constructor. Their initialisers run before the constructor body that
    // makes the application.
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};

    Setup() : KvaTwinBase({"--demo-buildup"}) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        kiv::SetLogFileName(scratch.Dir() + "/client.log");
        kiv::SetNetLibraryFolder(kivtest::ProgramDir());
        TreeClient admin(kva, "admin");
        const Outcome made = admin.Call(kAddLoadItem, 0);
        if (made.kind != Outcome::Data) return;
        // The first item of the answer carries the new item's number, which both the calculator
        // and the twin's query use.
        item = As<double>(ItemsOf(made.data).at(0).second);
        kiv::ComPtr<kiv::IKivoraSession> session =
            kivbench::OpenKvaSession(kva.Port(), strings, arrays, "admin", kva::test::kAdminPassword);
        if (!kivbench::LoggedIn(session.Get())) return;
        kernel = kiv::test::KernelOver(session, "admin", kva::test::kAdminPassword);
        settings = std::make_unique<TBpParameters>();
        settings->FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        settings->BuildUpNodeID = kPlain;
        // The kernel and the node number are set first, because the parameters are loaded for that
        // node through that kernel.
        settings->LoadParameters();
    }
    ~Setup() {
        // The settings hold a reference to the kernel, so they go before it is finalised.
        settings.reset();
        if (kernel) kernel->FinalizeKernel();
    }
    bool Ready() const { return item != 0 && kernel && settings; }
};

Setup* Get(benchmark::State& state) { return kivbench::SharedSetup<Setup>(state, "no build-up load item at kva"); }

TBldupPropertyRec FiveYears() {
    TBldupPropertyRec p;
    p.StartDate = YearStart(kFirstYear);
    // The end date is the last day itself: 1 January 2011 minus 1 is 31 December 2010. The twin
    // takes the same end as the moment 1 January 2011 begins.
    p.EndDate = YearStart(kLastYear + 1) - 1;
    p.bDays = p.bMonths = p.bYears = true;
    return p;
}

// The yearly and whole-period rows of a run.
bool TotalsOfRun(TBldupData& data, YearTotals& totals) {
    int found = 0;
    for (int32_t i = 0; i < data.Count(); ++i) {
        TFieldsData& v = *data.Get(i).VarData;
        const std::string period = v.FieldByID(-15);
        // Starts at the whole period's slot, index 5. Only a row with another label moves it to a
        // year's slot.
        size_t at = kYears;
        if (period != "Итого за период") {
            // "2008 год" splits into "2008" and " год" and gives index 2. Labels of another shape,
            // such as those of the day and month rows, give year 0 and are skipped by the range
            // test.
            const int year = period.size() > 4 && period.substr(4) == " год" ? std::stoi(period.substr(0, 4)) : 0;
            if (year < kFirstYear || year > kLastYear) continue;
            at = static_cast<size_t>(year - kFirstYear);
        }
        // The cells hold durations as text and are turned back into numbers, in the order of
        // Totals: work, repair, reserve.
        totals[at] = {TextToDuration(v.FieldByID(-12), false), TextToDuration(v.FieldByID(-10), false),
                      TextToDuration(v.FieldByID(-9), false)};
        ++found;
    }
    // Five years and one whole-period row are expected, so a missing year makes the run fail
    // instead of leaving an old value in the array.
    return found == kYears + 1;
}

// The twin's totals: each event other than a non-interrupting one holds its state until the next
// such event (the last until the period's end); the spans are cut at the year boundaries.
bool TotalsOfTwin(Setup& s, YearTotals& totals) {
    const std::string events = "\"" + kva::RowsTableName(static_cast<int64_t>(kInOut)) + "\"";
    const auto column = [](int32_t field) { return "\"" + kva::FieldColumnName(field) + "\""; };
    // Spans and year bounds share one scale: subtracting 2415018.5 from the Julian day counts days
    // from 30 December 1899, which puts 1 January 2006 at 38718. The join keeps spans that overlap
    // a year, and MIN and MAX cut them to it. A span from noon on 31 December 2006 to 18:00 on 1
    // January 2007 adds 0.5 to 2006 and 0.75 to 2007. TOTAL gives 0.0 where SUM would give NULL,
    // so a year without repairs still reads as a number.
    const std::string sql =
        "WITH ev AS (SELECT " + column(601) + " AS d, " + column(602) + " AS t, " + column(603) + " AS code FROM " +
        events + " WHERE " + column(607) + " = ?1 AND " + column(603) +
        " <> 6), "
        "spans AS (SELECT code, d + t AS s, COALESCE(LEAD(d + t) OVER (ORDER BY d, t), ?2) AS e FROM ev), "
        "years(y) AS (SELECT ?3 UNION ALL SELECT y + 1 FROM years WHERE y < ?4), "
        "bounds AS (SELECT y, julianday(printf('%04d-01-01', y)) - 2415018.5 AS ys, "
        "julianday(printf('%04d-01-01', y + 1)) - 2415018.5 AS ye FROM years) "
        "SELECT y, TOTAL(CASE WHEN code = 1 THEN MIN(e, ye) - MAX(s, ys) END), "
        "TOTAL(CASE WHEN code = 2 THEN MIN(e, ye) - MAX(s, ys) END), "
        "TOTAL(CASE WHEN code = 3 THEN MIN(e, ye) - MAX(s, ys) END) "
        "FROM spans JOIN bounds ON s < ye AND e > ys GROUP BY y ORDER BY y";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_double(st, 1, s.item);
    // The end of the last event's span: the start of 2011, so that state runs through the whole of
    // 31 December 2010.
    sqlite3_bind_double(st, 2, YearStart(kLastYear + 1));
    sqlite3_bind_int(st, 3, kFirstYear);
    sqlite3_bind_int(st, 4, kLastYear);
    // The whole period is summed up below and the caller passes the same array on each pass, so
    // without this reset its totals would grow from pass to pass.
    totals = {};
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int year = sqlite3_column_int(st, 0);
        if (year < kFirstYear || year > kLastYear) continue;
        Totals& t = totals[static_cast<size_t>(year - kFirstYear)];
        t = {sqlite3_column_double(st, 1), sqlite3_column_double(st, 2), sqlite3_column_double(st, 3)};
        // The years do not overlap, so their sum is the whole period, and time outside 2006-2010
        // never enters it.
        totals[kYears].work += t.work;
        totals[kYears].repair += t.repair;
        totals[kYears].reserve += t.reserve;
        ++rows;
    }
    sqlite3_finalize(st);
    // A year that no span touches yields no row at all, so fewer than five rows means the data is
    // not what the comparison needs.
    return rows == kYears;
}

void BM_ReCalc(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    YearTotals twin{}, run{};
    // The twin's totals are worked out once before the loop, so the query adds nothing to the
    // calculator's time.
    if (!TotalsOfTwin(*s, twin)) {
        state.SkipWithError("the twin's query failed");
        return;
    }
    for (auto _ : state) {
        TBpCalc calc(nullptr, s->kernel.Get(), 0);
        // The settings are lent to each new calculator, so reading them from kva is not part of
        // the measured recalculation.
        calc.BpParams = s->settings.get();
        try {
            calc.ReCalc(kEquipment, s->item, FiveYears(), false);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        // This comparison runs inside the timed loop, so reading the totals back counts too. The
        // row search is tested first, and run is compared only once all six entries are filled.
        if (!TotalsOfRun(calc.BldupData, run) || !Agree(run, twin)) {
            state.SkipWithError("the run's totals differ from the twin's");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_ReCalc)
    ->Name("BuildupRecalc/load item events:100000 days months years/calculator")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Twin(benchmark::State& state) {
    Setup* s = Get(state);
    if (!s) return;
    YearTotals totals{};
    for (auto _ : state) {
        // The statement is prepared, stepped and finalised on each pass, so SQLite's compiling of
        // the query is part of the twin's time.
        if (!TotalsOfTwin(*s, totals)) {
            state.SkipWithError("the twin's query failed");
            break;
        }
        benchmark::DoNotOptimize(totals);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_Twin)
    ->Name("BuildupRecalc/load item events:100000 days months years/twin")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The event list of the load item (its dates, times and codes) in a shuffled order.
std::vector<TEventItem> ShuffledLoadEvents() {
    // The period has 1826 days, so events lie 0.01826 days, about 26.3 minutes, apart. Event
    // 50,000 falls exactly 913 days after the start.
    const double start = YearStart(kFirstYear), span = YearStart(kLastYear + 1) - start;
    std::vector<TEventItem> events(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        // The moment is split as the event rows store it: floor gives the whole day, and the rest,
        // from 0 up to but not including 1, is the time.
        const double at = start + span * i / kEvents, day = std::floor(at);
        events[static_cast<size_t>(i)].Init(i + 1, day, at - day, 0, 1.0, i % 8 + 1, 0, 0, nullptr, i % 8 + 1, 0);
    }
    // The fixed seed gives the same disorder on each run of the same build, so timings stay
    // comparable.
    std::shuffle(events.begin(), events.end(), std::mt19937(2006));
    return events;
}

void BM_SortEvents(benchmark::State& state) {
    const std::vector<TEventItem> shuffled = ShuffledLoadEvents();
    std::vector<TEventItem> events(shuffled.size());
    for (auto _ : state) {
        // Sorting works in place, so the shuffled order is restored before each pass. Otherwise
        // later passes would sort a sorted list. The refill is kept out of the time.
        state.PauseTiming();
        for (size_t i = 0; i < shuffled.size(); ++i) {
            const TEventItem& e = shuffled[i];
            events[i].Init(e.ID, e.Date, e.Time, e.StartTime, e.EndTime, e.Event, e.RepKind, e.StopCause, nullptr,
                           e.EventRowID, e.Duration);
        }
        state.ResumeTiming();
        SortEvents(events);
        // Makes the compiler treat the sorted list as read, so the sort's writes are not dropped.
        benchmark::ClobberMemory();
    }
    // Only the last pass's list is checked, after the timing. Events with equal date and time may
    // stand in either order.
    const bool ordered = std::is_sorted(events.begin(), events.end(), [](const TEventItem& a, const TEventItem& b) {
        return a.Date < b.Date || (a.Date == b.Date && a.Time < b.Time);
    });
    if (!ordered) state.SkipWithError("the events are not in date and time order");
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_SortEvents)
    ->Name("BuildupRecalc/SortEvents events:100000 shuffled")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
