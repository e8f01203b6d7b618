// The identity of a blob value: the 24 bytes {mode, table id, row id, field id}, little-endian
// without gaps, that packed records carry and by which the server is asked for the value.
#pragma once

#include <cstdint>

namespace kivnet {

struct BlobIdentity {
    static constexpr uint32_t kSize = 24;
    int32_t mode = 0;
    double tableId = 0;
    double rowId = 0;
    int32_t fieldId = 0;

    void Write(uint8_t* out) const noexcept;
    static BlobIdentity Read(const uint8_t* bytes) noexcept;
    // The same table, row and field, compared as the server's numbers are (doubles).
    bool SameValue(const BlobIdentity& other) const noexcept {
        return tableId == other.tableId && rowId == other.rowId && fieldId == other.fieldId;
    }
};

// The value of a blob column: its identity, the length when known (-1 not), and the index of the
// changed value in the rows cache's list (-1 not changed).
struct BlobRef {
    BlobIdentity identity;
    int64_t length = -1;
    int32_t modifiedIndex = -1;
};

}  // namespace kivnet
