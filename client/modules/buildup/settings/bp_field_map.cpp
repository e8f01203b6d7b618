/*
 * Keeps pairs of source field id and calculated position in one flat list, in the order they were
 * added or loaded. Lookups scan from the front, so a position added twice resolves to its earlier
 * pair.
 */
#include "modules/buildup/settings/bp_field_map.h"

#include <algorithm>

namespace buildup {

TBpFieldMap::TBpFieldMap(QObject* owner) : TInspectableObject(owner) {}

std::optional<TBpFieldMapItem> TBpFieldMap::Find(int32_t dst) const {
    const auto it =
        std::find_if(items_.begin(), items_.end(), [dst](const TBpFieldMapItem& i) { return i.dst == dst; });
    if (it == items_.end()) return std::nullopt;
    return *it;
}

int32_t TBpFieldMap::FindSrc(int32_t dst) const {
    const std::optional<TBpFieldMapItem> item = Find(dst);
    return item ? item->src : -1;
}

bool TBpFieldMap::SrcExists(int32_t src) const {
    return std::any_of(items_.begin(), items_.end(), [src](const TBpFieldMapItem& i) { return i.src == src; });
}

TBpFieldMapItem TBpFieldMap::GetByIndex(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

// Items already held stay in front and win lookups, so call Clear first when only the stored pairs
// should count.
void TBpFieldMap::Load(kiv::TTaggedReader& reader) {
    while (reader.Next()) {
        TBpFieldMapItem item;
        reader.GetRaw(kFieldMapItemTag, &item, sizeof item);
        items_.push_back(item);
    }
}

void TBpFieldMap::Store(kiv::TTaggedWriter& writer) const {
    for (const TBpFieldMapItem& item : items_) writer.PutRaw(kFieldMapItemTag, &item, sizeof item);
}

// With a count of 3, positions 0, 1 and 2 must each be found; extra or repeated items do not
// matter.
bool TBpFieldMap::Setuped() const {
    for (int32_t position = 0; position < bp_field_count; ++position)
        if (!Find(position)) return false;
    return true;
}

void TBpFieldMap::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Tag") options.flags = 1;
}

}  // namespace buildup
