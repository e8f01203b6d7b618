/*
 * Draws text, lines, images and sizing handles given in logical units onto a QPainter. TCanvas2D
 * passes coordinates through its matrix, truncates them to pixels and draws there; measuring goes
 * the other way and divides the scale out again. Pens and fonts carry a handle that is renewed
 * when they change, and the canvas compares it with the selected one to skip needless rebuilding.
 * Code outside the canvas gets the painter between CanvasLock and CanvasUnlock, after which the
 * selection is forgotten. TOffscreen2D gives the same drawing calls a bitmap that Apply copies to
 * the parent.
 */
#include "rtl/gui/drawing/canvas2d.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <atomic>
#include <climits>
#include <cmath>

#include "platform/ui/ImageList.h"
#include "platform/ui/VclText.h"
#include "rtl/gui/images/Images.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

constexpr TColor kGrey = 0x00808080;    // RGB 128, 128, 128
constexpr TColor kSilver = 0x00C0C0C0;  // RGB 192, 192, 192
constexpr int kColorWindow = 5;
constexpr int kColorCaptionText = 9;
constexpr int kColorHighlight = 13;
constexpr TColor clGray = kGrey;
// A flagged system colour index, not an RGB value; it has to go through ColorToRGB before its
// channels are read, as Q and Blend do.
constexpr TColor clHighlight = clSystemColor | kColorHighlight;

// The first handle is 1, which leaves 0 to mean that nothing is selected. The counter is atomic,
// so handles stay distinct across threads.
uint64_t NewHandle() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Toward zero; values beyond the pixel range stop at its ends, NaN is 0.
int Trunc(double v) {
    // Tested first because NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

QColor Q(TColor color) {
    // Red is in the lowest byte: 0x0000CCFF becomes 255, 204, 0.
    const TColor c = ColorToRGB(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QRect Q(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// The window API's InflateRect: positive values grow the rectangle.
void InflateRect(TRect& r, int dx, int dy) {
    r.Left -= dx;
    r.Right += dx;
    r.Top -= dy;
    r.Bottom += dy;
}

// The skin's blend: w per cent of a over the rest of b, channel by channel.
TColor Blend(TColor a, TColor b, int w) {
    // System colours are resolved first, since their index bits are not channels. With w = 30, a
    // channel of 0 over 255 gives 255 × 70 / 100 = 178.
    a = ColorToRGB(a);
    b = ColorToRGB(b);
    TColor result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        result |= static_cast<TColor>((ca * w + cb * (100 - w)) / 100) << shift;
    }
    return result;
}

}  // namespace

// Rounds to nearest, halves away from zero, by moving the 64-bit product half a denominator away
// from zero before the truncating division. MulDiv(10, 96, 72) is (960 + 36) / 72 = 13, and with
// -10 it is -13. A zero denominator gives -1.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    const int64_t rounded = (product < 0) == (denominator < 0) ? product + half : product - half;
    return static_cast<int>(rounded / denominator);
}

// ---------------------------------------------------------------------------------------------

void TTextItem::Clear() {
    text.clear();
    image_index = -1;
    images = nullptr;
    image_indeces.fill(-1);
}

bool TTextItem::HasImageIndex() const {
    if (image_index >= 0) return true;
    for (int i : image_indeces)
        if (i >= 0) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

void TMatrix::Reset() { m = {1, 0, 0, 0, 1, 0}; }

// The matrix is two rows of three, m[0] to m[2] for x and m[3] to m[5] for y, with the shift in
// the last column. New operations apply after those already there: Scale(2) then Translate(10, 0)
// takes x = 5 to 20, while the reverse order takes it to 30.
void TMatrix::Translate(double x, double y) {
    m[2] += x;
    m[5] += y;
}

void TMatrix::Scale(double x, double y) {
    for (int i = 0; i < 3; ++i) {
        m[i] *= x;
        m[i + 3] *= y;
    }
}

void TMatrix::Scale(double f) {
    // Scales the shift as well, like Scale(f, f).
    for (double& v : m) v *= f;
}

void TMatrix::Rotate(double angle) {
    // The angle is in radians. A positive one turns the x axis towards the y axis, which is
    // clockwise where y grows downward.
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; ++i) {
        // Both old values are saved because the first assignment overwrites one that the second
        // still needs.
        const double a = m[i], b = m[i + 3];
        m[i] = a * c - b * s;
        m[i + 3] = a * s + b * c;
    }
}

void TMatrix::RotateAt(double angle, double x, double y) {
    // Moves the pivot to the origin, turns, and moves it back; x and y are therefore in the
    // coordinates the matrix produces so far.
    Translate(-x, -y);
    Rotate(angle);
    Translate(x, y);
}

// The result applies this matrix first and sou second. The loop also carries the old shift through
// sou's linear part, and sou's own shift is added after it. Do not pass the matrix itself: sou is
// read while this one is being overwritten.
void TMatrix::Multiply(const TMatrix* sou) {
    KIV_ASSERT(sou);
    const TMartixData& s = sou->m;
    for (int i = 0; i < 3; ++i) {
        const double a = m[i], b = m[i + 3];
        m[i] = a * s[0] + b * s[1];
        m[i + 3] = a * s[3] + b * s[4];
    }
    m[2] += s[2];
    m[5] += s[5];
}

void TMatrix::TransformPoints(std::vector<TPoint2D>& points) const {
    for (TPoint2D& p : points) {
        const double x = p.x, y = p.y;
        p.x = m[0] * x + m[1] * y + m[2];
        p.y = m[3] * x + m[4] * y + m[5];
    }
}

void TMatrix::TransformPoints(std::vector<TPoint>& dest, const std::vector<TPoint2D>& sou) const {
    // The caller sizes dest beforehand; nothing is appended.
    KIV_ASSERT(dest.size() == sou.size());
    for (size_t i = 0; i < sou.size(); ++i) TransformPoint(dest[i], sou[i]);
}

void TMatrix::TransformPoint(TPoint& dest, const TPoint2D& sou) const {
    // Truncation is toward zero: 10.9 becomes 10, and -0.5 becomes 0.
    dest.X = Trunc(m[0] * sou.x + m[1] * sou.y + m[2]);
    dest.Y = Trunc(m[3] * sou.x + m[4] * sou.y + m[5]);
}

// Maps just two corners, which is enough for scaling and shifting. Under a rotation the result is
// not the bounding box, and a negative scale swaps the edges.
void TMatrix::TransformRect(TRect& dest, const TRect2D& sou) const {
    TPoint p;
    TransformPoint(p, sou.top_left());
    dest.Left = p.X;
    dest.Top = p.Y;
    TransformPoint(p, sou.bottom_right());
    dest.Right = p.X;
    dest.Bottom = p.Y;
}

// ---------------------------------------------------------------------------------------------

TPen2D::TPen2D() : handle_(NewHandle()) {}

// A new handle tells a canvas that has this pen selected that its copy is out of date; setting an
// equal value keeps the handle and so the selection.
void TPen2D::Changed() { handle_ = NewHandle(); }

void TPen2D::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TPen2D::SetStyle(TPenStyle style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TPen2D::SetWidth(double width) {
    if (width == m_width) return;
    m_width = width;
    Changed();
}

void TPen2D::Assign(const TPen2D& source) {
    m_width = source.m_width;
    color_ = source.color_;
    style_ = source.style_;
    // The copy gets a handle of its own and does not share the source's, so later changes to
    // either are told apart.
    Changed();
}

// ---------------------------------------------------------------------------------------------

TFont2D::TFont2D() : handle_(NewHandle()) {}

TFont2D::TFont2D(const QString& font_name, int font_size) : name_(font_name), size_(font_size), handle_(NewHandle()) {}

std::unique_ptr<TFont2D> TFont2D::CreateSystem() {
    std::unique_ptr<TFont2D> font(new TFont2D());
    const QFont app = QApplication::font();
    font->name_ = app.family();
    // pointSize is -1 when the application font was set in pixels; 8 is used then.
    font->size_ = app.pointSize() > 0 ? app.pointSize() : 8;
    font->color_ = clSystemColor | 8;  // the window text colour
    return font;
}

std::unique_ptr<TFont2D> TFont2D::Clone() const {
    auto font = std::make_unique<TFont2D>(name_, size_);
    font->Assign(*this);
    return font;
}

void TFont2D::Changed() { handle_ = NewHandle(); }

void TFont2D::SetName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TFont2D::SetSize(int size) {
    if (size == size_) return;
    size_ = size;
    Changed();
}

// Negative, in the window API's manner of giving a character height: 10 points at 96 pixels per
// inch is -13.
int TFont2D::Height() const { return -MulDiv(size_, ppi_, 72); }

void TFont2D::SetPixelsPerInch(int ppi) {
    if (ppi == ppi_) return;
    ppi_ = ppi;
    Changed();
}

// The colour is drawn with, not part of the font's handle.
void TFont2D::SetColor(TColor color) { color_ = color; }

void TFont2D::SetStyle(uint8_t style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

// Leaves ppi_ untouched. SelectFont depends on this: it sets the resolution on the working font
// and then assigns the caller's font over it.
void TFont2D::Assign(const TFont2D& source) {
    name_ = source.name_;
    size_ = source.size_;
    color_ = source.color_;
    style_ = source.style_;
    Changed();
}

QFont TFont2D::ToQFont() const {
    QFont font(MapFontFace(name_));
    const int height = Height();
    // A font needs at least one pixel, and a small size at a low zoom can round to 0.
    font.setPixelSize(std::max(1, height < 0 ? -height : height));
    font.setBold(style_ & fs2Bold);
    font.setItalic(style_ & fs2Italic);
    font.setUnderline(style_ & fs2Underline);
    font.setStrikeOut(style_ & fs2StrikeOut);
    return font;
}

// Replaces the named faces with the application's or the system's fixed-width family, ignoring
// case; other names pass through unchanged.
QString MapFontFace(const QString& face) {
    if (face.compare(QLatin1String("Small Font"), Qt::CaseInsensitive) == 0 ||
        face.compare(QLatin1String("Small Fonts"), Qt::CaseInsensitive) == 0)
        return QApplication::font().family();
    if (face.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return face;
}

// ---------------------------------------------------------------------------------------------

TCanvas2D::TCanvas2D(QPainter* dc)
    : m_matrix(std::make_unique<TMatrix>()),
      m_font(std::make_unique<TFont2D>(QStringLiteral("Times New Roman"), 10)),
      m_pen(std::make_unique<TPen2D>()),
      m_design_border_pen(std::make_unique<TPen2D>()),
      m_hidden_border_pen(std::make_unique<TPen2D>()),
      m_selected_border_pen(std::make_unique<TPen2D>()),
      m_color_pen(std::make_unique<TPen2D>()) {
    KIV_ASSERT(dc);
    m_dc = dc;
    // Font and metrics are filled here so that a CanvasLock before the first SelectFont has
    // something valid to set.
    m_qfont = m_font->ToQFont();
    m_metrics.emplace(m_qfont, dc->device());
    m_design_border_pen->SetColor(clGray);
    m_design_border_pen->SetStyle(psDot);
    m_hidden_border_pen->SetColor(kSilver);
    m_hidden_border_pen->SetStyle(psDot);
    m_selected_border_pen->SetColor(clHighlight);
    m_selected_border_pen->SetStyle(psDot);
}

// Touches the painter if one is attached, so the painter must outlive the canvas or be detached
// first, as TOffscreen2D does.
TCanvas2D::~TCanvas2D() { DeselectHandles(); }

void TCanvas2D::AssertDC() const { KIV_ASSERT(m_dc); }

int TCanvas2D::LogPixelsY() const {
    QPaintDevice* device = m_dc->device();
    return device ? device->logicalDpiY() : 96;
}

void TCanvas2D::AttachDC(QPainter* dc) {
    if (dc == m_dc) return;
    // Clears the selected handles, so the next SelectFont rebuilds the metrics for the new
    // painter's device.
    DetachDC();
    m_dc = dc;
}

void TCanvas2D::DetachDC() {
    DeselectHandles();
    m_dc = nullptr;
}

// Only records the values; the matrix is not changed. TOffscreen2D rebuilds its own matrix from
// them, so they have to agree with the transform set on this canvas.
void TCanvas2D::SetScaleOffset(double scale, double x, double y) {
    _scaleFactor = scale;
    _offsetX = x;
    _offsetY = y;
}

void TCanvas2D::DeselectHandles() {
    if (!m_dc) return;
    // The owner may have ended its painting before it lets the canvas go.
    if (m_dc->isActive()) {
        m_dc->setPen(QPen(Qt::black));
        m_dc->setBrush(Qt::NoBrush);
    }
    // With the handles at 0, the next SelectFont and SelectPen cannot match and load their object
    // again.
    selected_font = 0;
    selected_text_color = 0;
    selected_pen = 0;
    selected_brush = 0;
}

// Hands out the painter with the current font and pen set. Locks do not nest: a second call before
// CanvasUnlock asserts, so callers also unlock when drawing throws.
QPainter& TCanvas2D::CanvasLock() {
    KIV_ASSERT_MSG(!f_locked, "Canvas locked.");
    AssertDC();
    f_locked = true;
    m_dc->setFont(m_qfont);
    ApplyPen(*m_dc);
    return *m_dc;
}

void TCanvas2D::CanvasUnlock() {
    if (!f_locked) return;
    f_locked = false;
    // The borrower may have changed the painter's state, so the selection is dropped; a font has
    // to be selected again before text is drawn.
    DeselectHandles();
}

void TCanvas2D::SelectFont(const TFont2D& font) {
    AssertDC();
    if (font.Handle() == selected_font) {
        // A colour change does not renew the font's handle, so the colour is taken over even when
        // the font itself is already selected.
        selected_text_color = font.Color();
        return;
    }
    selected_font = font.Handle();
    // The zoom enters the font through its resolution: if the matrix doubles lengths, 96 becomes
    // 192 and a 10 point font is 27 pixels high.
    m_font->SetPixelsPerInch(Trunc(m_matrix->ScaleY(LogPixelsY() * m_font_scale)));
    m_font->Assign(font);
    m_qfont = m_font->ToQFont();
    m_metrics.emplace(m_qfont, m_dc->device());
    m_dc->setFont(m_qfont);
    selected_text_color = font.Color();
}

// Updates just the working pen and its pixel width; the painter gets it later, in ApplyPen.
void TCanvas2D::SelectPen(const TPen2D& pen) {
    if (pen.Handle() == selected_pen && m_pen->Width() == pen.Width()) return;
    selected_pen = pen.Handle();
    m_pen->Assign(pen);
    m_pen_width = Trunc(m_matrix->ScaleX(pen.Width()));
}

void TCanvas2D::ApplyPen(QPainter& painter) const {
    QPen pen(Q(m_pen->Color()));
    // Thin lines may truncate to 0, which Qt draws one pixel wide.
    pen.setWidth(std::max(0, m_pen_width));
    // The width is already in device pixels, so the painter must not scale it again.
    pen.setCosmetic(true);
    // Flat caps end a thick line at its end point instead of running past it.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (m_pen->Style()) {
        case psSolid: break;
        case psDash: pen.setStyle(Qt::DashLine); break;
        case psDot: pen.setStyle(Qt::DotLine); break;
        case psDashDot: pen.setStyle(Qt::DashDotLine); break;
        case psDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
        case psClear: pen.setStyle(Qt::NoPen); break;
    }
    painter.setPen(pen);
}

void TCanvas2D::Polyline(const std::vector<TPoint>& points) {
    if (points.empty()) return;
    QPainter& p = *m_dc;
    p.setRenderHint(QPainter::Antialiasing, false);
    // Set for each line because TextOut and platform text drawing leave their own pen on the
    // painter.
    ApplyPen(p);
    p.setBrush(Qt::NoBrush);
    std::vector<QPoint> q;
    q.reserve(points.size());
    for (const TPoint& pt : points) q.emplace_back(pt.X, pt.Y);
    p.drawPolyline(q.data(), static_cast<int>(q.size()));
}

void TCanvas2D::TextOut(int x, int y, const QString& text, TColor color, const TRect* clip) {
    QPainter& p = *m_dc;
    p.setFont(m_qfont);
    p.setPen(Q(color));
    if (clip) {
        p.save();
        // A clip the owner has set is narrowed, not replaced, so text cannot run outside the
        // owner's area.
        p.setClipRect(Q(*clip), p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    // y is the top of the text while QPainter wants the baseline, hence the ascent.
    p.drawText(x, y + m_metrics->ascent(), text);
    if (clip) p.restore();
}

// ---------------------------------------------------------------------------------------------
// Measuring

void TCanvas2D::MeasureString(TPoint2D& text_size, const QString& text, const TFont2D& font) {
    AssertDC();
    SelectFont(font);
    // The text is measured in pixels with the zoomed font, then the scale is divided out, so sizes
    // include the pixel rounding of the current zoom.
    text_size.x = m_matrix->InvertScaleX(m_metrics->horizontalAdvance(text));
    text_size.y = m_matrix->InvertScaleY(m_metrics->height());
}

double TCanvas2D::StringWidth(const QString& text, const TFont2D& font) {
    TPoint2D size;
    MeasureString(size, text, font);
    return size.x;
}

namespace {
unsigned AlignFlag(THorzAlign align) {
    switch (align) {
        case haCenter: return platform::DT_CENTER;
        case haRight: return platform::DT_RIGHT;
        case haLeft:
        // Justified text is laid out as left-aligned.
        case haWidth: break;
    }
    return platform::DT_LEFT;
}
}  // namespace

void TCanvas2D::MeasureText(TPoint2D& text_size, const QString& text, const TFont2D& font, double layout_width,
                            THorzAlign align) {
    AssertDC();
    SelectFont(font);
    // DT_CALCRECT draws nothing and writes the needed size into this rectangle; the given width is
    // where lines wrap, and the height starts at 0.
    QRect rect(0, 0, Trunc(m_matrix->ScaleX(layout_width)), 0);
    m_dc->setFont(m_qfont);
    platform::DrawText(*m_dc, text, rect,
                       platform::DT_CALCRECT | platform::DT_WORDBREAK | platform::DT_NOPREFIX | AlignFlag(align));
    text_size.x = m_matrix->InvertScaleX(rect.width());
    text_size.y = m_matrix->InvertScaleY(rect.height());
}

void TCanvas2D::MeasureFont(TFontMetrics& metrics, const TFont2D& font) {
    metrics = TFontMetrics();
    SelectFont(font);
    metrics.height = m_matrix->InvertScaleY(m_metrics->height());
    metrics.ascent = m_matrix->InvertScaleY(m_metrics->ascent());
    metrics.descent = m_matrix->InvertScaleY(m_metrics->descent());
    // A negative leading counts as 0.
    metrics.external_leading = m_matrix->InvertScaleY(std::max(0, m_metrics->leading()));
    metrics.avgWidth = m_matrix->InvertScaleX(m_metrics->averageCharWidth() + 1);
}

double TCanvas2D::FontHeight(const TFont2D& font) {
    TFontMetrics metrics;
    MeasureFont(metrics, font);
    return metrics.height;
}

void TCanvas2D::MeasureIcon(TPoint2D& icon_size, const platform::TImageList* images) const {
    if (!images) {
        // Without a list the size is zero, so callers need no test of their own.
        icon_size = TPoint2D();
        return;
    }
    icon_size.x = m_matrix->InvertScaleX(images->Width());
    icon_size.y = m_matrix->InvertScaleY(images->Height());
}

void TCanvas2D::MeasureIcon(TPoint2D& icon_size) const { MeasureIcon(icon_size, m_default_images); }

namespace {
// Moves the top edge only. For a rectangle from 10 to 50 and a height of 20, the top becomes 30
// for vaBottom and 20 for vaMiddle; content taller than the rectangle puts it above the old top.
// Other alignments change nothing.
TRect2D AlignVertically(TRect2D rect, double height, TVertAlign align) {
    if (align == vaBottom)
        rect.top = rect.bottom - height;
    else if (align == vaMiddle)
        rect.top = rect.top + (rect.bottom - rect.top - height) / 2;
    return rect;
}
}  // namespace

TRect2D TCanvas2D::AlignedItemRect(const TTextItem& item, const TFont2D& font, const TRect2D& layout_rect,
                                   TVertAlign align) {
    if (align == vaTop) return layout_rect;
    TPoint2D size;
    MeasureString(size, item.text, font);
    double height = size.y;
    if (item.HasImageIndex() && m_default_images) {
        TPoint2D icon;
        MeasureIcon(icon);
        // The taller of text line and icon decides, so that neither sticks out of the aligned
        // area.
        height = std::max(height, icon.y);
    }
    return AlignVertically(layout_rect, height, align);
}

TRect2D TCanvas2D::AlignedTextRect(const QString& text, const TFont2D& font, const TRect2D& layout_rect,
                                   TVertAlign align) {
    if (align == vaTop) return layout_rect;
    TPoint2D size;
    // Measured with wrapping at the rectangle's width, so a text of several lines is aligned as
    // one block.
    MeasureText(size, text, font, layout_rect.right - layout_rect.left, haLeft);
    return AlignVertically(layout_rect, size.y, align);
}

// ---------------------------------------------------------------------------------------------
// Text

void TCanvas2D::DrawString(const QString& text, const TFont2D& font, const TPoint2D& origin) {
    if (text.isEmpty()) return;
    AssertDC();
    SelectFont(font);
    TPoint p;
    m_matrix->TransformPoint(p, origin);
    TextOut(p.X, p.Y, text, selected_text_color, nullptr);
}

void TCanvas2D::DrawLabel(const QString& text, const TFont2D& font, const TPoint2D& origin, TAlign align) {
    TPoint2D size;
    MeasureString(size, text, font);
    TPoint2D at = origin;
    // alTop puts the label above the point and alLeft to its left; other alignments start it at
    // the point.
    if (align == alTop)
        at.y -= size.y;
    else if (align == alLeft)
        at.x -= size.x;
    DrawString(text, font, at);
}

void TCanvas2D::DrawText(const QString& text, const TFont2D& font, const TRect2D& layout_rect, THorzAlign align,
                         bool WordWrap, bool Ellipsis) {
    if (text.isEmpty()) return;
    AssertDC();
    SelectFont(font);
    unsigned flags = AlignFlag(align) | platform::DT_NOPREFIX;
    if (WordWrap) flags |= platform::DT_WORDBREAK;
    if (Ellipsis) flags |= platform::DT_WORD_ELLIPSIS;
    TRect r;
    m_matrix->TransformRect(r, layout_rect);
    QPainter& p = *m_dc;
    auto draw = [&](int dx, int dy, TColor color) {
        // Each pass gets a fresh rectangle, since DrawText may write to the one it is given.
        QRect rect = Q(r).translated(dx, dy);
        p.setFont(m_qfont);
        p.setPen(Q(color));
        platform::DrawText(p, text, rect, flags);
    };
    if (m_enabled_mode) {
        draw(0, 0, font.Color());
        return;
    }
    // Disabled text is drawn three times along the diagonal, and the order matters: the window
    // colour comes last and covers part of the grey, which gives the engraved look.
    draw(-1, -1, kGrey);
    draw(0, 0, kGrey);
    draw(1, 1, SysColor(kColorWindow));
}

void TCanvas2D::DrawTextItem(const TTextItem& item, const TFont2D& font, const TRect2D& layout_rect) {
    AssertDC();
    TRect r;
    m_matrix->TransformRect(r, layout_rect);
    int x = r.Left;
    const int y = r.Top;
    const platform::TImageList* images = item.images ? item.images : m_default_images;
    if (images && item.HasImageIndex()) {
        // An icon may be up to 3 pixels taller than the row: for a row of 16, heights up to 19 are
        // drawn and 20 is not.
        if (images->Height() < r.Bottom - r.Top + 4) {
            QPainter& p = CanvasLock();
            try {
                auto icon = [&](int index) {
                    if (index < 0) return;
                    images->Draw(p, x, y, index, m_enabled_mode);
                    // Each icon moves the start of what follows: two 16-pixel icons from 100 stand
                    // at 100 and 116, and the text begins at 134 with the gap below.
                    x += images->Width();
                };
                icon(item.image_index);
                for (int index : item.image_indeces) icon(index);
            } catch (...) {
                // Without this the canvas would stay locked and the next CanvasLock would assert.
                CanvasUnlock();
                throw;
            }
            CanvasUnlock();
        }
        // The gap is added even when the icons were too tall to be drawn.
        x += 2;
    }
    if (item.text.isEmpty()) return;
    // Has to come after the icons, because CanvasUnlock forgets the selected font.
    SelectFont(font);
    if (!m_enabled_mode) TextOut(x - 1, y - 1, item.text, kGrey, &r);
    TColor color = m_enabled_mode ? selected_text_color : kGrey;
    // 0 stands for no colour chosen here, so a font set to plain black is also drawn in this
    // system colour.
    if (m_enabled_mode && color == 0) color = SysColor(kColorCaptionText);
    TextOut(x, y, item.text, color, &r);
    if (!m_enabled_mode) TextOut(x + 1, y + 1, item.text, SysColor(kColorWindow), &r);
}

// ---------------------------------------------------------------------------------------------
// Lines, rectangles and fills

void TCanvas2D::DrawPolygon(const TPen2D& pen, const std::vector<TPoint2D>& points) {
    AssertDC();
    std::vector<TPoint> dev(points.size());
    m_matrix->TransformPoints(dev, points);
    SelectPen(pen);
    // The line is not closed; a caller that wants a closed shape repeats the first point, as
    // DrawRectangle does.
    Polyline(dev);
}

void TCanvas2D::DrawRectangle(const TPen2D& pen, const TRect2D& rc) {
    AssertDC();
    SelectPen(pen);
    TRect r;
    m_matrix->TransformRect(r, rc);
    Polyline({{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}, {r.Left, r.Top}});
}

void TCanvas2D::DrawRectangle(TColor color, const TRect2D& rc) {
    // The shared pen renews its handle only when the colour differs, so a run of rectangles in one
    // colour selects it once.
    m_color_pen->SetColor(color);
    DrawRectangle(*m_color_pen, rc);
}

void TCanvas2D::FillRectangle(TColor color, const TRect2D& rc) {
    if (color == clNone) return;
    AssertDC();
    TRect r;
    m_matrix->TransformRect(r, rc);
    // A rectangle that truncates to no pixels, or has swapped edges, is not filled.
    if (r.Right > r.Left && r.Bottom > r.Top) m_dc->fillRect(Q(r), Q(color));
}

void TCanvas2D::DrawHighlightRectangle(const TRect2D& rc) {
    // The fill goes first so that it does not cover the border.
    FillRectangle(Blend(clHighlight, SysColor(kColorWindow), 30), rc);
    DrawRectangle(clHighlight, rc);
}

void TCanvas2D::DrawBorder(TBorderStyle2D border, TColor color, bool vertLine, const std::vector<TPoint2D>& points) {
    AssertDC();
    // rbsNone is not skipped: it draws a thin silver line, whatever colour was asked for.
    m_color_pen->SetColor(border == rbsNone ? kSilver : color);
    std::vector<TPoint> dev(points.size());
    m_matrix->TransformPoints(dev, points);
    // The working pen now differs from every caller's pen.
    selected_pen = 0;
    m_pen->Assign(*m_color_pen);
    m_pen->SetStyle(border == rbsDotted ? psDot : psSolid);
    switch (border) {
        // Border widths are device pixels set past SelectPen, so they do not grow with the zoom; 0
        // draws as one pixel.
        case rbsMedium: m_pen_width = 2; break;
        case rbsThick: m_pen_width = 3; break;
        default: m_pen_width = 0; break;
    }
    if (border != rbsDouble) {
        Polyline(dev);
        return;
    }
    // Moves the points across the line's direction. The shifts are cumulative, -1 and then +2, so
    // a double line at 100 is drawn at 99 and 101 with a pixel between.
    auto shift = [&](int by) {
        for (TPoint& p : dev) (vertLine ? p.X : p.Y) += by;
    };
    shift(-1);
    Polyline(dev);
    shift(2);
    Polyline(dev);
}

void TCanvas2D::DrawBorderRect(TBorderStyle2D border, TColor color, const TRect2D& rc) {
    // Four separate lines, because a double border needs to know for each side which way to shift.
    DrawBorder(border, color, false, {rc.top_left(), rc.top_right()});
    DrawBorder(border, color, false, {rc.bottom_left(), rc.bottom_right()});
    DrawBorder(border, color, true, {rc.top_left(), rc.bottom_left()});
    DrawBorder(border, color, true, {rc.top_right(), rc.bottom_right()});
}

// ---------------------------------------------------------------------------------------------
// Images and graphics

void TCanvas2D::DrawIcon(const TPoint2D& pt, const platform::TImageList* images, int image_index) {
    if (image_index < 0 || !images) return;
    AssertDC();
    TPoint p;
    m_matrix->TransformPoint(p, pt);
    QPainter& painter = CanvasLock();
    try {
        images->Draw(painter, p.X, p.Y, image_index, m_enabled_mode);
    } catch (...) {
        CanvasUnlock();
        throw;
    }
    CanvasUnlock();
}

void TCanvas2D::DrawIcon(const TPoint2D& pt, int image_index) {
    if (!m_default_images) return;
    DrawIcon(pt, m_default_images, image_index);
}

void TCanvas2D::StretchGraphic(const TGraphic& image, const TRect2D& layout_rect) {
    AssertDC();
    TRect r;
    m_matrix->TransformRect(r, layout_rect);
    QPainter& painter = CanvasLock();
    try {
        image.Draw(painter, Q(r));
    } catch (...) {
        CanvasUnlock();
        throw;
    }
    CanvasUnlock();
}

void TCanvas2D::ClipGraphic(const TGraphic& image, const TRect2D& image_rect, const TRect2D& layout_rect) {
    AssertDC();
    TRect clip, target;
    // layout_rect is the visible window and image_rect the place of the whole image, so an image
    // larger than its cell is cut and not squeezed.
    m_matrix->TransformRect(clip, layout_rect);
    m_matrix->TransformRect(target, image_rect);
    QPainter& painter = CanvasLock();
    auto release = [&] {
        painter.setClipping(false);
        CanvasUnlock();
    };
    try {
        painter.setClipRect(Q(clip));
        image.Draw(painter, Q(target));
    } catch (...) {
        release();
        throw;
    }
    release();
}

// ---------------------------------------------------------------------------------------------
// Sizing handles

TRect TCanvas2D::HotboxRectangle(const TRect2D& rc) const {
    TRect r;
    m_matrix->TransformRect(r, rc);
    InflateRect(r, 1, 1);
    // Keeps both sides at 14 pixels or more so that the three 6-pixel handles along an edge do not
    // overlap. A width of 6 grows to 8, d is (15 - 8) / 2 = 3, and the result is 14.
    if (r.Right - r.Left < 14) {
        const int d = (15 - (r.Right - r.Left)) / 2;
        InflateRect(r, d, 0);
    }
    if (r.Bottom - r.Top < 14) {
        const int d = (15 - (r.Bottom - r.Top)) / 2;
        InflateRect(r, 0, d);
    }
    return r;
}

TRect TCanvas2D::HotboxPlace(THotboxPlace hbp, const TRect& dev_rc) {
    const int midX = (dev_rc.Left + dev_rc.Right) / 2, midY = (dev_rc.Top + dev_rc.Bottom) / 2;
    int cx = 0, cy = 0;
    switch (hbp) {
        case hbpTopLeft: cx = dev_rc.Left, cy = dev_rc.Top; break;
        case hbpTopMiddle: cx = midX, cy = dev_rc.Top; break;
        case hbpTopRight: cx = dev_rc.Right, cy = dev_rc.Top; break;
        case hbpMiddleLeft: cx = dev_rc.Left, cy = midY; break;
        case hbpMiddleRight: cx = dev_rc.Right, cy = midY; break;
        case hbpBottomLeft: cx = dev_rc.Left, cy = dev_rc.Bottom; break;
        case hbpBottomMiddle: cx = midX, cy = dev_rc.Bottom; break;
        case hbpBottomRight: cx = dev_rc.Right, cy = dev_rc.Bottom; break;
        // The side places are bands 6 pixels thick along the whole edge, unlike the 6 by 6 squares
        // at corners and middles.
        case hbpLeft: return {dev_rc.Left - 3, dev_rc.Top, dev_rc.Left + 3, dev_rc.Bottom};
        case hbpRigh: return {dev_rc.Right - 3, dev_rc.Top, dev_rc.Right + 3, dev_rc.Bottom};
        case hbpTop: return {dev_rc.Left, dev_rc.Top - 3, dev_rc.Right, dev_rc.Top + 3};
        case hbpBottom: return {dev_rc.Left, dev_rc.Bottom - 3, dev_rc.Right, dev_rc.Bottom + 3};
    }
    return {cx - 3, cy - 3, cx + 3, cy + 3};
}

bool TCanvas2D::HotboxHit(const TRect2D& rc, const TPoint2D& pt, std::initializer_list<THotboxPlace> places) const {
    // Uses the same enlarged rectangle as DrawHotboxRectangle, so the handles react where they are
    // drawn.
    const TRect box = HotboxRectangle(rc);
    TPoint p;
    m_matrix->TransformPoint(p, pt);
    for (THotboxPlace place : places) {
        const TRect h = HotboxPlace(place, box);
        if (p.X >= h.Left && p.X < h.Right && p.Y >= h.Top && p.Y < h.Bottom) return true;
    }
    return false;
}

void TCanvas2D::DrawHotbox(TRect rect) {
    static constexpr TColor kFills[] = {0x00000000, 0x0000CCFF, 0x00666699};  // black; 255, 204, 0; 153, 102, 102
    // Three nested squares, each a pixel smaller on every side: a 6 by 6 handle has fills of 6, 4
    // and 2 pixels.
    for (TColor fill : kFills) {
        if (rect.Right > rect.Left && rect.Bottom > rect.Top) m_dc->fillRect(Q(rect), Q(fill));
        InflateRect(rect, -1, -1);
    }
}

void TCanvas2D::DrawHotboxRectangle(const TRect2D& rc) {
    AssertDC();
    const TRect r = HotboxRectangle(rc);
    // Walks the places by number, so those between the first and last constant must stay
    // consecutive in the enum.
    for (int place = kHotboxPlacesFirst; place <= kHotboxPlacesLast; ++place)
        DrawHotbox(HotboxPlace(static_cast<THotboxPlace>(place), r));
}

// ---------------------------------------------------------------------------------------------

TOffscreen2D::TOffscreen2D(TCanvas2D* parentCanvas, const TRect2D& rect) : _parent(parentCanvas), _bounds(rect) {
    KIV_ASSERT(parentCanvas);
    parentCanvas->AssertDC();
    parentCanvas->Transform().TransformRect(_devRect, rect);
    // Lines on the right and bottom edges are drawn on that very pixel: a rectangle from 0 to 100
    // needs 101 columns, or its last border would be cut off.
    _devRect.Right += 1;
    _devRect.Bottom += 1;
    _width = _devRect.Right - _devRect.Left;
    _height = _devRect.Bottom - _devRect.Top;
    // An image of size 0 is null and cannot be painted on, so each side has at least one pixel.
    _bitmap = QImage(std::max(1, _width), std::max(1, _height), QImage::Format_ARGB32);
    // What the area does not paint stays the parent's, never the buffer's unset memory.
    _bitmap.fill(Qt::transparent);
    if (QPaintDevice* device = parentCanvas->DC()->device()) {
        // Gives the bitmap the parent's resolution, 96 dpi being 3780 dots per metre, so
        // SelectFont arrives at the same pixel size on both canvases.
        _bitmap.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
        _bitmap.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
    }
    _bitmapDC = std::make_unique<QPainter>(&_bitmap);
    _canvas = std::make_unique<TCanvas2D>(_bitmapDC.get());
    TMatrix& inner = _canvas->Transform();
    inner.Reset();
    inner.Scale(_parent->_scaleFactor);
    // Subtracts the area's device corner, so callers keep the parent's coordinates: with the
    // corner at 200, what the parent puts at 210 lands at 10 in the bitmap.
    inner.Translate(_parent->_offsetX - _devRect.Left, _parent->_offsetY - _devRect.Top);
    _canvas->SetFontScale(_parent->FontScale());
    _canvas->SetDefaultImages(_parent->DefaultImages());
    _canvas->FillRectangle(clSystemColor | kColorWindow, rect);
}

TOffscreen2D::~TOffscreen2D() {
    // The order matters: the canvas resets the painter's pen while it is still active, and the
    // painter ends before the bitmap it draws on is destroyed.
    _canvas->DetachDC();
    _canvas.reset();
    _bitmapDC->end();
}

// Replaces the recorded offset with the given point as the parent's transform maps it, cut to
// whole pixels. The bitmap's place in the parent stays the same; only what is drawn afterwards
// shifts.
void TOffscreen2D::SetOffset(const TPoint2D& offset) {
    TPoint d;
    _parent->Transform().TransformPoint(d, offset);
    TMatrix& inner = _canvas->Transform();
    inner.Reset();
    inner.Scale(_parent->_scaleFactor);
    inner.Translate(d.X - _devRect.Left, d.Y - _devRect.Top);
}

void TOffscreen2D::Apply() {
    _parent->AssertDC();
    // Transparent pixels leave the parent's drawing as it was.
    _parent->DC()->drawImage(QPoint(_devRect.Left, _devRect.Top), _bitmap);
}

// ---------------------------------------------------------------------------------------------

THorzAlign WebAlignToHorzAlign(TWebHorzAlign align) {
    switch (align) {
        case whaCenter: return haCenter;
        case whaRight: return haRight;
        case whaWidth: return haWidth;
        case whaDefault:
        case whaLeft: break;
    }
    return haLeft;
}

TVertAlign WebAlignToVertAlign(TWebVertAlign align) {
    switch (align) {
        case wvaTop: return vaTop;
        case wvaBottom: return vaBottom;
        case wvaMiddle: return vaMiddle;
        case wvaBaseline: return vaBaseline;
        case wvaDefault:
        // Values without a counterpart become vaDefault, which AlignVertically leaves unmoved.
        case wvaHeight: break;
    }
    return vaDefault;
}

double TruncMMValue(double x) { return std::trunc((x + 0.5) * 10) * 0.1; }

bool PointInRect(const TPoint2D& pt, const TRect2D& rc) {
    // Left and top edges belong to the rectangle, right and bottom do not, so a point on a shared
    // edge falls in one neighbour only and an empty rectangle contains nothing.
    return rc.left <= pt.x && pt.x < rc.right && rc.top <= pt.y && pt.y < rc.bottom;
}

}  // namespace kiv
