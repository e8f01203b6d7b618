// The image list of one strip of one size: the strip cut into images masked by one colour, its
// disabled images drawn as the button-shadow silhouette (rtl/gui/images/Images.h).
#pragma once

#include <QImage>

#include "platform/ui/ImageList.h"
#include "rtl/core/colors/ColorUtils.h"

namespace kiv {

class TImageContainer : public platform::TImageList {
public:
    using platform::TImageList::TImageList;

    // The strip's images, with maskColor made transparent; the index of the first one added.
    int AddMasked(const QImage& bitmap, TColor maskColor);
    // A disabled image is greyed; the image itself is drawn while `painting` is set.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const override;

    mutable bool painting = false;
    TColor TransparentColor = clNone;
};

}  // namespace kiv
