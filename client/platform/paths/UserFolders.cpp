/*
 * Turns environment variables into per-user folders that are created and checked before their path
 * is returned. XdgFolder takes the XDG variable, then HOME, then the temporary folder, and passes
 * its choice to MakePrivateFolder. The choice rests on which variables are set, not on which
 * folder works: one that is refused gives an empty result, without trying the next. Logs differ,
 * as ProgramLogFolder does fall back to the state folder when the one beside the program fails
 * IsOwnFolder.
 */
#include "platform/paths/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kiv::platform {
namespace {

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// An absolute folder from the environment, or empty.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A relative value counts as unset, so the result does not depend on the current directory.
    return value && *value == '/' ? WithoutTrailingSlashes(value) : std::string();
}

}  // namespace

bool MakePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') {
        errno = EINVAL;
        return false;
    }
    // For "/home/u/.local" this tries "/home" and "/home/u". Failures are ignored because parents
    // usually exist already, and a level that is really missing makes the mkdir below fail.
    for (std::size_t p = folder.find('/', 1); p != std::string::npos; p = folder.find('/', p + 1))
        mkdir(folder.substr(0, p).c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // EEXIST says only that something has the name, so its kind and owner are tested here. With
    // lstat a link is refused even when it leads to a folder of the user's.
    if (lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        errno = EACCES;
        return false;
    }
    return (st.st_mode & 077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

std::string UserTempFolder() {
    std::string base = AbsoluteFromEnvironment("TMPDIR");
    if (base.empty()) base = "/tmp";
    // With "/" as the base, the join below gives "/kiv-1000" for uid 1000 instead of "//kiv-1000".
    if (base == "/") base.clear();
    std::string folder = base + "/kiv-" + std::to_string(getuid());
    return MakePrivateFolder(folder) ? folder : std::string();
}

namespace {

// $<variable>/<leaf>, else $HOME/<homeBase>/<leaf>, else the temporary folder/<tempLeaf>; made
// private, or empty.
std::string XdgFolder(const char* variable, const char* homeBase, const char* leaf, const char* tempLeaf) {
    std::string folder = AbsoluteFromEnvironment(variable);
    if (!folder.empty()) {
        folder += std::string("/") + leaf;
    } else if (std::string home = AbsoluteFromEnvironment("HOME"); !home.empty()) {
        folder = home + "/" + homeBase + "/" + leaf;
    } else {
        const std::string temp = UserTempFolder();
        if (temp.empty()) return {};
        folder = temp + "/" + tempLeaf;
    }
    return MakePrivateFolder(folder) ? folder : std::string();
}

}  // namespace

std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state", "kiv", "state"); }

std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share", "kiv", "data"); }

std::string UserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache", "kiv", "cache"); }

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config", "Norvane/Quorvel", "config"); }

std::string ProgramLogFolder(const std::string& programFolder) {
    if (!programFolder.empty()) {
        const std::string beside = WithoutTrailingSlashes(programFolder) + "/log";
        mkdir(beside.c_str(), 0700);
        // This test decides, whether mkdir made the folder or found it. A mode of 0755 passes and
        // 0775 does not; unlike MakePrivateFolder, it changes nothing.
        if (IsOwnFolder(beside)) return beside;
    }
    const std::string state = UserStateFolder();
    if (state.empty()) return {};
    const std::string folder = state + "/log";
    return MakePrivateFolder(folder) ? folder : std::string();
}

bool IsOwnFolder(const std::string& folder) {
    struct stat st {};
    // access also notices a read-only file system, which the mode bits do not show.
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace kiv::platform
