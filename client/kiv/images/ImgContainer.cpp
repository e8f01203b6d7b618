/*
 * Cuts a strip into equal images whose mask-coloured pixels become transparent, and draws them
 * either as they are or as a shadow silhouette when disabled.
 */
#include "kiv/images/ImgContainer.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "rtl/gui/images/Images.h"

namespace kiv {

int TImageContainer::AddMasked(const QImage& bitmap, TColor maskColor) {
    QImage strip = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = ColorToPixel(maskColor);
    if (Count() == 0) {
        // The left column, from the second row down, until a pixel of the mask colour.
        const int rows = std::min(strip.height() - 1, 32);
        for (int y = 1; y <= rows && strip.width() > 0; ++y) {
            if ((strip.pixel(0, y) | 0xFF000000) == mask) break;
            strip.setPixel(0, y, mask);
        }
    }
    // Kept for the callers that ask for the strip's mask colour later.
    TransparentColor = maskColor;
    const int first = Count();
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return first;
    // A rest narrower than one image is dropped: a strip 40 wide with w = 16 gives images at 0 and
    // 16.
    for (int x = 0; x + w <= strip.width(); x += w) {
        QImage image = strip.copy(x, 0, w, h);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int i = 0; i < image.width(); ++i)
                if ((line[i] | 0xFF000000) == mask) line[i] = 0;
        }
        Add(QPixmap::fromImage(image));
    }
    return first;
}

void TImageContainer::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    if (enabled || painting) {
        platform::TImageList::Draw(painter, x, y, index, true);
        return;
    }
    if (index < 0 || index >= Count()) return;
    // DrawIconShadow calls back into this method with enabled still false; the flag sends that
    // inner call to the plain drawing above, and without it the recursion would not end.
    painting = true;
    DrawIconShadow(painter, QRect(x, y, Width(), Height()),
                   [&](QPainter& canvas) { Draw(canvas, 0, 0, index, false); });
    painting = false;
}

}  // namespace kiv
