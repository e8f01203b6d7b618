/*
 * Forwards drawing to the source list after translating a position through mIndeces. Draw and
 * GetBitmap both pass through Shows first, so a missing source or a position out of range draws
 * nothing; the stored index itself goes to the source as it is.
 */
#include "rtl/gui/images/ProxyImgList.h"

#include <QPainter>

namespace kiv {

TProxyImageList::TProxyImageList(QObject* AOwner) : QObject(AOwner), platform::TImageList(16, 16) {}

void TProxyImageList::SetImages(const platform::TImageList* Value) {
    mImages = Value;
    if (mImages) SetSize(mImages->Width(), mImages->Height());
}

int TProxyImageList::Count() const { return mImages ? static_cast<int>(mIndeces.size()) : 0; }

bool TProxyImageList::Shows(int index) const {
    return mImages && !mIndeces.empty() && index >= 0 && index < static_cast<int>(mIndeces.size());
}

void TProxyImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    if (Shows(index)) mImages->Draw(painter, x, y, mIndeces[static_cast<size_t>(index)], enabled);
}

bool TProxyImageList::GetBitmap(int Index, QImage& Image) const {
    if (!Shows(Index)) return false;
    Image = QImage(mImages->Width(), mImages->Height(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so they are cleared before the image is painted over
    // them.
    Image.fill(Qt::transparent);
    QPainter painter(&Image);
    mImages->Draw(painter, 0, 0, mIndeces[static_cast<size_t>(Index)], true);
    return true;
}

}  // namespace kiv
