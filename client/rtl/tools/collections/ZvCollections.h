// Small value-type sets of numbers with open addressing. A default-constructed set is a usable
// empty set; a copy shares the slot array until one of them adds a value (copy on write).
#pragma once

#include <cstdint>
#include <memory>

namespace kiv {

namespace ZvCollections {
// The first size of this unit's table of primes greater than n; 2 x n + 1 past the table.
int FindNextHashSize(int n);
// The low 32 bits XOR the high 32 bits of the IEEE-754 pattern, with -0 hashed as 0 and every
// NaN as the one quiet NaN.
uint32_t DoubleHashCode(double value);
}  // namespace ZvCollections

namespace detail {

struct ZvIntegerSlots {
    using Value = int32_t;
    using Slot = int32_t;
};
// Doubles are kept as their bit patterns, NaNs made one, so that a probe compares integers.
struct ZvDoubleSlots {
    using Value = double;
    using Slot = uint64_t;
};

// 0 is never stored: it is a flag, and a slot holding 0 is free.
template <class Kind>
class ZvSet {
public:
    using Value = typename Kind::Value;
    using Slot = typename Kind::Slot;

    // An empty set with room for about itemCount values before the first growth.
    void Init(int itemCount);
    bool Add(Value value);  // false when already present
    bool Contains(Value value) const;
    void Clear();  // drops the slots
    int Count() const noexcept { return _hashTable ? _count : 0; }
    bool IsEmpty() const noexcept { return !_hashTable || _count == 0; }
    int SlotCount() const noexcept { return _hashTable ? _length : 0; }

private:
    void Rehash();
    static int Probe(const Slot* slots, int length, Slot slot);
    void Rebuild(int newLength);

    std::shared_ptr<Slot[]> _hashTable;
    int _length = 0;
    int _count = 0;  // members, 0 included
    bool _containsZero = false;
};

extern template class ZvSet<ZvIntegerSlots>;
extern template class ZvSet<ZvDoubleSlots>;

}  // namespace detail

// 32-bit integers, probed from the value taken unsigned. The set grows when an Add finds half
// of the slots used.
struct ZvIntegerSet : detail::ZvSet<detail::ZvIntegerSlots> {};

// 64-bit floating-point numbers. 0 and -0 are one member, kept in the flag; all NaNs are one
// member.
struct ZvDoubleSet : detail::ZvSet<detail::ZvDoubleSlots> {};

}  // namespace kiv
