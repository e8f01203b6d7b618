// Arbitrary bytes as the reply of a blob fetch by command 100 or 528, with or without a disk copy
// offered: no crash, no sanitizer report, the value read never larger than the reply or the copy,
// and a reply that confirms the copy offered reads the copy.
//
// Input: byte 0 picks the fetch (bit 0: a header read, 528; bit 1: a disk copy is offered), the
// rest is the reply.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/BlobDiskCache.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/requests/RequestSettings.h"

namespace {

// A server that reads headers (5.1.197 on).
const kivnet::BlobServer kServer{{5, 1, 200, 0}};
const kivnet::BlobIdentity kWithCopy{1, 101, 2, 8};
const kivnet::BlobIdentity kWithoutCopy{1, 101, 3, 8};
constexpr uint32_t kCopySize = 16;

// Large replies are saved as disk copies: into a folder of the run's own.
std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void Start() {
    adt::StartStaticObjects();
    char name[] = "/tmp/kiv-fuzz-blobs-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    Folder() = name;
    setenv("XDG_CACHE_HOME", name, 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
    // A copy the server confirms is read from disk; one that is gone would be fetched again, which
    // fails at once here.
    kivnet::SetRequestsAccepted(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    if (size == 0) return 0;
    const bool headerRead = data[0] & 1;
    const bool offered = data[0] & 2;
    // Each run finds the copies as it asks: the one offered as written here, the other absent,
    // whatever an earlier reply saved.
    const std::vector<uint8_t> copy(kCopySize, 0x5A);
    kivnet::BlobDiskCache::SaveDiskCopy(kWithCopy, copy.data(), kCopySize);
    unlink(kivnet::BlobDiskCache::MakeFilePath(kWithoutCopy).c_str());

    const kivnet::BlobIdentity& id = offered ? kWithCopy : kWithoutCopy;
    auto* value = new kivnet::OriginBlobValue(id, -1, 400, headerRead, 0, kServer);
    // A copy of exactly the reply's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> reply(data + 1, data + size);
    value->ReceivedSend(reply.data(), uint32_t(reply.size()));
    const void* bytes = nullptr;
    int32_t n = 0;
    const size_t largest = reply.size() > kCopySize ? reply.size() : kCopySize;
    if (value->GetData(bytes, n, nullptr) && (n < 0 || size_t(n) > largest)) std::abort();
    // The copy offered is the one on disk: a reply that confirms it reads the copy.
    if (offered && !reply.empty() && reply[0] == 1 &&
        (!value->FromDisk() || n != int32_t(kCopySize) || std::memcmp(bytes, copy.data(), kCopySize) != 0))
        std::abort();
    value->Release();
    return 0;
}
