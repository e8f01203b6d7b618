// An image manager for tests: it knows the image ids it is given (in every size) and records each
// image drawn as "id@x,y".
#pragma once

#include <set>
#include <string>
#include <vector>

#include "rtl/intf/core_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kivtest {

class RecordingImageManager : public kiv::TImplements<kiv::TInterfacedObject, kiv::IImageManager> {
public:
    std::set<int32_t> known;
    std::vector<std::string> drawn;

    void GetImageSizes(int32_t ImageID, kiv::TImageSizes& Sizes) override {
        Sizes = known.count(ImageID) ? ~kiv::TImageSizes{0} : 0;
    }
    void Draw(int32_t ImageID, QPainter*, int32_t X, int32_t Y, kiv::TImageSize Size, bool Enabled,
              bool UseCollectionIcons) override {
        std::string line = std::to_string(ImageID) + "@" + std::to_string(X) + "," + std::to_string(Y);
        if (Size != kiv::size16x16 || !Enabled || !UseCollectionIcons) line += " (other options)";
        drawn.push_back(line);
    }
    void DrawByWidth(int32_t, QPainter*, int32_t, int32_t, int32_t, bool) override {}
    bool HasImageSize(int32_t ImageID, kiv::TImageSize) override { return known.count(ImageID) != 0; }
    bool FindImageByName(const std::string&, int32_t& ImageID) override {
        ImageID = 0;
        return false;
    }
    void GetSmallIcon(int32_t, QIcon&) override {}
    void GetLargeIcon(int32_t, QIcon&) override {}
};

}  // namespace kivtest
