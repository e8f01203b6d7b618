/*
 * Pairs a vector that keeps the order with a hash set that rejects repeats.
 */
#include "kivnet/rowsets/ids/RowIdList.h"

namespace kivnet {

bool RowIdList::Add(double id) {
    if (!set_.insert(id).second) return false;
    ids_.push_back(id);
    return true;
}

void RowIdList::Clear() noexcept {
    ids_.clear();
    set_.clear();
}

}  // namespace kivnet
