// Text drawing with the flags of the classic window API over a QPainter: horizontal and vertical
// alignment in a rectangle, single line or word-wrapped, an ellipsis where the text does not fit,
// and measuring instead of drawing.
#pragma once

#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;

namespace kiv::platform {

enum TTextFlag : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
    DT_RTLREADING = 0x20000,
    DT_WORD_ELLIPSIS = 0x40000,
};

// Draws the text in the rectangle with the painter's font and pen and returns the height of the
// text drawn. With DT_WORD_ELLIPSIS a word wider than the rectangle ends in an ellipsis. With DT_CALCRECT nothing is
// drawn: the rectangle's right and bottom edges are moved to fit the text (within the rectangle's width when
// DT_WORDBREAK is given). Without DT_NOPREFIX an "&" underlines the next character and "&&" stands for one "&".
int DrawText(QPainter& painter, const QString& text, QRect& rect, unsigned flags);

// What DrawText with DT_CALCRECT does to the rectangle, measured with the metrics of a font, so
// that measuring needs no paint in progress.
int MeasureText(const QFontMetrics& metrics, const QString& text, QRect& rect, unsigned flags);

}  // namespace kiv::platform
