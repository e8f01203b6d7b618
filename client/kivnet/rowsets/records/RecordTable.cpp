#include "kivnet/rowsets/records/RecordTable.h"

#include <algorithm>
#include <cstring>

namespace kivnet {
namespace {

// Records are packed into blocks of this size; a larger one gets a block of its own.
constexpr uint32_t kBlockBytes = 1u << 20;
constexpr size_t kFirstIndex = 64;

size_t Hash(double rowId) noexcept {
    uint64_t bits = 0;
    if (rowId != 0) std::memcpy(&bits, &rowId, 8);  // 0 and -0 are one id
    // Ids are mostly whole numbers, whose low bits are all 0: every bit is mixed into the low ones.
    bits ^= bits >> 33;
    bits *= 0xFF51AFD7ED558CCDull;
    bits ^= bits >> 33;
    bits *= 0xC4CEB9FE1A85EC53ull;
    bits ^= bits >> 33;
    return static_cast<size_t>(bits);
}

}  // namespace

size_t RecordTable::SlotOf(double rowId) const noexcept {
    const size_t mask = index_.size() - 1;
    for (size_t slot = Hash(rowId) & mask;; slot = (slot + 1) & mask) {
        const uint32_t at = index_[slot];
        if (at == kFree || entries_[at].rowId == rowId) return slot;
    }
}

RecordTable::Entry* RecordTable::Find(double rowId) noexcept {
    if (index_.empty()) return nullptr;
    const uint32_t at = index_[SlotOf(rowId)];
    return at == kFree ? nullptr : &entries_[at];
}

void RecordTable::GrowIndex() {
    const size_t size = index_.empty() ? kFirstIndex : 2 * index_.size();
    index_.assign(size, kFree);
    const size_t mask = size - 1;
    for (uint32_t at = 0; at < entries_.size(); ++at) {
        size_t slot = Hash(entries_[at].rowId) & mask;
        while (index_[slot] != kFree) slot = (slot + 1) & mask;
        index_[slot] = at;
    }
}

RecordTable::Entry& RecordTable::Insert(double rowId) {
    // At most half full, so that a probe stays short.
    if (2 * (entries_.size() + 1) > index_.size()) GrowIndex();
    const size_t slot = SlotOf(rowId);
    if (index_[slot] != kFree) return entries_[index_[slot]];
    index_[slot] = static_cast<uint32_t>(entries_.size());
    Entry& entry = entries_.emplace_back();
    entry.rowId = rowId;
    return entry;
}

bool RecordTable::Erase(double rowId) noexcept {
    if (index_.empty()) return false;
    const size_t mask = index_.size() - 1;
    size_t hole = SlotOf(rowId);
    const uint32_t at = index_[hole];
    if (at == kFree) return false;
    liveBytes_ -= entries_[at].size;
    // The slots after the hole move back when the hole lies between their home and them, so that
    // every probe still finds its entry without marks of erased ones.
    for (size_t next = (hole + 1) & mask; index_[next] != kFree; next = (next + 1) & mask) {
        const size_t home = Hash(entries_[index_[next]].rowId) & mask;
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            index_[hole] = index_[next];
            hole = next;
        }
    }
    index_[hole] = kFree;
    // The last entry fills the position.
    const uint32_t last = static_cast<uint32_t>(entries_.size() - 1);
    if (at != last) {
        entries_[at] = entries_[last];
        index_[SlotOf(entries_[at].rowId)] = at;
    }
    entries_.pop_back();
    return true;
}

void RecordTable::Clear() noexcept {
    entries_.clear();
    index_.clear();
    blocks_.clear();
    blockSizes_.clear();
    used_ = 0;
    liveBytes_ = 0;
    heldBytes_ = 0;
}

uint8_t* RecordTable::Reserve(uint32_t n, uint32_t& block, uint32_t& offset) {
    if (n > kBlockBytes) {
        // After the big block a new block starts for the next record.
        blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(n));
        blockSizes_.push_back(n);
        heldBytes_ += n;
        used_ = n;
        block = static_cast<uint32_t>(blocks_.size() - 1);
        offset = 0;
        return blocks_.back().get();
    }
    if (blocks_.empty() || blockSizes_.back() - used_ < n) {
        blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes));
        blockSizes_.push_back(kBlockBytes);
        heldBytes_ += kBlockBytes;
        used_ = 0;
    }
    block = static_cast<uint32_t>(blocks_.size() - 1);
    offset = used_;
    used_ += n;
    return blocks_.back().get() + offset;
}

void RecordTable::CompactIfWasteful() {
    // Dead bytes (of replaced and erased records) are let be until they are most of the blocks.
    if (heldBytes_ < 4 * size_t{kBlockBytes} || heldBytes_ < 2 * liveBytes_ + 2 * size_t{kBlockBytes}) return;
    std::vector<std::unique_ptr<uint8_t[]>> old = std::move(blocks_);
    blocks_.clear();
    blockSizes_.clear();
    used_ = 0;
    heldBytes_ = 0;
    for (Entry& e : entries_) {
        if (e.size == 0) continue;
        const uint8_t* from = old[e.block].get() + e.offset;
        std::memcpy(Reserve(e.size, e.block, e.offset), from, e.size);
    }
}

void RecordTable::Assign(Entry& entry, const void* data, uint32_t size) {
    liveBytes_ -= entry.size;
    entry.size = 0;
    if (size == 0) return;
    CompactIfWasteful();
    std::memcpy(Reserve(size, entry.block, entry.offset), data, size);
    entry.size = size;
    liveBytes_ += size;
}

std::string_view RecordTable::Bytes(const Entry& entry) const noexcept {
    if (entry.size == 0) return {};
    return {reinterpret_cast<const char*>(blocks_[entry.block].get() + entry.offset), entry.size};
}

size_t RecordTable::MemoryHeld() const noexcept {
    return sizeof *this + entries_.capacity() * sizeof(Entry) + index_.capacity() * sizeof(uint32_t) +
           blocks_.capacity() * (sizeof(void*) + sizeof(uint32_t)) + heldBytes_;
}

}  // namespace kivnet
