#include "kivnet/rowsets/ids/RowIDSet.h"

#include <cstring>

namespace kivnet {

uint32_t RowIDSet::WordOf(double id) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &id, sizeof bits);
    return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
}

bool RowIDSet::Add(double id) {
    // The growth test comes first, as for the cursor sets: a full set grows even for an id it has.
    set_.GrowIfFull(&RowIDSet::WordOf);
    if (Contains(id)) return false;
    set_.Append(set_.BucketOf(WordOf(id)), id);
    return true;
}

bool RowIDSet::Contains(double id) const noexcept {
    const auto& bucket = set_.BucketOf(WordOf(id));
    const double* items = bucket.Items();
    for (uint32_t i = 0; i < bucket.count; ++i)
        if (items[i] == id) return true;
    return false;
}

}  // namespace kivnet
