// The rules of the period dialog without its widgets: the today-relative helpers, decades, the
// period each kind computes, the alignment of the other pickers to a changed one, the interval
// tab's radios, the label and the period kind that two dates form. Date-times are days since
// 30.12.1899.
#pragma once

#include <QString>
#include <cstdint>
#include <utility>

namespace kiv {

// --- Relative to today

double BeginOfYear(double Today);
double EndOfYear(double Today);
double BeginOfQuarter(double Today);
double EndOfQuarter(double Today);
double BeginOfMonth(double Today);
double EndOfMonth(double Today);
// Weeks run Monday to Sunday; on a Sunday both refer to the week that begins the next day.
double BeginOfWeek(double Today);
double EndOfWeek(double Today);

// The decade radios: 0 none, 1 "1-я", 2 "2-я", 3 "3-я".
double GetTenDaysBegin(double Date, int Decade);
double GetTenDaysEnd(double Date, int Decade);

// --- The period tab's computations

using TPeriod = std::pair<double, double>;

TPeriod YearPeriod(int Year);
// The check boxes a computation reads and may uncheck.
struct TPeriodChecks {
    bool FromYearBegin = false;
    bool FromQuartBegin = false;
    bool FromMonthBegin = false;
    int Decade = 0;
};
// The quarter's computation (also run for a month when "С начала года" is clicked): Value is
// the month picker's value when the month is selected, else the quarter picker's.
TPeriod QuarterPeriod(double Value, bool MonthSelected, bool QuarterSelected, TPeriodChecks& Checks);
// The month's and decades' computation over the month picker's value.
TPeriod MonthPeriod(double Value, bool MonthSelected, TPeriodChecks& Checks);
TPeriod DayPeriod(double Value, const TPeriodChecks& Checks);

// --- Aligning the other pickers

enum class TAlignRule : uint8_t { Year, Quarter, Month, Whole };
// The other picker's value (Old) aligned to the changed one (New): the new year, the new
// quarter keeping the month's place in it, or the new year and month, each with the old day
// clipped to the month; the whole rule gives the new value.
double AlignByRule(TAlignRule Rule, double New, double Old);

// The previous and next buttons. The year never goes below 1890 backwards.
inline constexpr int kPeriodYearFloor = 1890;
int PrevYear(int Year);
double StepPeriodMonths(double Date, int Months);

// --- The interval tab

// Radio tags: 1 "Все", 2 days from today, 3 year, 4 quarter, 5 month, 6 week, 7 a date.
inline constexpr int kTagAll = 1, kTagDays = 2, kTagYear = 3, kTagQuarter = 4, kTagMonth = 5, kTagWeek = 6,
                     kTagDate = 7;
// The begin (or end) a radio sets: zero for "Все", today minus (plus) Days, the begin (end) of
// the current year, quarter, month or week, today for the date radio.
double IntervalValue(bool Begin, int Tag, int Days, double Today);
// The radio a date set by the caller selects: the first of year, quarter, month and week whose
// begin (end) it is; else the date radio for a non-zero date; 0 (none changed) for zero.
int IntervalTagOf(bool Begin, double Date, double Today);
// The day edits take digits and Backspace only.
inline bool DayEditAccepts(QChar Ch) { return Ch.isDigit() || Ch.unicode() == 8; }

// --- The label

QString PeriodLabelText(bool NotDefined, double Begin, double End);
// The warning of an end before the begin.
extern const QString kBeginAfterEnd;

// --- The kind two dates form

enum class TPeriodKind : uint8_t { Any, Year, Quarter, Month, Day };
struct TPeriodAnalysis {
    bool SameYear = false;  // dates of different years change nothing
    TPeriodKind Kind = TPeriodKind::Any;
    double Picker = 0;  // the kind's picker value
    bool FromYearBegin = false, FromQuartBegin = false, FromMonthBegin = false;
    int Decade = 0;
    friend bool operator==(const TPeriodAnalysis&, const TPeriodAnalysis&) = default;
};
TPeriodAnalysis AnalysePeriod(double Begin, double End);

}  // namespace kiv
