// The kernel's image lists as the pictures of image-list bullets: a level's ImageList names the
// kernel's list of that image size (TImageSize), its ImageIndex the image there. Each picture is
// drawn by its list once and kept.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <utility>

#include "modules/pagora/rtview/RtLayout.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv::platform {
class TImageList;
}

namespace pagora::rt {

// The kernel's list of that image size; nil without a kernel, for a number that is no image size
// or when the kernel has no such list.
const kiv::platform::TImageList* KernelImageList(kiv::IKivoraKernel* kernel, int32_t list);

class TRtKernelImageLists : public TRtImageLists {
public:
    explicit TRtKernelImageLists(kiv::IKivoraKernel* kernel) : kernel_(kernel) {}

    // nullptr for a list the kernel lacks or an index outside it.
    const QImage* ListImage(int32_t list, int32_t index) const override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel_;
    mutable std::map<std::pair<int32_t, int32_t>, QImage> drawn_;
};

}  // namespace pagora::rt
