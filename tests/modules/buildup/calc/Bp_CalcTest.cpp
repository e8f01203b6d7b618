/*
 * Drives TBpCalc::WalkTimeline over hand-built event timelines and compares the rows it leaves in
 * BldupData with values worked out beforehand. A Timeline of Ev entries describes a run; MakeCalc
 * turns it into a calculator holding a starting point, the events in order of time and a closing
 * point, and the walk appends the period rows. Small helpers flatten rows and their detail tables
 * into strings, so one comparison covers many columns. Figures from before the run come in through
 * AddSource and two in-memory table doubles, which have to be attached before the walk. Other
 * tests check invariants over random timelines, error exits and the free date functions without
 * hand-built rows.
 */
#include "modules/buildup/calc/Bp_Calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>

#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/dates/SeasonDate.h"

namespace buildup {
namespace {

using namespace std::chrono;

// Moments are doubles counted in days, so a time of day is a fraction: 08:30 is 8 * kHour + 30 *
// kMinute = 510/1440. Durations use the same unit, which is why a period of 36 hours is 1.5.
constexpr double kHour = 1.0 / 24;
constexpr double kMinute = 1.0 / 1440;
constexpr double kSecond = 1.0 / 86400;

// Takes day, month, year, in the order the row labels print them. The result is a day number, so
// adding 1 gives the next day and adding Hm(...) a moment within the day.
double At(int d, unsigned m, int y) { return kiv::EncodeDate(year{y} / m / d); }
// Serves both as a time of day and as a duration: Hm(30) is 1.25 days, a length of 30 hours.
double Hm(int h, int m = 0) { return h * kHour + m * kMinute; }

// The directory rows of the accumulators every fixture calculator holds.
constexpr double kRepairA = 501, kRepairB = 502, kCauseA = 601, kCauseB = 602, kReserveRow = 701, kNIRow = 801;

// One event of a timeline in the short form the tests write. Two fields change their meaning for
// wsUnknown: repKind then holds the beginning and cause the end of the daily time window, and
// MakeCalc passes them on as such.
struct Ev {
    double date;
    double time;
    // One of the ws... state codes. wsNotInterrupted and wsUnknown do not name a state the run
    // could close in, which MakeCalc takes into account for the closing point.
    int32_t code;
    double repKind = 0;
    double cause = 0;
    // Directory row of the event itself, such as kNIRow for a non-interrupting event or
    // kReserveRow for a reserve; it picks the detail row the time is booked on.
    double row = 0;
    double duration = 0;
    // Additional values as (text, field id) pairs. Left empty, the event item gets a null pointer
    // instead of an empty container.
    std::vector<std::pair<std::string, int32_t>> extra = {};
    // The starting and closing points carry -1, so ordinary events differ from them; the damaged
    // events of one test use 17 so that the id can be looked for in the error message.
    double id = 1;
};

// A run described by aggregate initialisation, so the order of the fields matters to the tests
// that list values without names, such as {..., d1, 1, 0.5} for endTime and coeff.
struct Timeline {
    // The dates in here are overwritten by MakeCalc with start and end; a test sets only the
    // switches.
    TBldupPropertyRec params;
    int32_t startState;
    double start;
    std::vector<Ev> events;
    double end;
    // Time of day of the closing point. The default 1 is the midnight that ends the end day, so a
    // run from d1 to d3 covers three whole days, 72 hours, and not two.
    double endTime = 1;
    // Multiplies work time alone: with 0.5, six hours of work show as 3:00 while 18 hours of
    // repair stay 18:00.
    double coeff = 1;
    double dayShift = 0;
    double startCause = 0;  // the stop cause in force at the start
};

// Appends one event item at the end of lEvents, so call order is timeline order. startTime and
// endTime are the daily window; the default 0 to 1 is the whole day.
void AddEvent(TBpCalc& calc, const Ev& e, double startTime = 0, double endTime = 1) {
    // The reference holds only until the next emplace_back may move the items, so the item is
    // filled completely before returning.
    TEventItem& item = calc.lEvents.emplace_back();
    std::unique_ptr<TFieldsData> extra;
    if (!e.extra.empty()) {
        extra = std::make_unique<TFieldsData>();
        for (const auto& [value, id] : e.extra) extra->Add(value, id);
    }
    item.Init(e.id, e.date, e.time, startTime, endTime, e.code, e.repKind, e.cause, std::move(extra), e.row,
              e.duration);
}

// A calculator with the starting point, the events and the closing point (carrying the last
// event's state), and one accumulator of each sort.
std::unique_ptr<TBpCalc> MakeCalc(const Timeline& t) {
    // Every call builds a calculator of its own. Rows and accumulators gather inside it, so
    // sharing one between cases would mix their figures.
    auto calc = std::make_unique<TBpCalc>();
    calc->FParams = t.params;
    // The copy of the switches has to come before the two dates, or it would overwrite them.
    calc->FParams.StartDate = t.start;
    calc->FParams.EndDate = t.end;
    calc->CalcStartDate = t.start;
    calc->CalcCoeff = t.coeff;
    calc->DayBeginningShift = t.dayShift;
    // The order of these Add calls is the order of the detail rows in the expected strings: repair
    // 501 before 502, cause 601 before 602. Tests also reach the repair accumulators by index, 0
    // for kRepairA and 1 for kRepairB.
    calc->lRepDetails.Add().Init(kRepairA, "Капитальный");
    calc->lRepDetails.Add().Init(kRepairB, "Текущий");
    calc->lStopDetails.Add().Init(kCauseA, "Износ");
    calc->lStopDetails.Add().Init(kCauseB, "Нет нагрузки");
    calc->lNIDetails.Add("Обход", kNIRow);
    calc->lNIRepairDetails.Add("Обход", "Капитальный", kNIRow, kRepairA);
    calc->lReservDetals.Add("Резерв", kReserveRow);
    // The starting point is an event at time 0 of the start date that carries the state and, if
    // given, the stop cause in force before the first real event.
    AddEvent(*calc, {t.start, 0, t.startState, 0, t.startCause, 0, 0, {}, -1});
    // For wsUnknown the window goes in as the extra arguments; other events get the whole-day
    // window by default.
    for (const Ev& e : t.events)
        if (e.code == wsUnknown)
            AddEvent(*calc, e, e.repKind, e.cause);  // a mode change carries its window
        else
            AddEvent(*calc, e);
    // With no events the closing point repeats the start state, so a run of pure work ends in
    // work. The date and time of the copied event are not used; t.end and t.endTime replace them
    // below.
    Ev last = t.events.empty() ? Ev{0, 0, t.startState} : t.events.back();
    // Neither a mode change nor a non-interrupting event is a state the run can be in, so the
    // closing point falls back to wsWork.
    if (last.code == wsUnknown || last.code == wsNotInterrupted) last = Ev{0, 0, wsWork};
    AddEvent(*calc, {t.end, t.endTime, last.code, last.repKind, last.cause, last.row, 0, {}, -1});
    return calc;
}

// A row's values in their order, joined by '|'.
std::string Texts(TBpRow& row) {
    std::string s;
    // An empty value still gets its bar, so columns keep their places: "01.03.2021|||24:00" is a
    // label, empty start and stop texts, then the work time.
    for (int32_t i = 0; i < row.VarData->Count(); ++i) s += (i ? "|" : "") + row.VarData->Get(i).Value;
    return s;
}

// Lists the rows in the order the walk closed them: days first, then the totals that end with
// them, the whole period last.
std::vector<std::string> AllTexts(TBpCalc& calc) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < calc.BldupData.Count(); ++i) rows.push_back(Texts(calc.BldupData.Get(i)));
    return rows;
}

// Values: label | start texts | stop texts | work | idle | repair | out of repair | reserve |
// out of reserve | fault | starts | NI time | NI count | stops | repair stops | out of repair stops |
// repairs | starts from repair | starts from stop | reserve stops | out of reserve stops | faults.
const char* const kDay1Work = "01.03.2021|||24:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0";
const char* const kDay2Work = "02.03.2021|||24:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0";
const char* const kDay3Work = "03.03.2021|||24:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0";

// Three consecutive days shared by most timelines; the third is also the usual end date.
const double d1 = At(1, 3, 2021), d2 = At(2, 3, 2021), d3 = At(3, 3, 2021);

// Repair from 20:00 on the first day to 08:00 on the third: 4 + 24 + 8 = 36 hours of repair and 20
// + 16 = 36 hours of work. Both the row test and the detail test use it, so a change here has to
// be carried into both tables.
Timeline RepairAcrossDays() {
    return {{.bDays = true}, wsWork, d1, {{d1, Hm(20), wsRepair, kRepairA, kCauseA}, {d3, Hm(8), wsWork}}, d3};
}
// Repair from 08:00 to 16:00 with a non-interrupting event of 2:00:20 inside it. The event does
// not shorten the 8 hours of repair, and its 20 seconds exist to tell rounded figures from
// unrounded ones.
Timeline NonInterruptingDuringRepair() {
    return {{.bDays = true},
            wsWork,
            d1,
            {{d2, Hm(8), wsRepair, kRepairA, kCauseA},
             {d2, Hm(10), wsNotInterrupted, 0, 0, kNIRow, Hm(2) + 20 * kSecond},
             {d2, Hm(16), wsWork}},
            d3};
}
// Fault from 10:00, reserve from 12:00 to midnight: 10 hours of work and 14 idle, split into 2 of
// fault and 12 of reserve. Passing from one stop into the other counts neither a second stop nor a
// reserve stop.
Timeline ReserveAfterFault() {
    return {{}, wsWork, d1, {{d1, Hm(10), wsFault, 0, kCauseA}, {d1, Hm(12), wsReserv, 0, kCauseB, kReserveRow}}, d1};
}

// One timeline with the full list of rows it must give. The rows are compared as a whole, so a
// missing, extra or misplaced row fails the case as well as a wrong figure.
struct GoldenCase {
    const char* name;
    Timeline timeline;
    std::vector<const char*> rows;
};

// Each case can be checked by hand from its timeline. The decade run has 6, 10 and 5 days, thus
// 144, 240 and 120 hours, 504 together; the quarter run has 14 days of February and 31 of March,
// 45 * 24 = 1080 hours, then 240 in April. Where several stops follow one another, idle time is
// their sum: 8 hours of reserve and 14 of repair give 22:00.
TEST(Bp_Calc, RowsOfTimelinesMatchTheirHandWorkedValues) {
    // A time text with a leading blank, such as " 20:00", was appended to a text that was still
    // empty because the day already had an event; on the first day that event is the starting
    // point. Without the blank, as in "8:00" on the third day, the event was the first of its day.
    const GoldenCase cases[] = {
        {"three days, only the two points",
         {{.bDays = true}, wsWork, d1, {}, d3},
         {kDay1Work, kDay2Work, kDay3Work,
          "Итого за период|||72:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"a decade run from the 5th to the 25th",
         {{.bDecades = true}, wsWork, At(5, 3, 2021), {}, At(25, 3, 2021)},
         {"03.2021 : декада 1|||144:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "03.2021 : декада 2|||240:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "03.2021 : декада 3|||120:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "Итого за период|||504:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"quarters close at 1 April, not at 1 March",
         {{.bQuarters = true}, wsWork, At(15, 2, 2021), {}, At(10, 4, 2021)},
         {"2021 : квартал 1|||1080:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "2021 : квартал 2|||240:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "Итого за период|||1320:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"a repair across two days: each day counts it, the third starts out of it",
         RepairAcrossDays(),
         {"01.03.2021|| 20:00|20:00|4:00|4:00|0:00|0:00|0:00|0:00|0|0:00|0|1|1|0|1|0|0|0|0|0",
          "02.03.2021|||0:00|24:00|24:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|1|0|0|0|0|0",
          "03.03.2021|8:00||16:00|8:00|8:00|0:00|0:00|0:00|0:00|1|0:00|0|0|0|0|1|1|0|0|0|0",
          "Итого за период|||36:00|36:00|36:00|0:00|0:00|0:00|0:00|1|0:00|0|1|1|0|1|1|0|0|0|0"}},
        {"a start at 08:00 and a repair at 10:00 of one day",
         {{.bDays = true}, wsReserv, d1, {{d2, Hm(8), wsWork}, {d2, Hm(10), wsRepair, kRepairA, kCauseA}}, d2},
         {"01.03.2021|||0:00|24:00|0:00|0:00|24:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "02.03.2021|8:00| 10:00|2:00|22:00|14:00|0:00|8:00|0:00|0:00|1|0:00|0|1|1|0|1|0|1|0|0|0",
          "Итого за период|||2:00|46:00|14:00|0:00|32:00|0:00|0:00|1|0:00|0|1|1|0|1|0|1|0|0|0"}},
        {"two stops on one day, the first the day's first event",
         {{.bDays = true}, wsWork, d1, {{d2, Hm(9), wsFault, 0, kCauseA}, {d2, Hm(11), wsOutOfReserv, 0, kCauseB}}, d2},
         {kDay1Work, "02.03.2021||9:00 11:00|9:00|15:00|0:00|0:00|0:00|13:00|2:00|0|0:00|0|1|0|0|0|0|0|0|0|1",
          "Итого за период|||33:00|15:00|0:00|0:00|0:00|13:00|2:00|0|0:00|0|1|0|0|0|0|0|0|0|1"}},
        {"a reserve after a fault stop changes no counter",
         ReserveAfterFault(),
         {"Итого за период|||10:00|14:00|0:00|0:00|12:00|0:00|2:00|0|0:00|0|1|0|0|0|0|0|0|0|1"}},
        {"a repair then the closing point with code 1",
         {{}, wsWork, d1, {{d1, Hm(10), wsRepair, kRepairA, kCauseA}}, d2},
         {"Итого за период|||10:00|38:00|38:00|0:00|0:00|0:00|0:00|0|0:00|0|1|1|0|1|0|0|0|0|0"}},
        {"a non-interrupting event of 2 hours during a repair",
         NonInterruptingDuringRepair(),
         {kDay1Work, "02.03.2021| 16:00|8:00|16:00|8:00|8:00|0:00|0:00|0:00|0:00|1|2:00|1|1|1|0|1|1|0|0|0|0", kDay3Work,
          "Итого за период|||64:00|8:00|8:00|0:00|0:00|0:00|0:00|1|2:00|1|1|1|0|1|1|0|0|0|0"}},
        {"a mode change to an 08:00-20:00 window",
         {{.bDays = true}, wsWork, d1, {{d3, 0, wsUnknown, Hm(8), Hm(20)}}, d3},
         {kDay1Work, kDay2Work, "03.03.2021|||12:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "Итого за период|||60:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"the end time of day 12:00 ends the last day at noon",
         {{.bDays = true, .IsTimeEndDate = true}, wsWork, d1, {}, d2, Hm(12)},
         {kDay1Work, "01.03.2021|||12:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
          "Итого за период|||36:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"without the end time of day the last day ends at midnight",
         {{.bDays = true}, wsWork, d1, {}, d2, Hm(12)},
         {kDay1Work, kDay2Work, "Итого за период|||48:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"no whole row beside other totals",
         {{.bMonths = true, .DontShowWhole = true}, wsWork, d1, {}, d2},
         {"03.2021|||48:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"the whole row stays when it is the only total",
         {{.DontShowWhole = true}, wsWork, d1, {}, d2},
         {"Итого за период|||48:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0"}},
        {"a coefficient of 0.5 scales work alone",
         {{}, wsWork, d1, {{d1, Hm(6), wsRepair, kRepairA}}, d1, 1, 0.5},
         {"Итого за период|||3:00|18:00|18:00|0:00|0:00|0:00|0:00|0|0:00|0|1|1|0|1|0|0|0|0|0"}},
        {"additional values of one day joined by position",
         {{.bDays = true},
          wsWork,
          d1,
          {{d2, Hm(8), wsFault, 0, kCauseA, 0, 0, {{"A", 901}, {"x", 902}}},
           {d2, Hm(10), wsWork, 0, 0, 0, 0, {{"B", 901}, {"", 902}}}},
          d3},
         {kDay1Work, "A;B|x|02.03.2021| 10:00|8:00|22:00|2:00|0:00|0:00|0:00|0:00|2:00|1|0:00|0|1|0|0|0|0|0|0|0|1",
          kDay3Work, "Итого за период|||70:00|2:00|0:00|0:00|0:00|0:00|2:00|1|0:00|0|1|0|0|0|0|0|0|0|1"}},
    };
    for (const GoldenCase& c : cases) {
        // Adds the case name to failure messages, since all the cases share the same assertion
        // line.
        SCOPED_TRACE(c.name);
        const auto calc = MakeCalc(c.timeline);
        calc->WalkTimeline(0);
        // The literals become std::string so that EXPECT_EQ compares the text and not the
        // pointers.
        const std::vector<std::string> expected(c.rows.begin(), c.rows.end());
        EXPECT_EQ(AllTexts(*calc), expected);
    }
}

// Rounds to the nearest minute instead of cutting off, because sums of day fractions may land just
// below a whole number: 119.9999 minutes has to read as 120.
int Minutes(double t) { return static_cast<int>(std::lround(t / kMinute)); }

// Detail rows as "directory row, minutes and counts", one row after another.
std::string RepairRows(TBpRow& row) {
    // Columns are directory row, minutes, stops, repairs and starts. "501 240 1 1 0;" means repair
    // kind 501 ran for 4 hours, was stopped for once, counted once as a repair and was not left by
    // a start.
    std::string s;
    for (int32_t i = 0; i < row.RepDetails->Count(); ++i) {
        const TRepairDetailsRow& r = row.RepDetails->Get(i);
        s += std::to_string(int(r.IDDirRow)) + " " + std::to_string(Minutes(r.Time)) + " " +
             std::to_string(r.StopCount) + " " + std::to_string(r.Quantity) + " " + std::to_string(r.StartCount) + ";";
    }
    return s;
}
std::string StopRows(TBpRow& row) {
    // Columns are directory row of the cause, minutes and stops, so "601 840 1;" is one stop of 14
    // hours.
    std::string s;
    for (int32_t i = 0; i < row.StopDetails->Count(); ++i) {
        const TDetailsRow& r = row.StopDetails->Get(i);
        s += std::to_string(int(r.IDDirRow)) + " " + std::to_string(Minutes(r.Time)) + " " +
             std::to_string(r.StopCount) + ";";
    }
    return s;
}
// Takes the table instead of the row because NIDetails and ReservDetails have the same type and
// are both printed with it.
std::string NIRows(TNIDetailsData& rows) {
    std::string s;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        const TNIDetailsRow& r = rows.Get(i);
        for (const double t : {r.EventDirRow}) s += std::to_string(int(t));
        // Four times come first: total, during repair, during reserve, during idle out of repair;
        // the four counts follow in the same order. "801 120 120 0 0 1 1 0 0;" is one event of two
        // hours that fell entirely into a repair.
        for (const double t : {r.Time, r.RepairTime, r.ReservTime, r.OutOfRepairTime})
            s += " " + std::to_string(Minutes(t));
        for (const int32_t n : {r.Count, r.RepairCount, r.ReservCount, r.OutOfRepairCount})
            s += " " + std::to_string(n);
        s += ";";
    }
    return s;
}
// One entry per pair of event and repair kind, so "801 501 120 1;" says that event 801 took 120
// minutes during repair 501, once.
std::string NIRepairRows(TBpRow& row) {
    std::string s;
    for (int32_t i = 0; i < row.NIRepairDetails->Count(); ++i) {
        const TNIRepairDetailsRow& r = row.NIRepairDetails->Get(i);
        s += std::to_string(int(r.EventDirRow)) + " " + std::to_string(int(r.RepairDirRow)) + " " +
             std::to_string(Minutes(r.Times)) + " " + std::to_string(r.Counts) + ";";
    }
    return s;
}

// Expected detail strings of one closed row, next to the two figures of its record that the value
// texts do not show.
struct DetailCase {
    // Index into BldupData, counted from 0 in closing order; rows that add nothing new can be left
    // out of a run.
    int32_t row;
    const char* repairs;
    const char* stops;
    const char* ni;
    const char* niRepairs;
    const char* reserves;
    // The date of the period's last day, which for a whole-period row is the end date of the run.
    double period;
    // Calendar length in days, so the whole row of a three-day run expects 3.
    double calendar;
};

// Checks how time is spread over the detail rows. In the repair across two days the repair kind
// gets its share of each day, 240 + 1440 + 480 = 2160 minutes. The cause row is expected to show
// minutes on the day the stop ends, 480, and in the whole row, 2160, while its stop is counted on
// the first day.
TEST(Bp_Calc, DetailRowsAndFiguresOfClosedPeriods) {
    struct Run {
        const char* name;
        Timeline timeline;
        std::vector<DetailCase> rows;
    };
    // The detail row of the non-interrupting event exists even when no such event happened, with
    // all eight figures at zero.
    const char* const kNoNI = "801 0 0 0 0 0 0 0 0;";
    const Run runs[] = {
        {"a repair across two days",
         RepairAcrossDays(),
         {{0, "501 240 1 1 0;502 0 0 0 0;", "601 0 1;602 0 0;", kNoNI, "801 501 0 0;", "701 0 0 0 0 0 0 0 0;", d1, 1},
          {1, "501 1440 0 1 0;502 0 0 0 0;", "601 0 0;602 0 0;", kNoNI, "801 501 0 0;", "701 0 0 0 0 0 0 0 0;", d2, 1},
          {2, "501 480 0 1 1;502 0 0 0 0;", "601 480 0;602 0 0;", kNoNI, "801 501 0 0;", "701 0 0 0 0 0 0 0 0;", d3, 1},
          {3, "501 2160 1 1 1;502 0 0 0 0;", "601 2160 1;602 0 0;", kNoNI, "801 501 0 0;", "701 0 0 0 0 0 0 0 0;", d3,
           3}}},
        {"a non-interrupting event during a repair",
         NonInterruptingDuringRepair(),
         {{1, "501 480 1 1 1;502 0 0 0 0;", "601 480 1;602 0 0;", "801 120 120 0 0 1 1 0 0;", "801 501 120 1;",
           "701 0 0 0 0 0 0 0 0;", d2, 1},
          {2, "501 0 0 0 0;502 0 0 0 0;", "601 0 0;602 0 0;", kNoNI, "801 501 0 0;", "701 0 0 0 0 0 0 0 0;", d3, 1},
          {3, "501 480 1 1 1;502 0 0 0 0;", "601 480 1;602 0 0;", "801 120 120 0 0 1 1 0 0;", "801 501 120 1;",
           "701 0 0 0 0 0 0 0 0;", d3, 3}}},
        {"a reserve after a fault stop",
         ReserveAfterFault(),
         {{0, "501 0 0 0 0;502 0 0 0 0;", "601 840 1;602 0 0;", kNoNI, "801 501 0 0;", "701 720 0 0 0 0 0 0 0;", d1,
           1}}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const auto calc = MakeCalc(run.timeline);
        calc->WalkTimeline(0);
        for (const DetailCase& c : run.rows) {
            SCOPED_TRACE(c.row);
            // Stops the test before Get would be asked for a row that the walk did not produce.
            ASSERT_LT(c.row, calc->BldupData.Count());
            TBpRow& row = calc->BldupData.Get(c.row);
            EXPECT_EQ(RepairRows(row), c.repairs);
            EXPECT_EQ(StopRows(row), c.stops);
            EXPECT_EQ(NIRows(*row.NIDetails), c.ni);
            EXPECT_EQ(NIRepairRows(row), c.niRepairs);
            EXPECT_EQ(NIRows(*row.ReservDetails), c.reserves);
            EXPECT_DOUBLE_EQ(row.DataRec.Period, c.period);
            // Compared with a tolerance because the length is put together from day fractions,
            // where the last digits may differ.
            EXPECT_NEAR(row.DataRec.CalcInterval, c.calendar, 1e-9);
        }
    }
}

// Pins where rounding happens. The record keeps the non-interrupting time to the second, whereas
// work, repair and idle time in the same record and the time in the detail row are whole minutes.
TEST(Bp_Calc, RowFiguresAreRoundedToMinutesButNonInterruptingTime) {
    auto calc = MakeCalc(NonInterruptingDuringRepair());
    calc->WalkTimeline(0);
    TBpDataRec& day2 = calc->BldupData.Get(1).DataRec;
    // 2:00:20 stays as it is here, while the detail row checked next has lost the 20 seconds.
    EXPECT_NEAR(day2.NotInterruptedTime, Hm(2) + 20 * kSecond, 1e-12);
    EXPECT_DOUBLE_EQ(calc->BldupData.Get(1).NIDetails->Get(0).Time, Hm(2));
    EXPECT_EQ(day2.NotInterruptedCount, 1);
    EXPECT_EQ(day2.RepairQuantity, 1);
    EXPECT_EQ(day2.StartRepairCounts, 1);
    EXPECT_EQ(day2.NamePeriod.Text(), "02.03.2021");

    // 10:00:30 of work rounds up to 10:01, 13:59:30 of repair up to 14:00; 10:00:29 rounds down.
    calc = MakeCalc({{}, wsWork, d1, {{d1, Hm(10) + 30 * kSecond, wsRepair, kRepairA}}, d1});
    calc->WalkTimeline(0);
    TBpDataRec& whole = calc->BldupData.Get(0).DataRec;
    // Work and repair are rounded each on its own, so 10:01 and 14:00 add up to 24:01 for a day of
    // 24:00. Checks that add up figures of a row therefore need a tolerance.
    EXPECT_DOUBLE_EQ(whole.BldupTime, Hm(10, 1));
    EXPECT_DOUBLE_EQ(whole.RepairTime, Hm(14));
    EXPECT_DOUBLE_EQ(whole.StopTime, Hm(14));
    EXPECT_EQ(Texts(calc->BldupData.Get(0)),
              "Итого за период|||10:01|14:00|14:00|0:00|0:00|0:00|0:00|0|0:00|0|1|1|0|1|0|0|0|0|0");
    EXPECT_EQ(whole.NamePeriod.Text(), "Итого за период");
    // Assigning the new calculator destroys the previous one, and the reference taken from it must
    // not be used after this point.
    calc = MakeCalc({{}, wsWork, d1, {{d1, Hm(10) + 29 * kSecond, wsRepair, kRepairA}}, d1});
    calc->WalkTimeline(0);
    EXPECT_DOUBLE_EQ(calc->BldupData.Get(0).DataRec.BldupTime, Hm(10));
}

// Ties positions to field ids. The additional value comes first, then the 22 fixed values in the
// order listed above kDay1Work, so -15 is the label and -12 the work time; a reordering would
// shift the columns in the expected strings of the other tests.
TEST(Bp_Calc, RowValuesCarryTheResultFieldIdsInTheirOrder) {
    auto calc =
        MakeCalc({{.bDays = true},
                  wsWork,
                  d1,
                  {{d2, Hm(8), wsFault, 0, 0, 0, 0, {{"A", 901}}}, {d2, Hm(9), wsWork, 0, 0, 0, 0, {{"B", 901}}}},
                  d3});
    calc->WalkTimeline(0);
    // Three day rows and the whole row; the indexes 1 and 3 used below rely on it.
    ASSERT_EQ(calc->BldupData.Count(), 4);
    TFieldsData& day = *calc->BldupData.Get(1).VarData;
    const std::vector<int32_t> expected = {901, -15, -14, -13, -12, -11, -10, -43, -9, -21, -23, -8,
                                           -34, -29, -7,  -6,  -42, -39, -37, -35, -5, -20, -24};
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < day.Count(); ++i) ids.push_back(day.Get(i).ID);
    EXPECT_EQ(ids, expected);
    // Both events of the day carry a value for field 901, and these are joined with a semicolon in
    // event order.
    EXPECT_EQ(day.FieldByID(901), "A;B");
    // The day's first event replaces the texts, a further one appends after a blank.
    EXPECT_EQ(day.FieldByID(-14), " 9:00");
    EXPECT_EQ(day.FieldByID(-13), "8:00");
    // Other rows carry neither additional values nor time texts.
    EXPECT_EQ(calc->BldupData.Get(3).VarData->Get(0).ID, -15);
    EXPECT_EQ(calc->BldupData.Get(3).VarData->FieldByID(-13), "");
}

// On 31 October 2010 the clock was set back, which makes that day 25 hours long. October then has
// 31 * 24 + 1 = 745 hours, both as work time and as calendar time. With days beginning at 08:00
// the night of the change belongs to the day that began on the 30th, so the extra hour moves to
// the first row.
TEST(Bp_Calc, CalendarTimeFollowsTheSeasonalClockAndTheDayBeginning) {
    struct Row {
        const char* work;
        // In days, so the extra hour shows as kHour added to the number of days.
        double calendar;
    };
    struct Case {
        const char* name;
        Timeline timeline;
        // Runs the walk with the seasonal correction switched off; the month is then 744 hours
        // long.
        bool correctionOff;
        std::vector<Row> rows;
    };
    const double oct1 = At(1, 10, 2010), oct30 = At(30, 10, 2010), oct31 = At(31, 10, 2010);
    const Case cases[] = {
        {"a month over the autumn change of 2010",
         {{.bMonths = true}, wsWork, oct1, {}, oct31},
         false,
         {{"745:00", 31 + kHour}, {"745:00", 31 + kHour}}},
        {"the same month with the correction off",
         {{.bMonths = true}, wsWork, oct1, {}, oct31},
         true,
         {{"744:00", 31}, {"744:00", 31}}},
        {"midnight days: the change falls into the second",
         {{.bDays = true}, wsWork, oct30, {}, oct31},
         false,
         {{"24:00", 1}, {"25:00", 1 + kHour}, {"49:00", 2 + kHour}}},
        {"days beginning at 08:00: the change falls into the first",
         {{.bDays = true, .DayBeginning = true}, wsWork, oct30, {}, oct31, 1, 1, Hm(8)},
         false,
         {{"25:00", 1 + kHour}, {"24:00", 1}, {"49:00", 2 + kHour}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto calc = MakeCalc(c.timeline);
        {
            // The optional creates the guard just for the cases that ask for it, and the enclosing
            // braces end it right after the walk. The cases that follow expect the extra hour
            // again, so it must not outlive this one.
            std::optional<kiv::TSeasonStartGuard> off;
            if (c.correctionOff) off.emplace(kiv::kSeasonCorrectionOff);
            calc->WalkTimeline(0);
        }
        // The loop below indexes the expected rows with the same i, so the counts have to agree
        // first.
        ASSERT_EQ(calc->BldupData.Count(), static_cast<int32_t>(c.rows.size()));
        for (int32_t i = 0; i < calc->BldupData.Count(); ++i) {
            TBpRow& row = calc->BldupData.Get(i);
            EXPECT_EQ(row.VarData->FieldByID(-12), c.rows[size_t(i)].work) << i;
            EXPECT_NEAR(row.DataRec.CalcInterval, c.rows[size_t(i)].calendar, 1e-9) << i;
        }
    }
}

using FieldRow = std::map<std::string, double, std::less<>>;

// A table held in memory with a cursor, standing in for a detail table of the source data. Reading
// past the last row or asking for an unknown field throws from at(), so a misspelt field name
// fails the test instead of giving zero.
class DetailTableDouble : public IBpDetailTable {
public:
    explicit DetailTableDouble(std::vector<FieldRow> rows) : rows_(std::move(rows)) {}
    void First() override { at_ = 0; }
    void Next() override { ++at_; }
    // True at once for an empty table, so a loop that tests Eof before reading does not touch a
    // row.
    bool Eof() const override { return at_ >= rows_.size(); }
    double FieldAsFloat(std::string_view field) const override { return rows_.at(at_).at(std::string(field)); }
    // Fields are stored as doubles throughout; counts are rounded to the nearest integer on
    // reading.
    int32_t FieldAsInteger(std::string_view field) const override {
        return static_cast<int32_t>(std::lround(FieldAsFloat(field)));
    }

private:
    std::vector<FieldRow> rows_;
    size_t at_ = 0;
};

// Hands out tables by their id and records each request, so a test can check which tables were
// opened, for which parent row and in what order.
class SourceTablesDouble : public IBpSourceTables {
public:
    // Keyed by a double, which works because the ids are small whole numbers and compare exactly.
    std::map<double, std::vector<FieldRow>> tables;
    std::vector<std::array<double, 4>> opened;
    std::unique_ptr<IBpDetailTable> OpenElements(int32_t dataLink, double tableId, double parentTableId,
                                                 double parentRowId) override {
        opened.push_back({double(dataLink), tableId, parentTableId, parentRowId});
        // operator[] creates an entry for an id that was not filled in, so such a table comes back
        // empty instead of failing. The rows are copied, which gives each opened table a cursor of
        // its own.
        return std::make_unique<DetailTableDouble>(tables[tableId]);
    }
};

// All four ids differ, so arguments passed in the wrong order would show up in the recorded calls.
constexpr double kSrcTable = 10, kRepairTable = 11, kStopTable = 12, kSrcRow = 77;

// Appends one item of earlier figures and sets the table ids the calculator uses to open its
// details. Just the row id, start date, work time and repair kind are filled; tests set further
// figures through slSrcBldup afterwards. The key becomes part of the row label in the last-repair
// walks.
void AddSource(TBpCalc& calc, std::string key, double repKind, double startDate, double bldup) {
    auto item = std::make_unique<TBldupItem>();
    item->Init(kSrcRow, startDate, bldup, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, repKind);
    // Ownership of the item passes to the calculator's list here, so later changes go through
    // slSrcBldup[i].Item.
    calc.slSrcBldup.push_back({std::move(key), std::move(item)});
    calc.FSrcTableID = kSrcTable;
    calc.FRepairTableID = kRepairTable;
    calc.FStopCauseTableID = kStopTable;
}

// The since-start row adds the source to the run: work 100 + 24 + 10 = 134 hours, repair 10 + 14 +
// 24 = 48 hours, stops 3 + 1, repair stops 2 + 1. The day switch is on, yet a single day row comes
// out, with its texts but without any time.
TEST(Bp_Calc, OperationStartModeAddsTheSourceAndWalksNoDays) {
    auto calc =
        MakeCalc({{.bDays = true, .bOperationStart = true}, wsWork, d1, {{d2, Hm(10), wsRepair, kRepairA}}, d3});
    // The calculator is given the address of this local object, so it has to exist for as long as
    // a walk may read from it.
    SourceTablesDouble tables;
    // The 20 seconds here and the 40 seconds in the next table test rounding of the source
    // details: 10:00:20 enters as 600 minutes and 3:00:40 as 181.
    tables.tables[kRepairTable] = {{{"Repair", kRepairA}, {"StopCount", 2}, {"RepairTime", Hm(10) + 20 * kSecond}}};
    tables.tables[kStopTable] = {{{"StopCause", kCauseB}, {"StopCount", 4}, {"StopTime", Hm(3) + 40 * kSecond}}};
    calc->SourceTables = &tables;
    AddSource(*calc, "", 0, At(1, 1, 2020), Hm(100));
    TBldupItem& src = *calc->slSrcBldup[0].Item;
    src.StartCount = 5;
    src.RepairTime = Hm(10);
    src.RepairStopCount = 2;
    src.WholeStopCount = 3;
    src.FaultCount = 1;
    src.FaultTime = Hm(3);  // neither the fault time nor idle out of repair is added
    src.OutOfRepairTime = Hm(4);
    calc->WalkTimeline(0);
    const std::vector<std::string> expected = {
        "01.03.2021||10:00|0:00|0:00|0:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
        "С начала эксплуатации|||134:00|48:00|48:00|0:00|0:00|0:00|0:00|5|0:00|0|4|3|0|1|0|0|0|0|1"};
    EXPECT_EQ(AllTexts(*calc), expected);
    ASSERT_EQ(calc->BldupData.Count(), 2);
    TBpRow& row = calc->BldupData.Get(1);
    // 600 minutes from the source and 38 hours from the run give 2880; the 2 stops of the source
    // and the one of the run give 3, for stops and repairs alike.
    EXPECT_EQ(RepairRows(row), "501 2880 3 3 0;502 0 0 0 0;");
    // The repair in the run has no stop cause, so the cause rows contain the source's figures
    // alone.
    EXPECT_EQ(StopRows(row), "601 0 0;602 181 4;");
    EXPECT_DOUBLE_EQ(row.DataRec.Period, d3);
    // 2020 is a leap year: 365 days from 2 January 2020 to the end of the year's last day, then 31
    // + 28 + 3 days of 2021, 427 in all.
    EXPECT_NEAR(row.DataRec.CalcInterval, 427, 1e-9);  // from 2 January 2020 to the end of 3 March 2021
    EXPECT_DOUBLE_EQ(row.DataRec.DatePostRepair, 0);   // the repair still runs at the end
    EXPECT_DOUBLE_EQ(calc->BldupData.Get(0).DataRec.Period, d1);
    // The repair table is opened before the stop cause table, each once and for the same parent
    // row.
    const std::vector<std::array<double, 4>> opened = {{1, kRepairTable, kSrcTable, kSrcRow},
                                                       {1, kStopTable, kSrcTable, kSrcRow}};
    EXPECT_EQ(tables.opened, opened);
}

// The since-start walk differs from the ordinary one at a few transitions: a fault stop after an
// out-of-reserve stop and a repair after a fault keep the stop cause, a reserve after a fault takes
// it and dates the end of the stops, and starts and stops out of demounting append their texts.
TEST(Bp_Calc, SinceStartTransitionsDifferFromTheOrdinaryOnes) {
    const double d4 = At(4, 3, 2021);
    struct Case {
        const char* name;
        Timeline timeline;
        const char* last;  // the last row's values; empty: not compared
        const char* stops;
        double datePostRepair;
        double demounting;
    };
    // Out of reserve for 34 hours, fault for 22, repair for 4, 60 idle hours in all. The
    // since-start walk books all 3600 minutes on the first cause; the ordinary one leaves 34
    // hours, 2040 minutes, there and books 26 hours, 1560 minutes, on the new cause.
    const std::vector<Ev> outOfReserveFaultRepair = {
        {d2, Hm(10), wsFault, 0, kCauseB}, {d3, Hm(8), wsRepair, kRepairA, kCauseB}, {d3, Hm(12), wsWork}};
    // The fault lasts 30 hours and the reserve 18. Since start they are split into 1800 and 1080
    // minutes by cause; the ordinary walk keeps all 2880 on the first.
    const std::vector<Ev> faultReserve = {{d2, Hm(6), wsReserv, 0, kCauseB}};
    // 30 hours of demounting, then 25 of work and 17 idle out of repair. Demounting is part of
    // neither work nor idle time, so it is checked on the record itself.
    const std::vector<Ev> demountingStartIdle = {{d2, Hm(6), wsWork}, {d3, Hm(7), wsOutOfRepair, 0, kCauseB}};
    const Case cases[] = {
        {"since start: out of reserve, fault, repair keep the first cause",
         {{.bDays = true, .bOperationStart = true}, wsOutOfReserv, d1, outOfReserveFaultRepair, d4, 1, 1, 0, kCauseA},
         "С начала эксплуатации|||36:00|60:00|4:00|0:00|0:00|34:00|22:00|1|0:00|0|0|0|0|1|1|0|0|0|0",
         "601 3600 0;602 0 0;",
         d3,
         0},
        {"ordinary: the fault and the repair take the new cause",
         {{}, wsOutOfReserv, d1, outOfReserveFaultRepair, d4, 1, 1, 0, kCauseA},
         "Итого за период|||36:00|60:00|4:00|0:00|0:00|34:00|22:00|1|0:00|0|0|0|0|1|1|0|0|0|0",
         "601 2040 0;602 1560 0;",
         -1,
         0},
        {"since start: a reserve after a fault takes its cause and dates the end",
         {{.bDays = true, .bOperationStart = true}, wsFault, d1, faultReserve, d2, 1, 1, 0, kCauseA},
         "С начала эксплуатации|||0:00|48:00|0:00|0:00|18:00|0:00|30:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
         "601 1800 0;602 1080 0;",
         d2,
         0},
        {"ordinary: a reserve after a fault changes nothing",
         {{}, wsFault, d1, faultReserve, d2, 1, 1, 0, kCauseA},
         "Итого за период|||0:00|48:00|0:00|0:00|18:00|0:00|30:00|0|0:00|0|0|0|0|0|0|0|0|0|0",
         "601 2880 0;602 0 0;",
         -1,
         0},
        {"since start: a start out of demounting and a stop into idle",
         {{.bDays = true, .bOperationStart = true}, wsDemounting, d1, demountingStartIdle, d3},
         "С начала эксплуатации|||25:00|17:00|0:00|17:00|0:00|0:00|0:00|1|0:00|0|1|0|1|0|0|0|0|0|0",
         "601 0 0;602 0 1;",
         -1,
         Hm(30)},
    };
    // Start and stop texts of the day row, found by case name. Ordinary cases have no entry
    // because they produce no day row.
    const std::map<std::string, std::pair<const char*, const char*>> dayTexts = {
        // The since-start walk closes its day row only at the end: it shows the texts of the run.
        {cases[0].name, {"12:00", ""}},
        {cases[2].name, {"", "6:00"}},
        {cases[4].name, {" 6:00", " 7:00"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto calc = MakeCalc(c.timeline);
        // A marker that is no real date: if it is still there after the walk, no transition has
        // set the field.
        calc->DatePostRepair = -1;
        calc->WalkTimeline(0);
        TBpRow& last = calc->BldupData.Get(calc->BldupData.Count() - 1);
        EXPECT_EQ(Texts(last), c.last);
        EXPECT_EQ(StopRows(last), c.stops);
        EXPECT_DOUBLE_EQ(calc->DatePostRepair, c.datePostRepair);
        EXPECT_NEAR(last.DataRec.DemountingTime, c.demounting, 1e-9);
        if (const auto it = dayTexts.find(c.name); it != dayTexts.end()) {
            // The day row is read at index 0, so the since-start run must have given exactly that
            // row and the final one.
            ASSERT_EQ(calc->BldupData.Count(), 2);
            TFieldsData& day = *calc->BldupData.Get(0).VarData;
            EXPECT_EQ(day.FieldByID(-14), it->second.first);
            EXPECT_EQ(day.FieldByID(-13), it->second.second);
        }
    }
}

// Each walk follows one source item. The first restarts at the repair of kind A at 10:00 on d4,
// leaving 12 hours of repair and 2 + 24 = 26 of work. The second has a kind without priority and
// runs through: 98 hours of work plus 50 from the source is 148, with 10 + 12 hours of repair.
TEST(Bp_Calc, LastRepairWalksRestartAtTheTrackedKindOrAHigherPriority) {
    const double d4 = At(4, 3, 2021), d5 = At(5, 3, 2021);
    auto calc = MakeCalc({{.bLastRepairs = true},
                          wsWork,
                          d1,
                          {{d2, Hm(10), wsRepair, kRepairB},
                           {d2, Hm(20), wsWork},
                           {d4, Hm(10), wsRepair, kRepairA},
                           {d4, Hm(22), wsWork}},
                          d5});
    // No rows are set, so any detail table opened in this test is empty and the expected detail
    // figures come from the timeline alone.
    SourceTablesDouble tables;
    calc->SourceTables = &tables;
    calc->hasRepairPriority = true;
    // The larger number ranks higher. That is why the third item, which follows kind B with
    // priority 1, also restarts at the later repair of kind A with priority 2 and ends with the
    // same figures as the first.
    calc->lRepDetails.Get(0).priority = 2;
    calc->lRepDetails.Get(1).priority = 1;
    AddSource(*calc, "КР", kRepairA, At(1, 1, 2020), Hm(50));
    AddSource(*calc, "ТР", 503, At(1, 1, 2020), Hm(50));  // a kind without priority restarts nothing
    AddSource(*calc, "СР", kRepairB, At(1, 1, 2020), Hm(50));
    struct Case {
        const char* texts;
        const char* repairs;
        double calendar;
        double repairKind;
    };
    const Case cases[] = {
        {"От последнего ремонта: КР|||26:00|12:00|12:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|1|0|0|0|0|0",
         "501 720 0 1 0;502 0 0 0 0;", 1 + Hm(14), kRepairA},
        {"От последнего ремонта: ТР|||148:00|22:00|22:00|0:00|0:00|0:00|0:00|2|0:00|0|2|2|0|2|2|0|0|0|0",
         "501 720 1 1 1;502 600 1 1 1;", 5, 503},
        {"От последнего ремонта: СР|||26:00|12:00|12:00|0:00|0:00|0:00|0:00|0|0:00|0|0|0|0|1|0|0|0|0|0",
         "501 720 0 1 0;502 0 0 0 0;", 1 + Hm(14), kRepairB},
    };
    // The same calculator is walked three times, with i choosing the source item. Each walk adds
    // one row after the earlier ones, and its figures must not contain anything left over from the
    // walk before.
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Put back before each walk so that the date found afterwards was set by that walk.
        calc->DatePostRepair = -1;
        calc->WalkTimeline(i);
        ASSERT_EQ(calc->BldupData.Count(), i + 1);
        TBpRow& row = calc->BldupData.Get(i);
        EXPECT_EQ(Texts(row), cases[i].texts);
        EXPECT_EQ(RepairRows(row), cases[i].repairs);
        // A restarted row covers 10:00 on d4 to the end of d5, one day and 14 hours, which is the
        // 12 + 26 hours of its time columns. The row without a restart spans all five days.
        EXPECT_NEAR(row.DataRec.CalcInterval, cases[i].calendar, 1e-9);
        EXPECT_DOUBLE_EQ(row.DataRec.RepairKind, cases[i].repairKind);
        EXPECT_DOUBLE_EQ(row.DataRec.DatePostRepair, d4);  // the last start out of a repair
        EXPECT_DOUBLE_EQ(row.DataRec.Period, d5);
        EXPECT_EQ(row.DataRec.NamePeriod.Text(), row.VarData->FieldByID(-15));
    }
}

// Three stretches follow one another: January without data, February from the source, then the
// calculated day 1 March. The source row takes its idle time as repair plus reserve, 5 + 2 = 7
// hours; the 7 hours of fault time set on the item do not appear in it.
TEST(Bp_Calc, SourceRowsDescribeTheTimeBeforeTheCalculation) {
    // Builds a fresh calculator for each case. The start date in the parameters is moved back to 1
    // January after MakeCalc, while the timeline itself still begins on d1; the gap between them
    // is what the source rows describe.
    const auto make = [](bool startItem, TBldupPropertyRec params) {
        auto calc = MakeCalc({params, wsWork, d1, {}, d1});
        calc->FParams.StartDate = At(1, 1, 2021);
        calc->PeriodSrcDataNeeded = true;
        // The start item puts the beginning of the source data at 1 February, which leaves January
        // as a stretch without data.
        if (startItem) calc->bi_start = std::make_unique<TBuildupStartItem>(At(1, 2, 2021));
        AddSource(*calc, "", 0, At(1, 2, 2021), Hm(100) + 20 * kSecond);
        TBldupItem& src = *calc->slSrcBldup[0].Item;
        src.StartCount = 3;
        src.RepairTime = Hm(5);
        src.RepairStopCount = 1;
        src.ReservTime = Hm(2);
        src.ReservStopCount = 1;
        src.WholeStopCount = 2;
        src.FaultCount = 1;
        src.FaultTime = Hm(7);
        return calc;
    };
    SourceTablesDouble tables;
    // The rows stand in the opposite order to the accumulators, so the expected result can come
    // out only if kinds are matched by id and not by position.
    tables.tables[kRepairTable] = {{{"Repair", kRepairB}, {"StopCount", 7}, {"RepairTime", Hm(1)}},
                                   {{"Repair", kRepairA}, {"StopCount", 1}, {"RepairTime", Hm(5) + 20 * kSecond}}};
    tables.tables[kStopTable] = {{{"StopCause", kCauseA}, {"StopCount", 2}, {"StopTime", Hm(3) + 40 * kSecond}}};

    auto calc = make(true, {.bDays = true});
    calc->SourceTables = &tables;
    calc->WalkTimeline(0);
    const std::vector<std::string> expected = {
        "За период с 01.01.2021 по 31.01.2021 - нет данных|||0|0|0|0|0|0|0|0|0|0|0|0",
        "За период с 01.02.2021 по "
        "28.02.2021|||100:00|7:00|5:00|0:00|2:00|0:00|0:00|3|0:00|0|2|1|0|0|0|0|1|0|1|0:00|0:00",
        kDay1Work, "Итого за период|||124:00|7:00|5:00|0:00|2:00|0:00|0:00|3|0:00|0|2|1|0|0|0|0|1|0|1"};
    // An assertion that ends the test, because the checks below take rows 0, 1 and 3 by index.
    ASSERT_EQ(AllTexts(*calc), expected);
    TBpRow& none = calc->BldupData.Get(0);
    EXPECT_DOUBLE_EQ(none.DataRec.Period, At(31, 1, 2021));
    EXPECT_EQ(none.DataRec.NamePeriod.Text(), "За период с 01.01.2021 по 31.01.2021 - нет данных");
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < none.VarData->Count(); ++i) ids.push_back(none.VarData->Get(i).ID);
    // A row without data has 15 values instead of 22, and they are plain "0" instead of "0:00"
    // after the texts.
    EXPECT_EQ(ids, (std::vector<int32_t>{-15, -14, -13, -12, -11, -10, -9, -21, -23, -8, -7, -6, -5, -20, -24}));
    EXPECT_EQ(RepairRows(none), "501 0 0 0 0;502 0 0 0 0;");
    EXPECT_EQ(StopRows(none), "601 0 0;602 0 0;");
    TBpRow& source = calc->BldupData.Get(1);
    EXPECT_DOUBLE_EQ(source.DataRec.Period, At(28, 2, 2021));
    EXPECT_DOUBLE_EQ(source.DataRec.BldupTime, Hm(100) + 20 * kSecond);  // figures unrounded
    EXPECT_DOUBLE_EQ(source.DataRec.CalcInterval, 0);
    // The source row has two values more than the others, placed after the 22 usual ones at
    // indexes 22 and 23.
    EXPECT_EQ(source.VarData->Get(22).ID, -40);
    EXPECT_EQ(source.VarData->Get(23).ID, -41);
    EXPECT_EQ(RepairRows(source), "501 300 1 1 0;502 60 7 7 0;");
    EXPECT_EQ(StopRows(source), "601 181 2;602 0 0;");
    TBpRow& whole = calc->BldupData.Get(3);
    // 100 hours of the source and 24 of the run; the 20 seconds that the source row still has are
    // gone after rounding.
    EXPECT_DOUBLE_EQ(whole.DataRec.BldupTime, Hm(124));
    // Counted from the day after the source's start date: 27 days of February and 1 March make 28.
    EXPECT_NEAR(whole.DataRec.CalcInterval, 28, 1e-9);  // the source's start date opens the whole period
    EXPECT_EQ(RepairRows(whole), "501 300 1 1 0;502 60 7 7 0;");

    struct Case {
        const char* name;
        bool startItem;
        TBldupPropertyRec params;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"without a start item the source row begins at the run's start",
         false,
         {.bDays = true},
         {"За период с 01.01.2021 по 28.02.2021", "01.03.2021", "Итого за период"}},
        {"no source rows when the whole period is all that is asked", true, {}, {"Итого за период"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the calculator and thereby destroys the one whose rows were referenced above,
        // so those references end here.
        calc = make(c.startItem, c.params);
        calc->SourceTables = &tables;
        calc->WalkTimeline(0);
        std::vector<std::string> labels;
        for (int32_t i = 0; i < calc->BldupData.Count(); ++i)
            labels.push_back(calc->BldupData.Get(i).VarData->FieldByID(-15));
        EXPECT_EQ(labels, c.labels);
    }
}

// A moment that cannot be used must raise an error that names the event, and must not lose the
// rows closed before it. In each run the first day is complete when the walk reaches the second,
// so one row remains.
TEST(Bp_Calc, DamagedMomentsAndSkippedHoursEndTheWalkKeepingEarlierRows) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Ev bad;
    };
    const Case cases[] = {
        {"a date that is not a number", {nan, Hm(1), wsWork, 0, 0, 0, 0, {}, 17}},
        {"an infinite time of day", {At(3, 3, 2021), inf, wsWork, 0, 0, 0, 0, {}, 17}},
        {"an infinite duration", {At(3, 3, 2021), Hm(1), wsNotInterrupted, 0, 0, kNIRow, inf, {}, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = MakeCalc({{.bDays = true}, wsWork, d1, {{d2, Hm(8), wsRepair, kRepairA}}, d3});
        // Placed straight into the list, between the repair and the closing point, so that
        // MakeCalc does not derive the closing state or time from the damaged event.
        calc->lEvents.insert(calc->lEvents.begin() + 2, TEventItem{});
        calc->lEvents[2].Init(c.bad.id, c.bad.date, c.bad.time, 0, 1, c.bad.code, 0, 0, nullptr, c.bad.row,
                              c.bad.duration);
        try {
            calc->WalkTimeline(0);
            // Reached only if the walk returned normally, which would mean the damaged value had
            // been accepted.
            ADD_FAILURE() << "no error";
        } catch (const BuildupError& e) {
            // The message is searched for the id given to the damaged event, without fixing the
            // rest of the wording.
            EXPECT_NE(e.Message().find("17"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(calc->BldupData.Count(), 1);  // the first day was closed before
    }

    // 28 March 2010 02:30 never existed: the clock went from 02:00 to 03:00.
    auto calc =
        MakeCalc({{.bDays = true}, wsWork, At(27, 3, 2010), {{At(28, 3, 2010), Hm(2, 30), wsRepair}}, At(28, 3, 2010)});
    try {
        calc->WalkTimeline(0);
        ADD_FAILURE() << "no error";
    } catch (const BuildupError&) {
        ADD_FAILURE() << "the seasonal clock's own error is expected";
    } catch (const kiv::Exception& e) {
        // rfind with position 0 can match just at the beginning, so this tests that the message
        // starts with the given text.
        EXPECT_EQ(e.Message().rfind("Несуществующее время: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(calc->BldupData.Count(), 1);
}

// Covers the free functions directly, without a calculator, at the edges of their ranges.
TEST(Bp_Calc, WindowArithmeticAndPeriodStarts) {
    struct WindowCase {
        double from, to, time, before;
    };
    // The time before a moment is cut to the window: for 08:00 to 20:00 it is 0 at 07:00, 4 hours
    // at 12:00 and stays at 12 hours from 20:00 on.
    const WindowCase windows[] = {
        {Hm(8), Hm(20), Hm(7), 0},       {Hm(8), Hm(20), Hm(8), 0},       {Hm(8), Hm(20), Hm(12), Hm(4)},
        {Hm(8), Hm(20), Hm(20), Hm(12)}, {Hm(8), Hm(20), Hm(21), Hm(12)}, {0, 1, Hm(6), Hm(6)},
    };
    for (const WindowCase& c : windows) {
        EXPECT_NEAR(WindowTimeBefore(d1, c.from, c.to, c.time), c.before, 1e-12) << c.time;
        EXPECT_NEAR(WindowLength(d1, c.from, c.to), c.to - c.from, 1e-12);
    }
    struct FullDaysCase {
        double last, previous, from, to, time;
    };
    // The number of days between the two dates times the window length: two days of 08:00 to 20:00
    // give 2 * 0.5 = 1. A window whose beginning equals its end counts as the full day, so two
    // days give 2.
    const FullDaysCase fullDays[] = {
        {d3, d3, 0, 1, 0},
        {d2, d1, 0, 1, 1},
        {d3, d1, Hm(8), Hm(20), 1},
        {d3, d1, Hm(6), Hm(6), 2},
    };
    for (const FullDaysCase& c : fullDays)
        EXPECT_NEAR(FullDaysTime(c.last, c.previous, c.from, c.to), c.time, 1e-12) << c.last - c.previous;
    struct StartCase {
        TDataKind kind;
        double date, start;
    };
    // Decades begin on the 1st, 11th and 21st, so the 20th belongs to the second and the 21st
    // opens the third. Days and the whole period return the date unchanged, including its time of
    // day.
    const StartCase starts[] = {
        {dkDecades, At(10, 2, 2021), At(1, 2, 2021)},  {dkDecades, At(20, 2, 2021), At(11, 2, 2021)},
        {dkDecades, At(21, 2, 2021), At(21, 2, 2021)}, {dkMonths, At(31, 1, 2021), At(1, 1, 2021)},
        {dkQuarters, At(30, 9, 2021), At(1, 7, 2021)}, {dkQuarters, At(1, 4, 2021), At(1, 4, 2021)},
        {dkYears, At(5, 6, 2021), At(1, 1, 2021)},     {dkDays, At(5, 6, 2021) + 0.5, At(5, 6, 2021) + 0.5},
        {dkWhole, At(5, 6, 2021), At(5, 6, 2021)},
    };
    for (const StartCase& c : starts) EXPECT_DOUBLE_EQ(PeriodStartDate(c.kind, c.date), c.start) << int(c.kind);

    DetailTableDouble table({{{"Repair", 5}, {"StopCount", 1}}, {{"Repair", 7}, {"StopCount", 2}}});
    EXPECT_TRUE(LocateByFieldValue(table, "Repair", 7));
    EXPECT_EQ(table.FieldAsInteger("StopCount"), 2);  // the table stands on the row found
    // The row with 5 lies before the one just found, so this succeeds only if the search goes back
    // to the first row.
    EXPECT_TRUE(LocateByFieldValue(table, "Repair", 5));
    EXPECT_EQ(table.FieldAsInteger("StopCount"), 1);
    EXPECT_FALSE(LocateByFieldValue(table, "Repair", 9));
    // A table without rows must give false without reading a field.
    DetailTableDouble empty({});
    EXPECT_FALSE(LocateByFieldValue(empty, "Repair", 5));
}

// The kind of a row, read from its label.
int KindOfLabel(const std::string& label) {
    // The words are tested first; what is left are plain dates, told apart by length: "01.03.2021"
    // has 10 characters and is a day, "03.2021" has 7 and is a month.
    if (label.find("декада") != std::string::npos) return dkDecades;
    if (label.find("квартал") != std::string::npos) return dkQuarters;
    if (label.find("год") != std::string::npos) return dkYears;
    if (label.find("Итого") != std::string::npos) return dkWhole;
    return label.size() == 10 ? dkDays : dkMonths;
}

// Random well-formed timelines without mode changes: the periods of every kind tile the run, and
// each row's work, idle and demounting time fill its calendar time.
TEST(Bp_Calc, RandomTimelinesAccountForEveryMinuteOfEachPeriod) {
    // The fixed seed repeats the same sequence with a given standard library, so a failure can be
    // reproduced by its run number.
    std::mt19937 random(20261229);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    // Close to the end of a year on purpose of coverage: spans of 12 days or more cross a year and
    // quarter boundary, and 120 days reach 19 April.
    const double start = At(20, 12, 2020);
    const int32_t states[] = {wsWork, wsRepair, wsReserv, wsOutOfReserv, wsFault, wsDemounting, wsOutOfRepair};
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        // 0 gives a run of a single day, which still has to close a row of each kind.
        const int span = pick(0, 120);
        // Counts the starting and closing points too, so 2 means a timeline without events.
        const int count = pick(2, 500);
        std::vector<std::pair<int, int>> moments;  // day offset, minute of the day
        for (int i = 0; i < count - 2; ++i) moments.emplace_back(pick(0, span), pick(0, 1439));
        // Events are appended in the order given, so they must be sorted by time here. Several may
        // fall on the same minute, which makes stretches of zero length part of the test.
        std::sort(moments.begin(), moments.end());
        Timeline t{{.bYears = true, .bQuarters = true, .bMonths = true, .bDecades = true, .bDays = true},
                   states[pick(0, 6)],
                   start,
                   {},
                   start + span};
        for (const auto& [day, minute] : moments) {
            const int32_t code = pick(1, 8);
            t.events.push_back({start + day, minute * kMinute, code, pick(0, 1) ? kRepairA : kRepairB,
                                pick(0, 1) ? kCauseA : kCauseB, code == wsNotInterrupted ? kNIRow : kReserveRow,
                                pick(0, 600) * kMinute});
        }
        auto calc = MakeCalc(t);
        // Marks about one repair in ten as non-interrupting; the bounds leave out the starting and
        // closing points.
        for (size_t i = 1; i + 1 < calc->lEvents.size(); ++i)
            if (calc->lEvents[i].Event == wsRepair && pick(0, 9) == 0) calc->lEvents[i].nonInterrupted = true;
        calc->WalkTimeline(0);

        // For each kind, the moment its rows have reached so far: the run's start plus the
        // calendar lengths of the rows already seen.
        std::array<double, kDataKindCount> ends;
        ends.fill(start);
        // The last Period seen for each kind; -1 lies before any date used here, so the first row
        // passes the check.
        std::array<double, kDataKindCount> periods;
        periods.fill(-1);
        double lastEnd = start;
        // A run of span + 1 days has at least that many day rows.
        ASSERT_GT(calc->BldupData.Count(), span);
        for (int32_t i = 0; i < calc->BldupData.Count(); ++i) {
            SCOPED_TRACE(i);
            TBpRow& row = calc->BldupData.Get(i);
            const TBpDataRec& r = row.DataRec;
            // Repair, reserve and fault time are parts of StopTime and are not added again. The
            // extra minute leaves room for the separate rounding of the figures.
            EXPECT_NEAR(r.BldupTime + r.StopTime + r.DemountingTime, r.CalcInterval, kMinute + 1e-9);
            for (const int32_t n :
                 {r.StartCount, r.StopCount, r.RepStopCount, r.RepairQuantity, r.StartRepairCounts, r.StartReservCounts,
                  r.ResStopCount, r.OutOfResStopCount, r.NotInterruptedCount, r.FaultCount, r.OutOfRepairCount})
                EXPECT_GE(n, 0);
            for (int32_t j = 0; j < row.RepDetails->Count(); ++j) {
                EXPECT_GE(row.RepDetails->Get(j).StopCount, 0);
                EXPECT_GE(row.RepDetails->Get(j).Quantity, 0);
                EXPECT_GE(row.RepDetails->Get(j).StartCount, 0);
            }
            EXPECT_GE(r.NotInterruptedTime, 0);
            // Rows come in closing order: each kind's periods follow one another without a gap, and
            // no row ends before the one before it.
            const int kind = KindOfLabel(row.VarData->FieldByID(-15));
            // Within one kind the dates must rise strictly, so no period may be closed twice.
            EXPECT_GT(r.Period, periods[size_t(kind)]);
            periods[size_t(kind)] = r.Period;
            ends[size_t(kind)] += r.CalcInterval;
            // Compared across kinds: a month closed right after its last day ends at the same
            // moment, which is allowed, but not earlier.
            EXPECT_GE(ends[size_t(kind)], lastEnd - 1e-9);
            lastEnd = ends[size_t(kind)];
        }
        // The end day counts in full because the closing point sits at its midnight, hence span +
        // 1 days for each kind.
        for (const int kind : {dkDays, dkDecades, dkMonths, dkQuarters, dkYears})
            EXPECT_NEAR(ends[size_t(kind)], start + span + 1, 1e-9) << kind;
        EXPECT_EQ(KindOfLabel(calc->BldupData.Get(calc->BldupData.Count() - 1).VarData->FieldByID(-15)), dkWhole);
    }
}

// A run's first and last moments. The day beginning moves both, the end also when its time counts:
// the end item sits at end - day beginning, which must then be the end's own time.
TEST(Bp_Calc, TheRunsMomentsAreMovedByTheDayBeginningAlsoWithTheEndsTime) {
    // The dates given to RunMoments get a time of day as well, so the cases show when it is kept
    // and when it is dropped.
    const double day = At(20, 5, 2010), dayStart = Hm(8);
    const struct {
        const char* what;
        bool dayBeginning, timeEnd;
        double start, end;
    } cases[] = {
        {"whole days", false, false, day, day + 1},
        {"the end's time", false, true, day, day + 1 + Hm(17, 30)},
        {"days from 08:00", true, false, day + dayStart, day + 1 + dayStart},
        {"days from 08:00 up to the end's time", true, true, day + dayStart, day + 1 + Hm(17, 30) + dayStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBldupPropertyRec p;
        // The 13:00 must not come through: all four cases expect the start at midnight or at the
        // day beginning.
        p.StartDate = day + Hm(13);
        p.EndDate = day + 1 + Hm(17, 30);
        p.DayBeginning = c.dayBeginning;
        p.IsTimeEndDate = c.timeEnd;
        double start = 0, end = 0;
        RunMoments(p, dayStart, start, end);
        EXPECT_DOUBLE_EQ(start, c.start);
        EXPECT_DOUBLE_EQ(end, c.end);
        if (c.timeEnd) {
            // Taking the day beginning off again has to give back the end as entered. A thousandth
            // of a second is allowed because adding and subtracting day fractions can change the
            // last digits.
            EXPECT_NEAR(end - (c.dayBeginning ? dayStart : 0), p.EndDate, kSecond / 1000);
        }
    }
}

}  // namespace
}  // namespace buildup
