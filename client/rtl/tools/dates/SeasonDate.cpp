/*
 * Computes the length of an interval between local times, corrected by an hour for each clock
 * shift that counts, and rejects times in a skipped hour. The interval function walks the years
 * around both ends, asks SeasonShiftDate for each year's two shifts and stops at the end of the
 * shift era. The process-wide start moment limits which shifts count; TSeasonStartGuard changes it
 * for a scope.
 */
#include "rtl/tools/dates/SeasonDate.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

using namespace std::chrono;

constexpr double kHour = 1.0 / 24;
constexpr double kNoEraYearsStart = 41275.0;  // 01.01.2013 00:00

int YearOf(double dt) { return static_cast<int>(DecodeDate(dt).year()); }

// Guards do not nest: this flag is raised by the constructor and lowered by the destructor, and
// being a plain bool it relies on the one-thread rule.
bool gGuardOpen = false;
const QThread* gFirstGuardThread = nullptr;

// The thread of the application object; without one, the thread of the first guard.
bool OnGuiThread() {
    const QThread* current = QThread::currentThread();
    if (const QCoreApplication* app = QCoreApplication::instance()) return app->thread() == current;
    if (!gFirstGuardThread) gFirstGuardThread = current;
    return gFirstGuardThread == current;
}

}  // namespace

double startWinterSummerDate = kShiftEraStart;

TSeasonStartGuard::TSeasonStartGuard(double start) : saved_(startWinterSummerDate) {
    KIV_ASSERT_MSG(OnGuiThread(), "the start of seasonal shifts is switched on the GUI thread only");
    KIV_ASSERT_MSG(!gGuardOpen, "the start of seasonal shifts is already switched");
    gGuardOpen = true;
    startWinterSummerDate = start;
}

TSeasonStartGuard::~TSeasonStartGuard() {
    startWinterSummerDate = saved_;
    gGuardOpen = false;
}

double SeasonShiftDate(const TDateTimeShift& shift, uint16_t y) {
    const sys_days first = sys_days(year{y} / month{shift.month} / 1);
    // The first Thursday, then the Monday that starts its week.
    const sys_days thursday = first + (Thursday - weekday(first));
    // This Monday may lie in the month before: for March 2011 the first Thursday is the 3rd and
    // the Monday 28.02. Week 4, day 7 then adds 27 days and gives 27.03.2011.
    const sys_days monday = thursday - days(3);
    const sys_days date = monday + days(7 * (shift.weekOfMonth - 1) + (shift.dayOfWeek - 1));
    return EncodeDate(year_month_day(date)) + (shift.hour * 3600 + shift.minute * 60 + shift.second) / 86400.0;
}

void CheckBySeasonShiftDate(double springShift, double, double value) {
    // Both ends of the hour are valid times: with a shift at 02:00, 02:00 and 03:00 pass and 02:30
    // raises.
    if (value >= kShiftEraStart && value < kShiftEraEnd && value > springShift && value < springShift + kHour)
        throw Exception("Несуществующее время: " + DateTimeToStrChk(value));
}

double IntervalBySeasonShiftDate(const TDateTimeShift& spring, const TDateTimeShift& autumn, double dateFrom,
                                 double dateTo) {
    if (dateTo < dateFrom) return 0;
    double r = dateTo - dateFrom;
    if (r == 0) return 0;
    if (dateTo < startWinterSummerDate) return r;
    // The raw length r is already taken, so this only drops shifts before the start; the loop
    // itself tests just the era's end.
    if (dateFrom < startWinterSummerDate) dateFrom = startWinterSummerDate;
    // From 2013 on the years below start after the shift era: only the last single shift counts.
    // A calculation asks for millions of such intervals.
    if (dateFrom < kNoEraYearsStart)
        for (int y = YearOf(dateFrom) - 1; y <= YearOf(dateTo) + 1; ++y) {
            const double s = SeasonShiftDate(spring, static_cast<uint16_t>(y));
            const double a = SeasonShiftDate(autumn, static_cast<uint16_t>(y));
            CheckBySeasonShiftDate(s, a, dateFrom);
            CheckBySeasonShiftDate(s, a, dateTo);
            if (s >= kShiftEraEnd) break;
            if (dateFrom < s && s < dateTo) r -= kHour;
            // The spring shift of 2011 is still counted, while that year's autumn shift falls
            // after the era and ends the walk.
            if (a >= kShiftEraEnd) break;
            if (dateFrom < a && a < dateTo) r += kHour;
        }
    if (dateFrom < kLastSingleShift && kLastSingleShift < dateTo) r += kHour;
    return r;
}

double IntervalBySeasonShiftDate(double dateFrom, double dateTo) {
    return IntervalBySeasonShiftDate(kDefaultSpringShift, kDefaultAutumnShift, dateFrom, dateTo);
}

}  // namespace kiv
