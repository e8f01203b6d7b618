#include "rtl/tools/collections/ZvCollections.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <type_traits>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/collections/HashTables.h"

namespace kiv {

namespace ZvCollections {

int FindNextHashSize(int n) {
    static constexpr std::array<int, 20> kSizes = {29,     59,      127,     257,     521,     1049,    2099,
                                                   4201,   8419,    16843,   33703,   67409,   134837,  269683,
                                                   539389, 1078787, 2157587, 4315183, 8630387, 17260781};
    for (int size : kSizes)
        if (size > n) return size;
    KIV_ASSERT(n < INT32_MAX / 2);
    return 2 * n + 1;
}

uint32_t DoubleHashCode(double value) { return NumberHashCode(value); }

}  // namespace ZvCollections

namespace detail {

namespace {

int32_t SlotOf(int32_t value) { return value; }
uint64_t SlotOf(double value) {
    return std::bit_cast<uint64_t>(value != value ? std::numeric_limits<double>::quiet_NaN() : value);
}

uint32_t HashOf(int32_t slot) { return static_cast<uint32_t>(slot); }
uint32_t HashOf(uint64_t slot) { return ZvCollections::DoubleHashCode(std::bit_cast<double>(slot)); }

}  // namespace

// The probe starts at an even slot, 2 x (hash mod (length / 2)), and walks upward with
// wrap-around until it meets the value or a free slot.
template <class Kind>
int ZvSet<Kind>::Probe(const Slot* slots, int length, Slot slot) {
    int i = static_cast<int>(2 * (HashOf(slot) % static_cast<uint32_t>(length >> 1)));
    while (slots[i] != slot && slots[i] != 0)
        if (++i == length) i = 0;
    return i;
}

template <class Kind>
void ZvSet<Kind>::Init(int itemCount) {
    int64_t wanted = std::max(itemCount, 0) + std::max(itemCount, 0) / 4;
    int p = ZvCollections::FindNextHashSize(static_cast<int>(std::min<int64_t>(wanted, INT32_MAX / 4)));
    _hashTable = std::make_shared<Slot[]>(static_cast<std::size_t>(2 * p));
    _length = 2 * p;
    _count = 0;
    _containsZero = false;
}

template <class Kind>
bool ZvSet<Kind>::Add(Value value) {
    if (!_hashTable) Init(0);
    if (value == 0) {
        if (_containsZero) return false;
        _containsZero = true;
        ++_count;
        return true;
    }
    int half = _length >> 1;
    if (half - half / 4 < _count) Rehash();
    Slot slot = SlotOf(value);
    int i = Probe(_hashTable.get(), _length, slot);
    if (_hashTable[i] == slot) return false;
    if (_hashTable.use_count() > 1) {
        // Another copy of the set shares these slots: it keeps them as they are.
        auto own = std::make_shared_for_overwrite<Slot[]>(static_cast<std::size_t>(_length));
        std::copy_n(_hashTable.get(), _length, own.get());
        _hashTable = std::move(own);
    }
    _hashTable[i] = slot;
    ++_count;
    return true;
}

template <class Kind>
bool ZvSet<Kind>::Contains(Value value) const {
    if (!_hashTable) return false;
    if (value == 0) return _containsZero;
    Slot slot = SlotOf(value);
    return _hashTable[Probe(_hashTable.get(), _length, slot)] == slot;
}

template <class Kind>
void ZvSet<Kind>::Clear() {
    // The count and the flag start again with the next Add.
    _hashTable.reset();
}

// Integers grow only once half of the slots are used, to the next size itself; doubles grow
// whenever asked, to twice the next size above half the slots.
template <class Kind>
void ZvSet<Kind>::Rehash() {
    if constexpr (std::is_same_v<Kind, ZvIntegerSlots>) {
        if (_count < _length / 2) return;
        int n = ZvCollections::FindNextHashSize(_length);
        KIV_ASSERT(n > _length);
        Rebuild(n);
    } else {
        int n = ZvCollections::FindNextHashSize(_length >> 1);
        KIV_ASSERT(2 * static_cast<int64_t>(n) > _length && 2 * static_cast<int64_t>(n) <= INT32_MAX);
        Rebuild(2 * n);
    }
}

template <class Kind>
void ZvSet<Kind>::Rebuild(int newLength) {
    auto rebuilt = std::make_shared<Slot[]>(static_cast<std::size_t>(newLength));
    for (int i = 0; i < _length; ++i) {
        Slot slot = _hashTable[i];
        if (slot != 0) rebuilt[Probe(rebuilt.get(), newLength, slot)] = slot;
    }
    _hashTable = std::move(rebuilt);
    _length = newLength;
}

template class ZvSet<ZvIntegerSlots>;
template class ZvSet<ZvDoubleSlots>;

}  // namespace detail

}  // namespace kiv
