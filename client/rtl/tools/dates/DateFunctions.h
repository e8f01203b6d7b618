// Named date functions that parameters and constants of date type may hold instead of a fixed
// date (the start of the current month, the end of next year, ...), evaluated against today, and
// the split of a date-time into day and time by whole milliseconds. Date-times are days since
// 30.12.1899.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kiv {

enum TDateTimeFunction : uint8_t {
    sfNone,
    sfDate,
    sfYear,
    sfMonth,
    sfFirstDayInYear,
    sfFirstDayInNextYear,
    sfNextMonth,
    sfLastDayInYear,
    sfLastDayInNextYear,
    sfPrevMonth,
    sfFirstDayInPrevYear,
    sfLastDayInPrevYear,
    sfPrevYear,
    sfNextYear,
    sfPrevDate,
    sfNextDate,
    sfFirstDayInPrevMonth,
    sfFirstDayInNextMonth,
    sfLastDayInPrevMonth,
    sfLastDayInNextMonth,
    sfFirstDayInMonth,
    sfLastDayInMonth,
    sfQuarter,
    sfPrevQuarter,
    sfNextQuarter
};

// Today's local date at 00:00 as a date-time.
using TTodayClock = std::function<double()>;
double LocalToday();
// The local date and time now, to the millisecond.
double LocalNow();

// The function's value relative to today (taken once from the clock). Results without a time are
// at 00:00, the "end" functions at 23:59:59.000; months added keep the day, moved to the month's
// last day when the target month is shorter. sfYear and sfMonth give today itself, and so does a
// value beyond the enumeration.
double GetFuncValue(TDateTimeFunction f, const TTodayClock& today = LocalToday);
// The Russian display name; empty for a value beyond the enumeration.
std::string GetFuncName(TDateTimeFunction f);

// The day and the time of a date-time as a millisecond time stamp has them: the value rounded to
// whole milliseconds, the day counted toward zero, the time of day the milliseconds' magnitude, so
// a value a fraction of a millisecond before midnight is the next day at 00:00.
double DateOfExactly(double dt);
double TimeOfExactly(double dt);
void SplitDateTimeExactly(double dt, double& date, double& time);

// The date-time of a calendar date at 00:00, and the calendar date of a date-time's day.
double EncodeDate(std::chrono::year_month_day date);
std::chrono::year_month_day DecodeDate(double dt);

}  // namespace kiv
