/*
 * Stores pixmaps at one common size and paints them by index, directly or by way of an icon.
 */
#include "platform/ui/ImageList.h"

#include <QIcon>
#include <QPainter>

namespace kiv::platform {

int TImageList::Add(const QPixmap& image) {
    images_.push_back(image.size() == QSize(width_, height_)
                          ? image
                          : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Stored() - 1;
}

QPixmap TImageList::Image(int index) const {
    // Checked against Stored, not Count: a derived list may report more images than images_ holds.
    return index >= 0 && index < Stored() ? images_[static_cast<size_t>(index)] : QPixmap();
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= Stored()) return;
    const QPixmap& image = images_[static_cast<size_t>(index)];
    if (enabled)
        painter.drawPixmap(x, y, image);
    else
        painter.drawPixmap(x, y, QIcon(image).pixmap(image.size(), QIcon::Disabled));
}

QIcon ImageListIcon(const TImageList* list, int index) {
    // Index 0 counts as no image here, although Draw accepts it.
    if (!list || index <= 0) return {};
    QPixmap pixmap(list->Width(), list->Height());
    pixmap.fill(Qt::transparent);
    {
        // The painter must be finished before the pixmap is made into an icon, hence the inner
        // block. An index past the end leaves a transparent icon rather than an empty one.
        QPainter painter(&pixmap);
        list->Draw(painter, 0, 0, index);
    }
    return QIcon(pixmap);
}

}  // namespace kiv::platform
