// The image store's later operations answered as for a store without images, so that a test's
// image store needs to write only what it looks at.
#pragma once

#include <QIcon>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kivtest {

class ImageManagerBase : public kiv::TImplements<kiv::TInterfacedObject, kiv::IImageManager> {
public:
    bool GetTransparentColor(int32_t, kiv::TImageSize, uint32_t&) override { return false; }
    bool IsIconImage(int32_t) override { return false; }
    void GetIcon(int32_t, kiv::TImageSize, QIcon& icon) override { icon = QIcon(); }
    void GetStandardIcon(int32_t, kiv::TImageSize, QIcon& icon) override { icon = QIcon(); }
    std::string GetImageFileName(int32_t) override { return {}; }
    std::string GetImageTags(int32_t, kiv::TImageManagerExtraTagsType) override { return {}; }
    void InitCollectionIcon(int32_t, const std::vector<uint8_t>&, const std::string&, kiv::TIconType) override {}
    void ReInitCollectionIcon(int32_t, int32_t) override {}
    void SetCollectionIconTags(int32_t, const std::string&) override {}
    std::vector<double> GetCollectionIconIDs() override { return {}; }
    void GetCollectionIconInfo(double, std::string& Name, std::vector<int32_t>& IconIDs) override {
        Name.clear();
        IconIDs.clear();
    }
};

}  // namespace kivtest
