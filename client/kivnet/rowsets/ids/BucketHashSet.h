// The open hash table under the row-id sets and the cursor sets of the cursor lists: 31 buckets at
// first, each with a count, a free-slot count and room for 4 items inline, whose array doubles onto
// the heap when full. When the item count reaches the threshold (83 at first) the table grows to
// the next size of the library's prime table and the threshold becomes twice the new bucket count.
// The owner picks the bucket by a word of its items and decides what counts as equal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "kivnet/adt/containers/HashList.h"
#include "kivnet/adt/memory/Heap.h"

namespace kivnet {

template <class T>
class BucketHashSet {
    static_assert(std::is_trivially_copyable_v<T>, "items are moved bytewise");

public:
    static constexpr uint32_t kInitialBuckets = 31;
    static constexpr uint32_t kInitialThreshold = 83;
    static constexpr uint32_t kInlineItems = 4;

    struct Bucket {
        uint32_t count = 0;
        uint32_t free = kInlineItems;
        T* heap = nullptr;
        T inlineItems[kInlineItems]{};

        T* Items() noexcept { return heap ? heap : inlineItems; }
        const T* Items() const noexcept { return heap ? heap : inlineItems; }
        uint32_t Capacity() const noexcept { return count + free; }
    };

    BucketHashSet() : buckets_(kInitialBuckets) {}
    BucketHashSet(const BucketHashSet&) = delete;
    BucketHashSet& operator=(const BucketHashSet&) = delete;
    ~BucketHashSet() { FreeArrays(buckets_); }

    uint32_t Count() const noexcept { return count_; }
    uint32_t BucketCount() const noexcept { return static_cast<uint32_t>(buckets_.size()); }
    uint32_t Threshold() const noexcept { return threshold_; }
    const std::vector<Bucket>& Buckets() const noexcept { return buckets_; }

    Bucket& BucketOf(uint32_t word) noexcept { return buckets_[word % buckets_.size()]; }
    const Bucket& BucketOf(uint32_t word) const noexcept { return buckets_[word % buckets_.size()]; }

    // Before an item is placed: at the threshold every item moves into the larger table, into the
    // bucket of wordOf(item).
    template <class WordOf>
    void GrowIfFull(WordOf wordOf) {
        if (count_ < threshold_) return;
        std::vector<Bucket> grown(adt::NextBucketCount(BucketCount()));
        try {
            for (Bucket& old : buckets_)
                for (uint32_t i = 0; i < old.count; ++i) {
                    const T& item = old.Items()[i];
                    Place(grown[wordOf(item) % grown.size()], item);
                }
        } catch (...) {
            FreeArrays(grown);
            throw;
        }
        FreeArrays(buckets_);
        buckets_ = std::move(grown);
        threshold_ = 2 * BucketCount();
    }

    void Append(Bucket& bucket, const T& item) {
        Place(bucket, item);
        ++count_;
    }

    // The bucket's last item takes the place of the one removed.
    void RemoveAt(Bucket& bucket, uint32_t index) noexcept {
        T* items = bucket.Items();
        items[index] = items[bucket.count - 1];
        --bucket.count;
        ++bucket.free;
        --count_;
    }

    // Every bucket empty; the table and the bucket arrays stay.
    void Clear() noexcept {
        for (Bucket& bucket : buckets_) {
            bucket.free += bucket.count;
            bucket.count = 0;
        }
        count_ = 0;
    }

private:
    static void Place(Bucket& bucket, const T& item) {
        if (bucket.free == 0) {
            const uint32_t capacity = 2 * bucket.Capacity();
            T* items = static_cast<T*>(adt::HeapNew(sizeof(T) * capacity));
            std::memcpy(static_cast<void*>(items), bucket.Items(), sizeof(T) * bucket.count);
            adt::HeapDelete(bucket.heap);
            bucket.heap = items;
            bucket.free = capacity - bucket.count;
        }
        bucket.Items()[bucket.count++] = item;
        --bucket.free;
    }

    static void FreeArrays(std::vector<Bucket>& buckets) noexcept {
        for (Bucket& bucket : buckets) adt::HeapDelete(std::exchange(bucket.heap, nullptr));
    }

    std::vector<Bucket> buckets_;
    uint32_t count_ = 0;
    uint32_t threshold_ = kInitialThreshold;
};

}  // namespace kivnet
