/*
 * Finds, adds and drops pooled rows by hashing the row id to a bucket and searching that bucket's
 * small array. A row that is found or added is swapped to the front, so the order of the array is
 * the order of last use, and the last filled item is the one AddRow evicts.
 */
#include "kivnet/rowsets/rows/NativeRowsCache.h"

#include <cstring>
#include <utility>

namespace kivnet {

uint32_t NativeRowsCache::BucketOf(double id) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &id, sizeof bits);
    // Both halves of the bits take part, because small whole ids have zeros in the low half: 1.0
    // is 3FF00000 and 00000000.
    return (static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32)) % kBuckets;
}

int32_t NativeRowsCache::Find(const Bucket& bucket, double id) noexcept {
    for (int32_t i = 0; i < bucket.size; ++i)
        if (bucket.items[i].id == id) return i;
    return -1;
}

void NativeRowsCache::MoveToHead(Bucket& bucket, int32_t at) noexcept {
    for (; at > 0; --at) std::swap(bucket.items[at], bucket.items[at - 1]);
}

void NativeRowsCache::RemoveAt(Bucket& bucket, int32_t at) noexcept {
    for (; at + 1 < bucket.size; ++at) std::swap(bucket.items[at], bucket.items[at + 1]);
    bucket.items[--bucket.size] = RowItem{};
    --bucket.counter;
}

Row* NativeRowsCache::FindRow(double id) {
    Bucket& bucket = buckets_[BucketOf(id)];
    const int32_t at = Find(bucket, id);
    if (at < 0) return nullptr;
    MoveToHead(bucket, at);
    return bucket.items[0].row.Get();
}

// There is room at items[size]: the counter is never below size, so a bucket with a counter of at
// most 10 has a free place, and one above that has just given its last row up.
void NativeRowsCache::AddRow(Row& row) {
    Bucket& bucket = buckets_[BucketOf(row.Id())];
    if (const int32_t at = Find(bucket, row.Id()); at >= 0) {
        if (bucket.items[at].row.Get() != &row) bucket.items[at].row = RowRef(&row);
        MoveToHead(bucket, at);
        return;
    }
    // The counter is not lowered by an eviction: a full bucket stays full.
    if (bucket.counter > kEvictAbove && bucket.size > 0) bucket.items[--bucket.size] = RowItem{};
    // The new row goes in behind the others and then to the head.
    bucket.items[bucket.size] = RowItem{row.Id(), RowRef(&row)};
    MoveToHead(bucket, bucket.size++);
    ++bucket.counter;
}

void NativeRowsCache::RemoveRow(double id) {
    Bucket& bucket = buckets_[BucketOf(id)];
    if (const int32_t at = Find(bucket, id); at >= 0) RemoveAt(bucket, at);
}

void NativeRowsCache::Clear() noexcept {
    for (Bucket& bucket : buckets_) {
        for (int32_t i = 0; i < bucket.size; ++i) bucket.items[i] = RowItem{};
        bucket.size = 0;
        bucket.counter = 0;
    }
}

}  // namespace kivnet
