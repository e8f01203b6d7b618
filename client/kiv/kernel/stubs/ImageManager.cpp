/*
 * Keeps an append-only list of registered icons and answers the size queries from it.
 * AddCollectionIconToList fills the node fields later, so an icon has to be registered first.
 */
#include "kiv/kernel/stubs/ImageManager.h"

namespace kiv {

void TImageManager::InitCollectionIcon(int32_t id, const std::vector<uint8_t>& data, const std::string& name,
                                       uint8_t kind) {
    icons_.push_back({id, name, kind, data.size(), {}, 0});
}

void TImageManager::GetImageSizes(int32_t ImageID, TImageSizes& Sizes) {
    Sizes = HasImageSize(ImageID, size16x16) ? SetOf({size16x16}) : 0;
}

bool TImageManager::HasImageSize(int32_t ImageID, TImageSize Size) {
    if (Size != size16x16) return false;
    for (const TCollectionIcon& icon : icons_)
        if (icon.id == ImageID) return true;
    return false;
}

// Goes through the whole list, as registration does not refuse duplicate ids; an unknown id
// changes nothing.
void TImageManager::AddCollectionIconToList(const std::string& nodeText, int32_t id, double nodeId) {
    for (TCollectionIcon& icon : icons_) {
        if (icon.id == id) {
            icon.nodeText = nodeText;
            icon.nodeId = nodeId;
        }
    }
}

}  // namespace kiv
