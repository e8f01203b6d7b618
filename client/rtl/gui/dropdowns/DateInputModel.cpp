/*
 * Holds the date dialog's arithmetic and typing rules as plain functions over date-times in days,
 * and the one value its editors share. Writes to that value funnel through
 * TDateContainer::SetDateTime, which normalises to the mode, clamps to the limits, stops when
 * nothing changed, then stores and tells the registered editors. The month and year steps split a
 * value with DecodeYmd, rebuild it with ClippedDate and add the time of day back.
 */
#include "rtl/gui/dropdowns/DateInputModel.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

const std::array<QString, 12> Months = {
    QStringLiteral("Январь"),   QStringLiteral("Февраль"), QStringLiteral("Март"),   QStringLiteral("Апрель"),
    QStringLiteral("Май"),      QStringLiteral("Июнь"),    QStringLiteral("Июль"),   QStringLiteral("Август"),
    QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
const std::array<QString, 4> Quarters = {QStringLiteral("I   квартал"), QStringLiteral("II  квартал"),
                                         QStringLiteral("III квартал"), QStringLiteral("IV квартал")};
const std::array<QString, 2> HalthYears = {QStringLiteral("I   полугодие"), QStringLiteral("II  полугодие")};

// --- Calendar arithmetic

TYmd DecodeYmd(double dt) {
    const std::chrono::year_month_day d = DecodeDate(dt);
    return {int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))};
}

double EncodeYmd(int Year, int Month, int Day) {
    return EncodeDate(std::chrono::year{Year} / std::chrono::month(unsigned(Month)) / std::chrono::day(unsigned(Day)));
}

int DaysInMonth(int Year, int Month) {
    using namespace std::chrono;
    return int(unsigned((year{Year} / month(unsigned(Month)) / last).day()));
}

int DayOfWeek(double dt) {
    // 30.12.1899 was a Saturday.
    const auto day = static_cast<int64_t>(std::floor(DateOf(dt)));
    // Day 0 gives (0 + 6) % 7 + 1 = 7, Saturday. The extra + 7 and % 7 lift the negative remainder
    // of earlier days: day -7 gives -1, then 6, and again 7.
    return int(((day + 6) % 7 + 7) % 7) + 1;
}

double DateOf(double dt) { return std::trunc(dt); }
double TimeOf(double dt) { return std::fabs(dt - std::trunc(dt)); }

double ClippedDate(int Year, int Month, int Day) {
    return EncodeYmd(Year, Month, std::min(Day, DaysInMonth(Year, Month)));
}

// --- The shared value

double AlignDateToMode(double Date, TShowMode Mode, bool Today) {
    const TYmd d = DecodeYmd(Date);
    const double time = TimeOf(Date);
    switch (Mode) {
        case fMonthYear:
        case fMonth: return EncodeYmd(d.Year, d.Month, 1) + time;
        // December has 31 days, so whatever day number the date has fits.
        case fDay: return EncodeYmd(d.Year, 12, d.Day) + time;
        case fQuarterYear:
        case fQuarter: return EncodeYmd(d.Year, QuarterFirstMonth(d.Month), 1) + time;
        case fDayMonth: return Today ? EncodeYmd(d.Year, d.Month, 1) + time : Date;
        default: return Date;
    }
}

double NormaliseToMode(double Value, TShowMode Mode) {
    switch (Mode) {
        case fMonthYear: {
            const TYmd d = DecodeYmd(Value);
            return EncodeYmd(d.Year, d.Month, 1);
        }
        // The half millisecond lifts a value that rounding left just under midnight onto the day
        // it belongs to, before the time is cut off.
        case fDayMonthYear: return std::trunc(Value + kHalfMillisecond);
        case fQuarterYear:
        case fQuarter: {
            const TYmd d = DecodeYmd(Value);
            return EncodeYmd(d.Year, QuarterFirstMonth(d.Month), 1);
        }
        default: return Value;
    }
}

TDateContainer::TDateContainer(TShowMode Mode, double Now) : f_Date(Now), showMode(Mode) {}

void TDateContainer::SetDateTime(IDateTimeEditor* Source, double Value) {
    double v = NormaliseToMode(Value, showMode);
    // The limits come after the normalising, so a limit is stored as it stands: with fMonthYear
    // and a left limit of 15 March, 1 March becomes 15 March.
    if (v < f_LLim) v = f_LLim;
    if (v > f_RLim) v = f_RLim;
    // An unchanged value ends here, so an editor that writes back what it was just told starts no
    // endless round.
    if (v == f_Date) return;
    f_Date = v;
    // The loop runs over a copy, so an editor registered during the round cannot invalidate it; a
    // null Source means that all are told.
    for (IDateTimeEditor* editor : std::vector<IDateTimeEditor*>(f_Editors))
        if (editor != Source) editor->UpdateFromContainer();
}

void TDateContainer::SetDate(IDateTimeEditor* Source, double Value) {
    SetDateTime(Source, DateOf(Value) + TimeOf(f_Date));
}

void TDateContainer::SetTime(IDateTimeEditor* Source, double Value) {
    SetDateTime(Source, DateOf(f_Date) + TimeOf(Value));
}

// --- Month and year steps

double StepMonths(double Date, int Delta) {
    const TYmd d = DecodeYmd(Date);
    // Months counted from year 0 carry the year: 31.01.2023 plus 1 is 2023 * 12 + 0 + 1 = 24277,
    // so year 2023, month 2, and the day clips to 28.
    const int index = d.Year * 12 + (d.Month - 1) + Delta;
    // Subtracting 11 makes the division round down below zero: index -1 gives year -1, month 12.
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    const int month = index - year * 12 + 1;
    return ClippedDate(year, month, d.Day) + TimeOf(Date);
}

double CalendarMonthStep(double Date, bool Forward) {
    const TYmd d = DecodeYmd(Date);
    const double target =
        Forward ? EncodeYmd(d.Year, d.Month, DaysInMonth(d.Year, d.Month)) + 1 : EncodeYmd(d.Year, d.Month, 1) - 1;
    const TYmd t = DecodeYmd(target);
    return ClippedDate(t.Year, t.Month, d.Day) + TimeOf(Date);
}

double StepYears(double Date, int Delta) {
    const TYmd d = DecodeYmd(Date);
    return ClippedDate(d.Year + Delta, d.Month, d.Day) + TimeOf(Date);
}

// --- The calendar's geometry

int TCalendarGeometry::MonthOffset() const {
    const int a = (DayOfWeek(EncodeYmd(Year, Month, 1)) - StartOfWeek + 7) % 7;
    // With StartOfWeek 1, a 1st on Monday has a = 1 and offset 1, which puts day 1 in column 0. A
    // 1st on Sunday has a = 0, which is treated as 7, so day 1 lands in column 6 of row 1.
    return a == 0 ? -5 : 2 - a;
}

double TCalendarGeometry::CellDate(int Col, int Row) const { return EncodeYmd(Year, Month, 1) + DayAt(Col, Row) - 1; }

void TCalendarGeometry::CellOfDay(int Day, int& Col, int& Row) const {
    // DayAt solved for the cell. At most it is 31 + 5 + 7 = 43, column 1 of row 6, so six rows of
    // days are enough.
    const int index = Day - MonthOffset() + 7;  // Col + 7 * Row
    Col = index % 7;
    Row = index / 7;
}

// --- The time field

namespace {

constexpr int64_t kMsecPerDay = 86400000;
constexpr int64_t kUnits[3] = {3600000, 60000, 1000};
constexpr int64_t kWrap[3] = {23 * 3600000, 59 * 60000, 59 * 1000};

// The time of day of a value in whole milliseconds (a value just below midnight is 00:00).
int64_t MsecOfDay(double t) { return static_cast<int64_t>(std::llround(TimeOf(t) * kMsecPerDay)) % kMsecPerDay; }

}  // namespace

QString FormatTimeText(double Time, bool Short) {
    return QString::fromStdString(FormatDateTime(Short ? "hh:nn" : "hh:nn:ss", double(MsecOfDay(Time)) / kMsecPerDay));
}

std::optional<double> ParseTimeText(const QString& Text, bool Short) {
    const QStringList parts = Text.split(QLatin1Char(':'));
    if (parts.size() != (Short ? 2 : 3)) return std::nullopt;
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        bool ok = false;
        values[i] = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 2 || values[i] < 0) return std::nullopt;
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59) return std::nullopt;
    return double((values[0] * 60 + values[1]) * 60 + values[2]) * 1000 / kMsecPerDay;
}

int TimePartAt(int CaretPos) { return CaretPos < 3 ? 0 : CaretPos <= 5 ? 1 : 2; }

double StepTime(double Time, int Part, bool Up) {
    const int64_t unit = kUnits[Part];
    const int64_t t = MsecOfDay(Time);
    // Up wraps at midnight: 23:30 plus an hour is 24:30, so 00:30. Down from 00:30 cannot take a
    // whole hour off, so 23 hours are added: 23:30.
    const int64_t r = Up ? (t + unit) % kMsecPerDay : t > unit ? t - unit : (t + kWrap[Part]) % kMsecPerDay;
    return double(r) / kMsecPerDay;
}

bool TimeDigitAllowed(const QString& Text, int Pos, QChar Digit) {
    if (!Digit.isDigit()) return false;
    const int d = Digit.digitValue();
    switch (Pos) {
        case 0: return d <= 2;
        case 1: return Text.size() > 0 && Text[0] == QLatin1Char('2') ? d <= 3 : true;
        case 3:
        case 6: return d <= 5;
        case 4:
        case 7: return true;
        default: return false;
    }
}

// --- The year field

int ClampYear(int Year) { return std::clamp(Year, kYearMin, kYearMax); }

TYearTyping TypeYearDigit(const QString& Text, int Caret, QChar Digit) {
    TYearTyping r;
    r.Text = Text.leftJustified(4, QLatin1Char(' '), true);
    const int pos = std::clamp(Caret, 0, 3);
    r.Text[pos] = Digit;
    // 1900 with the caret at 0 and a typed 2 gives 2900 and caret 1; after the last place the
    // caret returns to 0.
    r.Caret = (pos + 1) % 4;
    bool ok = false;
    const int year = r.Text.trimmed().toInt(&ok);
    // A gap between digits fails toInt and 0000 gives 0; both leave Year empty while the text
    // still changes.
    if (ok && year != 0) r.Year = ClampYear(year);
    return r;
}

// --- Masks

const std::array<TMaskMapping, 6> kMaskTable = {{
    {"!90:00:00;1;_", "09:99:99;_"},
    {"!90:00;1;_", "09:99;_"},
    {"!9999;1;_", "0000;_"},
    {"!99.99.9999\\ 99:99;1", "00.00.0000 00:00;_"},
    {"!99.99.9999\\ 99:99:99;1", "00.00.0000 00:00:00;_"},
    {"!99.99.9999", "00.00.0000;_"},
}};

QString QtInputMask(const char* Classic) {
    for (const TMaskMapping& m : kMaskTable)
        if (std::strcmp(m.Classic, Classic) == 0) return QString::fromLatin1(m.Qt);
    return {};
}

QString QtEditMask(const std::string& classic) {
    const QString qt = QtInputMask(classic.c_str());
    return qt.isEmpty() ? QString::fromStdString(classic) : qt;
}

}  // namespace kiv
