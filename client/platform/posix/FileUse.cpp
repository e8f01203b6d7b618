/*
 * Answers whether a file is in use from three kinds of evidence: record locks, descriptors held by
 * the user's other processes, and their command lines. Both /proc searches share
 * AnotherProcessOfTheUser, which picks the processes and runs a test on each until one succeeds.
 * What cannot be opened or read counts as no evidence, so false means that nothing was found, not
 * that nobody uses the file. GetRegularFileState stands apart and reports only time and size.
 */
#include "platform/posix/FileUse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/PosixCalls.h"

namespace kiv::platform {
namespace {

bool LockedByAnybody(int fd) noexcept {
    struct flock probe {};
    // A write lock conflicts with read and write locks alike, and a length of 0 reaches to the end
    // of the file, so one probe covers the whole file. The probe belongs to this descriptor's open
    // file description, so record locks the calling process took through another one count as
    // well.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

bool IsNumber(const char* s) noexcept {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// One process's descriptors: any of them naming the file (device and inode).
bool ProcessHolds(int proc, const char* pid, const struct stat& file) noexcept {
    const std::string path = std::string(pid) + "/fd";
    UniqueFd fdFolder = OpenFileAt(proc, path.c_str(), O_RDONLY | O_DIRECTORY, 0, Links::Follow);
    // The process may have ended, or its descriptors may be closed to this user; either way it
    // counts as not holding the file.
    if (!fdFolder) return false;
    DIR* entries = fdopendir(fdFolder.Get());
    if (!entries) return false;
    fdFolder.Release();
    bool holds = false;
    while (dirent* e = readdir(entries)) {
        if (!IsNumber(e->d_name)) continue;
        // Comparing device and inode finds the file under any of its names, including another hard
        // link or a name it had before a rename.
        struct stat target {};
        // The entry is a link to what the descriptor holds: following it names that file.
        if (fstatat(dirfd(entries), e->d_name, &target, 0) == 0 && target.st_dev == file.st_dev &&
            target.st_ino == file.st_ino) {
            holds = true;
            break;
        }
    }
    closedir(entries);
    return holds;
}

// Whether has(proc, pid) is true for a process of this user other than the calling one.
template <class Has>
bool AnotherProcessOfTheUser(Has has) noexcept {
    UniqueFd procFd = OpenFile("/proc", O_RDONLY | O_DIRECTORY, 0, Links::Follow);
    if (!procFd) return false;
    const int proc = procFd.Get();
    // closedir closes the descriptor under its stream, so the stream gets a duplicate and proc
    // stays open for fstatat and for the calls to has.
    DIR* pids = fdopendir(dup(proc));
    if (!pids) return false;
    const uid_t me = getuid();
    char self[32];
    std::snprintf(self, sizeof self, "%d", static_cast<int>(getpid()));
    bool found = false;
    while (dirent* e = readdir(pids)) {
        if (!IsNumber(e->d_name) || std::strcmp(e->d_name, self) == 0) continue;
        struct stat owner {};
        // A process can end between readdir and this call; fstatat then fails and the entry is
        // skipped.
        if (fstatat(proc, e->d_name, &owner, 0) != 0 || owner.st_uid != me) continue;
        if (has(proc, e->d_name)) {
            found = true;
            break;
        }
    }
    closedir(pids);
    return found;
}

// One argument of the process's command line is the path, or its file URI.
bool ProcessNames(int proc, const char* pid, std::string_view path) noexcept {
    const std::string name = std::string(pid) + "/cmdline";
    UniqueFd cmdline = OpenFileAt(proc, name.c_str(), O_RDONLY, 0, Links::Follow);
    if (!cmdline) return false;
    // Arguments beyond the first 64 KiB are not looked at.
    std::string text(65536, '\0');
    size_t size = 0;
    for (;;) {
        const ssize_t n = read(cmdline.Get(), text.data() + size, text.size() - size);
        if (n <= 0) break;
        size += static_cast<size_t>(n);
        if (size == text.size()) break;
    }
    const std::string_view args(text.data(), size);
    constexpr std::string_view kUri = "file://";
    for (size_t at = 0; at < args.size();) {
        // The arguments are separated by zero bytes. For "vim", zero, "/home/u/a.txt", zero, the
        // first ends at 3 and the second runs from 4 to 17; at then becomes 18, the size, and the
        // loop stops. A last argument cut off by the buffer has no zero byte and ends with the
        // text.
        size_t end = args.find('\0', at);
        if (end == std::string_view::npos) end = args.size();
        std::string_view arg = args.substr(at, end - at);
        if (arg.substr(0, kUri.size()) == kUri) arg.remove_prefix(kUri.size());
        if (arg == path) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

bool GetRegularFileState(const char* path, FileState& state) noexcept {
    if (!path || path[0] != '/') {
        errno = EINVAL;
        return false;
    }
    struct stat st {};
    if (lstat(path, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        // A link gives ELOOP and any other kind that is not a regular file gives EISDIR; state is
        // left untouched.
        errno = S_ISLNK(st.st_mode) ? ELOOP : EISDIR;
        return false;
    }
    state.writeTime = st.st_mtim;
    state.size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool IsFileInUse(const char* path) noexcept {
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the type test
    // below could turn it away.
    UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK);
    if (!fd) return false;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The processes are searched only when no lock was found. The descriptor opened above does not
    // count as a use, because the search leaves out the calling process.
    return LockedByAnybody(fd.Get()) ||
           AnotherProcessOfTheUser([&st](int proc, const char* pid) { return ProcessHolds(proc, pid, st); });
}

bool IsNamedByAnotherProgram(const char* path) noexcept {
    if (!path || path[0] != '/') return false;
    const std::string_view wanted(path);
    // The view points into the caller's path, which is enough because the search ends before this
    // function returns.
    return AnotherProcessOfTheUser([wanted](int proc, const char* pid) { return ProcessNames(proc, pid, wanted); });
}

}  // namespace kiv::platform
