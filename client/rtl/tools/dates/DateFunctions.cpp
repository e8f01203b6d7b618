/*
 * Turns a named date function into a date-time relative to the clock's today, and converts between
 * date-times, calendar dates and whole-millisecond stamps. GetFuncValue reads the clock, decodes
 * the day into a calendar date, moves it by months or years and encodes the result again. Decoding
 * and splitting both go through StampOf, so they agree on the day to which a value close to
 * midnight belongs. Calls share nothing but constants.
 */
#include "rtl/tools/dates/DateFunctions.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace kiv {

namespace {

using namespace std::chrono;

constexpr sys_days kDayZero = sys_days(year{1899} / December / 30);
constexpr int64_t kMsecPerDay = 86400000;
// 23:59:59.000 as a fraction of the day.
constexpr double kEndOfDay = 86399000.0 / kMsecPerDay;

// The date moved by months, its day kept or moved to the last day of a shorter month.
year_month_day AddMonths(year_month_day date, int months) {
    // The sum carries into the year: December 2023 plus 1 is January 2024, and January 2024 minus
    // 1 is December 2023.
    const year_month ym = year_month(date.year(), date.month()) + std::chrono::months(months);
    const day last = year_month_day_last(ym.year(), month_day_last(ym.month())).day();
    // Without the limit 31.01.2023 plus one month would be the nonexistent 31.02.2023; it becomes
    // 28.02.2023. The lost days do not come back when the months are subtracted again.
    return year_month_day(ym.year(), ym.month(), std::min(date.day(), last));
}

year_month_day FirstOfMonth(year_month_day date) { return date.year() / date.month() / 1; }
year_month_day LastOfMonth(year_month_day date) { return date.year() / date.month() / last; }
year_month_day FirstOfQuarter(year_month_day date) {
    const unsigned m = static_cast<unsigned>(date.month());
    // The integer division drops the month's place in its quarter: for August (7 / 3) * 3 + 1 = 7,
    // so the quarter starts in July.
    return date.year() / month((m - 1) / 3 * 3 + 1) / 1;
}

// The rows do not follow the order of the enumeration, so a name must be searched by value and not
// taken by index.
const std::pair<TDateTimeFunction, const char*> kNames[] = {
    {sfNone, "Нет"},
    {sfDate, "Текущая дата"},
    {sfPrevDate, "Предыдущая дата"},
    {sfNextDate, "Следующая дата"},
    {sfMonth, "Текущий месяц"},
    {sfPrevMonth, "Предыдущий месяц"},
    {sfNextMonth, "Следующий месяц"},
    {sfFirstDayInMonth, "Начало текущего месяца"},
    {sfLastDayInMonth, "Окончание текущего месяца"},
    {sfFirstDayInPrevMonth, "Начало предыдущего месяца"},
    {sfLastDayInPrevMonth, "Окончание предыдущего месяца"},
    {sfFirstDayInNextMonth, "Начало следующего месяца"},
    {sfLastDayInNextMonth, "Окончание следующего месяца"},
    {sfQuarter, "Текущий квартал"},
    {sfPrevQuarter, "Предыдущий квартал"},
    {sfNextQuarter, "Следующий квартал"},
    {sfYear, "Текущий год"},
    {sfPrevYear, "Предыдущий год"},
    {sfNextYear, "Следующий год"},
    {sfFirstDayInYear, "Начало текущего года"},
    {sfLastDayInYear, "Окончание текущего года"},
    {sfFirstDayInPrevYear, "Начало предыдущего года"},
    {sfLastDayInPrevYear, "Окончание предыдущего года"},
    {sfFirstDayInNextYear, "Начало следующего года"},
    {sfLastDayInNextYear, "Окончание следующего года"},
};

// The millisecond time stamp of a date-time: the day (0 is 30.12.1899) and the time of day.
struct TStamp {
    int64_t day;
    int64_t msec;
};

TStamp StampOf(double dt) {
    // Rounding comes before the split, so that day and time cannot disagree: 5.999999999 gives
    // 518400000 ms, which is day 6 at 00:00 and not day 5 with a time of 24 hours.
    const auto m = static_cast<int64_t>(std::nearbyint(dt * kMsecPerDay));
    // For -1.25 m is -108000000: the division gives day -1 and the magnitude leaves 21600000 ms,
    // which is 06:00.
    return {m / kMsecPerDay, (m < 0 ? -m : m) % kMsecPerDay};
}

}  // namespace

double EncodeDate(year_month_day date) { return static_cast<double>((sys_days(date) - kDayZero).count()); }

year_month_day DecodeDate(double dt) { return year_month_day(kDayZero + days(StampOf(dt).day)); }

double LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return EncodeDate(year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday);
}

double LocalNow() {
    // Seconds and milliseconds come from this one reading; two readings could pair the old second
    // with the new second's milliseconds.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto msec = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const double time = ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec + msec / 1000.0) / 86400.0;
    return EncodeDate(year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday) + time;
}

double GetFuncValue(TDateTimeFunction f, const TTodayClock& clock) {
    // Called once, so a midnight passing during the evaluation cannot mix two days.
    const double today = clock();
    const year_month_day d = DecodeDate(today);
    const year y = d.year();
    switch (f) {
        case sfFirstDayInYear: return EncodeDate(y / January / 1);
        case sfFirstDayInNextYear: return EncodeDate((y + years(1)) / January / 1);
        case sfNextMonth: return EncodeDate(AddMonths(d, 1));
        case sfLastDayInYear: return EncodeDate(y / December / 31) + kEndOfDay;
        case sfLastDayInNextYear: return EncodeDate((y + years(1)) / December / 31) + kEndOfDay;
        case sfPrevMonth: return EncodeDate(AddMonths(d, -1));
        case sfFirstDayInPrevYear: return EncodeDate((y - years(1)) / January / 1);
        case sfLastDayInPrevYear: return EncodeDate((y - years(1)) / December / 31) + kEndOfDay;
        case sfPrevYear: return EncodeDate(AddMonths(d, -12));
        case sfNextYear: return EncodeDate(AddMonths(d, 12));
        // Plain arithmetic keeps a time of day that the clock may deliver, while the results that
        // pass through EncodeDate lose it.
        case sfPrevDate: return today - 1;
        case sfNextDate: return today + 1;
        case sfFirstDayInPrevMonth: return EncodeDate(FirstOfMonth(AddMonths(d, -1)));
        case sfFirstDayInNextMonth: return EncodeDate(FirstOfMonth(AddMonths(d, 1)));
        case sfLastDayInPrevMonth: return EncodeDate(LastOfMonth(AddMonths(d, -1))) + kEndOfDay;
        case sfLastDayInNextMonth: return EncodeDate(LastOfMonth(AddMonths(d, 1))) + kEndOfDay;
        case sfFirstDayInMonth: return EncodeDate(FirstOfMonth(d));
        case sfLastDayInMonth: return EncodeDate(LastOfMonth(d)) + kEndOfDay;
        case sfQuarter: return EncodeDate(FirstOfQuarter(d));
        // Only the month matters here, so a shortened day does no harm: 31.05.2023 less 3 months
        // is 28.02.2023, and its quarter starts on 01.01.2023.
        case sfPrevQuarter: return EncodeDate(FirstOfQuarter(AddMonths(d, -3)));
        case sfNextQuarter: return EncodeDate(FirstOfQuarter(AddMonths(d, 3)));
        default: return today;  // sfNone, sfDate, sfYear, sfMonth
    }
}

std::string GetFuncName(TDateTimeFunction f) {
    for (const auto& [value, name] : kNames)
        if (value == f) return name;
    return {};
}

double DateOfExactly(double dt) { return static_cast<double>(StampOf(dt).day); }

double TimeOfExactly(double dt) { return static_cast<double>(StampOf(dt).msec) / kMsecPerDay; }

void SplitDateTimeExactly(double dt, double& date, double& time) {
    const TStamp s = StampOf(dt);
    date = static_cast<double>(s.day);
    time = static_cast<double>(s.msec) / kMsecPerDay;
}

}  // namespace kiv
