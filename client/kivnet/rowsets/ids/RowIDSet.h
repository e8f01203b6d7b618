// A set of 8-byte row ids: the ids of a cursor that pass its local filter. An id's bucket is the
// low half of its bytes XOR the high half, modulo the bucket count; ids compare as floating values.
#pragma once

#include <cstdint>

#include "kivnet/rowsets/ids/BucketHashSet.h"

namespace kivnet {

class RowIDSet {
public:
    // The word that picks an id's bucket.
    static uint32_t WordOf(double id) noexcept;

    // True when the id was added, false when it was there already.
    bool Add(double id);
    bool Contains(double id) const noexcept;
    // Empties every bucket; the table stays as large as it grew.
    void Clear() noexcept { set_.Clear(); }

    uint32_t Count() const noexcept { return set_.Count(); }
    bool IsEmpty() const noexcept { return set_.Count() == 0; }
    uint32_t BucketCount() const noexcept { return set_.BucketCount(); }
    uint32_t Threshold() const noexcept { return set_.Threshold(); }

private:
    BucketHashSet<double> set_;
};

}  // namespace kivnet
