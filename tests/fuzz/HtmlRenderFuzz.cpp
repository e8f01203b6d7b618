// Arbitrary bytes read as mini-HTML (the first byte chooses word wrap, the width limit and the
// surface) and measured, drawn and stripped: no crash, no sanitizer report, a measured extent that
// is not negative, the surface given back, and a stripped text no longer than the markup.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdint>
#include <cstdlib>

#include "../QtTestApp.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/drawing/canvas2d.h"
#include "rtl/gui/drawing/html_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    if (size == 0 || size > 4096) return 0;
    kiv::testing::App();
    static platform::TImageList* images = [] {
        auto* list = new platform::TImageList(8, 8);
        QPixmap p(8, 8);
        p.fill(Qt::green);
        list->Add(p);
        list->Add(p);
        return list;
    }();
    const uint8_t mode = data[0];
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    THTMLRender render;
    render.SetWordWrap(mode & 1);
    render.SetImageList(mode & 2 ? images : nullptr);
    TRect rect{0, 0, (mode >> 2) * 4, 64};
    if (mode & 0x80) {
        TCanvas2D canvas(&painter);
        canvas.Transform().Scale(0.5 + (mode & 0x0C));
        TRect2D logical{0, 0, double(mode >> 2), 30};
        render.CalcExtent(&canvas, html, logical);
        render.RenderRect(&canvas, logical, html, mode & 0x40);
        if (canvas.Locked()) std::abort();
    } else {
        render.CalcExtent(&painter, html, rect);
        if (rect.Right < 0 || rect.Bottom < 0) std::abort();
        render.RenderRect(&painter, rect, html, mode & 0x40);
    }
    if (THTMLRender::htmlToString(html).size() > html.size()) std::abort();
    return 0;
}
