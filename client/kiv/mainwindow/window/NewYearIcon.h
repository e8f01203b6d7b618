// The tree tab's festive icons: from 19 December to 19 January the window icon gives way, for the
// first half of every third minute, to one of nine New Year pictures ("NY00".."NY08"); the last
// two belong to the years of a twelve-year cycle that starts in 2021.
#pragma once

#include <QDate>
#include <QPixmap>
#include <QTime>
#include <functional>

namespace kiv {

struct TNewYearMode {
    bool on = false;
    int year = 0;  // the year that begins: the calendar year, plus one in December
};

// Decided once per window from the local date.
TNewYearMode NewYearModeOn(QDate date);
// The picture to show at the time, given the one shown (-1: none); random gives 0..9 when asked.
int NextNewYearIndex(int current, QTime time, int nyYear, const std::function<int()>& random);
// The festive picture "NY0<index>" (0..8), 24 x 24, drawn by the program itself; null for another.
QPixmap NewYearPicture(int index);

}  // namespace kiv
