// The most recently used unchanged rows of a rows cache: 127 buckets by row id, each an ordered
// list with the most recently used row at its head. A bucket whose counter is above 10 gives its
// least recently used row up for every new one, so a bucket holds at most 11 rows. A bucket keeps
// its rows and their ids side by side in one small array, so that a search for an id that is not
// pooled (every read of a row not read lately) reads one cache line of ids instead of walking
// linked items. No lock of its own: its rows cache guards it.
#pragma once

#include <cstdint>

#include "kivnet/rowsets/rows/Row.h"

namespace kivnet {

class NativeRowsCache {
public:
    static constexpr uint32_t kBuckets = 127;
    static constexpr int32_t kEvictAbove = 10;
    static constexpr int32_t kBucketRows = kEvictAbove + 1;

    NativeRowsCache() = default;
    NativeRowsCache(const NativeRowsCache&) = delete;
    NativeRowsCache& operator=(const NativeRowsCache&) = delete;
    ~NativeRowsCache() { Clear(); }

    // The row (not counted for the caller), moved to the head of its bucket; nil when absent.
    Row* FindRow(double id);
    // By the row's id: an existing item takes the row and moves to the head; else a new item at
    // the head, after the eviction of the tail when the bucket is full.
    void AddRow(Row& row);
    // A new row for the id made out of the least recently used row of the id's bucket, when that
    // bucket is full and nothing but the pool holds that row: nobody can see it any more, so it
    // is rebuilt in place instead of being freed for a new one. fill(row) rebuilds it for the id;
    // the row then stands at the head of the bucket under the id, counted as AddRow counts a new
    // row. Nil when there is no such row, or when fill fails (the row then leaves the pool).
    template <class Fill>
    Row* Reuse(double id, Fill fill) {
        Bucket& bucket = buckets_[BucketOf(id)];
        if (bucket.counter <= kEvictAbove || bucket.size == 0) return nullptr;
        RowItem& tail = bucket.items[bucket.size - 1];
        if (!tail.row->OnlyOneHolds()) return nullptr;
        if (!fill(*tail.row.Get())) {
            RemoveAt(bucket, bucket.size - 1);
            return nullptr;
        }
        tail.id = id;
        MoveToHead(bucket, bucket.size - 1);
        ++bucket.counter;
        return bucket.items[0].row.Get();
    }
    void RemoveRow(double id);
    void Clear() noexcept;

    static uint32_t BucketOf(double id) noexcept;
    // Every pooled row, bucket by bucket (the rows are shared, not the pool's own state).
    template <class Visit>
    void ForEachRow(Visit visit) const {
        for (const Bucket& bucket : buckets_)
            for (int32_t i = 0; i < bucket.size; ++i)
                if (Row* row = bucket.items[i].row.Get()) visit(*row);
    }
    int32_t BucketCounter(uint32_t bucket) const noexcept { return buckets_[bucket].counter; }

    // A pooled row: its id and one reference on it.
    struct RowItem {
        double id = 0;
        RowRef row;
    };

private:
    struct Bucket {
        RowItem items[kBucketRows];  // the first size, most recently used first
        int32_t size = 0;
        int32_t counter = 0;
    };
    // The position of the id in the bucket, or -1.
    static int32_t Find(const Bucket& bucket, double id) noexcept;
    // The item at the position becomes the first; those before it move one place down.
    static void MoveToHead(Bucket& bucket, int32_t at) noexcept;
    // The item leaves the bucket (its reference given back); the counter goes down with it.
    static void RemoveAt(Bucket& bucket, int32_t at) noexcept;

    Bucket buckets_[kBuckets];
};

}  // namespace kivnet
