// The stored values and links of a server-side table (or of a table read) as items of their own,
// one per stored value or link, read from the parameter-map form.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/datasources/params/ParamValue.h"

namespace adt {
class TaggedReader;
}

namespace kivnet {

struct ParamItem {
    // 0 a stored value, 1 a datamodel parameter, 2 a field of another source, 3 a control.
    int32_t kind = 0;
    int32_t param_id = -1;
    int32_t source_uid = 0;
    int32_t field_id = 0;
    bool ignored = false;
    ParamValueList values;
    int32_t data_type = 0;
    int32_t bind_kind = 0;
    int32_t bind_arg = 0;
    bool hidden = false;
};

class ParamItemList {
public:
    uint32_t Count() const noexcept { return static_cast<uint32_t>(items_.size()); }
    bool Empty() const noexcept { return items_.empty(); }
    ParamItem& operator[](uint32_t i) { return items_[i]; }
    const ParamItem& operator[](uint32_t i) const { return items_[i]; }
    ParamItem& Add();
    void Clear() noexcept { items_.clear(); }

    // Map items up to the end of the stream, appended; elements before the first item are skipped.
    void ReadParamMap(adt::TaggedReader& reader);

private:
    std::vector<ParamItem> items_;
};

}  // namespace kivnet
