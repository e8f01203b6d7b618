// Files that code from outside the program names (scripts come from the server): only a plain file
// inside one of a few root folders may be read or written. The folder part of a path is resolved
// (links in it followed) before the test, the file itself must not be a link, and devices, FIFOs and
// sockets are refused; a file larger than the limit is refused before anything of it is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/Streams.h"

namespace kiv {

// The file lies outside the roots or is not a plain file: "Доступ к файлу запрещен: " + path.
class EFileAccessDenied : public Exception {
public:
    explicit EFileAccessDenied(const std::string& path);
    const char* ClassName() const noexcept override { return "EFileAccessDenied"; }
};

struct TFileConfinement {
    std::vector<std::string> roots;  // absolute folders
    int64_t sizeLimit = 0;           // bytes a file read may have at most
};

// The machine-wide settings under kConfinedFilesKey: "ScriptFileRoots" (folders separated by ":")
// and "ScriptFileSizeLimit" (bytes, decimal). Without them: the user's home folder and the
// client's private temporary and cache folders, and 256 MiB.
inline constexpr std::string_view kConfinedFilesKey = "Software\\Norvane\\Quorvel\\5.x";
inline constexpr std::string_view kConfinedFileRootsValue = "ScriptFileRoots";
inline constexpr std::string_view kConfinedFileSizeLimitValue = "ScriptFileSizeLimit";
inline constexpr int64_t kDefaultConfinedFileSizeLimit = int64_t{256} << 20;
TFileConfinement ScriptFileConfinement();

// The whole file. Raises EFileAccessDenied, or EFOpenError / EStreamError when the file cannot be
// opened or read.
std::vector<uint8_t> ReadConfinedFile(const std::string& path, const TFileConfinement& confinement);
// Creates the file (0600) or empties it and writes the bytes; raises as above.
void WriteConfinedFile(const std::string& path, std::span<const uint8_t> bytes, const TFileConfinement& confinement);

}  // namespace kiv
