// A drawing surface in logical units (the report and web models draw in millimetres): every
// logical point goes through an affine transform to the integer pixels of a painter, which the
// owner hands in, sets up and takes back. Device arithmetic is the classic one: coordinates are
// truncated toward zero, line widths of borders and handles are fixed pixel counts.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/intf/kernel/core_intf.h"

class QPainter;

namespace kiv {

class TGraphic;
namespace platform {
class TImageList;
}

struct TPoint2D {
    double x = 0, y = 0;
    friend bool operator==(const TPoint2D&, const TPoint2D&) = default;
};

// Its corners overlap the four edges: top_left is (left, top), bottom_right (right, bottom).
struct TRect2D {
    double left = 0, top = 0, right = 0, bottom = 0;

    TPoint2D top_left() const { return {left, top}; }
    TPoint2D bottom_right() const { return {right, bottom}; }
    void set_top_left(const TPoint2D& p) {
        left = p.x;
        top = p.y;
    }
    void set_bottom_right(const TPoint2D& p) {
        right = p.x;
        bottom = p.y;
    }
    TPoint2D top_right() const { return {right, top}; }
    TPoint2D bottom_left() const { return {left, bottom}; }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // Positive values shrink the rectangle (the opposite of the window API's InflateRect).
    void Inflate(double dx, double dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    friend bool operator==(const TRect2D&, const TRect2D&) = default;
};

// The size a report control reports for itself.
struct TControlSize {
    double width = 0, height = 0, descent = 0, alignPoint = 0;
};

using TMartixData = std::array<double, 6>;
using PMartixData = TMartixData*;

// In logical units.
struct TFontMetrics {
    double height = 0, ascent = 0, descent = 0, external_leading = 0, avgWidth = 0;
};

struct TTextItem {
    QString text;
    int image_index = -1;                    // -1: no image
    platform::TImageList* images = nullptr;  // nil: the canvas's DefaultImages
    std::array<int, 6> image_indeces{-1, -1, -1, -1, -1, -1};

    void Clear();
    bool HasImageIndex() const;
};

enum TBorderStyle2D { rbsNone, rbsDotted, rbsThin, rbsMedium, rbsThick, rbsDouble };
enum THorzAlign { haLeft, haCenter, haRight, haWidth };
enum TVertAlign { vaDefault, vaTop, vaBottom, vaMiddle, vaBaseline };
enum TWebHorzAlign { whaDefault, whaLeft, whaCenter, whaRight, whaWidth };
enum TWebVertAlign { wvaDefault, wvaTop, wvaBottom, wvaMiddle, wvaBaseline, wvaHeight };
// The directions in which the report and web containers move a control.
enum TMoveAction { maUp, maDown, maLeft, maRight };
using TMoveActions = std::bitset<4>;  // indexed by TMoveAction
// Whether a point hits a control or one of its sizing handles.
enum THitTestCode { htDefault, htHotBox };
enum THotboxPlace {
    hbpTopLeft,
    hbpTopMiddle,
    hbpTopRight,
    hbpMiddleLeft,
    hbpMiddleRight,
    hbpBottomLeft,
    hbpBottomMiddle,
    hbpBottomRight,
    hbpLeft,
    hbpRigh,
    hbpTop,
    hbpBottom
};
// The eight square handles.
inline constexpr THotboxPlace kHotboxPlacesFirst = hbpTopLeft;
inline constexpr THotboxPlace kHotboxPlacesLast = hbpBottomRight;

// A logical point (x, y) maps to (m[0]·x + m[1]·y + m[2], m[3]·x + m[4]·y + m[5]); device
// coordinates are truncated toward zero. Every operation composes after the current mapping.
class TMatrix {
public:
    TMatrix() { Reset(); }

    TMartixData m{};

    void Reset();
    void Assign(const TMatrix& sou) { m = sou.m; }
    void Assign(const TMartixData& sou) { m = sou; }
    void Translate(double x, double y);
    void Scale(double x, double y);
    void Scale(double f);
    void Rotate(double angle);  // radians
    void RotateAt(double angle, double x, double y);
    // This mapping followed by sou's.
    void Multiply(const TMatrix* sou);
    void TransformPoints(std::vector<TPoint2D>& points) const;
    void TransformPoints(std::vector<TPoint>& dest, const std::vector<TPoint2D>& sou) const;
    void TransformPoint(TPoint& dest, const TPoint2D& sou) const;
    void TransformRect(TRect& dest, const TRect2D& sou) const;
    double ScaleX(double value) const { return value * m[0]; }
    double ScaleY(double value) const { return value * m[4]; }
    // Lengths use the diagonal terms alone.
    double InvertScaleX(double value) const { return value / m[0]; }
    double InvertScaleY(double value) const { return value / m[4]; }
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TFontStyle2D : uint8_t { fs2Bold = 1, fs2Italic = 2, fs2Underline = 4, fs2StrikeOut = 8 };

// A pen whose width is in logical units. Its handle names one state: every change gives it a new
// one, so a canvas knows when to build its device pen again.
class TPen2D {
public:
    TPen2D();
    uint64_t Handle() const { return handle_; }
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    double Width() const { return m_width; }
    void SetWidth(double width);
    void Assign(const TPen2D& source);

private:
    void Changed();
    double m_width = 0;
    TColor color_ = 0;
    TPenStyle style_ = psSolid;
    uint64_t handle_;
};

// A font sized in points; its pixel height follows from its PixelsPerInch (-size × ppi / 72).
// Like the pen, every change gives it a new handle.
class TFont2D {
public:
    TFont2D(const QString& font_name, int font_size);
    // The toolkit's default font.
    static std::unique_ptr<TFont2D> CreateSystem();
    virtual ~TFont2D() = default;
    std::unique_ptr<TFont2D> Clone() const;

    uint64_t Handle() const { return handle_; }
    QString Name() const { return name_; }
    void SetName(const QString& name);
    int Size() const { return size_; }
    void SetSize(int size);
    // Negative: the character height in pixels at PixelsPerInch.
    int Height() const;
    int PixelsPerInch() const { return ppi_; }
    void SetPixelsPerInch(int ppi);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    uint8_t Style() const { return style_; }
    void SetStyle(uint8_t style);
    // Name, size, colour and style; the PixelsPerInch stays, so the pixel height is worked out again.
    void Assign(const TFont2D& source);
    // The painter's font of this one: the face mapped to one the machine has, the pixel height.
    QFont ToQFont() const;

protected:
    TFont2D();

private:
    void Changed();
    QString name_;
    int size_ = 8;
    int ppi_ = 96;
    TColor color_ = 0;
    uint8_t style_ = 0;
    uint64_t handle_;
};

// The style flags as Boolean properties for scripts.
class TScriptFont : public TFont2D {
public:
    using TFont2D::TFont2D;
    bool Bold() const { return Style() & fs2Bold; }
    void SetBold(bool on) { SetFlag(fs2Bold, on); }
    bool Italic() const { return Style() & fs2Italic; }
    void SetItalic(bool on) { SetFlag(fs2Italic, on); }
    bool Underline() const { return Style() & fs2Underline; }
    void SetUnderline(bool on) { SetFlag(fs2Underline, on); }

private:
    void SetFlag(uint8_t flag, bool on) { SetStyle(on ? (Style() | flag) : (Style() & ~flag)); }
};

// number × numerator / denominator rounded to the nearest, half away from zero; -1 for a zero
// denominator.
int MulDiv(int number, int numerator, int denominator);

// The family a face name stands for on this machine: "Small Font" is the application's font,
// "Courier New" its monospace font; other names are kept.
QString MapFontFace(const QString& face);

class TCanvas2D {
public:
    explicit TCanvas2D(QPainter* dc);
    ~TCanvas2D();
    TCanvas2D(const TCanvas2D&) = delete;
    TCanvas2D& operator=(const TCanvas2D&) = delete;

    TMatrix& Transform() { return *m_matrix; }
    const TMatrix& Transform() const { return *m_matrix; }
    QPainter* DC() const { return m_dc; }
    // The working font really drawn with; writing it selects the given font.
    const TFont2D& Font() const { return *m_font; }
    void SetFont(const TFont2D& font) { SelectFont(font); }
    double FontScale() const { return m_font_scale; }
    void SetFontScale(double scale) { m_font_scale = scale; }
    platform::TImageList* DefaultImages() const { return m_default_images; }
    void SetDefaultImages(platform::TImageList* images) { m_default_images = images; }
    bool EnabledMode() const { return m_enabled_mode; }
    void SetEnabledMode(bool enabled) { m_enabled_mode = enabled; }
    TPen2D& DesignBorderPen() { return *m_design_border_pen; }
    TPen2D& HiddenBorderPen() { return *m_hidden_border_pen; }
    TPen2D& SelectedBorderPen() { return *m_selected_border_pen; }
    bool Locked() const { return f_locked; }
    // The device width of the working pen.
    int PenDeviceWidth() const { return m_pen_width; }

    void AttachDC(QPainter* dc);
    void DetachDC();
    void SetScaleOffset(double scale, double x, double y);

    // The painter with the working font and pen, lent until CanvasUnlock.
    QPainter& CanvasLock();
    void CanvasUnlock();

    void MeasureString(TPoint2D& text_size, const QString& text, const TFont2D& font);
    double StringWidth(const QString& text, const TFont2D& font);
    void MeasureText(TPoint2D& text_size, const QString& text, const TFont2D& font, double layout_width,
                     THorzAlign align);
    void MeasureFont(TFontMetrics& metrics, const TFont2D& font);
    double FontHeight(const TFont2D& font);
    void MeasureIcon(TPoint2D& icon_size, const platform::TImageList* images) const;
    void MeasureIcon(TPoint2D& icon_size) const;
    double DevWidthToLog(int width) const { return m_matrix->InvertScaleX(width); }
    TRect2D AlignedItemRect(const TTextItem& item, const TFont2D& font, const TRect2D& layout_rect, TVertAlign align);
    TRect2D AlignedTextRect(const QString& text, const TFont2D& font, const TRect2D& layout_rect, TVertAlign align);

    void DrawString(const QString& text, const TFont2D& font, const TPoint2D& origin);
    void DrawLabel(const QString& text, const TFont2D& font, const TPoint2D& origin, TAlign align);
    void DrawText(const QString& text, const TFont2D& font, const TRect2D& layout_rect, THorzAlign align, bool WordWrap,
                  bool Ellipsis);
    void DrawTextItem(const TTextItem& item, const TFont2D& font, const TRect2D& layout_rect);

    void DrawPolygon(const TPen2D& pen, const std::vector<TPoint2D>& points);
    void DrawRectangle(const TPen2D& pen, const TRect2D& rc);
    void DrawRectangle(TColor color, const TRect2D& rc);
    void FillRectangle(TColor color, const TRect2D& rc);
    void DrawHighlightRectangle(const TRect2D& rc);
    void DrawBorder(TBorderStyle2D border, TColor color, bool vertLine, const std::vector<TPoint2D>& points);
    void DrawBorderRect(TBorderStyle2D border, TColor color, const TRect2D& rc);

    void DrawIcon(const TPoint2D& pt, const platform::TImageList* images, int image_index);
    void DrawIcon(const TPoint2D& pt, int image_index);
    void StretchGraphic(const TGraphic& image, const TRect2D& layout_rect);
    void ClipGraphic(const TGraphic& image, const TRect2D& image_rect, const TRect2D& layout_rect);

    TRect HotboxRectangle(const TRect2D& rc) const;
    static TRect HotboxPlace(THotboxPlace hbp, const TRect& dev_rc);
    // Whether the device point of pt lies in the handle of one of the places around rc.
    bool HotboxHit(const TRect2D& rc, const TPoint2D& pt, std::initializer_list<THotboxPlace> places) const;
    void DrawHotboxRectangle(const TRect2D& rc);

private:
    friend class TOffscreen2D;
    void AssertDC() const;
    void SelectFont(const TFont2D& font);
    void SelectPen(const TPen2D& pen);
    void DeselectHandles();
    void DrawHotbox(TRect rect);
    // The working pen as the painter's, at its device width.
    void ApplyPen(QPainter& painter) const;
    void Polyline(const std::vector<TPoint>& points);
    void TextOut(int x, int y, const QString& text, TColor color, const TRect* clip);
    int LogPixelsY() const;

    std::unique_ptr<TMatrix> m_matrix;
    QPainter* m_dc = nullptr;
    std::unique_ptr<TFont2D> m_font;
    std::unique_ptr<TPen2D> m_pen;
    double m_font_scale = 1.0;
    platform::TImageList* m_default_images = nullptr;
    uint64_t selected_font = 0;
    TColor selected_text_color = 0;
    uint64_t selected_pen = 0;
    uint64_t selected_brush = 0;
    int m_pen_width = 0;                    // the working pen's device width
    QFont m_qfont;                          // the painter's font of the working font
    std::optional<QFontMetrics> m_metrics;  // its metrics on the device
    std::unique_ptr<TPen2D> m_design_border_pen;
    std::unique_ptr<TPen2D> m_hidden_border_pen;
    std::unique_ptr<TPen2D> m_selected_border_pen;
    std::unique_ptr<TPen2D> m_color_pen;
    bool m_enabled_mode = true;
    bool f_locked = false;
    double _scaleFactor = 1.0, _offsetX = 0, _offsetY = 0;
};

// A double buffer for one logical area of a parent canvas whose transform is the scale and offset
// recorded by its SetScaleOffset: drawn on Canvas(), copied to the parent by Apply.
class TOffscreen2D {
public:
    TOffscreen2D(TCanvas2D* parentCanvas, const TRect2D& rect);
    ~TOffscreen2D();
    TOffscreen2D(const TOffscreen2D&) = delete;
    TOffscreen2D& operator=(const TOffscreen2D&) = delete;

    TCanvas2D& Canvas() { return *_canvas; }
    // The inner logical origin is drawn at offset of the parent.
    void SetOffset(const TPoint2D& offset);
    void Apply();
    const TRect& DevRect() const { return _devRect; }

private:
    TCanvas2D* _parent;
    TRect2D _bounds;
    QImage _bitmap;
    std::unique_ptr<QPainter> _bitmapDC;
    std::unique_ptr<TCanvas2D> _canvas;
    TRect _devRect;
    int _width = 0, _height = 0;
};

THorzAlign WebAlignToHorzAlign(TWebHorzAlign align);
TVertAlign WebAlignToVertAlign(TWebVertAlign align);
// Int((x + 0.5) × 10) × 0.1: the half is added before the multiplication.
double TruncMMValue(double x);
// Left and top edges in, right and bottom edges out.
bool PointInRect(const TPoint2D& pt, const TRect2D& rc);

}  // namespace kiv
