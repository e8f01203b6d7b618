// The disk copies of node contents, so that a later process, or this one after its memory copy
// has aged, confirms a content with a small check request instead of loading it again. A copy is
// the content's bytes and nothing else (no header, length, checksum or stamp); it lies in the
// user's private cache folder:
//   <cache>/KIV_CACHE/KIV_MTD_CACHE/<bucket>/<node id>.nod (content) or .tnd (translated)
// where the bucket is (low word XOR high word of the id's 8 bytes) mod 97.
//
// The folders are private (0700, the user's own, never a link) and files are opened without
// following links. A copy is written under a temporary name and renamed into place, so that a
// reader in this or another process of the user never meets half a file. Contents under 400
// bytes are not written. Files are never deleted: a stale copy only costs a full answer, because
// the server compares its size and Adler-32 with the content it holds.
//
// Nothing here throws: a failure is logged at the error level and means no copy or no file.
#pragma once

#include <cstdint>

#include "kivnet/adt/core/AdtString.h"

namespace adt {
class MemoryBuffer;
}

namespace kivnet {

// The hash of a node id that the cache's buckets and the bucket folders share: the low word XOR
// the high word of the id's 8 bytes.
uint32_t NodeIdHash(double nodeId) noexcept;

class NodeContentFiles {
public:
    static constexpr uint32_t kBucketFolders = 97;
    static constexpr uint32_t kSmallestCopy = 400;

    // The bucket folder of a node id.
    static uint32_t BucketOf(double nodeId) noexcept;
    // The full name of a node's copy; makes every missing folder on the way. A cache folder that
    // is missing and cannot be made, or is not private, raises adt::IOException.
    static adt::String MakeFilePath(double nodeId, bool translated);
    // The copy's bytes into data; false when there is no copy (or it cannot be read).
    static bool ReadFile(double nodeId, bool translated, adt::MemoryBuffer& data) noexcept;
    // Writes the bytes as the node's copy when there are at least 400 of them.
    static void WriteFile(double nodeId, bool translated, const adt::MemoryBuffer& data) noexcept;
};

}  // namespace kivnet
