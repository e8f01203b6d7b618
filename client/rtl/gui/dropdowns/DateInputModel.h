// The rules of the date dialog and its editors without their widgets: the precisions a value is
// asked at, the names of months, quarters and half-years, the shared value that normalises itself
// to the precision and its limits, the month calendar's geometry, month and year steps, and the
// typing and stepping rules of the time and year fields. Date-times are days since 30.12.1899.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv {

// The precisions, in their fixed order (ordinal values 0 to 10).
enum TShowMode : uint8_t {
    fMonthYear,
    fDayMonthYear,
    fDayMonth,
    fDay,
    fDayMonthYearHourMinute,
    fMonth,
    fQuarterYear,
    fDayMonthYearHourMinuteSecond,
    fHalfYear,
    fQuarter,
    fHalf
};
inline constexpr int kShowModeCount = 11;

extern const std::array<QString, 12> Months;
// The numerals padded with blanks to four characters.
extern const std::array<QString, 4> Quarters;
extern const std::array<QString, 2> HalthYears;

// The smallest and largest date-times of the run time: 01.01.0001 and 31.12.9999 23:59:59.999.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958465.99999;
// Half a millisecond in days.
inline constexpr double kHalfMillisecond = 5.787037037e-9;

// --- Calendar arithmetic on whole numbers

struct TYmd {
    int Year = 1899, Month = 12, Day = 30;
};
TYmd DecodeYmd(double dt);
double EncodeYmd(int Year, int Month, int Day);
int DaysInMonth(int Year, int Month);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(double dt);
double DateOf(double dt);
double TimeOf(double dt);
// The date with the day number clipped to the month's length.
double ClippedDate(int Year, int Month, int Day);
// The first month of the date's quarter (1, 4, 7 or 10).
inline int QuarterFirstMonth(int Month) { return (Month - 1) / 3 * 3 + 1; }

// --- The shared value

// Every editor of the dialog shows the shared value and is told when another one changed it.
class IDateTimeEditor {
public:
    static constexpr GUID IID = MakeGuid("{FDE48CC7-8FBE-41A7-B4B7-99DCF3B0003B}");
    virtual void UpdateFromContainer() = 0;

protected:
    ~IDateTimeEditor() = default;
};

// A given date aligned to the mode when the dialog opens: the 1st of its month for the month
// modes, the same day of December for fDay, the quarter's first day for the quarter modes; the
// time is kept. Today (without a date given) also goes to the 1st in fDayMonth.
double AlignDateToMode(double Date, TShowMode Mode, bool Today);
// The value normalised to the mode as the shared value keeps it.
double NormaliseToMode(double Value, TShowMode Mode);

class TDateContainer {
public:
    explicit TDateContainer(TShowMode Mode, double Now);

    void RegisterEditor(IDateTimeEditor* Editor) { f_Editors.push_back(Editor); }
    double GetDate() const { return f_Date; }
    // The source editor (may be nil) is not told of the change it made.
    void SetDateTime(IDateTimeEditor* Source, double Value);
    void SetDate(IDateTimeEditor* Source, double Value);
    void SetTime(IDateTimeEditor* Source, double Value);
    TShowMode ShowMode() const { return showMode; }
    double LeftLimit() const { return f_LLim; }
    double RightLimit() const { return f_RLim; }
    void SetLimits(double Left, double Right) {
        f_LLim = Left;
        f_RLim = Right;
    }

private:
    double f_Date;
    double f_LLim = MinDateTime;
    double f_RLim = MaxDateTime;
    std::vector<IDateTimeEditor*> f_Editors;
    TShowMode showMode;
};

// --- Month and year steps

// The month Delta months away (year carried); the day kept and clipped to its length.
double StepMonths(double Date, int Delta);
// One month on by the calendar's rule: from the 1st back one day (a month back) or from the
// month's last day forward one day (a month on), keeping the day number clipped.
double CalendarMonthStep(double Date, bool Forward);
double StepYears(double Date, int Delta);

// --- The month calendar's geometry (7 columns Monday to Sunday, row 0 the header)

struct TCalendarGeometry {
    int Year = 2000, Month = 1;
    int StartOfWeek = 1;

    // 2 - a, or -5 when a is 0, where a is the 1st's place from the start of the week.
    int MonthOffset() const;
    // The day number of a cell of a row of 1 or more; outside 1 to the month's length for the
    // trailing and leading days of the neighbouring months.
    int DayAt(int Col, int Row) const { return Col + MonthOffset() + 7 * Row - 7; }
    // The date a cell stands for, in a neighbouring month when needed.
    double CellDate(int Col, int Row) const;
    // The cell of a day of the shown month.
    void CellOfDay(int Day, int& Col, int& Row) const;
    // The short day name number of a header column, 1 being Sunday.
    int HeaderDayNumber(int Col) const { return (Col + StartOfWeek) % 7 + 1; }
};

// --- The time field

// The field's masked text for a time of day: "hh:mm:ss", or "hh:mm" when short.
QString FormatTimeText(double Time, bool Short);
// The time of a masked text; none when a part is missing or out of range.
std::optional<double> ParseTimeText(const QString& Text, bool Short);
// The part of the time under the caret: 0 hours (before position 3), 1 minutes (3 to 5), 2 seconds.
int TimePartAt(int CaretPos);
// One unit of the part up (a time of day: 23:xx plus an hour is 00:xx) or down (subtracted when
// the time is greater than one unit, else 23 hours, 59 minutes or 59 seconds added).
double StepTime(double Time, int Part, bool Up);
// Whether the digit may stand at the position of the text: hour tens 0-2, hour units 0-3 after
// a 2 else 0-9, minute and second tens 0-5, units 0-9.
bool TimeDigitAllowed(const QString& Text, int Pos, QChar Digit);

// --- The year field

inline constexpr int kYearMin = 1, kYearMax = 9999;
int ClampYear(int Year);
// A typed digit replaces the one at the caret. Text holds the four places; the result is the
// new text, the caret on the next digit (wrapping to the start) and the year when the text is a
// non-zero number (clamped).
struct TYearTyping {
    QString Text;
    int Caret = 0;
    std::optional<int> Year;
};
TYearTyping TypeYearDigit(const QString& Text, int Caret, QChar Digit);

// --- Masks

// The field masks of the classic masked edit and their Qt input masks; the table the edits use.
struct TMaskMapping {
    const char* Classic;
    const char* Qt;
};
extern const std::array<TMaskMapping, 6> kMaskTable;
// The Qt input mask of a classic mask of the table; empty for any other.
QString QtInputMask(const char* Classic);
// The input mask an edit takes for a classic mask: the Qt form of a mask of the table, any other
// as it stands; empty for none.
QString QtEditMask(const std::string& classic);

}  // namespace kiv
