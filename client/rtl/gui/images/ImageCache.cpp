#include "rtl/gui/images/ImageCache.h"

#include <QPixmap>

namespace kiv {

QPixmap KernelListIcon(QObject* list, int index) {
    QPixmap icon;
    if (list)
        QMetaObject::invokeMethod(list, "GetIcon", Qt::DirectConnection, Q_RETURN_ARG(QPixmap, icon),
                                  Q_ARG(int, index));
    return icon;
}

TImageCache::TImageCache(QObject* owner) : QObject(owner), _kernel(QuorvelKernel), _images(1) {}

uint64_t TImageCache::Hash(const TByteDynArray& content) {
    // FNV-1a
    uint64_t hash = 14695981039346656037ULL;
    for (uint8_t b : content) hash = (hash ^ b) * 1099511628211ULL;
    return hash;
}

void TImageCache::PutImage(const TByteDynArray& content, int32_t& imageId) {
    if (content.empty()) {
        imageId = 0;
        return;
    }
    const uint64_t hash = Hash(content);
    auto found = _idsByHash.find(hash);
    if (found != _idsByHash.end()) {
        for (int32_t id : found->second) {
            if (_images[static_cast<size_t>(id)] == content) {
                imageId = id;
                return;
            }
        }
    }
    imageId = static_cast<int32_t>(_images.size());
    _images.push_back(content);
    if (_images.size() <= kSearchedEntries) _idsByHash[hash].push_back(imageId);
}

TByteDynArray TImageCache::PutImageIndex(TImageSize size, int32_t imageIndex, int32_t& imageId) {
    KIV_ASSERT(size >= size16x16 && size <= size256x256);
    auto& indexes = _imageIndeces[size];
    auto known = indexes.find(imageIndex);
    if (known != indexes.end()) {
        imageId = known->second;
        return _images[static_cast<size_t>(imageId)];
    }
    if (!_systemImagesAsked[size]) {
        _systemImagesAsked[size] = true;
        QObject* list = nullptr;
        if (_kernel) _kernel->GetImageList(list, size);
        _systemImages[size] = list;
    }
    const QPixmap icon = KernelListIcon(_systemImages[size].data(), imageIndex);
    TByteDynArray png;
    if (!icon.isNull()) {
        auto graphic = std::make_unique<TGraphic>(TGraphicClass::Icon);
        graphic->image = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        graphic->transparent = true;
        ConvertToPNG(graphic);
        png = graphic->SaveToBytes();
    }
    PutImage(png, imageId);
    indexes[imageIndex] = imageId;
    return png;
}

}  // namespace kiv
