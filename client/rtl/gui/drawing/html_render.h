// Short texts in the designers' mini-HTML markup (bold, colours, images of an image list, links)
// drawn and measured on a plain painter or on the two-dimensional surface, in device pixels or in
// its logical units. The markup is our own small language, not a web page: a tag it does not know
// is shown as text and nothing is ever loaded from outside.
#pragma once

#include <QString>
#include <memory>

#include "rtl/gui/drawing/canvas2d.h"

class QPainter;

namespace kiv {

namespace platform {
class TImageList;
}

// The device rectangle without limits.
inline constexpr TRect BIG_RECT{0, 0, 2147483647, 2147483647};

// What a render draws on: a plain painter or a two-dimensional surface.
struct THTMLCanvas {
    THTMLCanvas(QPainter* p) : painter(p) {}              // NOLINT: either kind stands for the canvas
    THTMLCanvas(TCanvas2D* canvas) : canvas2d(canvas) {}  // NOLINT
    QPainter* painter = nullptr;
    TCanvas2D* canvas2d = nullptr;
};

class THTMLRender {
public:
    bool WordWrap() const { return f_wwrap; }
    void SetWordWrap(bool wrap) { f_wwrap = wrap; }
    // The images that the markup names by index; not owned.
    platform::TImageList* ImageList() const { return fImageList; }
    void SetImageList(platform::TImageList* images) { fImageList = images; }

    void RenderRect(THTMLCanvas canvas, const TRect& rect, const QString& html, bool selected);
    // On a two-dimensional surface through its transform; on a plain painter into an empty rectangle.
    void RenderRect(THTMLCanvas canvas, const TRect2D& rect, const QString& html, bool selected);
    // Right and bottom become the markup's extent from left and top, within the rectangle's width.
    void CalcExtent(THTMLCanvas canvas, const QString& html, TRect& rect);
    // Only on a two-dimensional surface; elsewhere the rectangle stays.
    void CalcExtent(THTMLCanvas canvas, const QString& html, TRect2D& rect);
    int CalcWidth(THTMLCanvas canvas, const QString& html);
    // A width of 0 or less sets no limit.
    int CalcHeight(THTMLCanvas canvas, const QString& html, int width);
    // Logical units of a two-dimensional surface; 0 on a plain painter.
    double CalcWidth2D(THTMLCanvas canvas, const QString& html);
    double CalcHeight2D(THTMLCanvas canvas, const QString& html, double width);
    // The text with the markup taken away.
    static QString htmlToString(const QString& html);

    // What the render has measured (its fonts and the widths of words in them), reused by every
    // later text; copies of a render share it.
    struct TMeasures;

private:
    // Plain tabs and line breaks of the caller's text as markup.
    static QString StrToHtml(const QString& text);
    void AttachCanvas(THTMLCanvas canvas);
    void ReleaseCanvas();
    // The extent of the markup within the limit; drawn into it unless measuring.
    QSize Render(const TRect& rect, const QString& html, bool selected, bool measure);

    THTMLCanvas base_canvas{static_cast<QPainter*>(nullptr)};
    QPainter* render_canvas = nullptr;
    bool f_wwrap = false;
    platform::TImageList* fImageList = nullptr;
    std::shared_ptr<TMeasures> fMeasures;
};

}  // namespace kiv
