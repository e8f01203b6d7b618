// The key of cursor lists and cached cursors. A data source appends what selects its rows (ints,
// ids, texts, byte blocks); the key keeps only four words of what was appended: its Adler-32, a
// rotate-left-3 XOR hash, the byte count and the number of appends. Those four words alone say
// whether two keys are the same; the appended bytes themselves are never kept, so a lookup never
// rebuilds or compares them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adt {
class StringBuilder;
}

namespace kivnet {

// Names the part of a master cursor: key bytes and an 8-byte stamp. Two records are equal when
// their bytes are; the stamp does not take part.
struct KeyRecord {
    std::vector<uint8_t> bytes;
    uint64_t stamp = 0;

    bool IsEmpty() const noexcept { return bytes.empty(); }
    friend bool operator==(const KeyRecord& a, const KeyRecord& b) noexcept { return a.bytes == b.bytes; }
};

struct CursorKey {
    int32_t first_word = 0;
    double parent_table = -1;
    double parent_row_id = -1;
    int32_t parent_data_link = -1;
    bool restricted = false;
    int32_t cursor_type = 0;  // 1: virtual
    uint32_t adler = 1;
    uint32_t hash = 0;
    int32_t length = 0;
    int32_t count = 0;
    KeyRecord key;
    // Only in the keys of lists.
    double table_id = 0;
    int32_t unique_number = 0;
    bool scripted = false;

    // 4 bytes, little-endian.
    void AddInt(int32_t value);
    // The 8 bytes of the value.
    void AddInt64(double value);
    // The characters without the terminating zero; an empty text counts as an append of nothing.
    void AddString(const char* text);
    void AddBytes(const void* data, size_t size);
    // "virtual" and the 4 bytes of number; the key becomes virtual.
    void SetVirtual(int32_t number);
    // Leaves the four words as they are.
    void Set(double parentTable, double parentRowId, const KeyRecord& keyRecord, int32_t parentDataLink,
             bool isRestricted);
    // Every field but the three of list keys.
    void Assign(const CursorKey& other);
    // The same key: the four words are equal.
    bool Equals(const CursorKey& other) const noexcept {
        return adler == other.adler && hash == other.hash && length == other.length && count == other.count;
    }
    void Dump(adt::StringBuilder& out) const;
};

// The process-wide unique numbers that make keys private: 1, 2, 3 ..., never 0 (after 0xFFFFFFFF
// comes 1). Any thread may ask.
uint32_t NextUniqueNumber() noexcept;

}  // namespace kivnet
