// Growable vectors on the library heap. GenericVector keeps no element size: every operation
// that allocates is given it. Vector<T> types it for trivially copyable elements, which are moved
// as bytes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kivnet/adt/hooks/FailureHooks.h"

namespace adt {

class GenericVector {
public:
    GenericVector() noexcept = default;
    // capacity = count = the other's count, the elements copied byte for byte.
    GenericVector(const GenericVector& other, uint32_t elementSize);
    GenericVector(const GenericVector&) = delete;
    GenericVector& operator=(const GenericVector&) = delete;
    ~GenericVector();

    // Capacity at least n, content kept; on failure the vector stays as it was.
    void Reserve(uint32_t n, uint32_t elementSize);
    // count = n; a capacity below n is replaced by a block of exactly n elements and the content
    // is lost.
    void SetCount(uint32_t n, uint32_t elementSize);
    void Clear() noexcept;

    uint32_t Count() const noexcept { return count_; }
    uint32_t Capacity() const noexcept { return capacity_; }
    void* Data() const noexcept { return data_; }

protected:
    // The slot behind the last element, counted in; grows to count + count / 2 + 8 when full.
    void* AppendSlot(uint32_t elementSize);
    // Moves the element at from to position to, shifting those between by one place.
    void MoveItem(uint32_t to, uint32_t from, uint32_t elementSize);

private:
    void* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};

template <class T>
class Vector : public GenericVector {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");

public:
    Vector() noexcept = default;
    Vector(const Vector& other) : GenericVector(other, sizeof(T)) {}

    T* begin() const noexcept { return static_cast<T*>(Data()); }
    T* end() const noexcept { return begin() + Count(); }
    T& operator[](uint32_t i) const {
        ADT_CHECK(i < Count());
        return begin()[i];
    }

    void Reserve(uint32_t n) { GenericVector::Reserve(n, sizeof(T)); }
    void SetCount(uint32_t n) { GenericVector::SetCount(n, sizeof(T)); }
    void Append(T value) { *static_cast<T*>(AppendSlot(sizeof(T))) = value; }
    void MoveItem(uint32_t to, uint32_t from) { GenericVector::MoveItem(to, from, sizeof(T)); }
};

}  // namespace adt
