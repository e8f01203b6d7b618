#include "kivnet/rowsets/records/RecordTable.h"

#include <algorithm>
#include <cstring>

namespace kivnet {
namespace {

// Records are packed into blocks of this size; a larger one gets a block of its own.
constexpr uint32_t kBlockBytes = 1u << 20;

}  // namespace

RecordTable::Entry* RecordTable::Find(double rowId) noexcept {
    // Rows are mostly read in the order their records came, one after the other and each more
    // than once: the entry found last and the one after it are tried before the index, whose
    // probe lands at a random place of a large array.
    for (const uint32_t near : {lastFound_, lastFound_ + 1})
        if (near < entries_.size() && entries_[near].rowId == rowId) {
            lastFound_ = near;
            return &entries_[near];
        }
    const uint32_t at = index_.Find(rowId, KeyOf());
    if (at == adt::PositionIndex::kNone) return nullptr;
    lastFound_ = at;
    return &entries_[at];
}

RecordTable::Entry& RecordTable::Insert(double rowId) {
    if (Entry* e = Find(rowId)) return *e;
    const auto at = static_cast<uint32_t>(entries_.size());
    index_.Set(rowId, at, entries_.size() + 1, KeyOf());
    Entry& entry = entries_.emplace_back();
    entry.rowId = rowId;
    return entry;
}

bool RecordTable::Erase(double rowId) noexcept {
    const uint32_t at = index_.Find(rowId, KeyOf());
    if (at == adt::PositionIndex::kNone) return false;
    liveBytes_ -= entries_[at].size;
    index_.Erase(rowId, KeyOf());
    // The last entry fills the position.
    const auto last = static_cast<uint32_t>(entries_.size() - 1);
    if (at != last) {
        entries_[at] = entries_[last];
        index_.Set(entries_[at].rowId, at, entries_.size(), KeyOf());
    }
    entries_.pop_back();
    return true;
}

void RecordTable::Clear() noexcept {
    entries_.clear();
    index_.Clear();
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
    return sizeof *this + entries_.capacity() * sizeof(Entry) + index_.MemoryHeld() +
           blocks_.capacity() * (sizeof(void*) + sizeof(uint32_t)) + heldBytes_;
}

}  // namespace kivnet
