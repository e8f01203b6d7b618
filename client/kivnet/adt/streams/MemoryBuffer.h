// A growable byte buffer that may also work on memory it does not own (an array inside another
// object): it copies the bytes into a heap block of its own the first time it must grow. Also
// holds zero-terminated UTF-16 texts for the interfaces.
#pragma once

#include <cstdint>

namespace adt {

class MemoryBuffer {
public:
    MemoryBuffer() noexcept = default;
    // The zero-terminated UTF-16 form of a zero-terminated 1251 text.
    explicit MemoryBuffer(const char* ansiText);
    MemoryBuffer(const MemoryBuffer&) = delete;
    ~MemoryBuffer();

    // Copies the other's bytes (see Assign).
    MemoryBuffer& operator=(const MemoryBuffer& other);

    uint8_t* Data() const noexcept { return data_; }
    uint32_t Size() const noexcept { return size_; }
    uint32_t Capacity() const noexcept { return capacity_; }
    bool Owns() const noexcept { return owns_; }

    // Grows to n when the capacity is smaller; new bytes are not cleared.
    void SetSize(uint32_t n);
    // Makes the capacity exactly n: an owned block is resized, lent memory is copied into a block
    // of its own. A size above n is cut to n.
    void Reserve(uint32_t n);
    // Replaces the content; the present memory (owned or lent) serves when it is large enough.
    void Assign(const void* data, uint32_t n);
    // Grows to max(2 x capacity + 256, needed) when the capacity is too small.
    void Append(const void* data, uint32_t n);
    // Takes over an owning buffer's block and leaves it empty; from a lending buffer takes nothing
    // and is left with no bytes.
    void MoveFrom(MemoryBuffer& other);
    bool operator==(const MemoryBuffer& other) const noexcept;

    // The zero-terminated UTF-16 form of a zero-terminated 1251 text; answers the wide text.
    const char16_t* SetWideFromAnsi(const char* ansiText);
    // A copy of a zero-terminated UTF-16 text, terminator included.
    void SetWide(const char16_t* text);
    // The zero-terminated UTF-16 decimal text of a number ("%g" for doubles), with "." whatever
    // the process locale is.
    void SetWideInt(int32_t value);
    void SetWideDouble(double value);
    const char16_t* Wide() const noexcept { return reinterpret_cast<const char16_t*>(data_); }

protected:
    // Works on lent memory of the given capacity, empty.
    MemoryBuffer(void* lent, uint32_t capacity) noexcept : data_(static_cast<uint8_t*>(lent)), capacity_(capacity) {}

private:
    void FreeOwned() noexcept;

    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    bool owns_ = false;
};

// Texts and values up to 1,024 bytes need no allocation.
class InlineMemoryBuffer : public MemoryBuffer {
public:
    InlineMemoryBuffer() noexcept : MemoryBuffer(inline_, sizeof inline_) {}
    InlineMemoryBuffer(const InlineMemoryBuffer&) = delete;
    // The bytes only; the room is this buffer's own.
    InlineMemoryBuffer& operator=(const InlineMemoryBuffer& other) {
        MemoryBuffer::operator=(other);
        return *this;
    }
    using MemoryBuffer::operator=;

private:
    alignas(8) uint8_t inline_[1024];
};

}  // namespace adt
