/*
 * Computes the dates behind the period dialog with plain functions that keep nothing between calls
 * except a constant table of rules. The work runs in two directions: YearPeriod, QuarterPeriod,
 * MonthPeriod and DayPeriod turn a picker value and the check boxes into a begin and an end, while
 * AnalysePeriod takes two dates back to a kind, a picker value and check boxes. A change to one
 * direction therefore usually needs a matching change in the other. IntervalValue and
 * IntervalTagOf form a similar pair for the interval tab.
 */
#include "rtl/gui/dropdowns/PeriodModel.h"

#include <algorithm>
#include <functional>

#include "rtl/gui/dropdowns/DateInputModel.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

const QString kBeginAfterEnd = QStringLiteral("Начальная дата не может быть больше конечной даты");

// --- Relative to today

double BeginOfYear(double Today) { return EncodeYmd(DecodeYmd(Today).Year, 1, 1); }
double EndOfYear(double Today) { return EncodeYmd(DecodeYmd(Today).Year, 12, 31); }

double BeginOfQuarter(double Today) {
    const TYmd d = DecodeYmd(Today);
    return EncodeYmd(d.Year, QuarterFirstMonth(d.Month), 1);
}

// Two months after the quarter's first one is its last: August gives 7 + 2 = 9, hence 30
// September.
double EndOfQuarter(double Today) {
    const TYmd d = DecodeYmd(Today);
    const int last = QuarterFirstMonth(d.Month) + 2;
    return EncodeYmd(d.Year, last, DaysInMonth(d.Year, last));
}

double BeginOfMonth(double Today) {
    const TYmd d = DecodeYmd(Today);
    return EncodeYmd(d.Year, d.Month, 1);
}

double EndOfMonth(double Today) {
    const TYmd d = DecodeYmd(Today);
    return EncodeYmd(d.Year, d.Month, DaysInMonth(d.Year, d.Month));
}

// The offsets rest on DayOfWeek counting Sunday as 1: a Wednesday is 4, so the begin is two days
// back and the end four days ahead. A Sunday gives +1 and +7.
double BeginOfWeek(double Today) { return DateOf(Today) - DayOfWeek(Today) + 2; }
double EndOfWeek(double Today) { return DateOf(Today) - DayOfWeek(Today) + 8; }

// Decade 0 begins on the 1st just as decade 1 does. GetTenDaysEnd sends 0 to the month's last day,
// so together they yield the whole month when no decade is chosen and callers need no separate
// case.
double GetTenDaysBegin(double Date, int Decade) {
    const TYmd d = DecodeYmd(Date);
    return EncodeYmd(d.Year, d.Month, Decade == 2 ? 11 : Decade == 3 ? 21 : 1);
}

double GetTenDaysEnd(double Date, int Decade) {
    const TYmd d = DecodeYmd(Date);
    return EncodeYmd(d.Year, d.Month, Decade == 1 ? 10 : Decade == 2 ? 20 : DaysInMonth(d.Year, d.Month));
}

// --- Computations

TPeriod YearPeriod(int Year) { return {EncodeYmd(Year, 1, 1), EncodeYmd(Year, 12, 31)}; }

// The year box outranks the quarter box and unchecks it through Checks, so the caller has to show
// the changed boxes. The begin and the end are chosen separately: with the month selected, a May
// 2023 value, the year box and decade 2, the result is 1 January to 20 May 2023.
TPeriod QuarterPeriod(double Value, bool MonthSelected, bool QuarterSelected, TPeriodChecks& Checks) {
    double begin = 0;
    if (Checks.FromYearBegin) {
        begin = BeginOfYear(Value);
        Checks.FromQuartBegin = false;
    } else if (Checks.FromQuartBegin || QuarterSelected) {
        begin = BeginOfQuarter(Value);
    } else if (MonthSelected) {
        begin = GetTenDaysBegin(Value, Checks.Decade);
    } else {
        begin = BeginOfMonth(Value);
    }
    const double end = MonthSelected ? GetTenDaysEnd(Value, Checks.Decade) : EndOfQuarter(Value);
    return {begin, end};
}

// Here the quarter box wins and unchecks the year box, the reverse of QuarterPeriod, so with both
// boxes set the outcome depends on which computation runs. A May value with the quarter box and no
// decade gives 1 April to 31 May.
TPeriod MonthPeriod(double Value, bool MonthSelected, TPeriodChecks& Checks) {
    double begin = 0;
    if (Checks.FromQuartBegin) {
        begin = BeginOfQuarter(Value);
        Checks.FromYearBegin = false;
    } else if (Checks.FromYearBegin) {
        begin = BeginOfYear(Value);
    } else if (MonthSelected) {
        begin = GetTenDaysBegin(Value, Checks.Decade);
    } else {
        begin = BeginOfMonth(Value);
    }
    const double end = MonthSelected ? GetTenDaysEnd(Value, Checks.Decade) : EndOfMonth(Value);
    return {begin, end};
}

// The time of day is dropped first, so both ends are whole dates and an unchecked box gives equal
// begin and end.
TPeriod DayPeriod(double Value, const TPeriodChecks& Checks) {
    const double day = DateOf(Value);
    return {Checks.FromMonthBegin ? BeginOfMonth(day) : day, day};
}

// --- Alignment

double AlignByRule(TAlignRule Rule, double New, double Old) {
    const TYmd n = DecodeYmd(New), o = DecodeYmd(Old);
    switch (Rule) {
        case TAlignRule::Year: return ClippedDate(n.Year, o.Month, o.Day);
        // The remainder is the old month's place in its quarter, 0 to 2. A new date in November
        // and an old one of 31 May give 10 + 1 = 11, and the day is clipped to 30 November.
        case TAlignRule::Quarter: return ClippedDate(n.Year, QuarterFirstMonth(n.Month) + (o.Month - 1) % 3, o.Day);
        case TAlignRule::Month: return ClippedDate(n.Year, n.Month, o.Day);
        case TAlignRule::Whole: break;
    }
    // The new value passes through unchanged, including any time of day.
    return New;
}

// A year already below the floor is raised to it, so 1800 gives 1890 and not 1799.
int PrevYear(int Year) { return Year <= kPeriodYearFloor ? kPeriodYearFloor : Year - 1; }

double StepPeriodMonths(double Date, int Months) { return StepMonths(DateOf(Date), Months); }

// --- The interval tab

double IntervalValue(bool Begin, int Tag, int Days, double Today) {
    const double today = DateOf(Today);
    switch (Tag) {
        case kTagAll: return 0;
        // Days counts away from today on either side: 5 means five days ago for the begin and five
        // days ahead for the end. The other tags ignore it.
        case kTagDays: return Begin ? today - Days : today + Days;
        case kTagYear: return Begin ? BeginOfYear(today) : EndOfYear(today);
        case kTagQuarter: return Begin ? BeginOfQuarter(today) : EndOfQuarter(today);
        case kTagMonth: return Begin ? BeginOfMonth(today) : EndOfMonth(today);
        case kTagWeek: return Begin ? BeginOfWeek(today) : EndOfWeek(today);
        default: return today;
    }
}

int IntervalTagOf(bool Begin, double Date, double Today) {
    // The order settles ties, since one date can begin several spans: with today in February, 1
    // January begins both the year and the quarter and is reported as the year. The time of day in
    // Date does not matter.
    for (int tag : {kTagYear, kTagQuarter, kTagMonth, kTagWeek})
        if (DateOf(Date) == IntervalValue(Begin, tag, 0, Today)) return tag;
    // The "all" and "days" radios are never reported, so a date that was set through a day count
    // comes back as a fixed date.
    return Date != 0 ? kTagDate : 0;
}

// --- The label

QString PeriodLabelText(bool NotDefined, double Begin, double End) {
    if (NotDefined || (Begin == 0 && End == 0)) return QStringLiteral("Период не определён");
    const auto text = [](double d) {
        // A single zero is an open side: 0 and 31.12.2023 read "Период с ... по 31.12.2023".
        return d == 0 ? QStringLiteral("...") : QString::fromStdString(FormatDateTime("dd.mm.yyyy", d));
    };
    return QStringLiteral("Период с ") + text(Begin) + QStringLiteral(" по ") + text(End);
}

// --- The kind two dates form

namespace {

// The two dates taken apart for the rows: day and month of the begin, then of the end. L is the
// length of the end's month, so D2 == L means that the period closes with a month.
struct TPair {
    int D1, M1, D2, M2, L;
    double Begin, End;
};

bool IsQuarterStart(int Month) { return Month == 1 || Month == 4 || Month == 7 || Month == 10; }

// Sets SameYear, which tells the caller that there is an answer to apply; the boxes and the decade
// stay clear until With sets them.
TPeriodAnalysis Kind(TPeriodKind kind, double picker) {
    TPeriodAnalysis a;
    a.SameYear = true;
    a.Kind = kind;
    a.Picker = picker;
    return a;
}

TPeriodAnalysis With(TPeriodAnalysis a, bool year, bool quarter, bool month, int decade = 0) {
    a.FromYearBegin = year;
    a.FromQuartBegin = quarter;
    a.FromMonthBegin = month;
    a.Decade = decade;
    return a;
}

// Callers have already checked that the day is 10 or 20, so everything except 10 counts as the
// second decade.
int DecadeOf(int D2) { return D2 == 10 ? 1 : 2; }

// The rows in their order: the first whose condition holds answers.
using TRow = std::function<bool(const TPair&, TPeriodAnalysis&)>;

// A row that returns false leaves the result alone and passes the pair on. Rows overlap, so moving
// one can change the answer for dates that both accept.
const std::vector<TRow>& Rows() {
    using K = TPeriodKind;
    static const std::vector<TRow> rows = {
        // From 1 January.
        [](const TPair& p, TPeriodAnalysis& a) {
            // Past this test the row always answers, so no later row sees a period that begins on
            // 1 January.
            if (p.D1 != 1 || p.M1 != 1) return false;
            if (p.D2 == 31 && p.M2 == 12) {
                a = Kind(K::Year, p.End);
            } else if (p.D2 == p.L && p.M2 % 3 == 0) {
                // The picker takes the end when the period spans several quarters, because the
                // computation derives its end from the picker and its begin from the box. 1
                // January to 30 June becomes the second quarter with the year box.
                a = p.M2 == 3 ? Kind(K::Quarter, p.Begin) : With(Kind(K::Quarter, p.End), true, false, false);
            } else if (p.D2 == p.L && p.M2 == 1) {
                a = Kind(K::Month, p.Begin);
            } else if (p.D2 == p.L) {
                a = With(Kind(K::Month, p.End), true, false, false);
            } else if (p.D2 == 10 || p.D2 == 20) {
                a = With(Kind(K::Month, p.M2 == 1 ? p.Begin : p.End), true, false, false, DecadeOf(p.D2));
            } else if (p.D2 == 1 && p.M2 == 1) {
                a = Kind(K::Day, p.Begin);
            } else if (p.M2 == 1) {
                // 1 to 15 January becomes the day picker on the 15th with the month box; 1 January
                // to 15 May fits no kind and falls to Any below.
                a = With(Kind(K::Day, p.End), false, false, true);
            } else {
                a = Kind(K::Any, 0);
            }
            return true;
        },
        // From the 1st of a quarter's first month.
        [](const TPair& p, TPeriodAnalysis& a) {
            if (p.D1 != 1 || !IsQuarterStart(p.M1)) return false;
            if (p.D2 == p.L && p.M2 == p.M1 + 2) {
                a = Kind(K::Quarter, p.Begin);
            } else if (p.D2 == p.L && p.M2 == p.M1) {
                a = Kind(K::Month, p.Begin);
            } else if (p.D2 == p.L) {
                a = With(Kind(K::Month, p.End), false, true, false);
            } else if ((p.D2 == 10 || p.D2 == 20) && p.M2 == p.M1) {
                a = With(Kind(K::Month, p.Begin), false, false, false, DecadeOf(p.D2));
            } else if (p.D2 == 10 || p.D2 == 20) {
                a = With(Kind(K::Month, p.End), false, true, false, DecadeOf(p.D2));
            } else if (p.Begin == p.End) {
                a = Kind(K::Day, p.Begin);
            } else {
                // For example, 1 to 15 April leaves here, matches no later row and ends as Any.
                return false;
            }
            return true;
        },
        // From the 11th or the 21st to the decade's end.
        [](const TPair& p, TPeriodAnalysis& a) {
            if (p.M2 != p.M1) return false;
            if (p.D1 == 11 && p.D2 == 20)
                a = With(Kind(K::Month, p.End), false, false, false, 2);
            else if (p.D1 == 21 && p.D2 == p.L)
                a = With(Kind(K::Month, p.End), false, false, false, 3);
            else
                return false;
            return true;
        },
        // One day.
        [](const TPair& p, TPeriodAnalysis& a) {
            if (p.Begin != p.End) return false;
            a = Kind(K::Day, p.Begin);
            return true;
        },
        // From the 1st of another month, within it.
        [](const TPair& p, TPeriodAnalysis& a) {
            // 1 to 15 February gives the day picker with the month box. A period of 1 February
            // alone never arrives, as the one-day row has taken it.
            if (p.D1 != 1 || IsQuarterStart(p.M1) || p.M2 != p.M1) return false;
            if (p.D2 == 10)
                a = With(Kind(K::Month, p.End), false, false, false, 1);
            else if (p.D2 == p.L)
                a = Kind(K::Month, p.End);
            else
                a = With(Kind(K::Day, p.End), false, false, true);
            return true;
        },
    };
    return rows;
}

}  // namespace

TPeriodAnalysis AnalysePeriod(double Begin, double End) {
    const TYmd b = DecodeYmd(Begin), e = DecodeYmd(End);
    if (b.Year != e.Year) return {};
    // Times of day are cut off here, otherwise one day with two different times would fail the
    // Begin == End tests.
    const TPair p{b.Day, b.Month, e.Day, e.Month, DaysInMonth(e.Year, e.Month), DateOf(Begin), DateOf(End)};
    TPeriodAnalysis a;
    for (const TRow& row : Rows())
        if (row(p, a)) return a;
    return Kind(TPeriodKind::Any, 0);
}

}  // namespace kiv
