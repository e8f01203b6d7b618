// The visible rows of a rowset in order: one RowEntry per row. The storage grows to
// max(2n + 8, n + 1) entries and never shrinks while the list lives, so emptying a list and filling
// it again with a cursor's ids costs no allocation.
#pragma once

#include <cstdint>
#include <memory>

#include "kivnet/rowsets/ids/RowEntry.h"

namespace kivnet {

class RowEntryList {
public:
    RowEntryList() noexcept = default;
    RowEntryList(const RowEntryList& other);
    RowEntryList& operator=(const RowEntryList& other);

    int32_t Count() const noexcept { return count_; }
    int32_t Capacity() const noexcept { return capacity_; }
    bool Empty() const noexcept { return count_ == 0; }
    RowEntry& operator[](int32_t index) noexcept { return items_[index]; }
    const RowEntry& operator[](int32_t index) const noexcept { return items_[index]; }

    // A new entry with both flags clear.
    void Append(double rowId);
    // Later entries move up; an index past the end appends.
    void Insert(int32_t index, double rowId);
    // An index out of range changes nothing.
    void RemoveAt(int32_t index) noexcept;
    // Larger: the capacity becomes max(2 * count + 8, n) when n exceeds it and the entries added
    // get row id 0 with both flags clear; smaller: only the count drops.
    void Resize(int32_t n);

private:
    void Grow(int32_t capacity);

    std::unique_ptr<RowEntry[]> items_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

}  // namespace kivnet
