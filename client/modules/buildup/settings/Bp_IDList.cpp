#include "modules/buildup/settings/Bp_IDList.h"

#include <algorithm>

namespace buildup {

void TIDList::InsertID(int32_t id, int32_t index) { items_.insert(items_.begin() + index, id); }

void TIDList::RemoveID(int32_t id) {
    const int32_t i = IndexOf(id);
    if (i >= 0) items_.erase(items_.begin() + i);
}

int32_t TIDList::IndexOf(int32_t id) const {
    const auto it = std::find(items_.begin(), items_.end(), id);
    return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void TIDList::AddUniqueID(int32_t id) {
    if (id != 0 && !FindID(id)) AddID(id);
}

void TIDList::AddUnique(const TIDList& source) {
    // By index: the source may be this very list.
    for (int32_t i = 0, n = source.Count(); i < n; ++i) AddUniqueID(source.GetItem(i));
}

// Compared, never subtracted: the difference of ids of opposite sign near the limits overflows.
void TIDList::Sort() { std::sort(items_.begin(), items_.end()); }

}  // namespace buildup
