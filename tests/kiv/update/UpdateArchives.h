// ZIP archives for the update tests, made by the client's own writer: entries with content, an
// optional Unix mode (a symbolic link, an executable), and names patched afterwards into forms the
// writer would not make (a backslash, a NUL).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/tools/streams/Streams.h"
#include "rtl/zip/ZipIO.h"

namespace kiv::test {

struct TArchiveEntry {
    std::string name;
    std::string content;
    uint32_t unixMode = 0;  // 0: none recorded (a DOS entry)
};

inline std::vector<uint8_t> MakeArchive(const std::vector<TArchiveEntry>& entries,
                                        TCompressionLevel level = TCompressionLevel::CompressionDefault) {
    TMemoryStream out;
    {
        TZipWriter writer(&out, true);
        for (const TArchiveEntry& e : entries) {
            writer.NextEntry(e.name, level, 0);
            if (!e.content.empty()) writer.Write(e.content.data(), static_cast<int64_t>(e.content.size()));
        }
        writer.Finish();
    }
    std::vector<uint8_t> bytes = out.TakeBytes();
    // The i-th central header belongs to the i-th entry: "made by" Unix and the mode above. The
    // headers are walked from the directory's start the end record names (the writer adds no
    // comment), never looked for by their signature, which the entries' bytes may hold too.
    TEndOfCentralDir end;
    std::memcpy(&end, bytes.data() + bytes.size() - sizeof end, sizeof end);
    size_t at = end.offset_of_start_of_central_directory;
    for (size_t entry = 0; entry < entries.size() && at + sizeof(TCentralFileHeader) <= bytes.size(); ++entry) {
        TCentralFileHeader h;
        std::memcpy(&h, bytes.data() + at, sizeof h);
        if (h.signature != kCentralFileHeaderSignature) break;
        if (const uint32_t mode = entries[entry].unixMode) {
            h.version_made_by = static_cast<uint16_t>((3 << 8) | 20);
            h.external_file_attributes = mode << 16;
            std::memcpy(bytes.data() + at, &h, sizeof h);
        }
        at += sizeof h + h.filename_length + h.extra_field_length + h.file_comment_length;
    }
    return bytes;
}

// Every occurrence of from (a name of the same length) made to.
inline std::vector<uint8_t> PatchNames(std::vector<uint8_t> bytes, const std::string& from, const std::string& to) {
    for (size_t at = 0; at + from.size() <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, from.data(), from.size()) == 0)
            std::memcpy(bytes.data() + at, to.data(), to.size());
    return bytes;
}

inline constexpr uint32_t kRegularFile = S_IFREG | 0644;
inline constexpr uint32_t kExecutableFile = S_IFREG | 0755;
inline constexpr uint32_t kSymbolicLink = S_IFLNK | 0777;

}  // namespace kiv::test
