// An intrusive chained hash table that grows through a fixed table of primes, keeping on average
// at most two items per bucket. Items live on the library heap and are deleted by the table;
// callers find items themselves by walking the chain of HashCode modulo the bucket count.
#pragma once

#include <cstdint>

#include "kivnet/adt/memory/Heap.h"

namespace adt {

// The bucket count that follows present in the table of primes (29, 59, 127 ... 17260781); past
// its end twice present plus one. Other hashed containers of the library grow along it too.
uint32_t NextBucketCount(uint32_t present) noexcept;

class HashListItem : public HeapObject {
public:
    HashListItem() noexcept = default;
    HashListItem(const HashListItem&) = delete;
    HashListItem& operator=(const HashListItem&) = delete;
    virtual ~HashListItem() = default;
    virtual uint32_t HashCode() const = 0;

    HashListItem* Next() const noexcept { return next_; }

private:
    friend class HashList;
    HashListItem* next_ = nullptr;
};

class HashList {
public:
    HashList() noexcept = default;
    HashList(const HashList&) = delete;
    HashList& operator=(const HashList&) = delete;
    ~HashList();

    // Grows the table first when the item count has reached the threshold; the item goes to the
    // front of its chain.
    void Add(HashListItem* item);
    // Moves item, which follows previous in its chain, to the front of that chain.
    void Raise(HashListItem* previous, HashListItem* item) noexcept;
    // Deletes every item; the bucket array stays.
    void Clear() noexcept;
    // Takes the item out of its chain and deletes it; an item not in the table is left alone.
    void Remove(HashListItem* item) noexcept;
    // Moves an item found behind previous in its chain to the chain's front.
    void MoveToFront(HashListItem* item, HashListItem* previous) noexcept;

    uint32_t BucketCount() const noexcept { return bucketCount_; }
    uint32_t Count() const noexcept { return itemCount_; }
    uint32_t Threshold() const noexcept { return threshold_; }
    // The first item of the chain for a hash code; nil while the table is empty.
    HashListItem* Chain(uint32_t hashCode) const noexcept {
        return bucketCount_ ? table_[hashCode % bucketCount_] : nullptr;
    }

private:
    void Grow();

    HashListItem** table_ = nullptr;
    uint32_t bucketCount_ = 0;
    uint32_t itemCount_ = 0;
    uint32_t threshold_ = 0;
};

}  // namespace adt
