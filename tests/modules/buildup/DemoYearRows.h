// The result rows of the demo year written by hand, shared by every run that computes them (over
// the server and over tables held in memory), so that the runs check each other: a row's times
// as its texts show them and as its figures hold them.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "modules/buildup/Bp_Common.h"
#include "rtl/tools/dates/DateFunctions.h"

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

// The rows' times as their figures hold them, under the period their texts name.
inline std::vector<Times> FiguresOf(TBldupData& data) {
    std::vector<Times> rows;
    for (int32_t i = 0; i < data.Count(); ++i) {
        const TBpDataRec& r = data.Get(i).DataRec;
        rows.push_back({data.Get(i).VarData->FieldByID(-15), HoursText(r.BldupTime), HoursText(r.RepairTime),
                        HoursText(r.ReservTime), HoursText(r.OutOfResTime), HoursText(r.FaultTime),
                        HoursText(r.NotInterruptedTime)});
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
inline std::vector<Times> E1YearByMonths(bool seasonal) {
    const char* const march = seasonal ? "715:00" : "716:00";
    const char* const outOfReserve = seasonal ? "4:30" : "3:30";
    const char* const year = seasonal ? "8490:30" : "8491:30";
    return {
        {"01.2010", "744:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"02.2010", "672:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"03.2010", march, "28:00", "0:00", "0:00", "0:00", "0:00"},
        {"04.2010", "720:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"05.2010", "735:30", "0:00", "0:00", "0:00", "8:30", "0:00"},
        {"06.2010", "720:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"07.2010", "744:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"08.2010", "744:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"09.2010", "720:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"10.2010", "736:00", "0:00", "4:30", outOfReserve, "0:00", "0:00"},
        {"11.2010", "720:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"12.2010", "520:00", "224:00", "0:00", "0:00", "0:00", "2:00"},
        {"2010 год", year, "252:00", "4:30", outOfReserve, "8:30", "2:00"},
        {"Итого за период", year, "252:00", "4:30", outOfReserve, "8:30", "2:00"},
    };
}

}  // namespace buildup::test
