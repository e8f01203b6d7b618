/*
 * Converts between calendar fields and a double that counts days from 1899-12-30, which is day 0.
 * The whole part is the signed day number, and the size of the fraction is the time of day, also
 * for days before zero. Compose builds such values from the system's broken-down time;
 * DecodeDateTime splits them, leaving the calendar to DecodeDayNumber, and AppendDateTimeText
 * prints the resulting fields. A value outside the supported days decodes to default-constructed
 * parts.
 */
#include "kivnet/adt/host/DateTime.h"

#include <cmath>
#include <cstdio>

#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace adt {
namespace {

// Indexed by the month number from 1; entry 0 equals January's and serves months out of range.
constexpr int32_t kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kFirstDay = -693593;    // 0001-01-01
constexpr int32_t kLastDay = 2146790053;  // the last day whose year still fits
constexpr int64_t kMsPerDay = 86400000;

// Date and time of the system's broken-down time, composed as the host does it.
double Compose(const tm& t, int32_t milliseconds) noexcept {
    DateTimeParts parts;
    parts.year = t.tm_year + 1900;
    parts.month = t.tm_mon + 1;
    parts.day = t.tm_mday;
    const double n = parts.GetDayNumber();
    const double time = (t.tm_hour * 3600000.0 + t.tm_min * 60000.0 + t.tm_sec * 1000.0 + milliseconds) / kMsPerDay;
    // The time points away from zero: day -1 at 06:00 is -1.25, not -0.75.
    return n < 0 ? n - time : n + time;
}

}  // namespace

bool IsLeapYear(int32_t year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DateTimeParts::GetDayNumber() const noexcept {
    const int32_t m = month >= 1 && month <= 12 ? month : 0;
    const int64_t y = int64_t{year} - 1;
    // Days of the full years before this one with their leap days, then month and day. For
    // 1900-01-01: 693135 + 474 - 18 + 4 + 0 + 1 - 693594 = 2.
    int64_t n = kDaysBefore[m] + y * 365 + y / 4 - y / 100 + y / 400 + day - 693594;
    if (m >= 3 && IsLeapYear(year)) ++n;
    return static_cast<int32_t>(n);
}

void DecodeDayNumber(int32_t dayNumber, DateTimeParts& parts) noexcept {
    parts = DateTimeParts();
    if (dayNumber < kFirstDay || dayNumber > kLastDay) return;
    int64_t d = int64_t{dayNumber} - kFirstDay;
    const int64_t cycles400 = d / 146097;
    d %= 146097;
    int64_t cycles100 = d / 36524;
    d %= 36524;
    // Day 146096 of a cycle divides to century 4, but centuries run from 0 to 3, so the day goes
    // back to century 3 as its day 36524.
    if (cycles100 == 4) {  // the last day of a 400-year cycle
        cycles100 = 3;
        d += 36524;
    }
    const int64_t cycles4 = d / 1461;
    d %= 1461;
    int64_t years = d / 365;
    d %= 365;
    if (years == 4) {  // the last day of a leap year
        years = 3;
        d += 365;
    }
    parts.year = static_cast<int32_t>(400 * cycles400 + 100 * cycles100 + 4 * cycles4 + years + 1);
    int32_t month = 1;
    for (;; ++month) {
        const int32_t length = kDaysIn[month - 1] + (month == 2 && IsLeapYear(parts.year) ? 1 : 0);
        if (d < length) break;
        d -= length;
    }
    parts.month = month;
    parts.day = static_cast<int32_t>(d) + 1;
}

void DecodeDateTime(double dateTime, DateTimeParts& parts) noexcept {
    const double whole = std::trunc(dateTime);
    // The negated form also rejects NaN, for which both comparisons are false, before the cast to
    // int32_t.
    if (!(whole >= kFirstDay && whole <= kLastDay)) {
        parts = DateTimeParts();
        return;
    }
    const auto n = static_cast<int32_t>(whole);
    const auto ms = static_cast<int64_t>(std::fabs(dateTime - whole) * kMsPerDay + 0.5);
    // Rounding can fill the day: for 1.9999999999 the fraction gives 86399999.99 ms, plus 0.5
    // truncates to 86400000, so the result is midnight of day 2.
    if (ms >= kMsPerDay) {
        DecodeDayNumber(n + 1, parts);
        return;
    }
    DecodeDayNumber(n, parts);
    parts.hour = static_cast<int32_t>(ms / 3600000);
    parts.minute = static_cast<int32_t>(ms / 60000 - parts.hour * 60);
    parts.second = static_cast<int32_t>(ms % 60000 / 1000);
    parts.milliseconds = static_cast<int32_t>(ms % 1000);
}

double DateTime::Now() noexcept {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return Compose(local, static_cast<int32_t>(now.tv_nsec / 1000000));
}

bool TryFileTimeToDateTime(const timespec& fileTime, double& dateTime) noexcept {
    tm utc{};
    if (!gmtime_r(&fileTime.tv_sec, &utc)) return false;
    dateTime = Compose(utc, static_cast<int32_t>(fileTime.tv_nsec / 1000000));
    return true;
}

uint64_t GetTickCount64Bound() noexcept { return GetTickCount(); }

void AppendDateTimeText(double dateTime, StringBuilder& text, char separator) {
    DateTimeParts parts;
    DecodeDateTime(dateTime, parts);
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%04d", parts.day, separator, parts.month, separator,
                          parts.year);
    // A value at exact midnight prints as the date alone.
    if (parts.hour || parts.minute || parts.second || parts.milliseconds)
        n += std::snprintf(buffer + n, sizeof buffer - n, " %02d:%02d:%02d.%03d", parts.hour, parts.minute,
                           parts.second, parts.milliseconds);
    text.AppendBuffer(buffer, n);
}

}  // namespace adt
