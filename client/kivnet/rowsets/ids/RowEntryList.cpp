/*
 * Keeps the entries side by side in one owned array and shifts the tail on insertion and removal.
 * Growth moves everything to a new array, so references to entries hold only until the next call
 * that may grow.
 */
#include "kivnet/rowsets/ids/RowEntryList.h"

#include <algorithm>

namespace kivnet {

RowEntryList::RowEntryList(const RowEntryList& other) { *this = other; }

RowEntryList& RowEntryList::operator=(const RowEntryList& other) {
    if (this == &other) return *this;
    // Grow copies the old entries too, though the copy below overwrites them.
    if (other.count_ > capacity_) Grow(other.count_);
    std::copy(other.items_.get(), other.items_.get() + other.count_, items_.get());
    count_ = other.count_;
    return *this;
}

void RowEntryList::Grow(int32_t capacity) {
    auto items = std::make_unique<RowEntry[]>(static_cast<size_t>(capacity));
    std::copy(items_.get(), items_.get() + count_, items.get());
    items_ = std::move(items);
    capacity_ = capacity;
}

void RowEntryList::Append(double rowId) { Insert(count_, rowId); }

void RowEntryList::Insert(int32_t index, double rowId) {
    // A full list of 8 grows to 24, an empty one to 8.
    if (count_ == capacity_) Grow(std::max(2 * count_ + 8, count_ + 1));
    // A negative index appends as well; it does not insert at the front.
    if (index < 0 || index > count_) index = count_;
    // Source and target overlap, so the last entry must move first.
    std::move_backward(items_.get() + index, items_.get() + count_, items_.get() + count_ + 1);
    items_[index] = RowEntry{rowId, false, false};
    ++count_;
}

void RowEntryList::RemoveAt(int32_t index) noexcept {
    if (index < 0 || index >= count_) return;
    std::move(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
    --count_;
}

void RowEntryList::Resize(int32_t n) {
    if (n < 0) n = 0;
    if (n > capacity_) Grow(std::max(2 * count_ + 8, n));
    // These slots may still hold entries removed earlier, so they are reset.
    for (int32_t i = count_; i < n; ++i) items_[i] = RowEntry{};
    count_ = n;
}

}  // namespace kivnet
