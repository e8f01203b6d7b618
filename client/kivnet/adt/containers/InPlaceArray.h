// A small array with room for a few elements inside itself (hash buckets, short lists): data
// points at that room until the array outgrows it, then at a heap block. Neither copied nor
// moved, since data may point into the object itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kivnet/adt/hooks/FailureHooks.h"
#include "kivnet/adt/memory/Heap.h"

namespace adt {

template <class T, uint32_t Room>
class InPlaceArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");
    static_assert(Room > 0);

public:
    InPlaceArray() noexcept = default;
    InPlaceArray(const InPlaceArray&) = delete;
    InPlaceArray& operator=(const InPlaceArray&) = delete;
    ~InPlaceArray() {
        if (data_ != room_) HeapHookFree(data_);
    }

    uint32_t Count() const noexcept { return count_; }
    uint32_t Capacity() const noexcept { return capacity_; }
    bool IsInPlace() const noexcept { return data_ == room_; }
    T& operator[](uint32_t i) {
        ADT_CHECK(i < count_);
        return data_[i];
    }

    // Doubles the capacity when full.
    void Append(T value) {
        if (count_ == capacity_) {
            T* grown = static_cast<T*>(HeapNew(sizeof(T) * 2 * size_t{capacity_}));
            std::memcpy(grown, data_, sizeof(T) * count_);
            if (data_ != room_) HeapHookFree(data_);
            data_ = grown;
            capacity_ *= 2;
        }
        data_[count_++] = value;
    }
    // Later elements move up by one place.
    void RemoveAt(uint32_t i) {
        ADT_CHECK(i < count_);
        std::memmove(data_ + i, data_ + i + 1, sizeof(T) * (count_ - i - 1));
        --count_;
    }

private:
    T* data_ = room_;
    uint32_t count_ = 0;
    uint32_t capacity_ = Room;
    T room_[Room];
};

}  // namespace adt
