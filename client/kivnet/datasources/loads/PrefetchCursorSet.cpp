/*
 * Spreads the entries over a fixed number of hash buckets: RowIDSet::WordOf of the key value,
 * modulo the bucket count, picks the bucket. Add and Find must share that formula, or a stored key
 * would not be found again.
 */
#include "kivnet/datasources/loads/PrefetchCursorSet.h"

#include "kivnet/rowsets/ids/RowIDSet.h"

namespace kivnet {

// A bucket count of 0 becomes 1, as the modulo in Add and Find cannot divide by 0.
PrefetchCursorSet::PrefetchCursorSet(int32_t keyColumn, uint32_t bucketCount)
    : keyColumn_(keyColumn), buckets_(bucketCount > 0 ? bucketCount : 1) {}

bool PrefetchCursorSet::Add(double keyValue, CachedCursor* cursor) {
    if (Find(keyValue)) return false;
    buckets_[RowIDSet::WordOf(keyValue) % buckets_.size()].push_back(std::make_unique<Entry>(keyValue, cursor));
    ++count_;
    return true;
}

PrefetchCursorSet::Entry* PrefetchCursorSet::Find(double keyValue) const noexcept {
    for (const auto& entry : buckets_[RowIDSet::WordOf(keyValue) % buckets_.size()])
        if (entry->key == keyValue) return entry.get();
    return nullptr;
}

void PrefetchCursorSet::ReleaseCursorLocks() noexcept {
    for (auto& bucket : buckets_) bucket.clear();
    count_ = 0;
}

}  // namespace kivnet
