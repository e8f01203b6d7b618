/*
 * Converts an identity to and from its 24 bytes field by field, at offsets 0, 4, 12 and 20,
 * because the struct in memory may have padding after mode.
 */
#include "kivnet/caches/BlobIdentity.h"

#include <cstring>

namespace kivnet {

void BlobIdentity::Write(uint8_t* out) const noexcept {
    std::memcpy(out, &mode, 4);
    std::memcpy(out + 4, &tableId, 8);
    std::memcpy(out + 12, &rowId, 8);
    std::memcpy(out + 20, &fieldId, 4);
}

BlobIdentity BlobIdentity::Read(const uint8_t* bytes) noexcept {
    BlobIdentity id;
    std::memcpy(&id.mode, bytes, 4);
    std::memcpy(&id.tableId, bytes + 4, 8);
    std::memcpy(&id.rowId, bytes + 12, 8);
    std::memcpy(&id.fieldId, bytes + 20, 4);
    return id;
}

}  // namespace kivnet
