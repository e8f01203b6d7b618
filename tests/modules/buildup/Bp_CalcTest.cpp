/*
 * Walks short written timelines through TBpCalc and compares the rows left in BldupData with
 * values worked out by hand. MakeCalc turns a Timeline into a calculator whose event list runs
 * from a starting point through the events to a closing point, and WalkTimeline then fills the
 * rows, so each walk gets a newly made calculator. Texts joins the values of a row as reported,
 * while RepairRows, StopRows, NIRows and NIRepairRows print the detail accumulators of the same
 * row. Times are fractions of a day throughout, so a time of day can be added to a date.
 */
#include "modules/buildup/Bp_Calc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/dates/SeasonDate.h"

namespace buildup {
namespace {

using namespace std::chrono;

constexpr double kHour = 1.0 / 24;
constexpr double kMinute = 1.0 / 1440;
constexpr double kSecond = 1.0 / 86400;

// Takes day, month and year in that order: At(1, 3, 2021) is 1 March 2021.
double At(int d, unsigned m, int y) { return kiv::EncodeDate(year{y} / m / d); }
// Hm(8) is 8/24 of a day, about 0.3333, and Hm(10, 1) is 601 of the day's 1440 minutes.
double Hm(int h, int m = 0) { return h * kHour + m * kMinute; }

// The directory rows of the accumulators every fixture calculator holds.
constexpr double kRepairA = 501, kRepairB = 502, kCauseA = 601, kCauseB = 602, kReserveRow = 701, kNIRow = 801;

struct Ev {
    double date;
    double time;
    int32_t code;
    // For the code wsUnknown, a mode change, this and the next field hold the start and the end of
    // the new daily window instead of directory rows, as in {d3, 0, wsUnknown, Hm(8), Hm(20)}.
    double repKind = 0;
    double cause = 0;
    double row = 0;
    double duration = 0;
    // Pairs of value and field id, kept in the order given.
    std::vector<std::pair<std::string, int32_t>> extra = {};
    // Events of a timeline keep 1, while the starting and closing points that MakeCalc adds get
    // -1.
    double id = 1;
};

// The tests fill this by position, so a field added in the middle would shift the literals after
// it. The trailing "d1, 1, 0.5" of one case means end, endTime and coeff.
struct Timeline {
    TBldupPropertyRec params;
    int32_t startState;
    double start;
    std::vector<Ev> events;
    // The last day is included: with endTime 1, a timeline from d1 to d1 covers 24 hours.
    double end;
    double endTime = 1;
    double coeff = 1;
};

// The default window from 0 to 1 is the whole day. The new item is initialised in place at the end
// of lEvents, so events must be added in the order of their time.
void AddEvent(TBpCalc& calc, const Ev& e, double startTime = 0, double endTime = 1) {
    TEventItem& item = calc.lEvents.emplace_back();
    // Stays null for an event without additional values.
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
    auto calc = std::make_unique<TBpCalc>();
    calc->FParams = t.params;
    // Set after the copy of the parameters, so a timeline's dates always come from its start and
    // end, whatever its params hold.
    calc->FParams.StartDate = t.start;
    calc->FParams.EndDate = t.end;
    calc->CalcStartDate = t.start;
    calc->CalcCoeff = t.coeff;
    // The order of these Add calls is the order in which the detail rows are printed, 501 before
    // 502 and 601 before 602.
    calc->lRepDetails.Add().Init(kRepairA, "Капитальный");
    calc->lRepDetails.Add().Init(kRepairB, "Текущий");
    calc->lStopDetails.Add().Init(kCauseA, "Износ");
    calc->lStopDetails.Add().Init(kCauseB, "Нет нагрузки");
    calc->lNIDetails.Add("Обход", kNIRow);
    // Paired with kRepairA alone, so the expected texts have a single "801 501" row.
    calc->lNIRepairDetails.Add("Обход", "Капитальный", kNIRow, kRepairA);
    calc->lReservDetals.Add("Резерв", kReserveRow);
    AddEvent(*calc, {t.start, 0, t.startState, 0, 0, 0, 0, {}, -1});
    for (const Ev& e : t.events)
        if (e.code == wsUnknown)
            AddEvent(*calc, e, e.repKind, e.cause);  // a mode change carries its window
        else
            AddEvent(*calc, e);
    // Without events the starting state is carried to the end. A mode change or a non-interrupting
    // event is not carried on: a timeline ending with one closes with wsWork, whatever state stood
    // before it.
    Ev last = t.events.empty() ? Ev{0, 0, t.startState} : t.events.back();
    if (last.code == wsUnknown || last.code == wsNotInterrupted) last = Ev{0, 0, wsWork};
    // The closing point repeats the repair kind, cause and directory row, but takes no duration
    // and no additional values, so those of the last event are not entered a second time.
    AddEvent(*calc, {t.end, t.endTime, last.code, last.repKind, last.cause, last.row, 0, {}, -1});
    return calc;
}

// A row's values in their order, joined by '|'.
std::string Texts(TBpRow& row) {
    // Additional values come first in a row. The label is therefore the first value of most rows,
    // but the third in "A;B|x|02.03.2021|...", where two additional fields precede it.
    std::string s;
    for (int32_t i = 0; i < row.VarData->Count(); ++i) s += (i ? "|" : "") + row.VarData->Get(i).Value;
    return s;
}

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

const double d1 = At(1, 3, 2021), d2 = At(2, 3, 2021), d3 = At(3, 3, 2021);

// The repair runs from 20:00 on the first day to 08:00 on the third: 4 + 24 + 8 = 36 hours, or the
// 2160 minutes of the detail rows.
Timeline RepairAcrossDays() {
    return {{.bDays = true}, wsWork, d1, {{d1, Hm(20), wsRepair, kRepairA, kCauseA}, {d3, Hm(8), wsWork}}, d3};
}
// The event at 10:00 lies inside the repair from 08:00 to 16:00 and does not end it: the day still
// has 8 hours of repair. The 20 seconds are there to show which figures are rounded.
Timeline NonInterruptingDuringRepair() {
    return {{.bDays = true},
            wsWork,
            d1,
            {{d2, Hm(8), wsRepair, kRepairA, kCauseA},
             {d2, Hm(10), wsNotInterrupted, 0, 0, kNIRow, Hm(2) + 20 * kSecond},
             {d2, Hm(16), wsWork}},
            d3};
}
// Work until 10:00, fault until 12:00 and reserve until midnight make 10, 2 and 12 hours, with 14
// hours idle. The reserve continues the same stop, so all 840 idle minutes stay with the fault's
// cause 601, and 602 gets none although the reserve event names it.
Timeline ReserveAfterFault() {
    return {{}, wsWork, d1, {{d1, Hm(10), wsFault, 0, kCauseA}, {d1, Hm(12), wsReserv, 0, kCauseB, kReserveRow}}, d1};
}

struct GoldenCase {
    const char* name;
    Timeline timeline;
    std::vector<const char*> rows;
};

// Periods are cut to the run. From 5 to 25 March the decades have 6, 10 and 5 days, giving 144,
// 240 and 120 hours. From 15 February the first quarter has 14 + 31 = 45 days, or 1080 hours, and
// the ten days of April give 240.
TEST(Bp_Calc, RowsOfTimelinesMatchTheirHandWorkedValues) {
    // The whole row is not always the sum of the day rows. The repair across days is counted as
    // one repair on each of its three days, yet as one in the whole row. Times do add up: 4 + 24 +
    // 8 hours of repair give 36. A coefficient of 0.5 turns 6 hours of work into 3 and leaves the
    // 18 hours of repair as they are.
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
        SCOPED_TRACE(c.name);
        const auto calc = MakeCalc(c.timeline);
        calc->WalkTimeline(0);
        // Copied into strings so that the comparison is by text. Comparing whole vectors also
        // catches a row too many or too few.
        const std::vector<std::string> expected(c.rows.begin(), c.rows.end());
        EXPECT_EQ(AllTexts(*calc), expected);
    }
}

// Rounds instead of truncating, because a sum of day fractions may come out just below a whole
// minute, and 479.9999 must still print as 480.
int Minutes(double t) { return static_cast<int>(std::lround(t / kMinute)); }

// Detail rows as "directory row, minutes and counts", one row after another.
std::string RepairRows(TBpRow& row) {
    // The numbers after the directory row are minutes, stops, repairs and starts: "501 240 1 1 0"
    // is 4 hours of repair with one stop, one repair and no start. Ids are cast to int because
    // to_string would print a double with decimals.
    std::string s;
    for (int32_t i = 0; i < row.RepDetails->Count(); ++i) {
        const TRepairDetailsRow& r = row.RepDetails->Get(i);
        s += std::to_string(int(r.IDDirRow)) + " " + std::to_string(Minutes(r.Time)) + " " + std::to_string(r.StopCount) +
             " " + std::to_string(r.Quantity) + " " + std::to_string(r.StartCount) + ";";
    }
    return s;
}
std::string StopRows(TBpRow& row) {
    std::string s;
    for (int32_t i = 0; i < row.StopDetails->Count(); ++i) {
        const TDetailsRow& r = row.StopDetails->Get(i);
        s += std::to_string(int(r.IDDirRow)) + " " + std::to_string(Minutes(r.Time)) + " " + std::to_string(r.StopCount) +
             ";";
    }
    return s;
}
// Prints the directory row, then four times in minutes, then the four matching counts. It serves
// both the non-interrupting and the reserve details, which share one type; "701 720 0 0 0 0 0 0 0"
// is 12 hours of reserve.
std::string NIRows(TNIDetailsData& rows) {
    std::string s;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        const TNIDetailsRow& r = rows.Get(i);
        for (const double t : {r.EventDirRow}) s += std::to_string(int(t));
        for (const double t : {r.Time, r.RepairTime, r.ReservTime, r.OutOfRepairTime}) s += " " + std::to_string(Minutes(t));
        for (const int32_t n : {r.Count, r.RepairCount, r.ReservCount, r.OutOfRepairCount}) s += " " + std::to_string(n);
        s += ";";
    }
    return s;
}
// One row for each pair of event and repair kind: "801 501 120 1" is one event of two hours during
// a repair of kind 501.
std::string NIRepairRows(TBpRow& row) {
    std::string s;
    for (int32_t i = 0; i < row.NIRepairDetails->Count(); ++i) {
        const TNIRepairDetailsRow& r = row.NIRepairDetails->Get(i);
        s += std::to_string(int(r.EventDirRow)) + " " + std::to_string(int(r.RepairDirRow)) + " " +
             std::to_string(Minutes(r.Times)) + " " + std::to_string(r.Counts) + ";";
    }
    return s;
}

struct DetailCase {
    // Index into BldupData, where the days come first and the whole row last. A run may leave rows
    // out, as the second one does with row 0.
    int32_t row;
    const char* repairs;
    const char* stops;
    const char* ni;
    const char* niRepairs;
    const char* reserves;
    // The last day of the row's period, so the whole row of three days expects d3, with 3 as its
    // calendar days.
    double period;
    double calendar;
};

// Repair minutes are entered day by day, 240, 1440 and 480, but a day that the stop outlasts gets
// 0 minutes for its cause. Cause 601 thus has 0, 0 and 480 in the day rows and 2160 in the whole
// row, so its day rows do not add up to the total.
TEST(Bp_Calc, DetailRowsAndFiguresOfClosedPeriods) {
    struct Run {
        const char* name;
        Timeline timeline;
        std::vector<DetailCase> rows;
    };
    // The accumulator row exists even when nothing happened, so the expected text is a row of
    // zeros and not an empty string.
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
         {{0, "501 0 0 0 0;502 0 0 0 0;", "601 840 1;602 0 0;", kNoNI, "801 501 0 0;", "701 720 0 0 0 0 0 0 0;", d1, 1}}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const auto calc = MakeCalc(run.timeline);
        calc->WalkTimeline(0);
        for (const DetailCase& c : run.rows) {
            SCOPED_TRACE(c.row);
            // Checked before the row is fetched by this index.
            ASSERT_LT(c.row, calc->BldupData.Count());
            TBpRow& row = calc->BldupData.Get(c.row);
            EXPECT_EQ(RepairRows(row), c.repairs);
            EXPECT_EQ(StopRows(row), c.stops);
            EXPECT_EQ(NIRows(*row.NIDetails), c.ni);
            EXPECT_EQ(NIRepairRows(row), c.niRepairs);
            EXPECT_EQ(NIRows(*row.ReservDetails), c.reserves);
            EXPECT_DOUBLE_EQ(row.DataRec.Period, c.period);
            EXPECT_NEAR(row.DataRec.CalcInterval, c.calendar, 1e-9);
        }
    }
}

TEST(Bp_Calc, RowFiguresAreRoundedToMinutesButNonInterruptingTime) {
    auto calc = MakeCalc(NonInterruptingDuringRepair());
    calc->WalkTimeline(0);
    // A reference into the calculator's rows, valid only until calc is assigned a new calculator
    // below.
    TBpDataRec& day2 = calc->BldupData.Get(1).DataRec;
    EXPECT_NEAR(day2.NotInterruptedTime, Hm(2) + 20 * kSecond, 1e-12);
    // The detail row is rounded to 2:00, while the figure of the row itself keeps the 20 seconds.
    EXPECT_DOUBLE_EQ(calc->BldupData.Get(1).NIDetails->Get(0).Time, Hm(2));
    EXPECT_EQ(day2.NotInterruptedCount, 1);
    EXPECT_EQ(day2.RepairQuantity, 1);
    EXPECT_EQ(day2.StartRepairCounts, 1);
    EXPECT_EQ(day2.NamePeriod.Text(), "02.03.2021");

    // 10:00:30 of work rounds up to 10:01, 13:59:30 of repair up to 14:00; 10:00:29 rounds down.
    calc = MakeCalc({{}, wsWork, d1, {{d1, Hm(10) + 30 * kSecond, wsRepair, kRepairA}}, d1});
    calc->WalkTimeline(0);
    TBpDataRec& whole = calc->BldupData.Get(0).DataRec;
    // Each figure is rounded by itself, so 10:01 of work and 14:00 of repair may together exceed
    // the 24 hours of the day.
    EXPECT_DOUBLE_EQ(whole.BldupTime, Hm(10, 1));
    EXPECT_DOUBLE_EQ(whole.RepairTime, Hm(14));
    EXPECT_DOUBLE_EQ(whole.StopTime, Hm(14));
    EXPECT_EQ(Texts(calc->BldupData.Get(0)),
              "Итого за период|||10:01|14:00|14:00|0:00|0:00|0:00|0:00|0|0:00|0|1|1|0|1|0|0|0|0|0");
    EXPECT_EQ(whole.NamePeriod.Text(), "Итого за период");
    calc = MakeCalc({{}, wsWork, d1, {{d1, Hm(10) + 29 * kSecond, wsRepair, kRepairA}}, d1});
    calc->WalkTimeline(0);
    EXPECT_DOUBLE_EQ(calc->BldupData.Get(0).DataRec.BldupTime, Hm(10));
}

TEST(Bp_Calc, RowValuesCarryTheResultFieldIdsInTheirOrder) {
    auto calc = MakeCalc({{.bDays = true}, wsWork, d1,
                          {{d2, Hm(8), wsFault, 0, 0, 0, 0, {{"A", 901}}}, {d2, Hm(9), wsWork, 0, 0, 0, 0, {{"B", 901}}}},
                          d3});
    calc->WalkTimeline(0);
    // Three days and the whole row; the indexes 1 and 3 used below depend on it.
    ASSERT_EQ(calc->BldupData.Count(), 4);
    TFieldsData& day = *calc->BldupData.Get(1).VarData;
    // Additional fields come first, then 22 fixed ids in the order of the joined texts: -15 is the
    // label, -14 the start texts and -13 the stop texts.
    const std::vector<int32_t> expected = {901, -15, -14, -13, -12, -11, -10, -43, -9, -21, -23, -8,
                                           -34, -29, -7,  -6,  -42, -39, -37, -35, -5, -20, -24};
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < day.Count(); ++i) ids.push_back(day.Get(i).ID);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(day.FieldByID(901), "A;B");
    // The day's first event replaces the texts, a further one appends after a blank.
    EXPECT_EQ(day.FieldByID(-14), " 9:00");
    // The fault at 8:00 is the day's first event, so its text has no blank. The start at 9:00 is
    // the second event and gets one, although no start text stands before it.
    EXPECT_EQ(day.FieldByID(-13), "8:00");
    // Other rows carry neither additional values nor time texts.
    EXPECT_EQ(calc->BldupData.Get(3).VarData->Get(0).ID, -15);
    EXPECT_EQ(calc->BldupData.Get(3).VarData->FieldByID(-13), "");
}

}  // namespace
}  // namespace buildup
