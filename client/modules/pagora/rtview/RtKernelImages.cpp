/*
 * Fetches image lists from the kernel by size and keeps each picture drawn from them, so a
 * repeated request is answered without the kernel.
 */
#include "modules/pagora/rtview/RtKernelImages.h"

#include <QObject>
#include <QPainter>

#include "platform/ui/ImageList.h"

namespace pagora::rt {

// The range check precedes the cast to the enum; a null kernel or an object of another type gives
// nullptr.
const kiv::platform::TImageList* KernelImageList(kiv::IKivoraKernel* kernel, int32_t list) {
    if (!kernel || list < kiv::size16x16 || list > kiv::size256x256) return nullptr;
    QObject* images = nullptr;
    kernel->GetImageList(images, static_cast<kiv::TImageSize>(list));
    return dynamic_cast<const kiv::platform::TImageList*>(images);
}

// The image returned belongs to drawn_. Failures are not remembered, so a later call tries again.
const QImage* TRtKernelImageLists::ListImage(int32_t list, int32_t index) const {
    const auto key = std::make_pair(list, index);
    if (auto found = drawn_.find(key); found != drawn_.end()) return &found->second;
    const kiv::platform::TImageList* images = KernelImageList(kernel_.Get(), list);
    if (!images || index < 0 || index >= images->Count()) return nullptr;
    // Drawn by the list, which may hold its images elsewhere (the kernel's lists load on demand).
    QImage picture(images->Width(), images->Height(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is moved into the cache.
        QPainter painter(&picture);
        images->Draw(painter, 0, 0, index);
    }
    return &drawn_.emplace(key, std::move(picture)).first->second;
}

}  // namespace pagora::rt
