// The kernel's image picker for tests: records how it was set up and returns the image a test
// chose (or is cancelled).
#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kivtest {

class TPickerDouble final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IImageSelector> {
public:
    std::optional<int32_t> answer;  // none: the user cancels
    int32_t selected = -1, tab = 0;
    kiv::TImageSizes sizes = 0;
    QPoint at;
    int runs = 0;
    bool Execute(int32_t& ImageID, kiv::TImageSize& Size) override {
        ++runs;
        if (!answer) return false;
        ImageID = *answer;
        Size = kiv::size16x16;
        return true;
    }
    void SetSelection(int32_t ImageID, int32_t, bool, int32_t TabIndex) override { selected = ImageID, tab = TabIndex; }
    void SetStdSize(kiv::TImageSizes Sizes) override { sizes = Sizes; }
    void SetWindowPosition(int32_t Left, int32_t Top, int32_t, int32_t) override { at = {Left, Top}; }
};

}  // namespace kivtest
