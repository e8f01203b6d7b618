/*
 * Keeps the folders remembered per file group, tidies path text and tests whether a file exists
 * within a time limit. Group folders go through the registry under keys supplied by an installed
 * callback; until one is installed, reads give an empty text and writes do nothing. The system and
 * user tables are separate from that and live only in memory. The existence test shares a small
 * pool of probes that outlived their callers' wait.
 */
#include "rtl/tools/files/PathUtils.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "platform/paths/UserFolders.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/sync/UriExists.h"

namespace kiv {

namespace {

std::array<std::string, kTempPathGroups> systemGroupPaths, userGroupPaths;
std::mutex keysMutex;
TGroupPathKeys groupPathKeys;

// Not range-checked, so kTempPathGroups must grow along with the enum.
size_t Index(TTempPathGroup group) { return static_cast<size_t>(group); }

// The ordinal is part of the stored name, tpSchemes being "GroupPath2", so reordering the enum
// would attach saved folders to other groups.
std::string GroupValueName(TTempPathGroup group) { return "GroupPath" + std::to_string(Index(group)); }

bool Keys(std::string& load, std::string& store) {
    TGroupPathKeys keys;
    {
        // Only the copy is made under the lock; the callback runs outside it and may therefore
        // call SetGroupPathKeys without a deadlock.
        std::lock_guard<std::mutex> lock(keysMutex);
        keys = groupPathKeys;
    }
    return keys && keys(load, store);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

constexpr size_t kExistenceSlots = 10;
std::array<std::shared_ptr<TTimedProbe>, kExistenceSlots> existencePool;

bool IsExistingFile(const std::string& path) {
    std::optional<mode_t> mode = PathAttributes(path);
    // Only folders are excluded; a device or a FIFO counts as an existing file.
    return mode && !S_ISDIR(*mode);
}

}  // namespace

std::string GetSystemGroupPath(TTempPathGroup group) { return systemGroupPaths[Index(group)]; }
void SetSystemGroupPath(TTempPathGroup group, const std::string& path) { systemGroupPaths[Index(group)] = path; }
std::string GetUserGroupPath(TTempPathGroup group) { return userGroupPaths[Index(group)]; }
void SetUserGroupPath(TTempPathGroup group, const std::string& path) { userGroupPaths[Index(group)] = path; }

void SetGroupPathKeys(TGroupPathKeys keys) {
    std::lock_guard<std::mutex> lock(keysMutex);
    groupPathKeys = std::move(keys);
}

bool KernelGroupPathKeys(std::string& loadKey, std::string& storeKey) {
    // The local pointer holds the kernel across both calls.
    const ComPtr<IKivoraKernel> kernel = QuorvelKernel;
    if (!kernel) return false;
    loadKey = kernel->GetLoadRegPath();
    storeKey = kernel->GetStoreRegPath();
    return true;
}

std::string GetGroupPath(TTempPathGroup group) {
    std::string load, store;
    if (!Keys(load, store)) return {};
    return StringFromRegistry(load, GroupValueName(group), HKEY_CURRENT_USER);
}

void SetGroupPath(const std::string& path, TTempPathGroup group) {
    std::string load, store;
    if (Keys(load, store)) StringToRegistry(store, GroupValueName(group), path, HKEY_CURRENT_USER);
}

void SetDefaultGroupPath(TTempPathGroup group, const std::string& path) {
    // The test reads the load key, while the write goes to the store key.
    if (GetGroupPath(group).empty()) SetGroupPath(path, group);
}

void UnquoteString(std::string& s) {
    // With at least 3 characters, one is still left after both removals, so back() is valid. The
    // quotes need not match: "'/a" becomes "/a", while a bare pair of quotes stays as it is.
    if (s.size() < 3) return;
    if (IsQuote(s.front())) s.erase(0, 1);
    if (IsQuote(s.back())) s.pop_back();
}

void CorrectPath(std::string& path) {
    UnquoteString(path);
    // An empty path stays empty, as adding "/" would turn it into the root folder.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
}

std::string GetCorrectPath(std::string path) {
    CorrectPath(path);
    return path;
}

void NormalizePath(std::string& path) {
    for (char& c : path)
        if (c == '\\') c = '/';
}

// Compares whole parts: "a/../b" and "a/.." are found, "a/..b" is not. Only "/" separates, so a
// path that may hold "\" needs NormalizePath first.
bool HasParentFolderPart(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// For a bare name only, because separators are replaced as well: "a/b?.txt" with "_" becomes
// "a_b_.txt".
void CorrectFileNameWithoutPath(std::string& fileName, char replacement) {
    for (char& c : fileName)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = replacement;
}

std::string GetTempKivCachePath() {
    std::string folder = platform::UserCacheFolder() + "/KIV_CACHE";
    // Returned all the same when it cannot be made; its users report their own failure.
    platform::MakePrivateFolder(folder);
    return folder + "/";
}

std::string CreatePathCaption(const std::string& path, const std::string& name, bool readOnly) {
    // Counted in characters, not bytes, as the caption shows them.
    const std::u16string p = QString::fromStdString(path).toStdU16String();
    const size_t P = p.size(), L = QString::fromStdString(name).size();
    std::string caption;
    // The middle case keeps the last 97 - L characters of the path. With P = 120 and L = 20 the
    // cut starts at 43 and leaves 77, so the caption has 5 + 77 + 3 + 20 = 105. There P + L is at
    // least 98 and L at most 96, which keeps the start inside the path.
    if (P + L + 3 <= 100)
        caption = path + " - " + name;
    else if (L + 3 < 100)
        caption = " ... " + QString::fromStdU16String(p.substr(P + L - 97)).toStdString() + " - " + name;
    else
        caption = name;
    if (readOnly) caption += " <Только чтение>";
    return caption;
}

bool FileExistsTimeout(const std::string& path, int timeoutMs, bool& timedOut) {
    // Slots are emptied only here, so a finished probe stays until the next call.
    for (auto& slot : existencePool)
        if (slot && slot->Finished()) slot.reset();
    // The slot is found before the probe starts, so one that times out has a place to go.
    auto free = std::find(existencePool.begin(), existencePool.end(), nullptr);
    if (free == existencePool.end()) {
        Put(TLogLevel::INFO, " FileExistsTimeout: the array of the threads are overflow. ");
        timedOut = false;
        // With all slots taken the caller itself waits, for as long as the system needs, and
        // timeoutMs has no effect.
        return IsExistingFile(path);
    }
    auto probe = TTimedProbe::Start([path] { return IsExistingFile(path); });
    bool result = probe->Wait(timeoutMs, timedOut);
    if (timedOut) *free = std::move(probe);  // kept until it ends
    return result;
}

}  // namespace kiv
