/*
 * Turns a path supplied from outside into a file that may be opened, or raises. Reading and
 * writing take the same route: Confine resolves the folder and tests it against the roots,
 * OpenPlain opens the result and checks the descriptor, and only then are bytes moved.
 * ScriptFileConfinement builds the roots and the size limit from the registry and keeps nothing,
 * so each call reads the settings anew.
 */
#include "rtl/tools/files/ConfinedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/tools/system/RegUtils.h"

namespace kiv {

EFileAccessDenied::EFileAccessDenied(const std::string& path) : Exception("Доступ к файлу запрещен: " + path) {}

namespace {

// Empty when the path does not resolve, for instance because it does not exist; callers treat that
// as no match.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

// The separator test keeps sibling folders apart: with the folder "/srv/a", "/srv/a/x" passes,
// while "/srv/ab/x" has "b" where the "/" must stand. The folder must come without a trailing "/",
// as realpath returns it.
bool IsUnder(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The path with its folder resolved, when it names a file inside one of the roots; else raises.
std::string Confine(const std::string& given, const TFileConfinement& confinement) {
    std::string path = given;
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    // "x" gives the folder ".", "/x" gives "/", and "a/b/x" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is not resolved later, so one that stands for a folder has to be refused here.
    if (name.empty() || name == "." || name == "..") throw EFileAccessDenied(given);
    const std::string realFolder = RealPath(folder);
    if (realFolder.empty()) throw EFileAccessDenied(given);
    const std::string file = (realFolder == "/" ? "" : realFolder) + "/" + name;
    // Roots are resolved too, since a root reached through a link would never match the resolved
    // folder. A root that does not exist is skipped, and an empty list refuses every path.
    for (const std::string& root : confinement.roots) {
        const std::string realRoot = RealPath(root);
        if (!realRoot.empty() && IsUnder(file, realRoot)) return file;
    }
    throw EFileAccessDenied(given);
}

// Raises unless what stands at the path now (when anything does) is a plain file, not a link.
void RefuseOtherThanPlainFile(const std::string& file, const std::string& given) {
    struct stat st {};
    // A failing lstat passes, so a missing file gets as far as the open, which creates it or
    // reports the error.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw EFileAccessDenied(given);
}

// The file opened without following a link and without waiting on a FIFO; it must be plain.
platform::UniqueFd OpenPlain(const std::string& file, const std::string& given, int flags, const char* verb,
                             struct stat& st) {
    // Tested before the open because merely opening a device can have an effect.
    RefuseOtherThanPlainFile(file, given);
    platform::UniqueFd fd = platform::OpenFile(file.c_str(), flags | O_NONBLOCK, 0600, platform::Links::NoFollow);
    if (!fd) {
        if (errno == ELOOP) throw EFileAccessDenied(given);
        throw EFOpenError(verb + given + "\". " + std::strerror(errno));
    }
    // The path may have changed since the lstat, so the descriptor itself is tested. This also
    // fills st, whose size ReadConfinedFile relies on.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw EFileAccessDenied(given);
    return fd;
}

}  // namespace

TFileConfinement ScriptFileConfinement() {
    TFileConfinement out;
    const std::string roots = StringFromRegistry(kConfinedFilesKey, kConfinedFileRootsValue, HKEY_LOCAL_MACHINE);
    for (size_t start = 0; start <= roots.size();) {
        size_t end = roots.find(':', start);
        if (end == std::string::npos) end = roots.size();
        // Empty and relative entries are dropped: "/a::b:/c" gives "/a" and "/c".
        if (end > start && roots[start] == '/') out.roots.push_back(roots.substr(start, end - start));
        start = end + 1;
    }
    // Also reached when the setting is present but holds no absolute folder.
    if (out.roots.empty()) {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') out.roots.emplace_back(home);
        for (const std::string& folder : {platform::UserTempFolder(), platform::UserCacheFolder()})
            if (!folder.empty()) out.roots.push_back(folder);
    }
    const std::string limit = StringFromRegistry(kConfinedFilesKey, kConfinedFileSizeLimitValue, HKEY_LOCAL_MACHINE);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(limit.data(), limit.data() + limit.size(), value);
    // The whole text must be one positive number: "1024" is taken, while "1024k", "0", an empty
    // text or an overflowing number gives the default.
    out.sizeLimit =
        error == std::errc() && end == limit.data() + limit.size() && value > 0 ? value : kDefaultConfinedFileSizeLimit;
    return out;
}

std::vector<uint8_t> ReadConfinedFile(const std::string& path, const TFileConfinement& confinement) {
    const std::string file = Confine(path, confinement);
    struct stat st {};
    platform::UniqueFd fd = OpenPlain(file, path, O_RDONLY, "Cannot open file \"", st);
    // Tested before the buffer is allocated. With a limit of 0 only an empty file passes.
    if (st.st_size > confinement.sizeLimit) throw EFileAccessDenied(path);
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    const ssize_t n = platform::ReadFull(fd.Get(), bytes.data(), bytes.size());
    if (n < 0) throw EStreamError("Stream read error: " + path + ": " + std::strerror(errno));
    // The file may have shrunk since its size was taken.
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

void WriteConfinedFile(const std::string& path, std::span<const uint8_t> bytes, const TFileConfinement& confinement) {
    const std::string file = Confine(path, confinement);
    struct stat st {};
    platform::UniqueFd fd = OpenPlain(file, path, O_WRONLY | O_CREAT, "Cannot create file \"", st);
    // Emptied only now, after OpenPlain has accepted the descriptor; O_TRUNC in the open would act
    // before that check. The size limit does not apply to writes.
    if (::ftruncate(fd.Get(), 0) != 0 || !platform::WriteAll(fd.Get(), bytes.data(), bytes.size()))
        throw EStreamError("Stream write error: " + path + ": " + std::strerror(errno));
}

}  // namespace kiv
