/*
 * Finds, reads and replaces files below one configured folder and sends their bytes to a client.
 * Read goes through Inside, which compares the resolved path with root_, fixed in the constructor;
 * an empty root_ finds and writes nothing. Failures come back as false, and Read adds a text that
 * says why.
 */
#include "agent/ServedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "agent/Connection.h"
#include "kivnet/wire/WireItems.h"
#include "platform/posix/PosixCalls.h"

namespace kva {
namespace {

namespace platform = kiv::platform;

constexpr size_t kPartSize = 1u << 20;

std::string Native(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

ServedFolder::ServedFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code e;
    const std::filesystem::path resolved = std::filesystem::canonical(folder, e);
    // A folder that is not there serves nothing, but is still configured: its requests say so.
    root_ = e ? std::filesystem::absolute(folder).lexically_normal().string() : resolved.string();
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::optional<std::string> ServedFolder::Inside(const std::string& relative) const {
    if (root_.empty() || relative.empty()) return std::nullopt;
    const std::string native = Native(relative);
    // Joining an absolute path would replace the root altogether. The test follows Native, so a
    // leading "\" is refused too.
    if (native.front() == '/') return std::nullopt;
    std::error_code e;
    const std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(root_) / native, e);
    if (e) return std::nullopt;
    const std::string path = resolved.string();
    // The separator is tested as well as the prefix: with root "/srv/up", the path "/srv/up2/a"
    // has the same first 7 characters but "2" after them. The length test comes first, so that
    // index exists.
    if (path.size() <= root_.size() + 1 || path.compare(0, root_.size(), root_) != 0 || path[root_.size()] != '/')
        return std::nullopt;
    if (!std::filesystem::is_regular_file(resolved, e)) return std::nullopt;
    return path;
}

bool ServedFolder::Read(const std::string& relative, std::string& bytes, std::string& why) const {
    const std::optional<std::string> path = Inside(relative);
    if (!path) {
        why = "файл " + relative + " не найден";
        return false;
    }
    // The resolved path has no links left: one put there since is not followed.
    const platform::UniqueFd fd = platform::OpenFile(path->c_str(), O_RDONLY);
    struct stat st {};
    // Size and type are taken from the open descriptor, so they describe the very file that is
    // read, and the bound holds before memory is set aside.
    if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "файл " + relative + " не читается";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxServedFile) {
        why = "файл " + relative + " больше " + std::to_string(kMaxServedFile >> 20) + " МиБ";
        return false;
    }
    bytes.assign(static_cast<size_t>(st.st_size), '\0');
    // A file that shrank meanwhile fails here, leaving bytes partly filled; they count only when
    // the result is true.
    if (platform::ReadFull(fd.Get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        why = "файл " + relative + " прочитан не полностью";
        return false;
    }
    return true;
}

bool ServedFolder::Write(const std::string& relative, const std::string& bytes) const {
    if (root_.empty()) return false;
    const std::string path = root_ + "/" + Native(relative);
    // The temporary file lies beside its target because a rename replaces at once only within one
    // file system. It is synced first, so the new name does not come to stand for data not yet on
    // disk.
    const std::string temporary = path + ".new";
    bool written = false;
    {
        const platform::UniqueFd fd = platform::OpenFile(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        written = fd && platform::WriteAll(fd.Get(), bytes.data(), bytes.size()) && ::fsync(fd.Get()) == 0;
    }
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void SendInParts(RequestContext& request, const std::string& bytes) {
    uint32_t flags = kivnet::kResultDelivering;
    // 2.5 MiB go out as parts of 1, 1 and 0.5 MiB, with the flag on the first alone. Empty bytes
    // send no part, just the end.
    for (size_t at = 0; at < bytes.size(); at += kPartSize) {
        request.Part(std::string_view(bytes).substr(at, kPartSize), flags);
        flags = 0;
    }
    request.End();
}

}  // namespace kva
