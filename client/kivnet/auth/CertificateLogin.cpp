#include "kivnet/auth/CertificateLogin.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kivnet/adt/streams/File.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/auth/PrivateKeySigner.h"
#include "platform/posix/PosixCalls.h"

namespace kivnet {

namespace {

constexpr size_t kMaxPath = 260;
constexpr off_t kMaxKeyFile = 1 << 20;

std::string Cut(std::string path) {
    if (path.size() > kMaxPath) path.resize(kMaxPath);
    return path;
}

// The whole file, or false when it cannot be opened or is not the user's private file (logged).
bool ReadKeyFile(const std::string& path, std::string& text) {
    kiv::platform::UniqueFd fd = kiv::platform::OpenFile(path.c_str(), O_RDONLY, 0, kiv::platform::Links::Follow);
    struct stat info {};
    if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        adt::LogWrite(adt::kLogError, "Невозможно открыть сертификат: " + path);
        return false;
    }
    if ((info.st_mode & 077) != 0 || info.st_uid != geteuid()) {
        adt::LogWrite(adt::kLogError, "Сертификат доступен другим пользователям (нужны права 0600): " + path);
        return false;
    }
    if (info.st_size > kMaxKeyFile) {
        errno = EFBIG;
        adt::ThrowFileError(path.c_str());
    }
    text.assign(static_cast<size_t>(info.st_size), '\0');
    const ssize_t n = kiv::platform::ReadFull(fd.Get(), text.data(), text.size());
    if (n < 0) adt::ThrowFileError(path.c_str());
    text.resize(static_cast<size_t>(n));
    return true;
}

}  // namespace

std::string LoginKeyFilePath(const std::string& keysFolder, const std::string& keyName, const std::string& host) {
    const std::string base = keysFolder + "/" + keyName;
    if (!host.empty()) {
        std::string candidate = Cut(base + "@" + host + ".ppk");
        if (adt::FileNameExists(candidate.c_str())) return candidate;
    }
    return Cut(base + ".ppk");
}

bool SignLoginChallenge(const std::string& keysFolder, const std::string& keyName, const std::string& host,
                        std::string_view challenge, std::string& signature) {
    const std::string path = LoginKeyFilePath(keysFolder, keyName, host);
    if (!adt::FileNameExists(path.c_str())) {
        adt::LogWrite(adt::kLogError, "Отсутствует сертификат: " + path);
        return false;
    }
    std::string text;
    if (!ReadKeyFile(path, text)) return false;
    signature.assign(kLoginSignatureSize, '\0');
    int32_t size = 0;
    const bool signed_ = SignWithPrivateKey(text.c_str(), reinterpret_cast<const uint8_t*>(challenge.data()),
                                            static_cast<uint32_t>(challenge.size()),
                                            reinterpret_cast<uint8_t*>(signature.data()), kLoginSignatureSize, size);
    OPENSSL_cleanse(text.data(), text.size());
    if (signed_) {
        signature.resize(static_cast<size_t>(size));
        return true;
    }
    const std::string error(signature.c_str());
    if (!error.empty()) adt::LogWrite(adt::kLogError, "createEddsaSign: " + error);
    return false;
}

}  // namespace kivnet
