// An index of the positions of items in an array by their row ids (doubles, compared with ==; 0 and
// -0 are one id): an open-addressing array of positions, at most half full, whose probes read the
// ids from the items themselves through the keyOf the caller gives each call (keyOf(position) is
// the id at that position). It holds no ids of its own, so that it adds four to eight bytes an
// item, and it allocates only when it grows.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace adt {

class PositionIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The position of the id, or kNone.
    template <class KeyOf>
    uint32_t Find(double id, KeyOf keyOf) const noexcept {
        return slots_.empty() ? kNone : slots_[SlotOf(id, keyOf)];
    }
    // The id's position becomes the one given (added when missing); count is the number of ids
    // the index will hold then.
    template <class KeyOf>
    void Set(double id, uint32_t position, size_t count, KeyOf keyOf) {
        if (2 * count > slots_.size()) Grow(count, keyOf);
        slots_[SlotOf(id, keyOf)] = position;
    }
    // Built once over the positions 0 to count - 1; of ids met more than once the last position
    // stays.
    template <class KeyOf>
    void Build(uint32_t count, KeyOf keyOf) {
        slots_.assign(SizeFor(count), kNone);
        for (uint32_t at = 0; at < count; ++at) slots_[SlotOf(keyOf(at), keyOf)] = at;
    }
    // The id leaves the index (nothing when it is not there); the others keep their positions.
    template <class KeyOf>
    void Erase(double id, KeyOf keyOf) noexcept {
        if (slots_.empty()) return;
        const size_t mask = slots_.size() - 1;
        size_t hole = SlotOf(id, keyOf);
        if (slots_[hole] == kNone) return;
        // The slots after the hole move back when the hole lies between their home and them, so
        // that every probe still finds its id without marks of erased ones.
        for (size_t next = (hole + 1) & mask; slots_[next] != kNone; next = (next + 1) & mask) {
            const size_t home = Hash(keyOf(slots_[next])) & mask;
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = kNone;
    }
    void Clear() noexcept { slots_.clear(); }
    size_t MemoryHeld() const noexcept { return slots_.capacity() * sizeof(uint32_t); }

private:
    static size_t Hash(double id) noexcept {
        uint64_t bits = 0;
        if (id != 0) std::memcpy(&bits, &id, 8);
        // Ids are mostly whole numbers, whose low bits are all 0: every bit is mixed into the low ones.
        bits ^= bits >> 33;
        bits *= 0xFF51AFD7ED558CCDull;
        bits ^= bits >> 33;
        bits *= 0xC4CEB9FE1A85EC53ull;
        bits ^= bits >> 33;
        return static_cast<size_t>(bits);
    }
    static size_t SizeFor(size_t count) noexcept {
        size_t size = 64;
        while (size < 2 * count) size *= 2;
        return size;
    }
    // The slot that holds the id's position, or the free slot where it would go.
    template <class KeyOf>
    size_t SlotOf(double id, KeyOf keyOf) const noexcept {
        const size_t mask = slots_.size() - 1;
        for (size_t slot = Hash(id) & mask;; slot = (slot + 1) & mask) {
            const uint32_t at = slots_[slot];
            if (at == kNone || keyOf(at) == id) return slot;
        }
    }
    template <class KeyOf>
    void Grow(size_t count, KeyOf keyOf) {
        std::vector<uint32_t> old(SizeFor(count), kNone);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const uint32_t at : old) {
            if (at == kNone) continue;
            size_t slot = Hash(keyOf(at)) & mask;
            while (slots_[slot] != kNone) slot = (slot + 1) & mask;
            slots_[slot] = at;
        }
    }

    std::vector<uint32_t> slots_;  // positions, kNone; a power of two long (or empty)
};

}  // namespace adt
