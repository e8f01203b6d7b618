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

}  // namespace kivnet
