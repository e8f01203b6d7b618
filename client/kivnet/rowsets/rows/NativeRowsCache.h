// The most recently used unchanged rows of a rows cache: 127 buckets by row id, each a list with
// the most recently used row at its head. A bucket whose counter is above 10 gives its least
// recently used row up for every new one, so a bucket holds at most 11 rows. No lock of its own:
// its rows cache guards it.
#pragma once

#include <cstdint>

#include "kivnet/adt/containers/List.h"
#include "kivnet/rowsets/rows/Row.h"

namespace kivnet {

class NativeRowsCache {
public:
    static constexpr uint32_t kBuckets = 127;
    static constexpr int32_t kEvictAbove = 10;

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
        if (bucket.counter <= kEvictAbove) return nullptr;
        auto* tail = static_cast<RowItem*>(bucket.items.Last());
        if (!tail || !tail->row->OnlyOneHolds()) return nullptr;
        bucket.items.Remove(tail);
        if (!fill(*tail->row.Get())) {
            delete tail;
            --bucket.counter;
            return nullptr;
        }
        tail->id = id;
        bucket.items.AddFirst(tail);
        ++bucket.counter;
        return tail->row.Get();
    }
    void RemoveRow(double id);
    void Clear() noexcept;

    static uint32_t BucketOf(double id) noexcept;
    // Every pooled row, bucket by bucket (the rows are shared, not the pool's own state).
    template <class Visit>
    void ForEachRow(Visit visit) const {
        for (const Bucket& bucket : buckets_)
            for (const adt::ListItem* item = bucket.items.First(); item; item = item->Next())
                if (Row* row = static_cast<const RowItem*>(item)->row.Get()) visit(*row);
    }
    int32_t BucketCounter(uint32_t bucket) const noexcept { return buckets_[bucket].counter; }

    // A pooled row: one reference on it, and its id beside it, so that a bucket is searched
    // without reaching into every row's record.
    struct RowItem final : adt::ListItem {
        explicit RowItem(Row& r) noexcept : row(&r), id(r.Id()) {}
        RowRef row;
        double id;
    };

private:
    struct Bucket {
        adt::List items;
        int32_t counter = 0;
    };
    RowItem* Find(Bucket& bucket, double id) const noexcept;
    static void MoveToHead(Bucket& bucket, RowItem& item) noexcept;

    Bucket buckets_[kBuckets];
};

}  // namespace kivnet
