/*
 * Paints a scale whose tick spacing adapts to the zoom, so that labels keep their distance. A
 * setter stores its value and schedules a repaint; paintEvent then fills the background,
 * recomputes the spacing in SetupMetrics and calls the subclass's PaintRuler. The painters walk
 * unit values and convert each one with Pixel, so origin and scale factor are applied in one
 * place. The corner square belongs to the top ruler, which draws with its zero moved right by the
 * corner's width.
 */
#include "rtl/gui/drawing/Rulers.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/gui/drawing/canvas2d.h"

namespace kiv {
namespace {

constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kGrey = 0xFF808080;

// TColor keeps red in its lowest byte, the reverse of the QRgb constants above, so the channels
// are unpacked one by one.
QColor SystemColor(int index) {
    const TColor c = SysColor(index);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The ruler's "Small Font" of 8 points at the screen's resolution.
QFont RulerFont(const QWidget& widget) {
    QFont font(MapFontFace(QStringLiteral("Small Font")));
    font.setPixelSize(MulDiv(8, widget.logicalDpiY(), 72));
    font.setBold(false);
    font.setItalic(false);
    return font;
}

// At 96 dpi this gives 8 × 480 / 288, rounded to 13 pixels.
int CornerSizeOf(const QWidget& widget) { return MulDiv(8, widget.logicalDpiY() * 5, 288); }

// The values from first in steps of by up to limit. The count is worked out first and bounded,
// so a far origin, where adding a step no longer changes the value, cannot keep it going.
template <class F>
void EachValue(double first, double by, double limit, F f) {
    // The negated comparisons also reject NaN, and a step of 0 draws nothing.
    if (!(by > 0) || !std::isfinite(by) || !std::isfinite(first) || !(limit >= first)) return;
    const double count = std::min(std::floor((limit - first) / by) + 1, 100000.0);
    // Each value is computed from first, not from the one before, so rounding errors do not build
    // up along the ruler.
    for (int64_t k = 0; k < static_cast<int64_t>(count); ++k) f(first + static_cast<double>(k) * by);
}

}  // namespace

TRuler::TRuler(QWidget* parent) : QWidget(parent), color_(SystemColor(15)) {
    // The whole area is painted each time: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRuler::SetOrigin(double org) {
    origin = org;
    update();
}

void TRuler::SetScaleFactor(double scale) {
    scale_factor = scale;
    update();
}

void TRuler::SetPosition(double pos) {
    position = pos;
    update();
}

void TRuler::SetColor(const QColor& color) {
    color_ = color;
    update();
}

// Needs a scale factor above 0. With a label width of 25, scale 1 and origin 45: the search starts
// at 40, rejects 50 because it is not above twice the width, and takes 60. So step is 30,
// small_step 6, first_marker 30 and text_start 60.
void TRuler::SetupMetrics(int labelWidth) {
    const int twice = 2 * labelWidth;
    // Below the first step that fits, so the search takes a few rounds at any zoom.
    text_step = std::max(0.0, std::floor((twice + 0.5) / scale_factor / 10) * 10 - 10);
    do text_step += 10;
    while (std::nearbyint(text_step * scale_factor) <= twice);
    step = text_step / 2;
    small_step = step / 5;
    // Small ticks less than two pixels apart are dropped; the painters read 0 as none.
    if (small_step * scale_factor < 2) small_step = 0;
    first_marker = origin;
    if (std::fmod(origin, step) != 0) first_marker = std::trunc(origin / step) * step;
    text_start = std::ceil(first_marker / text_step) * text_step;
    if (std::fmod(text_start, 10) != 0) text_start = std::round(text_start / 10) * 10;
}

int TRuler::Pixel(double value) const {
    const double px = std::nearbyint((value - origin) * scale_factor);
    // The clamp keeps the conversion to int defined for values far outside the view.
    return static_cast<int>(std::clamp(px, -1e9, 1e9));
}

QString TRuler::Label(double value) { return QString::asprintf(" %.0f ", value); }

void TRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    // SetupMetrics divides by the scale, so a scale of 0, below 0 or NaN leaves just the
    // background.
    if (!(scale_factor > 0)) return;
    p.setFont(font());
    SetupMetrics(QFontMetrics(font(), this).horizontalAdvance(QStringLiteral("-493")));
    p.save();
    // The left ruler leaves conner_size at 0 and is not shifted.
    p.translate(conner_size, 0);
    PaintRuler(p);
    p.restore();
}

// ---------------------------------------------------------------------------------------------

TTopRuler::TTopRuler(QWidget* parent) : TRuler(parent) {
    setFont(RulerFont(*this));
    conner_size = CornerSizeOf(*this);
    setFixedHeight(conner_size);
}

void TTopRuler::PaintRuler(QPainter& canvas) {
    const int H = height(), W = width();
    // For a height of 13, mid is 6 and the ticks reach 2 and 1 pixels to either side of it.
    const int mid = H / 2, longHalf = MulDiv(mid, 5, 16), shortHalf = MulDiv(mid, 3, 16);
    const double limit = W / scale_factor + origin;
    canvas.setPen(QPen(Qt::black, 0));
    if (small_step > 0)
        EachValue(first_marker, small_step, limit, [&](double v) {
            const int x = Pixel(v);
            // Values before the origin would land in the corner square.
            if (x >= 0) canvas.drawLine(x, mid - shortHalf, x, mid + shortHalf);
        });
    EachValue(first_marker, step, limit, [&](double v) {
        const int x = Pixel(v);
        if (x >= 0) canvas.drawLine(x, mid - longHalf, x, mid + longHalf);
    });
    const QFontMetrics fm(canvas.font(), canvas.device());
    EachValue(first_marker + text_step, text_step, limit, [&](double v) {
        const int x = Pixel(v);
        if (x < 0) return;
        const QString label = Label(v);
        canvas.drawText(x - fm.horizontalAdvance(label) / 2, fm.ascent(), label);
        canvas.drawLine(x, 0, x, shortHalf);
    });
    canvas.setPen(QPen(QColor::fromRgb(kSilver), 0));
    canvas.drawLine(0, H - 1, W, H - 1);
    canvas.fillRect(QRect(Pixel(position) - 1, 0, 2, H), QColor::fromRgb(kNavy));
    // The corner square, a flat pushed button.
    const QRect corner(-conner_size, 0, conner_size, H);
    // Painted last, so it covers label halves and a position marker that reach left of zero.
    canvas.fillRect(corner, SystemColor(15));
    canvas.setPen(QPen(SystemColor(16), 0));
    // drawRect's outline extends one pixel past the given size, so the rectangle is shrunk to stay
    // inside the corner.
    canvas.drawRect(corner.adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------

TLeftRuler::TLeftRuler(QWidget* parent) : TRuler(parent) {
    setFont(RulerFont(*this));
    setFixedWidth(CornerSizeOf(*this));
}

void TLeftRuler::PaintRuler(QPainter& canvas) {
    const int H = height(), W = width();
    const int mid = W / 2, longHalf = MulDiv(mid, 5, 16), shortHalf = MulDiv(mid, 3, 16);
    const double limit = H / scale_factor + origin;
    canvas.setPen(QPen(Qt::black, 0));
    if (small_step > 0)
        EachValue(first_marker, small_step, limit, [&](double v) {
            const int y = Pixel(v);
            canvas.drawLine(mid - shortHalf, y, mid + shortHalf, y);
        });
    EachValue(first_marker, step, limit, [&](double v) {
        const int y = Pixel(v);
        canvas.drawLine(mid - longHalf, y, mid + longHalf, y);
    });
    const QFontMetrics fm(canvas.font(), canvas.device());
    EachValue(first_marker + text_step, text_step, limit, [&](double v) {
        const int y = Pixel(v);
        const QString label = Label(v);
        // Turned by 90 degrees: the text runs upward, its top at x = -1.
        canvas.save();
        canvas.translate(-1, y);
        canvas.rotate(-90);
        // After the rotation the x axis runs up the ruler, so half the text width to the negative
        // side centres the label on its tick.
        canvas.drawText(-fm.horizontalAdvance(label) / 2, fm.ascent(), label);
        canvas.restore();
        canvas.drawLine(0, y, shortHalf, y);
    });
    canvas.setPen(QPen(QColor::fromRgb(kGrey), 0));
    canvas.drawLine(W - 1, 0, W - 1, H);
    canvas.fillRect(QRect(0, Pixel(position) - 1, W, 2), QColor::fromRgb(kNavy));
}

}  // namespace kiv
