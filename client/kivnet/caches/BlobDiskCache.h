// The disk copies of large blob values, so that a later fetch of the same value, by this process
// or another of the user, sends the copy's size and Adler-32 and the server answers "current"
// instead of the bytes. A copy is the value's bytes and nothing else; it lies in the user's
// private cache folder:
//   <cache>/KIV_CACHE/KIV_BLOB_CACHE/<table id>/<field id>/<bucket>/<row id>.blob_data
// where the bucket is (low word XOR high word of the row id's 8 bytes) mod 97. The names are made
// from the server's numbers alone (digits, sign, "."); an id that is not finite has no copy.
//
// The folders are private (0700, the user's own, never a link) and files are opened without
// following links. A copy is written under a temporary name and renamed into place, so that a
// reader in this or another process never meets half a file, and a failed write leaves none.
// Copies are never deleted; a newer value of the same blob replaces its copy.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/caches/BlobIdentity.h"

namespace adt {
class MemoryBuffer;
}

namespace kivnet {

class BlobDiskCache {
public:
    static constexpr uint32_t kPiece = 16384;
    static constexpr uint32_t kBucketFolders = 97;

    // Whether the identity's numbers can name a copy.
    static bool CanHaveCopy(const BlobIdentity& id) noexcept;
    // The copy's full name, every missing folder made. A folder that cannot be made, or is not
    // private, raises the library's file error.
    static std::string MakeFilePath(const BlobIdentity& id);
    // The copy's size and Adler-32 (from 1) over pieces of 16,384 bytes; false when there is no
    // copy that can be opened.
    static bool GetDiskCopyInfo(const BlobIdentity& id, uint32_t& size, uint32_t& checksum);
    // The copy's bytes after a status byte 1; false (result untouched) when there is no copy.
    // Read errors raise the library's file error.
    static bool LoadDiskCopy(const BlobIdentity& id, adt::MemoryBuffer& result);
    // Writes the bytes as the copy. A write that fails raises the file error, one the system cuts
    // short "Ошибка записи в файл"; neither leaves a file behind.
    static void SaveDiskCopy(const BlobIdentity& id, const void* data, uint32_t size);
};

}  // namespace kivnet
