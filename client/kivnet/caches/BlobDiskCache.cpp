/*
 * Keeps blob values as files that several processes of one user may read and replace at the same
 * time. The identity alone determines the path, and building that path also creates the folders,
 * even for a lookup. Both readers go through OpenCopy and treat a file that cannot be opened as a
 * missing copy, while an error during reading is thrown. The writer fills a temporary file beside
 * the target and renames it only after closing succeeded.
 */
#include "kivnet/caches/BlobDiskCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/NodeContentFiles.h"
#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"

namespace kivnet {
namespace {

void AddFolder(std::string& folder, const char* part) {
    folder += '/';
    folder += part;
    // Each level is made before the next is appended, since a folder can only be created inside an
    // existing one.
    if (!kiv::platform::MakePrivateFolder(folder)) adt::ThrowFileError(folder.c_str());
}

std::string DoubleText(double v) {
    adt::StringBuilder text;
    text.AppendDouble(v);
    return text.c_str();
}

// Tells apart the temporary files of concurrent writers, in this process and in others.
std::string TemporaryName(const std::string& path) {
    static std::atomic<uint32_t> counter{0};
    return path + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
}

// The copy opened for reading when it is a plain file; an invalid descriptor otherwise.
kiv::platform::UniqueFd OpenCopy(const BlobIdentity& id, std::string& path, struct stat& st) {
    // Tested first because MakeFilePath throws for such an id, while a lookup should just find no
    // copy.
    if (!BlobDiskCache::CanHaveCopy(id)) return {};
    path = BlobDiskCache::MakeFilePath(id);
    kiv::platform::UniqueFd fd = kiv::platform::OpenFile(path.c_str(), O_RDONLY);
    if (!fd) return {};
    // The check is made on the open descriptor rather than on the path, so it concerns the very
    // file that is read afterwards, even if the name is replaced meanwhile.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return fd;
}

}  // namespace

bool BlobDiskCache::CanHaveCopy(const BlobIdentity& id) noexcept {
    return std::isfinite(id.tableId) && std::isfinite(id.rowId);
}

std::string BlobDiskCache::MakeFilePath(const BlobIdentity& id) {
    if (!CanHaveCopy(id)) throw adt::IOException("Blob cache: no file for an id that is not a number");
    std::string folder = kiv::platform::UserCacheFolder();
    if (folder.empty()) {
        adt::StringBuilder text;
        // If errno is 0, ENOENT supplies the reason, so the message does not report success.
        text.Append("\"$XDG_CACHE_HOME/kiv\": ").Append(std::strerror(errno ? errno : ENOENT));
        throw adt::IOException(text.c_str());
    }
    if (!kiv::platform::MakePrivateFolder(folder)) adt::ThrowFileError(folder.c_str());
    AddFolder(folder, "KIV_CACHE");
    AddFolder(folder, "KIV_BLOB_CACHE");
    AddFolder(folder, DoubleText(id.tableId).c_str());
    AddFolder(folder, std::to_string(id.fieldId).c_str());
    // By the hash given in the header, row id 1.0 has low word 0 and high word 0x3FF00000, that is
    // 1072693248, which modulo 97 gives folder 27.
    AddFolder(folder, std::to_string(NodeIdHash(id.rowId) % kBucketFolders).c_str());
    return folder + "/" + DoubleText(id.rowId) + ".blob_data";
}

bool BlobDiskCache::GetDiskCopyInfo(const BlobIdentity& id, uint32_t& size, uint32_t& checksum) {
    std::string path;
    struct stat st {};
    kiv::platform::UniqueFd fd = OpenCopy(id, path, st);
    if (!fd) return false;
    uint8_t piece[kPiece];
    // Called with Z_NULL, adler32 returns its starting value 1, so an empty copy reports size 0
    // and checksum 1.
    uLong adler = adler32(0L, Z_NULL, 0);
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = kiv::platform::ReadSome(fd.Get(), piece, sizeof piece);
        if (n < 0) adt::ThrowFileError(path.c_str());
        if (n == 0) break;
        total += uint64_t(n);
        adler = adler32(adler, piece, uInt(n));
    }
    // The count is 64 bits wide so that this test works: a file of 4294967296 bytes would
    // otherwise be reported as size 0. The outputs are set only on success.
    if (total > UINT32_MAX) return false;
    size = uint32_t(total);
    checksum = uint32_t(adler);
    return true;
}

bool BlobDiskCache::LoadDiskCopy(const BlobIdentity& id, adt::MemoryBuffer& result) {
    std::string path;
    struct stat st {};
    kiv::platform::UniqueFd fd = OpenCopy(id, path, st);
    if (!fd) return false;
    // The limit itself is refused too, because one more byte is allocated below: 4294967295 + 1
    // would wrap to 0 in 32 bits.
    if (uint64_t(st.st_size) >= UINT32_MAX) {
        adt::StringBuilder text;
        text.Append("size too big ").AppendInt64(int64_t(st.st_size));
        throw adt::IOException(text.c_str());
    }
    const uint32_t size = uint32_t(st.st_size);
    adt::MemoryBuffer bytes;
    bytes.SetSize(size + 1);
    bytes.Data()[0] = 1;
    const ssize_t got = kiv::platform::ReadFull(fd.Get(), bytes.Data() + 1, size);
    if (got < 0) adt::ThrowFileError(path.c_str());
    // A copy cut while it was read (replaced meanwhile) is as good as none.
    if (uint32_t(got) != size) return false;
    // The bytes are gathered in a local buffer and handed over only here, which keeps the caller's
    // buffer unchanged on each earlier exit.
    result.MoveFrom(bytes);
    return true;
}

void BlobDiskCache::SaveDiskCopy(const BlobIdentity& id, const void* data, uint32_t size) {
    if (!CanHaveCopy(id)) return;
    const std::string path = MakeFilePath(id);
    const std::string temporary = TemporaryName(path);
    // O_EXCL refuses a name that already exists. The return below comes before the removal guard
    // is set up, so another writer's file is not unlinked.
    kiv::platform::UniqueFd fd = kiv::platform::OpenFile(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // A copy that cannot be made now is no error: the value is only not kept.
    if (!fd) return;
    struct Remove {
        const std::string& name;
        bool keep = false;
        ~Remove() {
            if (!keep) unlink(name.c_str());
        }
    } remove{temporary};
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t n = kiv::platform::WriteSome(fd.Get(), p + done, size - done);
        if (n < 0) adt::ThrowFileError(path.c_str());
        // Without this a write that makes no progress would repeat the loop forever.
        if (n == 0) throw adt::IOException("Ошибка записи в файл");
        done += uint32_t(n);
    }
    // Closing can still report a write error, so it precedes the rename. Release gives up
    // ownership first, which keeps the destructor from closing the descriptor twice.
    if (close(fd.Release()) != 0) adt::ThrowFileError(path.c_str());
    if (rename(temporary.c_str(), path.c_str()) != 0) adt::ThrowFileError(path.c_str());
    remove.keep = true;
}

}  // namespace kivnet
