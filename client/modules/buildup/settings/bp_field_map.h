// The map from the fields of a user's result table to the calculated fields of the build-up.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/tags/Bp_consts.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {

// Stored as 8 bytes: src, then dst, each 32-bit little-endian.
struct TBpFieldMapItem {
    int32_t src = 0;  // the field id in the result table
    int32_t dst = 0;  // the position of the calculated field among the map's descriptions
};
static_assert(sizeof(TBpFieldMapItem) == 8);

// The tag of a stored map item.
inline constexpr kiv::TBinTag kFieldMapItemTag = 20;

class TBpFieldMap : public kiv::TInspectableObject {
    Q_OBJECT
public:
    explicit TBpFieldMap(QObject* owner = nullptr);

    // The binding, set by the owner and never stored: the descriptions of the calculated fields,
    // how many the map covers, and the owner's id of the result table.
    kiv::PBpFieldArray bp_fields = nullptr;
    int32_t bp_field_count = 0;
    kiv::PNodeID table_id = nullptr;

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Add(int32_t src, int32_t dst) { items_.push_back({src, dst}); }
    // The first item of that position, none when unmapped.
    std::optional<TBpFieldMapItem> Find(int32_t dst) const;
    // Its src, -1 when unmapped.
    int32_t FindSrc(int32_t dst) const;
    bool SrcExists(int32_t src) const;
    // Asserts the index.
    TBpFieldMapItem GetByIndex(int32_t index) const;
    void Clear() { items_.clear(); }
    // The other map's items; the binding stays this map's own.
    void Assign(const TBpFieldMap& other) { items_ = other.items_; }

    // Appends one item per remaining item of the reader, each of tag 20 and exactly 8 bytes (the
    // reader's format error otherwise, with the items read before kept).
    void Load(kiv::TTaggedReader& reader);
    void Store(kiv::TTaggedWriter& writer) const;
    // Every covered position has an item; true when the map covers none.
    bool Setuped() const;

    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    std::vector<TBpFieldMapItem> items_;
};

}  // namespace buildup
