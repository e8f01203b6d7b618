/*
 * Tells whether a date is in the festive season, steps the picture index as the clock runs, and
 * paints the picture for an index. The caller carries the state: the year from NewYearModeOn goes
 * into NextNewYearIndex, whose result selects the picture and comes back as current at the next
 * step.
 */
#include "kiv/mainwindow/window/NewYearIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace kiv {

namespace {
constexpr int kLastDay = 19;
constexpr int kPictures = 9;
constexpr int kCycleStart = 2021, kCycleYears = 12;
}  // namespace

// Both ends are inclusive: 19 December 2024 and 19 January 2025 give year 2025, so one season
// keeps one year across the turn.
TNewYearMode NewYearModeOn(QDate date) {
    if (date.month() == 12 && date.day() >= kLastDay) return {true, date.year() + 1};
    if (date.month() == 1 && date.day() <= kLastDay) return {true, date.year()};
    return {};
}

// The clock acts only in minutes divisible by 3: before second 30 a hidden picture is drawn by
// lot, after it a shown one goes. Second 30 itself and the other minutes keep the index.
int NextNewYearIndex(int current, QTime time, int nyYear, const std::function<int()>& random) {
    int index = current;
    if (time.minute() % 3 == 0) {
        if (time.second() < 30 && current < 0)
            index = random();
        else if (time.second() > 30 && current >= 0)
            index = -1;
    }
    // A draw of 9 has no picture; as -1 comes back, the next call in the same half minute draws
    // again.
    if (index >= kPictures) return -1;
    if (index == 7 || index == 8) {
        // Floor modulo: a year before the cycle's start counts backwards within it.
        const int cycle = ((nyYear - kCycleStart) % kCycleYears + kCycleYears) % kCycleYears;
        index = 7 + 2 * cycle + (index - 7);
        if (index >= kPictures) return -1;
    }
    return index;
}

namespace {

constexpr int kSize = 24;

void Snowflake(QPainter& p, QColor colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Three diameters 60 degrees apart make six arms.
    for (int i = 0; i < 3; ++i) {
        const double a = qDegreesToRadians(60.0 * i);
        const QPointF d(9 * std::cos(a), 9 * std::sin(a));
        p.drawLine(QPointF(12, 12) - d, QPointF(12, 12) + d);
    }
}

void Tree(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 130, 60));
    p.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(20, 12), QPointF(4, 12)}));
    p.drawPolygon(QPolygonF({QPointF(12, 6), QPointF(22, 19), QPointF(2, 19)}));
    p.setBrush(QColor(120, 70, 30));
    p.drawRect(10, 19, 4, 4);
    p.setBrush(QColor(230, 40, 40));
    p.drawEllipse(QPointF(9, 15), 1.5, 1.5);
    p.drawEllipse(QPointF(15, 11), 1.5, 1.5);
}

void Star(QPainter& p) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double a = qDegreesToRadians(-90.0 + 36.0 * i);
        // Corners alternate between the tips and the notches; starting at -90 degrees puts the
        // first tip at the top, (12, 1).
        const double r = i % 2 ? 4.5 : 11.0;
        star << QPointF(12 + r * std::cos(a), 12 + r * std::sin(a));
    }
    p.setPen(QPen(QColor(200, 140, 0), 1));
    p.setBrush(QColor(255, 210, 40));
    p.drawPolygon(star);
}

void Ball(QPainter& p, QColor colour) {
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(QPointF(12, 14), 8, 8);
    p.setBrush(QColor(200, 170, 60));
    p.drawRect(10, 3, 4, 3);
    p.setPen(QPen(Qt::white, 1.5));
    // Angles count in sixteenths of a degree, anticlockwise from three o'clock: this runs from the
    // top to the left.
    p.drawArc(QRectF(7, 9, 6, 6), 90 * 16, 90 * 16);
}

void Gift(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 200));
    p.drawRect(4, 9, 16, 13);
    p.setBrush(QColor(230, 40, 40));
    p.drawRect(11, 9, 3, 13);
    p.drawRect(3, 8, 18, 3);
    p.setPen(QPen(QColor(230, 40, 40), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(9, 5), 3, 2.5);
    p.drawEllipse(QPointF(16, 5), 3, 2.5);
}

void Snowman(QPainter& p) {
    p.setPen(QPen(QColor(120, 140, 170), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 17), 6, 6);
    p.drawEllipse(QPointF(12, 7), 4.5, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 120, 20));
    p.drawPolygon(QPolygonF({QPointF(12, 7), QPointF(17, 8), QPointF(12, 9)}));
}

void Candle(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 60));
    p.drawRect(9, 10, 6, 13);
    p.setBrush(QColor(255, 190, 40));
    QPainterPath flame;
    flame.moveTo(12, 1);
    flame.cubicTo(16, 5, 15, 9, 12, 9);
    flame.cubicTo(9, 9, 8, 5, 12, 1);
    p.drawPath(flame);
}

// The beast of the cycle's year: a head with horns.
void Horned(QPainter& p, QColor colour) {
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    p.drawEllipse(QPointF(12, 14), 7, 7.5);
    p.setPen(QPen(QColor(240, 230, 200), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(1, 1, 9, 12), 90 * 16, 100 * 16);
    p.drawArc(QRectF(14, 1, 9, 12), -10 * 16, 100 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(9.5, 12), 1.2, 1.2);
    p.drawEllipse(QPointF(14.5, 12), 1.2, 1.2);
}

}  // namespace

QPixmap NewYearPicture(int index) {
    if (index < 0 || index >= kPictures) return {};
    QPixmap picture(kSize, kSize);
    // A new pixmap's content is undefined, so it is cleared before painting.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case 0: Snowflake(p, QColor(60, 140, 230)); break;
        case 1: Tree(p); break;
        case 2: Star(p); break;
        case 3: Ball(p, QColor(220, 40, 60)); break;
        case 4: Gift(p); break;
        case 5: Snowman(p); break;
        case 6: Candle(p); break;
        case 7: Horned(p, QColor(150, 90, 50)); break;
        default: Horned(p, QColor(90, 90, 100)); break;
    }
    return picture;
}

}  // namespace kiv
