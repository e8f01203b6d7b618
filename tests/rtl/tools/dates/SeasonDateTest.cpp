#include "rtl/tools/dates/SeasonDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/dates/DateFunctions.h"

namespace kiv {
namespace {

using namespace std::chrono;

double At(int d, unsigned m, int y, int hour = 0, int minute = 0) {
    return EncodeDate(year{y} / m / d) + (hour * 60 + minute) / 1440.0;
}

double Hours(double days) { return days * 24; }

TEST(SeasonDate, TheShiftsOfTheEra) {
    struct Case {
        const TDateTimeShift& shift;
        uint16_t year;
        double date;
    };
    const Case cases[] = {
        {kDefaultAutumnShift, 2007, At(28, 10, 2007, 3)},
        {kDefaultSpringShift, 2008, At(30, 3, 2008, 2)},
        {kDefaultAutumnShift, 2008, At(26, 10, 2008, 3)},
        {kDefaultSpringShift, 2009, At(29, 3, 2009, 2)},
        {kDefaultAutumnShift, 2009, At(25, 10, 2009, 3)},
        {kDefaultSpringShift, 2010, At(28, 3, 2010, 2)},
        {kDefaultAutumnShift, 2010, At(31, 10, 2010, 3)},
        {kDefaultSpringShift, 2011, At(27, 3, 2011, 2)},
        // Week 1 holds the first Thursday: 01.03.2012 is one, so week 4 ends on the 25th.
        {kDefaultSpringShift, 2012, At(25, 3, 2012, 2)},
        {TDateTimeShift{4, 1, 1, 0, 30, 15}, 2009, At(30, 3, 2009, 0, 30) + 15 / 86400.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SeasonShiftDate(c.shift, c.year), c.date) << c.year;
    EXPECT_DOUBLE_EQ(At(1, 10, 2007), kShiftEraStart);
    EXPECT_DOUBLE_EQ(At(28, 3, 2011), kShiftEraEnd);
    EXPECT_DOUBLE_EQ(At(26, 10, 2014, 3), kLastSingleShift);
}

TEST(SeasonDate, IntervalsAcrossShifts) {
    struct Case {
        double from, to;
        double hours;
    };
    const Case cases[] = {
        {At(27, 3, 2011, 1), At(27, 3, 2011, 4), 2},
        {At(30, 10, 2010, 12), At(31, 10, 2010, 12), 25},
        {At(25, 10, 2014, 12), At(26, 10, 2014, 12), 25},
        // From 2013 on only the last single shift counts, on either side of the new year.
        {At(31, 12, 2012, 23), At(1, 1, 2013, 1), 2},
        {At(1, 1, 2013), At(1, 1, 2015), 730 * 24 + 1},
        {At(27, 10, 2014), At(1, 1, 2016), 431 * 24},
        {At(25, 3, 2007, 1), At(25, 3, 2007, 4), 3},        // before the era
        {At(25, 3, 2012, 1), At(25, 3, 2012, 2, 30), 1.5},  // after it: not corrected
        {At(27, 3, 2011, 4), At(27, 3, 2011, 1), 0},        // reversed
        {At(27, 3, 2011, 4), At(27, 3, 2011, 4), 0},
        {At(27, 3, 2011, 2), At(27, 3, 2011, 3), 1},  // a period from the shift itself: not corrected
    };
    for (const Case& c : cases) EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(c.from, c.to)), c.hours, 1e-6) << c.from;
}

// Long periods, with the shifts between them counted by hand: autumn 2007 to 2010 an hour more,
// spring 2008 to 2011 an hour less, 26.10.2014 an hour more.
TEST(SeasonDate, PeriodsFrom2006To2016) {
    struct Case {
        double from, to;
        int correction;  // hours beyond the plain difference
    };
    const Case cases[] = {
        {At(1, 1, 2006), At(1, 1, 2016), 1},  {At(1, 1, 2006), At(1, 9, 2007), 0},
        {At(1, 1, 2006), At(1, 1, 2008), 1},  {At(1, 1, 2007), At(1, 12, 2007), 1},
        {At(1, 1, 2007), At(1, 4, 2008), 0},  {At(1, 1, 2008), At(1, 1, 2009), 0},
        {At(1, 4, 2008), At(1, 12, 2008), 1}, {At(1, 11, 2008), At(1, 5, 2009), -1},
        {At(1, 6, 2008), At(1, 6, 2010), 0},  {At(1, 11, 2010), At(1, 4, 2011), -1},
        {At(1, 1, 2011), At(1, 1, 2015), 0},  {At(1, 4, 2011), At(1, 1, 2016), 1},
        {At(1, 1, 2015), At(1, 1, 2016), 0},  {At(1, 1, 2006), At(1, 11, 2009), 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(c.from, c.to)), Hours(c.to - c.from) + c.correction, 1e-6)
            << c.from << " " << c.to;
}

TEST(SeasonDate, OtherShiftsReplaceTheDefaults) {
    const TDateTimeShift spring{4, 1, 1, 0, 0, 0};  // 30.03.2009 00:00
    const double from = At(29, 3, 2009, 12), to = At(31, 3, 2009, 12);
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(from, to)), 48, 1e-6);
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(spring, kDefaultAutumnShift, from, to)), 47, 1e-6);
}

// The start of the correction: a calculation without seasonal shifts switches it off for its run,
// and the correction is back after it however the run ends.
TEST(SeasonDate, TheGuardSwitchesTheCorrectionForItsScope) {
    const double from = At(30, 10, 2010, 12), to = At(31, 10, 2010, 12);
    ASSERT_DOUBLE_EQ(startWinterSummerDate, kShiftEraStart);
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(from, to)), 25, 1e-6);
    {
        TSeasonStartGuard off(kSeasonCorrectionOff);
        EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(from, to)), 24, 1e-6);
        // A second switch while one is open would lose the first one's saved value.
        EXPECT_THROW(TSeasonStartGuard again(kShiftEraStart), EAssertionFailed);
        EXPECT_DOUBLE_EQ(startWinterSummerDate, kSeasonCorrectionOff);
    }
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(from, to)), 25, 1e-6);
    try {
        TSeasonStartGuard off(kSeasonCorrectionOff);
        throw Exception("the calculation failed");
    } catch (const Exception&) {
    }
    EXPECT_DOUBLE_EQ(startWinterSummerDate, kShiftEraStart);
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(from, to)), 25, 1e-6);
}

// The start is the GUI thread's: a guard on another thread is refused and changes nothing.
TEST(SeasonDate, TheGuardBelongsToOneThread) {
    { TSeasonStartGuard onThisThread(kSeasonCorrectionOff); }
    bool refused = false;
    std::thread other([&] {
        try {
            TSeasonStartGuard elsewhere(kSeasonCorrectionOff);
        } catch (const EAssertionFailed&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
    EXPECT_DOUBLE_EQ(startWinterSummerDate, kShiftEraStart);
}

// A later start: a period that ends before it is plain, one that begins before it counts from it.
TEST(SeasonDate, TheCorrectionCountsFromItsStart) {
    TSeasonStartGuard start(At(1, 1, 2010));
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(At(25, 10, 2009), At(26, 10, 2009))), 24, 1e-6);
    // From 2009 across the spring and autumn shifts of 2010: only the autumn one lies after the
    // start, with the spring one of 2010 before it: -1 + 1.
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(At(1, 10, 2009), At(1, 11, 2010))),
                Hours(At(1, 11, 2010) - At(1, 10, 2009)), 1e-6);
    EXPECT_NEAR(Hours(IntervalBySeasonShiftDate(At(1, 10, 2009), At(1, 5, 2010))),
                Hours(At(1, 5, 2010) - At(1, 10, 2009)) - 1, 1e-6);
}

std::string Refusal(double from, double to) {
    try {
        IntervalBySeasonShiftDate(from, to);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

TEST(SeasonDate, TimesInTheSkippedHourDoNotExist) {
    EXPECT_EQ(Refusal(At(27, 3, 2011, 1), At(27, 3, 2011, 2, 30)), "Несуществующее время: 27.03.2011 02:30:00");
    EXPECT_EQ(Refusal(At(30, 3, 2008, 2, 15), At(1, 4, 2008)), "Несуществующее время: 30.03.2008 02:15:00");
    EXPECT_EQ(Refusal(At(1, 3, 2012), At(25, 3, 2012, 2, 30)), "");  // after the era
    EXPECT_EQ(Refusal(At(1, 3, 2007), At(25, 3, 2007, 2, 30)), "");  // before it

    const double spring = SeasonShiftDate(kDefaultSpringShift, 2009);
    EXPECT_THROW(CheckBySeasonShiftDate(spring, 0, spring + 1 / 1440.0), Exception);
    EXPECT_NO_THROW(CheckBySeasonShiftDate(spring, 0, spring));
    EXPECT_NO_THROW(CheckBySeasonShiftDate(spring, 0, spring + 1 / 24.0));
}

}  // namespace
}  // namespace kiv
