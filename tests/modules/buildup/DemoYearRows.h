// The result rows of kva's build-up demo year written out by hand: the times a row shows, and E1's
// months of 2010 with the year and the whole period, which the calculator's suite and the data
// provider's suite both expect.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace buildup::test {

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

// E1 over 2010 by months and the year: on from the start of the period, the current repair
// 15.03 10:00 - 16.03 14:00, the fault 20.05 09:00 - 17:30 (its switch-on recorded first), the
// reserve 30.10 22:00 - 31.10 02:30 and out of reserve until 06:00 across the autumn change at
// 03:00, the capital repair 01.12 08:00 - 10.12 16:00 with a two-hour inspection inside it. What
// the seasonal option changes are given: March's time in work, October's, the time out of reserve
// and the year's time in work.
inline std::vector<Times> E1MonthsOf2010(const char* march, const char* october, const char* outOfReserve,
                                          const char* year) {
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
        {"10.2010", october, "0:00", "4:30", outOfReserve, "0:00", "0:00"},
        {"11.2010", "720:00", "0:00", "0:00", "0:00", "0:00", "0:00"},
        {"12.2010", "520:00", "224:00", "0:00", "0:00", "0:00", "2:00"},
        {"2010 год", year, "252:00", "4:30", outOfReserve, "8:30", "2:00"},
        {"Итого за период", year, "252:00", "4:30", outOfReserve, "8:30", "2:00"},
    };
}
// The same with the seasonal clock: March loses the spring hour, the time out of reserve gains the
// autumn one.
inline std::vector<Times> E1MonthsOf2010Seasonal() { return E1MonthsOf2010("715:00", "736:00", "4:30", "8490:30"); }

}  // namespace buildup::test
