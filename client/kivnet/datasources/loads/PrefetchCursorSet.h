// The cursors one cursor load fills besides its main cursor: the cursors of neighbouring master
// rows, each named by a key value (the master row's id, or the value of a key column of the
// records). The reply's records say by that value which cursor each row belongs to. Every entry
// locks its cursor, so that a list dropping it meanwhile cannot free it under the load.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace kivnet {

class PrefetchCursorSet {
public:
    struct Entry {
        Entry(double keyValue, CachedCursor* cursor) : key(keyValue), lock(cursor) {}
        double key;
        CachedCursorLock lock;
    };

    // keyColumn: the record column whose value names a row's cursor; -1 the row id.
    explicit PrefetchCursorSet(int32_t keyColumn, uint32_t bucketCount = 31);
    PrefetchCursorSet(const PrefetchCursorSet&) = delete;
    PrefetchCursorSet& operator=(const PrefetchCursorSet&) = delete;
    ~PrefetchCursorSet() { ReleaseCursorLocks(); }

    // A key value already there keeps its first cursor; false then.
    bool Add(double keyValue, CachedCursor* cursor);
    // Keys compare as floating values.
    Entry* Find(double keyValue) const noexcept;
    // Every entry's lock let go and the entries freed.
    void ReleaseCursorLocks() noexcept;

    int32_t KeyColumn() const noexcept { return keyColumn_; }
    uint32_t Count() const noexcept { return count_; }

    // Bucket by bucket, each bucket in the order of its entries.
    template <class F>
    void ForEach(F&& visit) const {
        for (const auto& bucket : buckets_)
            for (const auto& entry : bucket) visit(*entry);
    }

private:
    int32_t keyColumn_;
    uint32_t count_ = 0;
    std::vector<std::vector<std::unique_ptr<Entry>>> buckets_;
};

}  // namespace kivnet
