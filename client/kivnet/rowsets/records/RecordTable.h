// The packed records of a table's record storage in one store: the entries (row id, state, where
// the bytes lie) in one array indexed by position, their bytes in large blocks, and the row-id index
// beside them (adt::PositionIndex). Storing a record allocates nothing of its
// own (the arrays and blocks grow in large steps), and finding one is a probe of a flat array.
//
// Not locked: the record storage that holds a table uses it under its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kivnet/adt/containers/PositionIndex.h"

namespace kivnet {

class RecordTable {
public:
    struct Entry {
        double rowId = 0;
        uint32_t block = 0;   // of the bytes
        uint32_t offset = 0;  // in the block
        uint32_t size = 0;    // 0: no bytes
        int32_t state = 0;    // 0 new, 1 requested, 2 loaded
    };

    RecordTable() = default;
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    // The entry of the row, or nil. A pointer or reference to an entry holds until the next
    // Insert or Erase.
    Entry* Find(double rowId) noexcept;
    // The row's entry, made (state 0, no bytes) when it is missing.
    Entry& Insert(double rowId);
    // False when the row has no entry. The last entry takes the erased one's position.
    bool Erase(double rowId) noexcept;
    void Clear() noexcept;

    // The entry's bytes become a copy of these (the bytes given must not lie in this table).
    void Assign(Entry& entry, const void* data, uint32_t size);
    std::string_view Bytes(const Entry& entry) const noexcept;

    size_t Size() const noexcept { return entries_.size(); }
    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    // The bytes the table holds: its arrays' capacity and its blocks.
    size_t MemoryHeld() const noexcept;

private:
    // The row id at a position, for the index.
    auto KeyOf() const noexcept {
        return [this](uint32_t at) { return entries_[at].rowId; };
    }
    // Room for n bytes at the end of the current block (or in a new one); answers where.
    uint8_t* Reserve(uint32_t n, uint32_t& block, uint32_t& offset);
    // Copies the live bytes into new blocks when most of the blocks' bytes are dead.
    void CompactIfWasteful();

    std::vector<Entry> entries_;
    // Where the last Find found its entry: only a guess, checked by its row id before use.
    uint32_t lastFound_ = 0;
    adt::PositionIndex index_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    std::vector<uint32_t> blockSizes_;
    uint32_t used_ = 0;      // bytes taken of the last block
    size_t liveBytes_ = 0;   // bytes of the entries
    size_t heldBytes_ = 0;   // bytes of the blocks
};

}  // namespace kivnet
