/*
 * Keeps an error record for each thread beside errno, settles once which providers exist, and
 * reads files and folders for the key containers. SetCryptoError writes its code to both places,
 * and CryptoErrorMessage gives the text out only for that same code, so an old message is not
 * paired with a newer error. The provider list is built on first use from the outcome of the GOST
 * load and stays unchanged afterwards, which is why FindCryptoProvider can hand out pointers into
 * it.
 */
#include "platform/crypto/CryptoPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/paths/UserFolders.h"
#include "platform/posix/PosixCalls.h"

namespace kiv::platform {
namespace {

constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

struct ThreadError {
    uint32_t code = 0;
    std::string message;
};

ThreadError& LastError() {
    thread_local ThreadError error;
    return error;
}

}  // namespace

void SetCryptoError(uint32_t code, const std::string& message) {
    ThreadError& error = LastError();
    error.code = code;
    error.message = message;
    // The cast wraps codes above 0x7FFFFFFF: 0x80090016 is stored as -2146893802, so a test of
    // errno has to cast the constant to int as well.
    errno = static_cast<int>(code);
}

void SetCryptoErrorFromOpenSsl(uint32_t code) {
    const unsigned long failure = ERR_get_error();
    const char* reason = failure ? ERR_reason_error_string(failure) : nullptr;
    ERR_clear_error();
    SetCryptoError(code, reason ? reason : "");
}

void ClearCryptoError() noexcept {
    LastError().code = 0;
    LastError().message.clear();
    errno = 0;
}

const char* CryptoErrorMessage(uint32_t code) noexcept {
    const ThreadError& error = LastError();
    if (code == 0 || error.code != code || error.message.empty()) return nullptr;
    return error.message.c_str();
}

bool GostAvailable() {
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        // The default provider must stay available beside it: try_load with retain_fallbacks.
        OSSL_PROVIDER* gost = OSSL_PROVIDER_try_load(nullptr, "gostprov", 1);
        available = gost != nullptr;
        // A failed load leaves errors in OpenSSL's queue, and SetCryptoErrorFromOpenSsl would
        // report the earliest of them as the reason for a later, unrelated failure.
        ERR_clear_error();
    });
    return available;
}

const std::vector<CryptoProvider>& CryptoProviders() {
    static const std::vector<CryptoProvider> providers = [] {
        std::vector<CryptoProvider> list{{kProviderOpenSsl, "OpenSSL Default Provider"}};
        if (GostAvailable()) {
            list.push_back({kProviderGost256, "OpenSSL GOST R 34.10-2012 (256)"});
            list.push_back({kProviderGost512, "OpenSSL GOST R 34.10-2012 (512)"});
        }
        return list;
    }();
    return providers;
}

const CryptoProvider* FindCryptoProvider(int32_t type, const char* name) {
    bool typeKnown = false;
    for (const CryptoProvider& provider : CryptoProviders()) {
        if (provider.type != type) continue;
        typeKnown = true;
        if (name == nullptr || *name == '\0' || provider.name == name) return &provider;
    }
    // Type 80 with an unknown name gives kCryptBadProvider when GOST has loaded, but
    // kCryptBadProviderType when it has not, since the list then holds no entry of that type.
    SetCryptoError(typeKnown ? kCryptBadProvider : kCryptBadProviderType, "");
    return nullptr;
}

std::string CryptoFolder() {
    const std::string data = UserDataFolder();
    if (data.empty()) return {};
    std::string folder = data + "/crypto";
    if (!MakePrivateFolder(folder)) return {};
    return folder;
}

bool IsPlainName(const std::string& name) {
    // An empty name would lead to the parent folder itself and ".." to the one above it; names
    // such as ".a" or "a..b" pass.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool ReadSmallFile(const std::string& path, std::vector<uint8_t>& bytes, bool privateOnly) {
    UniqueFd fd = OpenFile(path.c_str(), O_RDONLY, 0, Links::NoFollow);
    if (!fd) return false;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // The mode comes from the open descriptor, so it belongs to the very file read below. Any
    // group or other bit counts: 0600 passes, 0640 and 0601 do not.
    if (privateOnly && (st.st_mode & 077) != 0) {
        SetCryptoError(kCryptKeysetNotFound, "");
        return false;
    }
    if (st.st_size > kMaxFileSize) {
        errno = EFBIG;
        return false;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    const ssize_t n = ReadFull(fd.Get(), bytes.data(), bytes.size());
    if (n < 0) return false;
    bytes.resize(static_cast<size_t>(n));
    return true;
}

bool ListFolder(const std::string& folder, bool dirs, std::vector<std::string>& names) {
    names.clear();
    UniqueFd fd = OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY, 0, Links::NoFollow);
    if (!fd) return false;
    DIR* dir = fdopendir(fd.Get());
    if (!dir) return false;
    // The stream owns the descriptor from here and closedir closes it; without the release it
    // would be closed twice.
    fd.Release();
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry that vanished since readdir is skipped, and a link is judged as a link, so it
        // matches neither kind.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (dirs ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace kiv::platform
