#include "rtl/tools/dates/DateFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using namespace std::chrono;

TTodayClock On(int y, unsigned m, unsigned d) {
    return [=] { return EncodeDate(year{y} / m / d); };
}

// As the date-time texts show it: "dd.mm.yyyy", and " hh:nn:ss" unless at midnight.
std::string Text(double dt) { return DateTimeToStrChk(dt); }

TEST(DateFunctions, EdgesOfMonthsQuartersAndYears) {
    struct Case {
        TDateTimeFunction f;
        TTodayClock today;
        const char* value;
    };
    const Case cases[] = {
        {sfNextMonth, On(2023, 3, 31), "30.04.2023"},
        {sfPrevMonth, On(2023, 3, 31), "28.02.2023"},
        {sfPrevMonth, On(2024, 3, 31), "29.02.2024"},
        {sfQuarter, On(2023, 11, 15), "01.10.2023"},
        {sfNextQuarter, On(2023, 11, 15), "01.01.2024"},
        {sfPrevQuarter, On(2023, 11, 15), "01.07.2023"},
        {sfLastDayInPrevMonth, On(2024, 3, 10), "29.02.2024 23:59:59"},
        {sfLastDayInPrevMonth, On(2023, 3, 10), "28.02.2023 23:59:59"},
        {sfYear, On(2023, 11, 15), "15.11.2023"},
        {sfMonth, On(2023, 11, 15), "15.11.2023"},
        {static_cast<TDateTimeFunction>(25), On(2023, 11, 15), "15.11.2023"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(GetFuncValue(c.f, c.today)), c.value) << int(c.f);
    // The end of a day is 23:59:59.000 exactly.
    EXPECT_EQ(GetFuncValue(sfLastDayInMonth, On(2023, 11, 15)), EncodeDate(2023y / 11 / 30) + 86399.0 / 86400);
}

TEST(DateFunctions, EveryFunctionOnTheFirstOfJanuaryALeapDayAndNewYearsEve) {
    struct Case {
        TTodayClock today;
        std::vector<std::string> values;  // by function number
    };
    const Case cases[] = {
        {On(2024, 1, 1),
         {"01.01.2024", "01.01.2024",          "01.01.2024",          "01.01.2024",          "01.01.2024",
          "01.01.2025", "01.02.2024",          "31.12.2024 23:59:59", "31.12.2025 23:59:59", "01.12.2023",
          "01.01.2023", "31.12.2023 23:59:59", "01.01.2023",          "01.01.2025",          "31.12.2023",
          "02.01.2024", "01.12.2023",          "01.02.2024",          "31.12.2023 23:59:59", "29.02.2024 23:59:59",
          "01.01.2024", "31.01.2024 23:59:59", "01.01.2024",          "01.10.2023",          "01.04.2024"}},
        {On(2024, 2, 29),
         {"29.02.2024", "29.02.2024",          "29.02.2024",          "29.02.2024",          "01.01.2024",
          "01.01.2025", "29.03.2024",          "31.12.2024 23:59:59", "31.12.2025 23:59:59", "29.01.2024",
          "01.01.2023", "31.12.2023 23:59:59", "28.02.2023",          "28.02.2025",          "28.02.2024",
          "01.03.2024", "01.01.2024",          "01.03.2024",          "31.01.2024 23:59:59", "31.03.2024 23:59:59",
          "01.02.2024", "29.02.2024 23:59:59", "01.01.2024",          "01.10.2023",          "01.04.2024"}},
        {On(2023, 12, 31),
         {"31.12.2023", "31.12.2023",          "31.12.2023",          "31.12.2023",          "01.01.2023",
          "01.01.2024", "31.01.2024",          "31.12.2023 23:59:59", "31.12.2024 23:59:59", "30.11.2023",
          "01.01.2022", "31.12.2022 23:59:59", "31.12.2022",          "31.12.2024",          "30.12.2023",
          "01.01.2024", "01.11.2023",          "01.01.2024",          "30.11.2023 23:59:59", "31.01.2024 23:59:59",
          "01.12.2023", "31.12.2023 23:59:59", "01.10.2023",          "01.07.2023",          "01.01.2024"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.values.size(), 25u);
        for (int f = 0; f < 25; ++f)
            EXPECT_EQ(Text(GetFuncValue(static_cast<TDateTimeFunction>(f), c.today)), c.values[f])
                << c.values[0] << " function " << f;
    }
}

TEST(DateFunctions, TodayIsTakenOnceFromTheClock) {
    int calls = 0;
    const TTodayClock clock = [&] {
        ++calls;
        return EncodeDate(2023y / 11 / 15);
    };
    GetFuncValue(sfLastDayInNextMonth, clock);
    EXPECT_EQ(calls, 1);
}

TEST(DateFunctions, TheLocalClockGivesTodaysMidnight) {
    const double today = LocalToday();
    EXPECT_EQ(today, std::floor(today));
    // Within a day of the UTC date, whatever the machine's zone.
    const double utcDays = static_cast<double>(std::time(nullptr)) / 86400 + 25569;
    EXPECT_LE(std::fabs(today - std::floor(utcDays)), 1.0);
}

TEST(DateFunctions, TheLocalNowIsTodayWithItsTime) {
    const double before = LocalToday();
    const double now = LocalNow();
    const double after = LocalToday();
    EXPECT_GE(now, before);
    EXPECT_LT(now, after + 1);
}

TEST(DateFunctions, DisplayNames) {
    const char* names[] = {"Нет",
                           "Текущая дата",
                           "Текущий год",
                           "Текущий месяц",
                           "Начало текущего года",
                           "Начало следующего года",
                           "Следующий месяц",
                           "Окончание текущего года",
                           "Окончание следующего года",
                           "Предыдущий месяц",
                           "Начало предыдущего года",
                           "Окончание предыдущего года",
                           "Предыдущий год",
                           "Следующий год",
                           "Предыдущая дата",
                           "Следующая дата",
                           "Начало предыдущего месяца",
                           "Начало следующего месяца",
                           "Окончание предыдущего месяца",
                           "Окончание следующего месяца",
                           "Начало текущего месяца",
                           "Окончание текущего месяца",
                           "Текущий квартал",
                           "Предыдущий квартал",
                           "Следующий квартал"};
    for (int f = 0; f < 25; ++f) EXPECT_EQ(GetFuncName(static_cast<TDateTimeFunction>(f)), names[f]) << f;
    EXPECT_EQ(GetFuncName(static_cast<TDateTimeFunction>(25)), "");
    EXPECT_EQ(GetFuncName(static_cast<TDateTimeFunction>(255)), "");
}

TEST(DateFunctions, DayAndTimeByWholeMilliseconds) {
    constexpr double kMsec = 1.0 / 86400000;
    struct Case {
        double dt;
        double date, time;
    };
    const Case cases[] = {
        {45000.5, 45000, 0.5},
        {45000 + 1 - 0.4 * kMsec, 45001, 0},  // a fraction of a millisecond before midnight
        {45000 + 1.4 * kMsec, 45000, kMsec},
        {0, 0, 0},
        {-1.25, -1, 0.25},  // the day toward zero, the time of day as a magnitude
        {-0.5, 0, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateOfExactly(c.dt), c.date) << c.dt;
        EXPECT_DOUBLE_EQ(TimeOfExactly(c.dt), c.time) << c.dt;
        double date = 7, time = 7;
        SplitDateTimeExactly(c.dt, date, time);
        EXPECT_EQ(date, c.date) << c.dt;
        EXPECT_DOUBLE_EQ(time, c.time) << c.dt;
    }
}

TEST(DateFunctions, CalendarDatesBothWays) {
    EXPECT_EQ(EncodeDate(1899y / 12 / 30), 0);
    EXPECT_EQ(EncodeDate(2007y / 10 / 1), 39356);
    EXPECT_EQ(DecodeDate(40630.75), 2011y / 3 / 28);
    EXPECT_EQ(DecodeDate(-1.5), 1899y / 12 / 29);
}

}  // namespace
}  // namespace kiv
