// A de-duplicated store of PNG images under small integer ids, filled from bytes or from the
// kernel's standard image lists. Id 0 is no image.
//
// The kernel's image list of a size is a QObject that answers the invokable
// `QPixmap GetIcon(int index)`: the image at that index as an icon, null when there is none.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "rtl/gui/images/Images.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// The icon at index of an image list the kernel hands out (IKivoraKernel.GetImageList); a null
// pixmap without a list or an icon.
QPixmap KernelListIcon(QObject* list, int index);

class TImageCache : public QObject {
public:
    explicit TImageCache(QObject* owner = nullptr);

    // Empty content is id 0; equal content among the first kSearchedEntries entries gives that
    // entry's id; other content is appended.
    void PutImage(const TByteDynArray& content, int32_t& imageId);
    // The PNG of the standard image of that size and index, stored once and remembered by index.
    TByteDynArray PutImageIndex(TImageSize size, int32_t imageIndex, int32_t& imageId);

    static constexpr size_t kSearchedEntries = 1025;

private:
    static uint64_t Hash(const TByteDynArray& content);

    ComPtr<IKivoraKernel> _kernel;
    std::array<QPointer<QObject>, 7> _systemImages;
    std::array<bool, 7> _systemImagesAsked{};
    std::vector<TByteDynArray> _images;
    std::array<std::unordered_map<int32_t, int32_t>, 7> _imageIndeces;
    // The ids, in ascending order, of the searched entries with each hash of their bytes.
    std::unordered_map<uint64_t, std::vector<int32_t>> _idsByHash;
};

}  // namespace kiv
