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

double At(int d, unsigned m, int y) { return kiv::EncodeDate(year{y} / m / d); }
double Hm(int h, int m = 0) { return h * kHour + m * kMinute; }

// The directory rows of the accumulators every fixture calculator holds.
constexpr double kRepairA = 501, kRepairB = 502, kCauseA = 601, kCauseB = 602, kReserveRow = 701, kNIRow = 801;

struct Ev {
    double date;
    double time;
    int32_t code;
    double repKind = 0;
    double cause = 0;
    double row = 0;
    double duration = 0;
    std::vector<std::pair<std::string, int32_t>> extra = {};
    double id = 1;
};

struct Timeline {
    TBldupPropertyRec params;
    int32_t startState;
    double start;
    std::vector<Ev> events;
    double end;
    double endTime = 1;
};

void AddEvent(TBpCalc& calc, const Ev& e, double startTime = 0, double endTime = 1) {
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
    auto calc = std::make_unique<TBpCalc>();
    calc->FParams = t.params;
    calc->FParams.StartDate = t.start;
    calc->FParams.EndDate = t.end;
    calc->CalcStartDate = t.start;
    calc->lRepDetails.Add().Init(kRepairA, "Капитальный");
    calc->lRepDetails.Add().Init(kRepairB, "Текущий");
    calc->lStopDetails.Add().Init(kCauseA, "Износ");
    calc->lStopDetails.Add().Init(kCauseB, "Нет нагрузки");
    calc->lNIDetails.Add("Обход", kNIRow);
    calc->lNIRepairDetails.Add("Обход", "Капитальный", kNIRow, kRepairA);
    calc->lReservDetals.Add("Резерв", kReserveRow);
    AddEvent(*calc, {t.start, 0, t.startState, 0, 0, 0, 0, {}, -1});
    for (const Ev& e : t.events)
        if (e.code == wsUnknown)
            AddEvent(*calc, e, e.repKind, e.cause);  // a mode change carries its window
        else
            AddEvent(*calc, e);
    Ev last = t.events.empty() ? Ev{0, 0, t.startState} : t.events.back();
    if (last.code == wsUnknown || last.code == wsNotInterrupted) last = Ev{0, 0, wsWork};
    AddEvent(*calc, {t.end, t.endTime, last.code, last.repKind, last.cause, last.row, 0, {}, -1});
    return calc;
}

// A row's values in their order, joined by '|'.
std::string Texts(TBpRow& row) {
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

struct GoldenCase {
    const char* name;
    Timeline timeline;
    std::vector<const char*> rows;
};

TEST(Bp_Calc, RowsOfTimelinesMatchTheirHandWorkedValues) {
    const double d1 = At(1, 3, 2021), d2 = At(2, 3, 2021), d3 = At(3, 3, 2021);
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
         {{.bDays = true}, wsWork, d1, {{d1, Hm(20), wsRepair, kRepairA, kCauseA}, {d3, Hm(8), wsWork}}, d3},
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
         {{}, wsWork, d1, {{d1, Hm(10), wsFault, 0, kCauseA}, {d1, Hm(12), wsReserv, 0, kCauseB, kReserveRow}}, d1},
         {"Итого за период|||10:00|14:00|0:00|0:00|12:00|0:00|2:00|0|0:00|0|1|0|0|0|0|0|0|0|1"}},
        {"a repair then the closing point with code 1",
         {{}, wsWork, d1, {{d1, Hm(10), wsRepair, kRepairA, kCauseA}}, d2},
         {"Итого за период|||10:00|38:00|38:00|0:00|0:00|0:00|0:00|0|0:00|0|1|1|0|1|0|0|0|0|0"}},
        {"a non-interrupting event of 2 hours during a repair",
         {{.bDays = true},
          wsWork,
          d1,
          {{d2, Hm(8), wsRepair, kRepairA, kCauseA}, {d2, Hm(10), wsNotInterrupted, 0, 0, kNIRow, Hm(2)}, {d2, Hm(16), wsWork}},
          d3},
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
        const std::vector<std::string> expected(c.rows.begin(), c.rows.end());
        EXPECT_EQ(AllTexts(*calc), expected);
    }
}

}  // namespace
}  // namespace buildup
