// Date-time numbers as the host keeps them: days since 1899-12-30 as a double whose fraction is
// the time of day (for a negative number the time is subtracted: -1.25 is 1899-12-29 06:00).
#pragma once

#include <cstdint>
#include <ctime>

namespace adt {

class StringBuilder;

bool IsLeapYear(int32_t year) noexcept;

struct DateTimeParts {
    int32_t milliseconds = 0;  // 0-999
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t day = 0;    // 1-31
    int32_t month = 0;  // 1-12
    int32_t year = 0;

    // The day number of year, month and day; a month outside 1..12 counts as January.
    int32_t GetDayNumber() const noexcept;
};

// Year, month and day of a day number from -693,593 (0001-01-01) to 2,146,790,053; any other
// number leaves every field 0. The time fields are 0.
void DecodeDayNumber(int32_t dayNumber, DateTimeParts& parts) noexcept;
// All seven fields; a time that rounds up to a full day gives the next day at 00:00.
void DecodeDateTime(double dateTime, DateTimeParts& parts) noexcept;

// "dd<sep>mm<sep>yyyy", and " hh:mm:ss.mmm" when the time of day is not 0.
void AppendDateTimeText(double dateTime, StringBuilder& text, char separator);

class DateTime {
public:
    // The local time now.
    static double Now() noexcept;
};

// A file's time (seconds and nanoseconds since 1970 in UTC) as a UTC date-time number; false,
// and nothing written, when the system cannot convert it.
bool TryFileTimeToDateTime(const timespec& fileTime, double& dateTime) noexcept;

// Milliseconds since the system started, through the library's replaceable tick source.
uint64_t GetTickCount64Bound() noexcept;

}  // namespace adt
