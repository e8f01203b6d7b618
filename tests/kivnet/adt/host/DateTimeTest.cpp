/*
 * Checks the conversions between calendar dates, day numbers and fractional date-times. Day 0 is
 * 1899-12-30, and the tests go both ways around it, at the ends of the valid range and at leap
 * days. The helper Date fills only the date fields.
 */
#include "kivnet/adt/host/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

adt::DateTimeParts Date(int year, int month, int day) {
    adt::DateTimeParts p;
    p.year = year;
    p.month = month;
    p.day = day;
    return p;
}

// Years divisible by 100 are leap years only if 400 divides them too: 2000 is one, 1900 and 2100
// are not.
TEST(DateTimeTest, LeapYears) {
    for (int y : {1996, 2000, 2024, 1600, 4}) EXPECT_TRUE(adt::IsLeapYear(y)) << y;
    for (int y : {1900, 2100, 2023, 1}) EXPECT_FALSE(adt::IsLeapYear(y)) << y;
}

TEST(DateTimeTest, DayNumbersCountFrom18991230) {
    struct Case {
        int year, month, day, number;
    };
    // 1900-02-28 is 60 and 1900-03-01 is 61, because 1900 has no 29 February; 2000 has one, at
    // 36585.
    const Case cases[] = {
        {1, 1, 1, -693593},  {1899, 12, 30, 0},   {1899, 12, 31, 1},     {1899, 12, 29, -1},
        {1900, 2, 28, 60},   {1900, 3, 1, 61},    {2000, 1, 1, 36526},   {2000, 2, 29, 36585},
        {2000, 3, 1, 36586}, {1970, 1, 1, 25569}, {2024, 12, 31, 45657},
    };
    for (const Case& c : cases) {
        // Each pair is checked in both directions, so encoding and decoding cannot err in the same
        // way unnoticed.
        EXPECT_EQ(Date(c.year, c.month, c.day).GetDayNumber(), c.number) << c.year << "-" << c.month << "-" << c.day;
        adt::DateTimeParts decoded;
        adt::DecodeDayNumber(c.number, decoded);
        EXPECT_EQ(decoded.year, c.year) << c.number;
        EXPECT_EQ(decoded.month, c.month) << c.number;
        EXPECT_EQ(decoded.day, c.day) << c.number;
    }
    // A month outside 1..12 counts as January.
    EXPECT_EQ(Date(2000, 13, 5).GetDayNumber(), Date(2000, 1, 5).GetDayNumber());
}

TEST(DateTimeTest, DecodingRoundTripsAcrossCenturiesAndLeavesOutOfRangeNumbersZero) {
    // From 0001-01-01 onwards; the step of 997 is no multiple of a week, a month or a year, so the
    // samples fall on changing days.
    for (int n = -693593; n < 3000000; n += 997) {
        adt::DateTimeParts p;
        adt::DecodeDayNumber(n, p);
        ASSERT_EQ(p.GetDayNumber(), n);
        ASSERT_GE(p.day, 1);
        ASSERT_LE(p.month, 12);
    }
    // One below the first valid number, one above the last, and the smallest int.
    for (int n : {-693594, 2146790054, INT32_MIN}) {
        adt::DateTimeParts p;
        // Filled beforehand to show that a number out of range clears the time as well as the
        // date.
        p.hour = 5;
        adt::DecodeDayNumber(n, p);
        EXPECT_EQ(p.year, 0);
        EXPECT_EQ(p.month, 0);
        EXPECT_EQ(p.day, 0);
        EXPECT_EQ(p.hour, 0);
    }
    adt::DateTimeParts last;
    adt::DecodeDayNumber(2146790053, last);
    EXPECT_EQ(last.GetDayNumber(), 2146790053);
    // The last days of a 400-year cycle and of a leap year.
    adt::DateTimeParts p;
    // Day 366 of a leap year is where a division by 365 would already give the next year.
    adt::DecodeDayNumber(Date(2000, 12, 31).GetDayNumber(), p);
    // Packs the date into one number for a single comparison: 2000, 12 and 31 give 20001231.
    EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 20001231);
    adt::DecodeDayNumber(Date(1996, 12, 31).GetDayNumber(), p);
    EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 19961231);
}

// The whole part picks the day, the size of the fraction the time: -1.25 is day -1, 1899-12-29, at
// 0.25 of a day, so 06:00.
TEST(DateTimeTest, TheFractionIsTheTimeOfDaySubtractedForNegativeNumbers) {
    struct Case {
        double value;
        int year, month, day, hour, minute, second, ms;
    };
    // The first value is less than a microsecond short of day 1; it rounds to the next millisecond
    // and so carries into 1899-12-31 at midnight. The last one holds 13:14:15.016, or 47655016 ms,
    // on day 1.
    const Case cases[] = {
        {0.99999999999, 1899, 12, 31, 0, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        {0.5, 1899, 12, 30, 12, 0, 0, 0},
        {36526.75, 2000, 1, 1, 18, 0, 0, 0},
        {1.0 + (3600000.0 * 13 + 60000 * 14 + 15000 + 16) / 86400000, 1899, 12, 31, 13, 14, 15, 16},
    };
    for (const Case& c : cases) {
        adt::DateTimeParts p;
        adt::DecodeDateTime(c.value, p);
        EXPECT_EQ(p.year, c.year) << c.value;
        EXPECT_EQ(p.month, c.month) << c.value;
        EXPECT_EQ(p.day, c.day) << c.value;
        EXPECT_EQ(p.hour, c.hour) << c.value;
        EXPECT_EQ(p.minute, c.minute) << c.value;
        EXPECT_EQ(p.second, c.second) << c.value;
        EXPECT_EQ(p.milliseconds, c.ms) << c.value;
    }
    adt::DateTimeParts p;
    // A planted year shows that a value too large for a day number leaves zeros, not the old
    // contents. NaN must give zeros too.
    p.year = 7;
    adt::DecodeDateTime(1e300, p);
    EXPECT_EQ(p.year, 0);
    adt::DecodeDateTime(std::nan(""), p);
    EXPECT_EQ(p.year, 0);
}

TEST(DateTimeTest, FileTimesAreTakenAsUtc) {
    double dt = -1;
    ASSERT_TRUE(adt::TryFileTimeToDateTime(timespec{0, 0}, dt));
    // The Unix epoch, 1970-01-01, is day 25569.
    EXPECT_DOUBLE_EQ(dt, 25569.0);
    // One day, six hours and half a second after the epoch.
    ASSERT_TRUE(adt::TryFileTimeToDateTime(timespec{86400 + 6 * 3600, 500000000}, dt));
    EXPECT_NEAR(dt, 25570.25 + 0.5 / 86400, 1e-9);
    // Before 1899-12-30 the time is subtracted from the day number.
    ASSERT_TRUE(adt::TryFileTimeToDateTime(timespec{-2209248000, 0}, dt));  // 1899-12-29 00:00
    EXPECT_DOUBLE_EQ(dt, -1.0);
    // Six hours later the value goes down, from -1.0 to -1.25, and not up to -0.75.
    ASSERT_TRUE(adt::TryFileTimeToDateTime(timespec{-2209248000 + 6 * 3600, 0}, dt));
    EXPECT_DOUBLE_EQ(dt, -1.25);
}

TEST(DateTimeTest, NowIsTheLocalTime) {
    const time_t before = time(nullptr);
    const double now = adt::DateTime::Now();
    tm local{};
    localtime_r(&before, &local);
    adt::DateTimeParts p;
    adt::DecodeDateTime(now, p);
    // tm counts years from 1900 and months from 0.
    const int expected = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // A second may pass between the two readings, and midnight with it.
    if (seconds < 86399) {
        EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, expected);
        EXPECT_NEAR(p.hour * 3600 + p.minute * 60 + p.second, seconds, 2);
    }
}

}  // namespace
