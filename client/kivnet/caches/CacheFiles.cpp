/*
 * Builds the paths of cached files and measures files already there. A file name grows from the
 * cache root through the caller's folder parts and the id's bucket, and each folder is made as
 * soon as its name is added, so a parent exists before its child. Reading takes a finished name
 * and makes no folders.
 */
#include "kivnet/caches/CacheFiles.h"

#include <zlib.h>

#include <cstring>
#include <exception>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "platform/paths/UserFolders.h"

namespace kivnet {

namespace {

constexpr uint32_t kReadBlock = 16384;

void AddFolder(std::string& path, std::string_view part) {
    if (path.empty() || path.back() != '/') path += '/';
    path.append(part.data(), part.size());
    adt::MakeDirectory(path.c_str());
}

}  // namespace

uint32_t CacheBucket(double id) noexcept {
    uint64_t bits;
    // The id is spread by its bit pattern, not its numeric value: 1.0 is 0x3FF0000000000000, so 0
    // XOR 0x3FF00000 mod 97 gives bucket 27.
    std::memcpy(&bits, &id, sizeof bits);
    return (static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32)) % 97u;
}

std::string CacheRoot() {
    std::string root = kiv::platform::UserCacheFolder();
    if (root.empty()) adt::ThrowFileError("KIV_CACHE");
    AddFolder(root, "KIV_CACHE");
    return root;
}

std::string CacheFileName(const char* folder, double id) {
    std::string path = CacheRoot();
    std::string_view rest = folder ? std::string_view(folder) : std::string_view();
    while (!rest.empty()) {
        // Both slashes separate parts, so a ".." behind a backslash is caught as well.
        const size_t cut = rest.find_first_of("/\\");
        const std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") adt::ThrowFileErrorFmt("\"%s\": недопустимая папка кэша", folder);
        AddFolder(path, part);
    }
    adt::StringBuilder text;
    text.AppendUnsigned(CacheBucket(id));
    AddFolder(path, std::string_view(text.c_str(), text.Length()));
    text.Clear();
    text.AppendDouble(id).Append(".data");
    path += '/';
    path.append(text.c_str(), text.Length());
    return path;
}

bool ReadCacheFile(const std::string& name, uint32_t& size, uint32_t& checksum) {
    adt::File file;
    // On this way out size and checksum keep whatever the caller had in them.
    if (!file.TryOpen(name.c_str(), adt::kFileAccessRead | adt::kFileShareRead)) return false;
    uint8_t block[kReadBlock];
    uLong adler = adler32(0L, Z_NULL, 0);
    size = 0;
    for (;;) {
        const uint32_t n = file.Read(block, sizeof block);
        if (n == 0) break;
        size += n;
        // The sum runs on from block to block and equals one taken over the whole file. An empty
        // file gives size 0 and checksum 1.
        adler = adler32(adler, block, n);
    }
    checksum = static_cast<uint32_t>(adler);
    return true;
}

bool TempFolderAvailable(std::string& errorText) {
    const std::string temp = kiv::platform::UserTempFolder();
    if (temp.empty() || !adt::FileNameExists(temp.c_str())) {
        errorText = "не доступен каталог для временных файлов: " + temp;
        return false;
    }
    try {
        (void)CacheRoot();
    } catch (const std::exception&) {
        // The cache root is only made in passing here; its failure shows where it is used.
    }
    return true;
}

}  // namespace kivnet
