// Elapsed time between two local date-times corrected for the seasonal clock shifts of the years
// in which they were in force, and the refusal of local times that never existed because the
// clock jumped over them. The rule is that country's own law of those years (shift era below,
// then one last shift back), not the machine's time-zone database: the operating times were
// recorded under that law wherever this client runs now.
#pragma once

#include <cstdint>

namespace kiv {

struct TDateTimeShift {
    uint16_t month;
    uint16_t weekOfMonth;  // week 1 holds the month's first Thursday; weeks run Monday to Sunday
    uint16_t dayOfWeek;    // 1 Monday ... 7 Sunday
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

// The clock goes forward one hour.
inline constexpr TDateTimeShift kDefaultSpringShift = {3, 4, 7, 2, 0, 0};
// The clock goes back one hour.
inline constexpr TDateTimeShift kDefaultAutumnShift = {10, 4, 7, 3, 0, 0};
inline constexpr double kShiftEraStart = 39356.0;      // 01.10.2007 00:00
inline constexpr double kShiftEraEnd = 40630.0;        // 28.03.2011 00:00
inline constexpr double kLastSingleShift = 41938.125;  // 26.10.2014 03:00, back one hour

// The moment from which intervals are corrected for the shifts, process-wide; a later moment before
// it is not corrected, an earlier moment before it counts from it. kSeasonCorrectionOff switches
// the correction off. It belongs to the GUI thread: a calculation switches it for its run through
// TSeasonStartGuard, and no other calculation runs in between.
inline constexpr double kSeasonCorrectionOff = 9999999999.0;
extern double startWinterSummerDate;  // initially kShiftEraStart

// Sets startWinterSummerDate for its scope and puts the old value back when the scope ends, by an
// exception too. Asserts that it is made on the GUI thread and that no other guard is open.
class TSeasonStartGuard {
public:
    explicit TSeasonStartGuard(double start);
    ~TSeasonStartGuard();
    TSeasonStartGuard(const TSeasonStartGuard&) = delete;
    TSeasonStartGuard& operator=(const TSeasonStartGuard&) = delete;

private:
    double saved_;
};

// The date-time of the shift in that year.
double SeasonShiftDate(const TDateTimeShift& shift, uint16_t year);
// Raises Exception "Несуществующее время: " + the date-time when value lies in the shift era and
// strictly inside the hour after springShift. autumnShift takes no part.
void CheckBySeasonShiftDate(double springShift, double autumnShift, double value);
// dateTo - dateFrom in days, an hour less for every spring shift of the era between them and an
// hour more for every autumn shift and for the last single shift; 0 when dateTo is not after
// dateFrom. Uncorrected when dateTo lies before startWinterSummerDate; a dateFrom before it counts
// from it. Raises as CheckBySeasonShiftDate for a time in a skipped hour.
double IntervalBySeasonShiftDate(const TDateTimeShift& spring, const TDateTimeShift& autumn, double dateFrom,
                                 double dateTo);
double IntervalBySeasonShiftDate(double dateFrom, double dateTo);

}  // namespace kiv
