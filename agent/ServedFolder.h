// A folder of kva's configuration whose files kva hands to clients (client updates, folder
// renewals): every path kva opens there is resolved (links included) and must stay inside the
// folder; files are read whole, with a bound, and sent in parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kva {

class RequestContext;

// The most bytes of one served file.
inline constexpr uint64_t kMaxServedFile = 512u << 20;

class ServedFolder {
public:
    // folder as configured; an empty folder serves nothing.
    explicit ServedFolder(const std::string& folder);
    bool Configured() const { return !root_.empty(); }

    // The resolved path of relative (native or "\" separators) when it names an existing regular
    // file inside the folder, else none.
    std::optional<std::string> Inside(const std::string& relative) const;
    // The whole file, when it is inside the folder, a regular file and at most kMaxServedFile;
    // false (why set, UTF-8) otherwise.
    bool Read(const std::string& relative, std::string& bytes, std::string& why) const;
    // Writes bytes to relative inside the folder, replacing it at once (a temporary file renamed).
    bool Write(const std::string& relative, const std::string& bytes) const;

private:
    std::string root_;  // resolved, without a trailing "/"
};

// The reply of a served file: parts of at most 1 MiB, the first flagged as being delivered, so
// that a large file streams, then the end.
void SendInParts(RequestContext& request, const std::string& bytes);

}  // namespace kva
