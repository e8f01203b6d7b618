#include "kivnet/rowsets/rows/NativeRowsCache.h"

#include <cstring>

namespace kivnet {

uint32_t NativeRowsCache::BucketOf(double id) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &id, sizeof bits);
    return (static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32)) % kBuckets;
}

NativeRowsCache::RowItem* NativeRowsCache::Find(Bucket& bucket, double id) const noexcept {
    for (adt::ListItem* i = bucket.items.First(); i; i = i->Next()) {
        auto* item = static_cast<RowItem*>(i);
        if (item->id == id) return item;
    }
    return nullptr;
}

void NativeRowsCache::MoveToHead(Bucket& bucket, RowItem& item) noexcept {
    if (bucket.items.First() == &item) return;
    bucket.items.Remove(&item);
    bucket.items.AddFirst(&item);
}

Row* NativeRowsCache::FindRow(double id) {
    Bucket& bucket = buckets_[BucketOf(id)];
    RowItem* item = Find(bucket, id);
    if (!item) return nullptr;
    MoveToHead(bucket, *item);
    return item->row.Get();
}

void NativeRowsCache::AddRow(Row& row) {
    Bucket& bucket = buckets_[BucketOf(row.Id())];
    if (RowItem* item = Find(bucket, row.Id())) {
        if (item->row.Get() != &row) item->row = RowRef(&row);
        MoveToHead(bucket, *item);
        return;
    }
    // The counter is not lowered by an eviction: a full bucket stays full.
    if (bucket.counter > kEvictAbove) {
        adt::ListItem* tail = bucket.items.Last();
        bucket.items.Remove(tail);
        delete tail;
    }
    bucket.items.AddFirst(new RowItem(row));
    ++bucket.counter;
}

void NativeRowsCache::RemoveRow(double id) {
    Bucket& bucket = buckets_[BucketOf(id)];
    if (RowItem* item = Find(bucket, id)) {
        bucket.items.Remove(item);
        delete item;
        --bucket.counter;
    }
}

void NativeRowsCache::Clear() noexcept {
    for (Bucket& bucket : buckets_) {
        bucket.items.DeleteAll();
        bucket.counter = 0;
    }
}

}  // namespace kivnet
