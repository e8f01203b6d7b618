/*
 * Checks the date and time rules behind the drop-down inputs without opening a window: calendar
 * arithmetic, the start value and normalising of each show mode, the container shared by several
 * editors, the month grid, and the typing and masks of time and year fields. Dates are doubles,
 * with whole days before the point and the time of day after it. Most tests run a table of cases
 * through one function. Values with a time part are mostly compared as formatted text, so that
 * rounding in the last bits of a double does not decide a test.
 */
#include "rtl/gui/dropdowns/DateInputModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

double D(int y, int m, int d) { return EncodeYmd(y, m, d); }
// A time is its share of the 86400 seconds of a day, so T(12, 0, 0) is 0.5 and can be added to a
// date from D.
double T(int h, int n, int s) { return ((h * 60.0 + n) * 60.0 + s) / 86400.0; }
// Formats down to the millisecond, so two sums that differ only by floating-point rounding compare
// as equal.
std::string Text(double dt) { return FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", dt); }

TEST(DateArithmetic, WeekdaysMonthLengthsAndClipping) {
    EXPECT_EQ(DayOfWeek(D(2024, 9, 1)), 1);  // a Sunday
    EXPECT_EQ(DayOfWeek(D(2024, 7, 1)), 2);  // a Monday
    // Days are numbered from Sunday as 1 to Saturday as 7. 30 December 1899 is day zero of this
    // date format, a Saturday.
    EXPECT_EQ(DayOfWeek(D(1899, 12, 30)), 7);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(ClippedDate(2024, 4, 31), D(2024, 4, 30));
}

TEST(AlignDateToMode, TheStartValueOfEachMode) {
    struct Case {
        TShowMode mode;
        double date;
        // Passed as the third argument. The two fDayMonth cases show its effect: 29 February
        // becomes 1 February when it is true and stays as it is when false.
        bool today;
        double expected;
    };
    const double noon = T(12, 0, 0);
    // Quarter and month modes go back to the first day of their period, and the cases with noon
    // added show that the time survives. fDay keeps the day number but moves it to December, a
    // month of 31 days that can hold any day number. fHalfYear leaves the date alone.
    const Case cases[] = {
        {fQuarterYear, D(2024, 11, 15), true, D(2024, 10, 1)},
        {fQuarter, D(2024, 5, 31) + noon, false, D(2024, 4, 1) + noon},
        {fMonthYear, D(2024, 5, 31) + noon, false, D(2024, 5, 1) + noon},
        {fMonth, D(2024, 2, 29), true, D(2024, 2, 1)},
        {fDay, D(2024, 2, 29) + noon, false, D(2024, 12, 29) + noon},
        {fDayMonth, D(2024, 2, 29), true, D(2024, 2, 1)},
        {fDayMonth, D(2024, 2, 29), false, D(2024, 2, 29)},
        {fDayMonthYear, D(2024, 2, 29) + noon, false, D(2024, 2, 29) + noon},
        {fHalfYear, D(2024, 8, 3), true, D(2024, 8, 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(AlignDateToMode(c.date, c.mode, c.today)), Text(c.expected)) << int(c.mode);
}

// An editor that does nothing but count its notifications, so a test can see who was told of a
// change.
struct Recorder : IDateTimeEditor {
    int told = 0;
    void UpdateFromContainer() override { ++told; }
};

TEST(DateContainer, NormalisesPerModeAndKeepsItsLimits) {
    struct Case {
        TShowMode mode;
        double value, expected;
    };
    // Less than half a millisecond before midnight. In fDayMonthYear such a value has to become
    // the next day, 6 May, while 23:59:59 exactly stays on 5 May and just loses its time.
    const double lastFraction = (86399.9996) / 86400.0;  // 23:59:59.9996
    // Unlike AlignDateToMode, the container drops the time in the month and quarter modes: 30 June
    // 01:00 in fQuarter becomes 1 April at midnight. fDayMonthYearHourMinute keeps it.
    const Case cases[] = {
        {fMonthYear, D(2024, 3, 15) + T(10, 0, 0), D(2024, 3, 1)},
        {fDayMonthYear, D(2024, 5, 5) + lastFraction, D(2024, 5, 6)},
        {fDayMonthYear, D(2024, 5, 5) + T(23, 59, 59), D(2024, 5, 5)},
        {fQuarterYear, D(2024, 11, 15), D(2024, 10, 1)},
        {fQuarter, D(2024, 6, 30) + T(1, 0, 0), D(2024, 4, 1)},
        {fDayMonthYearHourMinute, D(2024, 6, 30) + T(1, 2, 0), D(2024, 6, 30) + T(1, 2, 0)},
        {fHalf, D(2024, 7, 3), D(2024, 7, 3)},
    };
    for (const Case& c : cases) {
        TDateContainer container(c.mode, 0);
        container.SetDateTime(nullptr, c.value);
        EXPECT_EQ(Text(container.GetDate()), Text(c.expected)) << int(c.mode);
    }
    TDateContainer limited(fDayMonthYearHourMinute, D(2024, 1, 10));
    limited.SetLimits(D(2024, 1, 5), D(2024, 1, 20));
    // A value outside the limits is moved to the nearer limit, not refused: 31 December becomes 5
    // January and 1 February becomes 20 January.
    limited.SetDateTime(nullptr, D(2023, 12, 31));
    EXPECT_EQ(limited.GetDate(), D(2024, 1, 5));
    limited.SetDateTime(nullptr, D(2024, 2, 1));
    EXPECT_EQ(limited.GetDate(), D(2024, 1, 20));
}

TEST(DateContainer, TellsEveryEditorButTheSourceOfAChange) {
    TDateContainer container(fDayMonthYearHourMinute, D(2024, 1, 10) + T(8, 30, 0));
    Recorder a, b;
    container.RegisterEditor(&a);
    container.RegisterEditor(&b);
    // The first argument names the editor the change came from. It already shows the new value and
    // is left out; null means no editor is the source, so all are told.
    container.SetDateTime(&a, D(2024, 1, 11));
    EXPECT_EQ(a.told, 0);
    EXPECT_EQ(b.told, 1);
    container.SetDateTime(nullptr, D(2024, 1, 11));  // the same value: nobody
    EXPECT_EQ(b.told, 1);
    container.SetDateTime(nullptr, D(2024, 1, 10) + T(8, 30, 0));
    // SetDate uses only the day of its argument: 23:00 is ignored and 08:30 stays. SetTime below
    // is the reverse and ignores the year 1999.
    container.SetDate(nullptr, D(2024, 3, 1) + T(23, 0, 0));  // the time stays
    EXPECT_EQ(Text(container.GetDate()), Text(D(2024, 3, 1) + T(8, 30, 0)));
    container.SetTime(&b, D(1999, 1, 1) + T(9, 15, 0));  // the date stays
    EXPECT_EQ(Text(container.GetDate()), Text(D(2024, 3, 1) + T(9, 15, 0)));
    // Of the four real changes a misses the first, which it made itself, and b the last, so both
    // end at 3. Setting an equal value counted for neither.
    EXPECT_EQ(a.told, 3);
    EXPECT_EQ(b.told, 3);
}

TEST(DateSteps, MonthsAndYearsKeepTheDayClipped) {
    // A day that the target month lacks becomes that month's last day, so 29 February turns into
    // 28 February in a common year.
    EXPECT_EQ(StepYears(D(2024, 2, 29), 1), D(2025, 2, 28));
    EXPECT_EQ(StepYears(D(2024, 2, 29), -1), D(2023, 2, 28));
    EXPECT_EQ(CalendarMonthStep(D(2024, 3, 31), true), D(2024, 4, 30));
    EXPECT_EQ(CalendarMonthStep(D(2024, 3, 31), false), D(2024, 2, 29));
    EXPECT_EQ(CalendarMonthStep(D(2024, 12, 15), true), D(2025, 1, 15));
    EXPECT_EQ(CalendarMonthStep(D(2024, 1, 15), false), D(2023, 12, 15));
    // Steps may cross several year ends: 13 months back from January 2024 is December 2022, which
    // has a 31st, so nothing is clipped.
    EXPECT_EQ(StepMonths(D(2024, 1, 31), -13), D(2022, 12, 31));
    EXPECT_EQ(StepMonths(D(2024, 11, 30), 3), D(2025, 2, 28));
}

TEST(CalendarGeometry, OffsetsCellsAndHeaders) {
    struct Case {
        int year, month, offset, firstCol;
    };
    // In the first day row the day number is the offset plus the column. September 2024 has its
    // 1st in column 6, so the offset is -5; July has it in column 0, so the offset is 1.
    const Case cases[] = {
        {2024, 9, -5, 6},   // begins on a Sunday: the last column of the first day row
        {2024, 7, 1, 0},    // on a Monday
        {2024, 10, 0, 1},   // on a Tuesday
        {2024, 11, -3, 4},  // on a Friday
    };
    for (const Case& c : cases) {
        TCalendarGeometry g{c.year, c.month};
        EXPECT_EQ(g.MonthOffset(), c.offset) << c.month;
        // Starting from -1, which is no valid cell, makes the test fail if CellOfDay leaves its
        // output arguments unset.
        int col = -1, row = -1;
        g.CellOfDay(1, col, row);
        EXPECT_EQ(col, c.firstCol) << c.month;
        EXPECT_EQ(row, 1) << c.month;
        EXPECT_EQ(g.DayAt(col, row), 1);
        EXPECT_EQ(DayOfWeek(g.CellDate(0, 1)), 2) << "column 0 is Monday";
    }
    const TCalendarGeometry sep{2024, 9};
    // Row 0 is the header and days start in row 1. Cell (0, 1) is day -5 + 0 = -5 of September;
    // day 0 is 31 August, so that is 26 August. Cell (1, 6) is day -5 + 1 + 35 = 31, which is 1
    // October.
    EXPECT_EQ(sep.CellDate(0, 1), D(2024, 8, 26));  // grey days of the month before
    EXPECT_EQ(sep.CellDate(1, 6), D(2024, 10, 1));  // and after
    // Header numbers follow DayOfWeek, where Sunday is 1, although Sunday stands in the last
    // column.
    EXPECT_EQ(sep.HeaderDayNumber(0), 2);           // Monday
    EXPECT_EQ(sep.HeaderDayNumber(5), 7);           // Saturday
    EXPECT_EQ(sep.HeaderDayNumber(6), 1);           // Sunday
}

TEST(TimeField, StepsWrapTheTimeOfDay) {
    struct Case {
        double time;
        int part;
        bool up;
        double expected;
    };
    // Parts are 0 for hours, 1 for minutes and 2 for seconds. Hours wrap between 23 and 0 and
    // leave the rest alone. A minute step down from 00:00 gives 00:59 without touching the hour,
    // while a second step up from 23:59:59 carries through to midnight.
    const Case cases[] = {
        {T(0, 0, 30), 0, false, T(23, 0, 30)},
        {T(5, 0, 30), 0, false, T(4, 0, 30)},
        {T(23, 15, 0), 0, true, T(0, 15, 0)},
        {T(0, 0, 0), 1, false, T(0, 59, 0)},
        {T(0, 0, 59), 1, false, T(0, 59, 59)},
        {T(23, 59, 59), 2, true, T(0, 0, 0)},
        {T(0, 0, 1), 2, false, T(0, 0, 1) + T(0, 0, 59)},
        {T(0, 0, 2), 2, false, T(0, 0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeText(StepTime(c.time, c.part, c.up), false), FormatTimeText(c.expected, false))
            << FormatTimeText(c.time, false).toStdString() << " part " << c.part;
    // Positions in "hh:nn:ss": a caret just before a colon, at 2 or 5, still belongs to the part
    // on its left.
    EXPECT_EQ(TimePartAt(0), 0);
    EXPECT_EQ(TimePartAt(2), 0);
    EXPECT_EQ(TimePartAt(3), 1);
    EXPECT_EQ(TimePartAt(5), 1);
    EXPECT_EQ(TimePartAt(6), 2);
}

TEST(TimeField, DigitsByTheirPosition) {
    struct Case {
        const char* text;
        int pos;
        char digit;
        bool allowed;
    };
    // The limit of a digit can depend on its neighbour: after a 2 the second hour digit ends at 3,
    // after a 1 it may be 9. Tens of minutes and seconds end at 5. The colon positions take no
    // digit, and other characters are refused.
    const Case cases[] = {
        {"__:__:__", 0, '3', false}, {"__:__:__", 0, '2', true},  {"2_:__:__", 1, '4', false},
        {"2_:__:__", 1, '3', true},  {"1_:__:__", 1, '9', true},  {"12:__:__", 3, '6', false},
        {"12:__:__", 3, '5', true},  {"12:5_:__", 4, '9', true},  {"12:59:__", 6, '6', false},
        {"12:59:5_", 7, '9', true},  {"12:59:59", 2, '1', false}, {"12:59:59", 0, 'x', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeDigitAllowed(QString::fromLatin1(c.text), c.pos, QLatin1Char(c.digit)), c.allowed)
            << c.text << " @" << c.pos << " " << c.digit;
}

TEST(TimeField, TextsOfTheLongAndTheShortField) {
    EXPECT_EQ(FormatTimeText(T(9, 5, 7), false), QStringLiteral("09:05:07"));
    // The date part is ignored, and the short form cuts the seconds off instead of rounding:
    // 09:05:07 gives 09:05.
    EXPECT_EQ(FormatTimeText(D(2024, 1, 1) + T(9, 5, 7), true), QStringLiteral("09:05"));
    EXPECT_EQ(ParseTimeText(QStringLiteral("12:34:56"), false), T(12, 34, 56));
    EXPECT_EQ(ParseTimeText(QStringLiteral("09:30"), true), T(9, 30, 0));
    // Refused are values out of range, half-filled fields, letters, empty text and the short form
    // where the long one is asked for. The line after the loop checks the reverse mix.
    for (const char* bad : {"24:00:00", "12:60:00", "1_:00:00", "12:00", "", "ab:cd:ef"})
        EXPECT_FALSE(ParseTimeText(QString::fromLatin1(bad), false)) << bad;
    EXPECT_FALSE(ParseTimeText(QStringLiteral("12:00:00"), true));
}

TEST(YearField, TypedDigitsReplaceAndTheCaretWraps) {
    struct Case {
        const char* text;
        int caret;
        char digit;
        const char* result;
        int nextCaret;
        int year;  // 0: none set
    };
    // A digit overwrites the one at the caret, which then moves on and returns to 0 after the
    // fourth place. Typing 5 at place 3 of "1900" gives "1905" and caret 0. An empty field is
    // filled up with blanks to four places, and a text that reads as zero sets no year.
    const Case cases[] = {
        {"1900", 0, '2', "2900", 1, 2900}, {"1900", 3, '5', "1905", 0, 1905}, {"0000", 1, '0', "0000", 2, 0},
        {"0000", 3, '7', "0007", 0, 7},    {"", 0, '3', "3   ", 1, 3},
    };
    for (const Case& c : cases) {
        const TYearTyping r = TypeYearDigit(QString::fromLatin1(c.text), c.caret, QLatin1Char(c.digit));
        EXPECT_EQ(r.Text, QString::fromLatin1(c.result)) << c.text;
        EXPECT_EQ(r.Caret, c.nextCaret) << c.text;
        EXPECT_EQ(r.Year.value_or(0), c.year) << c.text;
    }
    EXPECT_EQ(ClampYear(0), 1);
    EXPECT_EQ(ClampYear(10000), 9999);
}

TEST(Masks, TheClassicMasksAndTheirInputMasks) {
    // In Qt's masks 9 is a required digit and 0 an optional one, the reverse of the classic masks,
    // so the two swap. The leading "!" and the middle field are dropped, an escaped blank becomes
    // a plain one, and "_" is the blank character even where the source names none.
    EXPECT_EQ(QtInputMask("!90:00:00;1;_"), QStringLiteral("09:99:99;_"));
    EXPECT_EQ(QtInputMask("!90:00;1;_"), QStringLiteral("09:99;_"));
    EXPECT_EQ(QtInputMask("!9999;1;_"), QStringLiteral("0000;_"));
    EXPECT_EQ(QtInputMask("!99.99.9999\\ 99:99;1"), QStringLiteral("00.00.0000 00:00;_"));
    EXPECT_EQ(QtInputMask("!99.99.9999\\ 99:99:99;1"), QStringLiteral("00.00.0000 00:00:00;_"));
    EXPECT_EQ(QtInputMask("!99.99.9999"), QStringLiteral("00.00.0000;_"));
    // A mask outside the table gives an empty string here, while QtEditMask below passes such a
    // mask through unchanged.
    EXPECT_TRUE(QtInputMask("!000").isEmpty());
    // What an edit takes: a mask of the table in Qt's form, any other as it stands.
    EXPECT_EQ(QtEditMask("!99.99.9999"), QStringLiteral("00.00.0000;_"));
    EXPECT_EQ(QtEditMask("$-0"), QStringLiteral("$-0"));
    EXPECT_TRUE(QtEditMask("").isEmpty());
}

TEST(NameTables, PaddedNumerals) {
    EXPECT_EQ(Months[0], QStringLiteral("Январь"));
    EXPECT_EQ(Months[11], QStringLiteral("Декабрь"));
    // The blanks after the numeral are part of the text, so code that compares or searches these
    // names has to keep them. I, II and III are filled to four characters, IV has a single blank.
    EXPECT_EQ(Quarters[0], QStringLiteral("I   квартал"));
    EXPECT_EQ(Quarters[1], QStringLiteral("II  квартал"));
    EXPECT_EQ(Quarters[2], QStringLiteral("III квартал"));
    EXPECT_EQ(Quarters[3], QStringLiteral("IV квартал"));
    EXPECT_EQ(HalthYears[0], QStringLiteral("I   полугодие"));
    EXPECT_EQ(HalthYears[1], QStringLiteral("II  полугодие"));
}

}  // namespace
}  // namespace kiv
