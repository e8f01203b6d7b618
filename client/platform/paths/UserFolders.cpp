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
    return value && *value == '/' ? WithoutTrailingSlashes(value) : std::string();
}

}  // namespace

bool MakePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') {
        errno = EINVAL;
        return false;
    }
    for (std::size_t p = folder.find('/', 1); p != std::string::npos; p = folder.find('/', p + 1))
        mkdir(folder.substr(0, p).c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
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
    if (base == "/") base.clear();
    std::string folder = base + "/kiv-" + std::to_string(getuid());
    return MakePrivateFolder(folder) ? folder : std::string();
}

std::string UserStateFolder() {
    std::string folder = AbsoluteFromEnvironment("XDG_STATE_HOME");
    if (!folder.empty()) {
        folder += "/kiv";
    } else if (std::string home = AbsoluteFromEnvironment("HOME"); !home.empty()) {
        folder = home + "/.local/state/kiv";
    } else {
        const std::string temp = UserTempFolder();
        if (temp.empty()) return {};
        folder = temp + "/state";
    }
    return MakePrivateFolder(folder) ? folder : std::string();
}

std::string ProgramLogFolder(const std::string& programFolder) {
    if (!programFolder.empty()) {
        const std::string beside = WithoutTrailingSlashes(programFolder) + "/log";
        mkdir(beside.c_str(), 0700);
        struct stat st {};
        if (lstat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(beside.c_str(), W_OK | X_OK) == 0)
            return beside;
    }
    const std::string state = UserStateFolder();
    if (state.empty()) return {};
    const std::string folder = state + "/log";
    return MakePrivateFolder(folder) ? folder : std::string();
}

}  // namespace kiv::platform
