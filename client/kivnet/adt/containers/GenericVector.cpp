#include "kivnet/adt/containers/GenericVector.h"

#include <cstring>

#include "kivnet/adt/memory/Heap.h"

namespace adt {

GenericVector::GenericVector(const GenericVector& other, uint32_t elementSize) {
    if (other.count_ == 0) return;
    const size_t bytes = size_t{other.count_} * elementSize;
    data_ = HeapNew(bytes);
    std::memcpy(data_, other.data_, bytes);
    capacity_ = count_ = other.count_;
}

GenericVector::~GenericVector() { Clear(); }

void GenericVector::Clear() noexcept {
    HeapHookFree(data_);
    data_ = nullptr;
    capacity_ = count_ = 0;
}

void GenericVector::Reserve(uint32_t n, uint32_t elementSize) {
    if (capacity_ >= n) return;
    const size_t bytes = size_t{n} * elementSize;
    data_ = data_ ? HeapRenew(data_, bytes) : HeapNew(bytes);
    capacity_ = n;
}

void GenericVector::SetCount(uint32_t n, uint32_t elementSize) {
    if (capacity_ < n) {
        Clear();
        data_ = HeapNew(size_t{n} * elementSize);
        capacity_ = n;
    }
    count_ = n;
}

void* GenericVector::AppendSlot(uint32_t elementSize) {
    if (count_ == capacity_) {
        const uint64_t grown = uint64_t{count_} + count_ / 2 + 8;
        if (grown > UINT32_MAX) throw std::bad_alloc();
        Reserve(static_cast<uint32_t>(grown), elementSize);
    }
    return static_cast<char*>(data_) + size_t{count_++} * elementSize;
}

void GenericVector::MoveItem(uint32_t to, uint32_t from, uint32_t elementSize) {
    ADT_CHECK(to < count_ && from < count_);
    if (to == from) return;
    auto* base = static_cast<char*>(data_);
    char moved[64];
    ADT_CHECK(elementSize <= sizeof moved);
    std::memcpy(moved, base + size_t{from} * elementSize, elementSize);
    if (to < from)
        std::memmove(base + size_t{to + 1} * elementSize, base + size_t{to} * elementSize,
                     size_t{from - to} * elementSize);
    else
        std::memmove(base + size_t{from} * elementSize, base + size_t{from + 1} * elementSize,
                     size_t{to - from} * elementSize);
    std::memcpy(base + size_t{to} * elementSize, moved, elementSize);
}

}  // namespace adt
