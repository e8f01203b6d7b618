#include "kivnet/caches/NodeContentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/requests/Error.h"
#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"

namespace kivnet {
namespace {

void MakeFolder(const std::string& folder) {
    if (!kiv::platform::MakePrivateFolder(folder)) adt::ThrowFileError(folder.c_str());
}

// Tells apart the temporary files of concurrent writers, in this process and in others.
std::string TemporaryName(const adt::String& path) {
    static std::atomic<uint32_t> counter{0};
    return std::string(path.c_str()) + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
}

void Log(const std::exception& e) noexcept { SetErrorFromException(nullptr, e); }

}  // namespace

uint32_t NodeIdHash(double nodeId) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &nodeId, sizeof bits);
    return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
}

uint32_t NodeContentFiles::BucketOf(double nodeId) noexcept { return NodeIdHash(nodeId) % kBucketFolders; }

adt::String NodeContentFiles::MakeFilePath(double nodeId, bool translated) {
    const std::string root = kiv::platform::UserCacheFolder();
    if (root.empty()) {
        adt::StringBuilder text;
        text.Append("\"$XDG_CACHE_HOME/kiv\": ").Append(std::strerror(errno));
        throw adt::IOException(text.c_str());
    }
    std::string folder = root + "/KIV_CACHE";
    MakeFolder(folder);
    folder += "/KIV_MTD_CACHE";
    MakeFolder(folder);
    folder += "/" + std::to_string(BucketOf(nodeId));
    MakeFolder(folder);
    adt::StringBuilder name;
    name.Append(folder.c_str()).Append("/").AppendDouble(nodeId).Append(translated ? ".tnd" : ".nod");
    adt::String path;
    path.AssignBuilder(name);
    return path;
}

bool NodeContentFiles::ReadFile(double nodeId, bool translated, adt::MemoryBuffer& data) noexcept {
    try {
        const adt::String path = MakeFilePath(nodeId, translated);
        kiv::platform::UniqueFd fd = kiv::platform::OpenFile(path.c_str(), O_RDONLY);
        // No copy, or one that is a link or cannot be opened now: as if there were none.
        if (!fd) return false;
        struct stat st {};
        if (fstat(fd.Get(), &st) != 0) adt::ThrowFileError(path.c_str());
        if (!S_ISREG(st.st_mode)) return false;
        if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
            errno = EFBIG;
            adt::ThrowFileError(path.c_str());
        }
        const uint32_t size = static_cast<uint32_t>(st.st_size);
        data.Assign(nullptr, 0);
        data.SetSize(size);
        const ssize_t got = kiv::platform::ReadFull(fd.Get(), data.Data(), size);
        if (got < 0) adt::ThrowFileError(path.c_str());
        if (static_cast<uint32_t>(got) != size) {
            // Cut while being read: no copy rather than a wrong one.
            data.Assign(nullptr, 0);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        Log(e);
        return false;
    }
}

void NodeContentFiles::WriteFile(double nodeId, bool translated, const adt::MemoryBuffer& data) noexcept {
    if (data.Size() < kSmallestCopy) return;
    std::string temporary;
    try {
        const adt::String path = MakeFilePath(nodeId, translated);
        temporary = TemporaryName(path);
        kiv::platform::UniqueFd fd = kiv::platform::OpenFile(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (!fd) {
            temporary.clear();
            adt::ThrowFileError(path.c_str());
        }
        if (!kiv::platform::WriteAll(fd.Get(), data.Data(), data.Size())) adt::ThrowFileError(path.c_str());
        fd.Reset();
        if (rename(temporary.c_str(), path.c_str()) != 0) adt::ThrowFileError(path.c_str());
    } catch (const std::exception& e) {
        if (!temporary.empty()) unlink(temporary.c_str());
        Log(e);
    }
}

}  // namespace kivnet
