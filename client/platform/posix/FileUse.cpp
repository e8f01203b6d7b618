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

#include "platform/posix/PosixCalls.h"

namespace kiv::platform {
namespace {

bool LockedByAnybody(int fd) noexcept {
    struct flock probe {};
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
    if (!fdFolder) return false;
    DIR* entries = fdopendir(fdFolder.Get());
    if (!entries) return false;
    fdFolder.Release();
    bool holds = false;
    while (dirent* e = readdir(entries)) {
        if (!IsNumber(e->d_name)) continue;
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

bool OpenedByAnotherProcess(const struct stat& file) noexcept {
    UniqueFd procFd = OpenFile("/proc", O_RDONLY | O_DIRECTORY, 0, Links::Follow);
    if (!procFd) return false;
    const int proc = procFd.Get();
    DIR* pids = fdopendir(dup(proc));
    if (!pids) return false;
    const uid_t me = getuid();
    char self[32];
    std::snprintf(self, sizeof self, "%d", static_cast<int>(getpid()));
    bool held = false;
    while (dirent* e = readdir(pids)) {
        if (!IsNumber(e->d_name) || std::strcmp(e->d_name, self) == 0) continue;
        struct stat owner {};
        if (fstatat(proc, e->d_name, &owner, 0) != 0 || owner.st_uid != me) continue;
        if (ProcessHolds(proc, e->d_name, file)) {
            held = true;
            break;
        }
    }
    closedir(pids);
    return held;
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
        errno = S_ISLNK(st.st_mode) ? ELOOP : EISDIR;
        return false;
    }
    state.writeTime = st.st_mtim;
    state.size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool IsFileInUse(const char* path) noexcept {
    UniqueFd fd = OpenFile(path, O_RDONLY | O_NONBLOCK);
    if (!fd) return false;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return LockedByAnybody(fd.Get()) || OpenedByAnotherProcess(st);
}

}  // namespace kiv::platform
