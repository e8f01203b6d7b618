// An image manager for tests: it knows the image ids it is given (in every size) and records each
// image drawn as "id@x,y".
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImageManagerBase.h"

namespace kivtest {

class RecordingImageManager : public ImageManagerBase {
public:
    std::set<int32_t> known;
    // Ids whose draw raises, as a picture file that fails to load does.
    std::set<int32_t> failing;
    std::vector<std::string> drawn;

    void GetImageSizes(int32_t ImageID, kiv::TImageSizes& Sizes) override {
        Sizes = known.count(ImageID) ? ~kiv::TImageSizes{0} : 0;
    }
    void Draw(int32_t ImageID, QPainter*, int32_t X, int32_t Y, kiv::TImageSize Size, bool Enabled,
              bool UseCollectionIcons) override {
        if (failing.count(ImageID)) throw std::runtime_error("Ошибка загрузки изображения: strip.bmp");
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
