/*
 * Keeps a run of bytes in one block that is either owned heap memory or memory lent by a derived
 * class, with owns_ deciding which of the two may be freed. Growth goes through Reserve, which is
 * where lent bytes move to the heap; SetSize, Assign and Append call it when the capacity is too
 * small. The text setters convert into the same storage and end in a zero unit, so Wide can be
 * read directly after them. A pointer taken from Data or Wide lasts only until the next call that
 * may reallocate, move or free the block.
 */
#include "kivnet/adt/streams/MemoryBuffer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/memory/Heap.h"

namespace adt {

MemoryBuffer::MemoryBuffer(const char* ansiText) { SetWideFromAnsi(ansiText); }

MemoryBuffer::~MemoryBuffer() { FreeOwned(); }

void MemoryBuffer::FreeOwned() noexcept {
    // Releases the memory but leaves the fields as they were, so a caller that goes on using the
    // object must replace data_ and owns_.
    if (owns_) HeapHookFree(data_);
}

MemoryBuffer& MemoryBuffer::operator=(const MemoryBuffer& other) {
    // Self-assignment works: the size already fits the capacity, so nothing is freed and the bytes
    // are moved onto themselves.
    Assign(other.data_, other.size_);
    return *this;
}

void MemoryBuffer::SetSize(uint32_t n) {
    if (capacity_ < n) Reserve(n);
    size_ = n;
}

void MemoryBuffer::Reserve(uint32_t n) {
    if (owns_) {
        data_ = static_cast<uint8_t*>(HeapRenew(data_, n));
    } else {
        // The fields change only after the new block exists and holds the old bytes. The lent
        // memory is left alone, as its lender still owns it.
        auto* block = static_cast<uint8_t*>(HeapNew(n));
        if (size_ > 0) std::memcpy(block, data_, std::min(size_, n));
        data_ = block;
        owns_ = true;
    }
    capacity_ = n;
    size_ = std::min(size_, n);
}

void MemoryBuffer::Assign(const void* data, uint32_t n) {
    if (capacity_ < n) {
        // The old content is about to be replaced, so it is dropped before Reserve, which then has
        // no bytes to carry over. Clearing the fields also sends Reserve to its new-block branch
        // instead of resizing freed memory.
        FreeOwned();
        data_ = nullptr;
        size_ = capacity_ = 0;
        owns_ = false;
        Reserve(n);
    }
    if (n > 0) std::memmove(data_, data, n);
    size_ = n;
}

void MemoryBuffer::Append(const void* data, uint32_t n) {
    if (n == 0) return;
    const uint64_t needed = uint64_t{size_} + n;
    if (needed > UINT32_MAX) throw std::bad_alloc();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (capacity_ < needed) {
        // Bytes of this very buffer stay readable across the move to a bigger block.
        const bool own = data_ && bytes >= data_ && bytes < data_ + size_;
        const size_t offset = own ? static_cast<size_t>(bytes - data_) : 0;
        // With capacity 1024, size 1000 and n 100, needed is 1100 and the new capacity is 2304;
        // with n 5000 it is 6000, as needed wins.
        Reserve(static_cast<uint32_t>(
            std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(2 * uint64_t{capacity_} + 256, needed))));
        if (own) bytes = data_ + offset;
    }
    std::memcpy(data_ + size_, bytes, n);
    size_ = static_cast<uint32_t>(needed);
}

void MemoryBuffer::MoveFrom(MemoryBuffer& other) {
    // Without this test an owning buffer would free its block and then take the same pointer back.
    if (&other == this) return;
    if (other.owns_) {
        FreeOwned();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        owns_ = true;
        other.owns_ = false;
        return;
    }
    if (owns_) {
        HeapHookFree(data_);
        data_ = nullptr;
        capacity_ = 0;
    }
    // A buffer on lent memory keeps data_ and capacity_ here, so its room can be filled again.
    size_ = 0;
    owns_ = false;
}

bool MemoryBuffer::operator==(const MemoryBuffer& other) const noexcept {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
}

const char16_t* MemoryBuffer::SetWideFromAnsi(const char* ansiText) {
    // A null text is treated as one zero byte and so gives an empty terminated text.
    static constexpr char kZero = 0;
    // The terminator is converted with the text.
    const std::string_view text =
        ansiText ? std::string_view(ansiText, std::strlen(ansiText) + 1) : std::string_view(&kZero, 1);
    const uint32_t units = MeasureWide(1251, text);
    // Keeps the byte count below from wrapping in 32 bits.
    if (units > UINT32_MAX / sizeof(char16_t)) throw std::bad_alloc();
    // With the size at 0, a move from lent memory to the heap copies no stale bytes.
    SetSize(0);
    SetSize(units * static_cast<uint32_t>(sizeof(char16_t)));
    ConvertToWide(1251, text, reinterpret_cast<char16_t*>(data_), units);
    return Wide();
}

void MemoryBuffer::SetWide(const char16_t* text) {
    const size_t units = text ? std::u16string_view(text).size() : 0;
    static constexpr char16_t kZero = 0;
    // "abc" takes 4 units, thus 8 bytes; null stores a single zero unit.
    Assign(text ? text : &kZero, static_cast<uint32_t>((units + 1) * sizeof(char16_t)));
}

namespace {
// Digits and signs are ASCII, so widening byte by byte is exact.
void SetWideAscii(MemoryBuffer& buffer, const char* text, size_t n) {
    // The callers pass at most 16 or 48 characters, which leaves room for the terminator.
    char16_t wide[64];
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    wide[n] = 0;
    buffer.SetWide(wide);
}
}  // namespace

void MemoryBuffer::SetWideInt(int32_t value) {
    char text[16];
    auto r = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminator, so the length comes from r.ptr. The longest value,
    // -2147483648, has 11 characters.
    SetWideAscii(*this, text, static_cast<size_t>(r.ptr - text));
}

void MemoryBuffer::SetWideDouble(double value) {
    // to_chars with general format and precision 6 is printf's "%g" in the "C" locale.
    char text[48];
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    SetWideAscii(*this, text, static_cast<size_t>(r.ptr - text));
}

}  // namespace adt
