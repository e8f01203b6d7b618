// Stand-in for the image manager until it is built: it keeps the collection icons that the kernel
// registers (id, name, kind and the size of the data) and draws nothing. The real one is made from
// the ini environment's images, answers IImageManager with its drawing operations and makes the
// image selectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/core_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

class TImageManager final : public TImplements<TInterfacedObject, IImageManager> {
public:
    struct TCollectionIcon {
        int32_t id = 0;
        std::string name;
        uint8_t kind = 0;
        size_t dataSize = 0;
        std::string nodeText;
        double nodeId = 0;
    };

    // The collection icons are known in 16 pixels; nothing is drawn.
    void GetImageSizes(int32_t ImageID, TImageSizes& Sizes) override;
    void Draw(int32_t, QPainter*, int32_t, int32_t, TImageSize, bool, bool) override {}
    void DrawByWidth(int32_t, QPainter*, int32_t, int32_t, int32_t, bool) override {}
    bool HasImageSize(int32_t ImageID, TImageSize Size) override;
    bool FindImageByName(const std::string&, int32_t& ImageID) override {
        ImageID = 0;
        return false;
    }
    void GetSmallIcon(int32_t, QIcon&) override {}
    void GetLargeIcon(int32_t, QIcon&) override {}

    void InitFromIni(IIniEnvironment*) {}
    void InitCollectionIcon(int32_t id, const std::vector<uint8_t>& data, const std::string& name, uint8_t kind);
    void AddCollectionIconToList(const std::string& nodeText, int32_t id, double nodeId);
    const std::vector<TCollectionIcon>& CollectionIcons() const { return icons_; }

private:
    std::vector<TCollectionIcon> icons_;
};

}  // namespace kiv
