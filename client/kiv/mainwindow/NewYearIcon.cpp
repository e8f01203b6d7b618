/*
 * Works out whether a date falls in the New Year season and which picture, if any, comes next.
 */
#include "kiv/mainwindow/NewYearIcon.h"

namespace kiv {

namespace {
constexpr int kLastDay = 19;
constexpr int kPictures = 9;
constexpr int kCycleStart = 2021, kCycleYears = 12;
}  // namespace

TNewYearMode NewYearModeOn(QDate date) {
    if (date.month() == 12 && date.day() >= kLastDay) return {true, date.year() + 1};
    if (date.month() == 1 && date.day() <= kLastDay) return {true, date.year()};
    return {};
}

int NextNewYearIndex(int current, QTime time, int nyYear, const std::function<int()>& random) {
    int index = current;
    // In minutes divisible by 3 a picture is picked before second 30 and dropped after it;
    // otherwise current carries on.
    if (time.minute() % 3 == 0) {
        if (time.second() < 30 && current < 0)
            index = random();
        else if (time.second() > 30 && current >= 0)
            index = -1;
    }
    if (index >= kPictures) return -1;
    if (index == 7 || index == 8) {
        // Floor modulo: a year before the cycle's start counts backwards within it.
        const int cycle = ((nyYear - kCycleStart) % kCycleYears + kCycleYears) % kCycleYears;
        // For 2021 cycle is 0 and 7 stays 7; for 2022 it is 1 and 7 becomes 9, past the last
        // picture, so the result is -1.
        index = 7 + 2 * cycle + (index - 7);
        if (index >= kPictures) return -1;
    }
    return index;
}

}  // namespace kiv
