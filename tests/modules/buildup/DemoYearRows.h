// The result rows of the demo year written by hand, shared by every run that computes them (over
// the server and over tables held in memory), so that the runs check each other: a row's times
// as its texts show them and, for E1's year, everything a row holds as its texts show it and as
// its figures hold it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup::test {

inline double Day(int y, unsigned m, unsigned d) {
    return kiv::EncodeDate(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

// The times of a result row that the rows written by hand for the demo year give.
struct Times {
    std::string period, work, repair, reserve, outOfReserve, fault, notInterrupting;
    bool operator==(const Times&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Times& t) {
    return out << t.period << " work " << t.work << " repair " << t.repair << " reserve " << t.reserve
               << " out of reserve " << t.outOfReserve << " fault " << t.fault << " not interrupting "
               << t.notInterrupting;
}

// The rows' times as their texts show them.
inline std::vector<Times> TimesOf(TBldupData& data) {
    std::vector<Times> rows;
    for (int32_t i = 0; i < data.Count(); ++i) {
        TFieldsData& v = *data.Get(i).VarData;
        rows.push_back({v.FieldByID(-15), v.FieldByID(-12), v.FieldByID(-10), v.FieldByID(-9), v.FieldByID(-21),
                        v.FieldByID(-23), v.FieldByID(-34)});
    }
    return rows;
}

// A time in days as hours and minutes, to the nearest minute.
inline std::string HoursText(double days) {
    const long long minutes = std::llround(days * 24 * 60);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes / 60, minutes % 60);
    return text;
}

// A repair kind's part of a result row: the kind, its hours, stops, repairs and starts from it.
struct RepairPart {
    double kind;
    std::string hours;
    int32_t stops, repairs, starts;
    bool operator==(const RepairPart&) const = default;
};

// Everything a result row holds: its texts, its figures (those without a text: the period's date,
// the calendar and demounting times, the repair kind and the date after the repair) and its
// repair kinds' parts; the times as hours and minutes, the counts as numbers.
struct Result {
    std::string period, switchOns, switchOffs;
    std::string work, idle, repair, outOfRepair, reserve, outOfReserve, fault, notInterrupting;
    int32_t starts = 0, notInterruptedCount = 0, stops = 0, repairStops = 0, outOfRepairStops = 0, repairs = 0,
            startsFromRepair = 0, startsFromStop = 0, reserveStops = 0, outOfReserveStops = 0, faults = 0;
    std::string date, calendar, demounting;
    double repairKind = 0, datePostRepair = 0;
    std::vector<RepairPart> repairParts;
    bool operator==(const Result&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Result& r) {
    out << r.period << " [" << r.switchOns << "|" << r.switchOffs << "] work " << r.work << " idle " << r.idle
        << " repair " << r.repair << " out of repair " << r.outOfRepair << " reserve " << r.reserve
        << " out of reserve " << r.outOfReserve << " fault " << r.fault << " not interrupting " << r.notInterrupting
        << "; starts " << r.starts << " not interrupting " << r.notInterruptedCount << " stops " << r.stops
        << " repair stops " << r.repairStops << " out of repair " << r.outOfRepairStops << " repairs " << r.repairs
        << " from repair " << r.startsFromRepair << " from stops " << r.startsFromStop << " reserve stops "
        << r.reserveStops << " out of reserve " << r.outOfReserveStops << " faults " << r.faults << "; date " << r.date
        << " calendar " << r.calendar << " demounting " << r.demounting << " kind " << r.repairKind << " after repair "
        << r.datePostRepair << ";";
    for (const RepairPart& p : r.repairParts)
        out << " kind " << p.kind << ": " << p.hours << " " << p.stops << "/" << p.repairs << "/" << p.starts;
    return out;
}

// The parts of a row that have either a text or a figure, not both.
inline void FillOnlyOnce(const TBpRow& row, Result& r) {
    const TBpDataRec& d = row.DataRec;
    TFieldsData& v = *row.VarData;
    r.period = v.FieldByID(-15);
    r.switchOns = v.FieldByID(-14);
    r.switchOffs = v.FieldByID(-13);
    r.date = kiv::FormatDateTime("dd.mm.yyyy", d.Period);
    r.calendar = HoursText(d.CalcInterval);
    r.demounting = HoursText(d.DemountingTime);
    r.repairKind = d.RepairKind;
    r.datePostRepair = d.DatePostRepair;
    if (row.RepDetails)
        for (int32_t i = 0; i < row.RepDetails->Count(); ++i) {
            const TRepairDetailsRow& p = row.RepDetails->Get(i);
            r.repairParts.push_back({p.IDDirRow, HoursText(p.Time), p.StopCount, p.Quantity, p.StartCount});
        }
}

// The rows as their texts show them.
inline std::vector<Result> TextsOf(TBldupData& data) {
    std::vector<Result> rows;
    for (int32_t i = 0; i < data.Count(); ++i) {
        const TBpRow& row = data.Get(i);
        TFieldsData& v = *row.VarData;
        Result r;
        FillOnlyOnce(row, r);
        for (auto [text, id] : {std::pair{&r.work, -12},
                                {&r.idle, -11},
                                {&r.repair, -10},
                                {&r.outOfRepair, -43},
                                {&r.reserve, -9},
                                {&r.outOfReserve, -21},
                                {&r.fault, -23},
                                {&r.notInterrupting, -34}})
            *text = v.FieldByID(id);
        for (auto [count, id] : {std::pair{&r.starts, -8},
                                 {&r.notInterruptedCount, -29},
                                 {&r.stops, -7},
                                 {&r.repairStops, -6},
                                 {&r.outOfRepairStops, -42},
                                 {&r.repairs, -39},
                                 {&r.startsFromRepair, -37},
                                 {&r.startsFromStop, -35},
                                 {&r.reserveStops, -5},
                                 {&r.outOfReserveStops, -20},
                                 {&r.faults, -24}})
            *count = std::stoi(v.FieldByID(id));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The rows as their figures hold them.
inline std::vector<Result> FiguresOf(TBldupData& data) {
    std::vector<Result> rows;
    for (int32_t i = 0; i < data.Count(); ++i) {
        const TBpRow& row = data.Get(i);
        const TBpDataRec& d = row.DataRec;
        Result r;
        FillOnlyOnce(row, r);
        for (auto [text, time] : {std::pair{&r.work, d.BldupTime},
                                  {&r.idle, d.StopTime},
                                  {&r.repair, d.RepairTime},
                                  {&r.outOfRepair, d.OutOfRepairTime},
                                  {&r.reserve, d.ReservTime},
                                  {&r.outOfReserve, d.OutOfResTime},
                                  {&r.fault, d.FaultTime},
                                  {&r.notInterrupting, d.NotInterruptedTime}})
            *text = HoursText(time);
        r.starts = d.StartCount;
        r.notInterruptedCount = d.NotInterruptedCount;
        r.stops = d.StopCount;
        r.repairStops = d.RepStopCount;
        r.outOfRepairStops = d.OutOfRepairCount;
        r.repairs = d.RepairQuantity;
        r.startsFromRepair = d.StartRepairCounts;
        r.startsFromStop = d.StartReservCounts;
        r.reserveStops = d.ResStopCount;
        r.outOfReserveStops = d.OutOfResStopCount;
        r.faults = d.FaultCount;
        rows.push_back(std::move(r));
    }
    return rows;
}

inline TBldupPropertyRec Year2010() {
    TBldupPropertyRec p;
    p.StartDate = Day(2010, 1, 1);
    p.EndDate = Day(2010, 12, 31);
    return p;
}

// E1 over 2010 by months and the year: on from the start of the period, the current repair
// 15.03 10:00 - 16.03 14:00, the fault 20.05 09:00 - 17:30 (its switch-on recorded first), the
// reserve 30.10 22:00 - 31.10 02:30 and out of reserve until 06:00 across the autumn change at
// 03:00, the capital repair 01.12 08:00 - 10.12 16:00 with a two-hour inspection inside it. With
// the seasonal option March loses the spring hour and the time out of reserve gains the autumn one.
// The switch-on of 11.01 finds E1 in work and starts nothing; the fault and the stops out of
// reserve are stops, not repairs; each row carries both repair kinds the year holds.
inline std::vector<Result> E1YearByMonths(bool seasonal) {
    struct Part {
        const char* current = "0:00";
        int32_t currentCount = 0;
        const char* capital = "0:00";
        int32_t capitalCount = 0;
    };
    // A row all in work for its calendar hours, the date its first day, with its repair parts.
    const auto inWork = [](const char* period, const char* hours, double date, Part p) {
        Result r;
        r.period = period;
        r.work = r.calendar = hours;
        r.idle = r.repair = r.outOfRepair = r.reserve = r.outOfReserve = r.fault = r.notInterrupting = "0:00";
        r.demounting = "0:00";
        r.date = kiv::FormatDateTime("dd.mm.yyyy", date);
        r.repairParts = {{1, p.current, p.currentCount, p.currentCount, p.currentCount},
                         {3, p.capital, p.capitalCount, p.capitalCount, p.capitalCount}};
        return r;
    };
    // A stop that ends with a start.
    const auto stopped = [](Result& r, const char* idle) {
        r.idle = idle;
        r.starts = r.stops = 1;
    };
    std::vector<Result> rows = {
        inWork("01.2010", "744:00", Day(2010, 1, 1), {}),
        inWork("02.2010", "672:00", Day(2010, 2, 1), {}),
        inWork("03.2010", seasonal ? "715:00" : "716:00", Day(2010, 3, 1), {"28:00", 1}),
        inWork("04.2010", "720:00", Day(2010, 4, 1), {}),
        inWork("05.2010", "735:30", Day(2010, 5, 1), {}),
        inWork("06.2010", "720:00", Day(2010, 6, 1), {}),
        inWork("07.2010", "744:00", Day(2010, 7, 1), {}),
        inWork("08.2010", "744:00", Day(2010, 8, 1), {}),
        inWork("09.2010", "720:00", Day(2010, 9, 1), {}),
        inWork("10.2010", "736:00", Day(2010, 10, 1), {}),
        inWork("11.2010", "720:00", Day(2010, 11, 1), {}),
        inWork("12.2010", "520:00", Day(2010, 12, 1), {"0:00", 0, "224:00", 1}),
        inWork("2010 год", seasonal ? "8490:30" : "8491:30", Day(2010, 1, 1), {"28:00", 1, "224:00", 1}),
        inWork("Итого за период", seasonal ? "8490:30" : "8491:30", Day(2010, 12, 31), {"28:00", 1, "224:00", 1}),
    };
    Result& march = rows[2];
    march.calendar = seasonal ? "743:00" : "744:00";
    stopped(march, "28:00");
    march.repair = "28:00";
    march.repairStops = march.repairs = march.startsFromRepair = 1;
    Result& may = rows[4];
    may.calendar = "744:00";
    stopped(may, "8:30");
    may.fault = "8:30";
    may.faults = 1;
    Result& october = rows[9];
    october.calendar = seasonal ? "745:00" : "744:00";
    stopped(october, seasonal ? "9:00" : "8:00");
    october.reserve = "4:30";
    october.outOfReserve = seasonal ? "4:30" : "3:30";
    october.reserveStops = 1;
    Result& december = rows[11];
    december.calendar = "744:00";
    stopped(december, "224:00");
    december.repair = "224:00";
    december.notInterrupting = "2:00";
    december.notInterruptedCount = december.repairStops = december.repairs = december.startsFromRepair = 1;
    // The year and the whole period add the months up.
    for (Result* whole : {&rows[12], &rows[13]}) {
        Result& w = *whole;
        w.calendar = "8760:00";
        w.idle = seasonal ? "269:30" : "268:30";
        w.repair = "252:00";
        w.reserve = "4:30";
        w.outOfReserve = october.outOfReserve;
        w.fault = "8:30";
        w.notInterrupting = "2:00";
        w.starts = w.stops = 4;
        w.repairStops = w.repairs = w.startsFromRepair = 2;
        w.reserveStops = w.faults = w.notInterruptedCount = 1;
    }
    return rows;
}

// E1's year by months with the seasonal clock as a list form's times show it.
inline std::vector<Times> E1MonthsOf2010Seasonal() {
    std::vector<Times> rows;
    for (const Result& r : E1YearByMonths(true))
        rows.push_back({r.period, r.work, r.repair, r.reserve, r.outOfReserve, r.fault, r.notInterrupting});
    return rows;
}

// E1's other runs, all with the seasonal clock: day by day around its events (the repair across
// two days, the fault and its switch-on on one day, recorded in reverse order, the reserve and the
// time out of it across the autumn change), March by decades and the time since the start of
// operation.
struct Run {
    const char* what;
    TBldupPropertyRec params;
    std::vector<Times> rows;
    // False where the rows leave the time of non-interrupting events unchecked (empty).
    bool notInterrupting = true;
    double dayBeginning = 0;  // of the node's settings
};
// The rows' times as their texts show them, those the run checks.
inline std::vector<Times> TimesOf(TBldupData& data, const Run& run) {
    std::vector<Times> rows = TimesOf(data);
    if (!run.notInterrupting)
        for (Times& r : rows) r.notInterrupting.clear();
    return rows;
}
inline std::vector<Run> E1sOtherRuns() {
    const auto days = [](double start, double end) {
        TBldupPropertyRec p;
        p.StartDate = start;
        p.EndDate = end;
        p.bDays = p.IsDaylightSavingTime = true;
        return p;
    };
    TBldupPropertyRec decades = days(Day(2010, 3, 1), Day(2010, 3, 31));
    decades.bDays = false;
    decades.bDecades = true;
    TBldupPropertyRec operation = Year2010();
    operation.bOperationStart = operation.IsDaylightSavingTime = true;
    return {
        {"a repair across two days",
         days(Day(2010, 3, 15), Day(2010, 3, 16)),
         {{"15.03.2010", "10:00", "14:00", "0:00", "0:00", "0:00", "0:00"},
          {"16.03.2010", "10:00", "14:00", "0:00", "0:00", "0:00", "0:00"},
          {"Итого за период", "20:00", "28:00", "0:00", "0:00", "0:00", "0:00"}}},
        {"two events on one day",
         days(Day(2010, 5, 20), Day(2010, 5, 20)),
         {{"20.05.2010", "15:30", "0:00", "0:00", "0:00", "8:30", "0:00"},
          {"Итого за период", "15:30", "0:00", "0:00", "0:00", "8:30", "0:00"}}},
        {"the autumn change",
         days(Day(2010, 10, 30), Day(2010, 10, 31)),
         {{"30.10.2010", "22:00", "0:00", "2:00", "0:00", "0:00", "0:00"},
          {"31.10.2010", "18:00", "0:00", "2:30", "4:30", "0:00", "0:00"},
          {"Итого за период", "40:00", "0:00", "4:30", "4:30", "0:00", "0:00"}}},
        // The current repair in the second decade, the spring change of 28.03 in the third.
        {"March by decades",
         decades,
         {{"03.2010 : декада 1", "240:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
          {"03.2010 : декада 2", "212:00", "28:00", "0:00", "0:00", "0:00", "0:00"},
          {"03.2010 : декада 3", "263:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
          {"Итого за период", "715:00", "28:00", "0:00", "0:00", "0:00", "0:00"}}},
        // The source row from the start of operation (20,000 h in work, 400 h in repair; its 10 h
        // of faults are not added) and the year from the date row on. The inspection's two hours
        // are left out: this mode's runs give no time of non-interrupting events, which is not
        // settled yet.
        {"since the start of operation",
         operation,
         {{"С начала эксплуатации", "28490:30", "652:00", "4:30", "4:30", "8:30", ""}},
         false},
    };
}

// E6's runs. By quarters with the day beginning at 08:00 (no seasonal shifts): its events move
// eight hours back, so the reserve of 01.09 09:00 starts at 01:00 of that working day, the time out
// of reserve of 01.10 takes the hour 01:00 - 02:00 and the switch-on follows at 02:00. Its source
// row from 01.12.2009 (100 h in work) lies before its introduction on 01.01.2010 (its date row): a
// period from 15.12.2009 takes 17/31 of it (54 h 50 min) as its own row; a period from 01.11.2009
// starts before the row: a row without data up to the row's date, then the row unscaled. Its year:
// on from the start (no event before 01.03), the reserve 01.09 09:00 - 01.10 09:00, an hour out of
// it, then on; the two clock changes cancel out.
inline std::vector<Run> E6sRuns() {
    TBldupPropertyRec quarters = Year2010();
    quarters.bQuarters = quarters.DayBeginning = quarters.DontShowWhole = true;
    const auto years = [](double start) {
        TBldupPropertyRec p = Year2010();
        p.StartDate = start;
        p.bYears = p.IsDaylightSavingTime = true;
        return p;
    };
    const Times year{"2010 год", "8039:00", "0:00", "720:00", "1:00", "0:00", "0:00"};
    return {
        {"quarters from 08:00",
         quarters,
         {{"2010 : квартал 1", "2160:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
          {"2010 : квартал 2", "2184:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
          {"2010 : квартал 3", "1489:00", "0:00", "719:00", "0:00", "0:00", "0:00"},
          {"2010 : квартал 4", "2206:00", "0:00", "1:00", "1:00", "0:00", "0:00"}},
         true,
         8.0 / 24},
        {"a period from inside the source row's span",
         years(Day(2009, 12, 15)),
         {{"За период с 15.12.2009 по 31.12.2009", "54:50", "0:00", "0:00", "0:00", "0:00", "0:00"},
          year,
          {"Итого за период", "8093:50", "0:00", "720:00", "1:00", "0:00", "0:00"}}},
        {"a period from before the source row",
         years(Day(2009, 11, 1)),
         {{"За период с 01.11.2009 по 30.11.2009 - нет данных", "0", "0", "0", "0", "0", ""},
          {"За период с 01.12.2009 по 31.12.2009", "100:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
          year,
          {"Итого за период", "8139:00", "0:00", "720:00", "1:00", "0:00", "0:00"}}},
    };
}

}  // namespace buildup::test
