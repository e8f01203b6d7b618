/*
 * Checks the date arithmetic of a period picker from both sides: pairs of dates are classified
 * into a kind, a picker date and check flags, and dates with flags are turned back into pairs.
 * Further tests cover clipped day alignment, month and year steps, intervals relative to a fixed
 * today, and the Russian label text. Dates are plain doubles, and zero stands for an open or unset
 * date. The tests share no state, but some of the period functions change the checks handed to
 * them, so those checks live in named variables.
 */
#include "rtl/gui/dropdowns/PeriodModel.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/gui/dropdowns/DateInputModel.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

double D(int y, int m, int d) { return EncodeYmd(y, m, d); }
// Zero is rendered as "0" instead of being formatted, so an unset date cannot be mistaken for a
// calendar day. Comparing text rather than doubles also makes a failure show both dates legibly.
std::string Text(double dt) { return dt == 0 ? "0" : FormatDateTime("dd.mm.yyyy", dt); }

TEST(AnalysePeriod, EveryRowOfTheTableInItsOrder) {
    using K = TPeriodKind;
    // Holds one pair of dates and the whole expected analysis. The three flags stand for
    // FromYearBegin, FromQuartBegin and FromMonthBegin in that order, and picker is 0 where no
    // kind fits.
    struct Case {
        const char* row;
        double begin, end;
        K kind;
        double picker;
        bool year, quarter, month;
        int decade;
    };
    // Several shapes overlap, and the rows fix which one wins. 1 Jan to 31 Mar is a plain quarter
    // with the picker on its begin, while 1 Jan to 30 Jun needs FromYearBegin and puts the picker
    // on the end. The first month of a quarter also differs from the others: 1 May to 17 May is a
    // day counted from the month begin, but 1 Apr to 15 Apr fits nothing and gives Any.
    const Case cases[] = {
        {"1 Jan - 31 Dec: year", D(2024, 1, 1), D(2024, 12, 31), K::Year, D(2024, 12, 31), false, false, false, 0},
        {"1 Jan - end of a quarter", D(2024, 1, 1), D(2024, 6, 30), K::Quarter, D(2024, 6, 30), true, false, false, 0},
        {"1 Jan - end of the first quarter", D(2024, 1, 1), D(2024, 3, 31), K::Quarter, D(2024, 1, 1), false, false,
         false, 0},
        {"1 Jan - 31 Jan", D(2024, 1, 1), D(2024, 1, 31), K::Month, D(2024, 1, 1), false, false, false, 0},
        {"1 Jan - end of February", D(2024, 1, 1), D(2024, 2, 29), K::Month, D(2024, 2, 29), true, false, false, 0},
        {"1 Jan - 10 Jan", D(2024, 1, 1), D(2024, 1, 10), K::Month, D(2024, 1, 1), true, false, false, 1},
        {"1 Jan - 20 May", D(2024, 1, 1), D(2024, 5, 20), K::Month, D(2024, 5, 20), true, false, false, 2},
        {"1 Jan - 1 Jan", D(2024, 1, 1), D(2024, 1, 1), K::Day, D(2024, 1, 1), false, false, false, 0},
        {"1 Jan - 15 Jan", D(2024, 1, 1), D(2024, 1, 15), K::Day, D(2024, 1, 15), false, false, true, 0},
        {"1 Jan - 1 Mar: arbitrary", D(2024, 1, 1), D(2024, 3, 1), K::Any, 0, false, false, false, 0},
        {"1 Apr - 30 Jun", D(2024, 4, 1), D(2024, 6, 30), K::Quarter, D(2024, 4, 1), false, false, false, 0},
        {"1 Apr - 30 Apr", D(2024, 4, 1), D(2024, 4, 30), K::Month, D(2024, 4, 1), false, false, false, 0},
        {"1 Apr - 31 May", D(2024, 4, 1), D(2024, 5, 31), K::Month, D(2024, 5, 31), false, true, false, 0},
        {"1 Jul - 20 Jul", D(2024, 7, 1), D(2024, 7, 20), K::Month, D(2024, 7, 1), false, false, false, 2},
        {"1 Oct - 10 Nov", D(2024, 10, 1), D(2024, 11, 10), K::Month, D(2024, 11, 10), false, true, false, 1},
        {"1 Jul - 1 Jul", D(2024, 7, 1), D(2024, 7, 1), K::Day, D(2024, 7, 1), false, false, false, 0},
        {"11 Mar - 20 Mar", D(2024, 3, 11), D(2024, 3, 20), K::Month, D(2024, 3, 20), false, false, false, 2},
        {"21 Feb - 29 Feb", D(2024, 2, 21), D(2024, 2, 29), K::Month, D(2024, 2, 29), false, false, false, 3},
        {"5 May - 5 May", D(2024, 5, 5), D(2024, 5, 5), K::Day, D(2024, 5, 5), false, false, false, 0},
        {"1 May - 1 May", D(2024, 5, 1), D(2024, 5, 1), K::Day, D(2024, 5, 1), false, false, false, 0},
        {"1 May - 10 May", D(2024, 5, 1), D(2024, 5, 10), K::Month, D(2024, 5, 10), false, false, false, 1},
        {"1 May - 31 May", D(2024, 5, 1), D(2024, 5, 31), K::Month, D(2024, 5, 31), false, false, false, 0},
        {"1 May - 17 May", D(2024, 5, 1), D(2024, 5, 17), K::Day, D(2024, 5, 17), false, false, true, 0},
        {"no row: 1 Apr - 15 Apr", D(2024, 4, 1), D(2024, 4, 15), K::Any, 0, false, false, false, 0},
        {"no row: 3 Mar - 9 Mar", D(2024, 3, 3), D(2024, 3, 9), K::Any, 0, false, false, false, 0},
        {"no row: 11 Mar - 20 Apr", D(2024, 3, 11), D(2024, 4, 20), K::Any, 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        const TPeriodAnalysis a = AnalysePeriod(c.begin, c.end);
        // All rows lie within 2024, so this holds for Any as well. The row name is streamed into
        // each check because every row fails on the same source lines.
        EXPECT_TRUE(a.SameYear) << c.row;
        EXPECT_EQ(a.Kind, c.kind) << c.row;
        EXPECT_EQ(Text(a.Picker), Text(c.picker)) << c.row;
        EXPECT_EQ(a.FromYearBegin, c.year) << c.row;
        EXPECT_EQ(a.FromQuartBegin, c.quarter) << c.row;
        EXPECT_EQ(a.FromMonthBegin, c.month) << c.row;
        EXPECT_EQ(a.Decade, c.decade) << c.row;
    }
    // For a pair that crosses a year boundary only SameYear is checked; the other members are left
    // open.
    EXPECT_FALSE(AnalysePeriod(D(2023, 1, 1), D(2024, 12, 31)).SameYear);
}

TEST(PeriodComputations, EachKindsBeginAndEnd) {
    EXPECT_EQ(YearPeriod(2024), TPeriod(D(2024, 1, 1), D(2024, 12, 31)));
    TPeriodChecks none;
    // The date only chooses the quarter: 7 May falls into April to June, and its day plays no
    // part.
    EXPECT_EQ(QuarterPeriod(D(2024, 5, 7), false, true, none), TPeriod(D(2024, 4, 1), D(2024, 6, 30)));
    TPeriodChecks fromYear{true, true, false, 0};
    // FromYearBegin beats FromQuartBegin: the begin moves back to 1 Jan while the end stays at 30
    // Jun. The losing flag is cleared in the caller's struct, which the next check reads.
    EXPECT_EQ(QuarterPeriod(D(2024, 5, 7), false, true, fromYear), TPeriod(D(2024, 1, 1), D(2024, 6, 30)));
    EXPECT_FALSE(fromYear.FromQuartBegin) << "С начала года unchecks С начала квартала";
    TPeriodChecks monthFromYear{true, false, false, 2};
    // With the two switches swapped, the end comes from the month and its decade instead of the
    // quarter. Decade 2 of May ends on 20 May, and FromYearBegin still sets the begin to 1 Jan.
    EXPECT_EQ(QuarterPeriod(D(2024, 5, 7), true, false, monthFromYear), TPeriod(D(2024, 1, 1), D(2024, 5, 20)));
    TPeriodChecks second{false, false, false, 2};
    // Without a "from" flag the decade sets both ends, so decade 2 runs from the 11th to the 20th.
    EXPECT_EQ(MonthPeriod(D(2024, 3, 1), true, second), TPeriod(D(2024, 3, 11), D(2024, 3, 20)));
    TPeriodChecks first{false, false, false, 1};
    EXPECT_EQ(MonthPeriod(D(2024, 5, 1), true, first), TPeriod(D(2024, 5, 1), D(2024, 5, 10)));
    TPeriodChecks third{false, false, false, 3};
    // The third decade has no fixed last day. It runs to the end of the month, here 29 Feb in a
    // leap year.
    EXPECT_EQ(MonthPeriod(D(2024, 2, 1), true, third), TPeriod(D(2024, 2, 21), D(2024, 2, 29)));
    TPeriodChecks fromQuart{true, true, false, 0};
    // Here the quarter flag wins over the year flag, the reverse of QuarterPeriod above. 5 Nov
    // gives 1 Oct as the begin and the end of November as the end.
    EXPECT_EQ(MonthPeriod(D(2024, 11, 5), true, fromQuart), TPeriod(D(2024, 10, 1), D(2024, 11, 30)));
    EXPECT_FALSE(fromQuart.FromYearBegin) << "С начала квартала unchecks С начала года";
    EXPECT_EQ(DayPeriod(D(2024, 5, 5), TPeriodChecks{}), TPeriod(D(2024, 5, 5), D(2024, 5, 5)));
    EXPECT_EQ(DayPeriod(D(2024, 5, 5), TPeriodChecks{false, false, true, 0}), TPeriod(D(2024, 5, 1), D(2024, 5, 5)));
}

TEST(PeriodAlignment, TheRulesKeepTheOldDayClipped) {
    // The first date is the newly picked one and the second is the old one. The year rule takes
    // 2025 from the first and 29 Feb from the second, and the day is clipped to 28 because 2025 is
    // no leap year.
    EXPECT_EQ(Text(AlignByRule(TAlignRule::Year, D(2025, 3, 10), D(2024, 2, 29))), "28.02.2025");
    // Both dates lie in the second month of their quarter, so the result is in November, and the
    // old day 31 is clipped to 30.
    EXPECT_EQ(Text(AlignByRule(TAlignRule::Quarter, D(2024, 11, 15), D(2023, 5, 31))), "30.11.2024");
    EXPECT_EQ(Text(AlignByRule(TAlignRule::Month, D(2023, 2, 3), D(2024, 1, 31))), "28.02.2023");
    // The whole rule takes the picked date as it is and ignores the old one.
    EXPECT_EQ(Text(AlignByRule(TAlignRule::Whole, D(2023, 2, 3), D(2024, 1, 31))), "03.02.2023");
}

TEST(PeriodButtons, TheYearFloorAndMonthSteps) {
    EXPECT_EQ(PrevYear(1890), 1890);
    // The floor also lifts years that are already below it: 1800 gives 1890, not 1799.
    EXPECT_EQ(PrevYear(1800), 1890);
    EXPECT_EQ(PrevYear(1891), 1890);
    EXPECT_EQ(PrevYear(2024), 2023);
    // Three months after 30 Nov 2024 is February 2025, which has 28 days, so the day is clipped
    // while the year rolls over.
    EXPECT_EQ(Text(StepPeriodMonths(D(2024, 11, 30), 3)), "28.02.2025");
    EXPECT_EQ(Text(StepPeriodMonths(D(2024, 1, 31), -1)), "31.12.2023");
}

TEST(TodayRelative, WeeksRunMondayToSunday) {
    const double wednesday = D(2024, 5, 15), sunday = D(2024, 5, 19);
    EXPECT_EQ(Text(BeginOfWeek(wednesday)), "13.05.2024");
    EXPECT_EQ(Text(EndOfWeek(wednesday)), "19.05.2024");
    // A Sunday is expected to give the week that starts on the next day, so 19 May yields 20 to 26
    // May, although it also ends the week of Wednesday 15 May.
    EXPECT_EQ(Text(BeginOfWeek(sunday)), "20.05.2024");
    EXPECT_EQ(Text(EndOfWeek(sunday)), "26.05.2024");
    EXPECT_EQ(Text(BeginOfQuarter(D(2024, 8, 20))), "01.07.2024");
    EXPECT_EQ(Text(EndOfQuarter(D(2024, 8, 20))), "30.09.2024");
    EXPECT_EQ(Text(EndOfMonth(D(2024, 2, 2))), "29.02.2024");
    // Decade 0 means the whole month, so the pair spans 1 to 29 Feb.
    EXPECT_EQ(Text(GetTenDaysBegin(D(2024, 2, 2), 0)), "01.02.2024");
    EXPECT_EQ(Text(GetTenDaysEnd(D(2024, 2, 2), 0)), "29.02.2024");
}

TEST(IntervalTab, RadiosValuesAndTheRadioOfADate) {
    // A fixed today keeps the expected values independent of the day the test runs.
    const double today = D(2024, 5, 15);
    struct Case {
        bool begin;
        int tag, days;
        const char* expected;
    };
    // The begin flag chooses the direction or the edge: three days from 15 May is 12 May for a
    // begin and 18 May for an end. The day count matters only in the kTagDays rows.
    const Case cases[] = {
        {true, kTagAll, 0, "0"},
        {true, kTagDays, 3, "12.05.2024"},
        {false, kTagDays, 3, "18.05.2024"},
        {true, kTagYear, 0, "01.01.2024"},
        {false, kTagYear, 0, "31.12.2024"},
        {true, kTagQuarter, 0, "01.04.2024"},
        {false, kTagMonth, 0, "31.05.2024"},
        {true, kTagWeek, 0, "13.05.2024"},
        {false, kTagDate, 0, "15.05.2024"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(IntervalValue(c.begin, c.tag, c.days, today)), c.expected) << c.begin << " " << c.tag;
    // The reverse mapping finds the radio whose edge, computed from today, equals the date. 19 May
    // ends the week of 15 May, while 20 May meets no edge and falls back to kTagDate.
    EXPECT_EQ(IntervalTagOf(true, D(2024, 1, 1), today), kTagYear);
    EXPECT_EQ(IntervalTagOf(true, D(2024, 4, 1), today), kTagQuarter);
    EXPECT_EQ(IntervalTagOf(false, D(2024, 5, 31), today), kTagMonth);
    EXPECT_EQ(IntervalTagOf(false, D(2024, 5, 19), today), kTagWeek);
    EXPECT_EQ(IntervalTagOf(false, D(2024, 5, 20), today), kTagDate);
    EXPECT_EQ(IntervalTagOf(false, 0, today), 0);
    EXPECT_TRUE(DayEditAccepts(QLatin1Char('7')));
    // Character 8 is backspace, which must pass the filter or typed digits could not be erased.
    EXPECT_TRUE(DayEditAccepts(QChar(8)));
    EXPECT_FALSE(DayEditAccepts(QLatin1Char('-')));
}

TEST(PeriodLabel, UndefinedZeroAndOpenEnds) {
    // The first argument marks the period as undefined and outranks two valid dates. Two zeros
    // give the same text, whereas a single zero becomes "..." on its own side.
    EXPECT_EQ(PeriodLabelText(true, D(2024, 1, 1), D(2024, 12, 31)), QStringLiteral("Период не определён"));
    EXPECT_EQ(PeriodLabelText(false, 0, 0), QStringLiteral("Период не определён"));
    EXPECT_EQ(PeriodLabelText(false, D(2024, 1, 1), D(2024, 12, 31)),
              QStringLiteral("Период с 01.01.2024 по 31.12.2024"));
    EXPECT_EQ(PeriodLabelText(false, 0, D(2024, 12, 31)), QStringLiteral("Период с ... по 31.12.2024"));
    EXPECT_EQ(PeriodLabelText(false, D(2024, 1, 1), 0), QStringLiteral("Период с 01.01.2024 по ..."));
}

}  // namespace
}  // namespace kiv
