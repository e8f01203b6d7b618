#include "platform/crypto/CertStores.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <climits>

#include "platform/crypto/CryptoPlatform.h"
#include "platform/paths/UserFolders.h"

namespace kiv::platform {
namespace {

constexpr const char* kStandardStores[] = {"CA", "MY", "ROOT"};

// The stores' folder, made private; the standard stores are made too when asked for.
std::string StoresFolder(bool withStandardStores) {
    const std::string crypto = CryptoFolder();
    if (crypto.empty()) return {};
    const std::string folder = crypto + "/stores";
    if (!MakePrivateFolder(folder)) return {};
    if (withStandardStores)
        for (const char* name : kStandardStores)
            if (!MakePrivateFolder(folder + "/" + name)) return {};
    return folder;
}

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

bool ListCertificateStores(std::vector<std::string>& names) {
    const std::string folder = StoresFolder(true);
    if (folder.empty()) return false;
    return ListFolder(folder, true, names);
}

bool ReadCertificateStore(const std::string& storeName, std::vector<DerBytes>& certificates,
                          std::vector<std::string>& skipped) {
    certificates.clear();
    skipped.clear();
    if (!IsPlainName(storeName)) {
        SetCryptoError(kCryptNotFound, "");
        return false;
    }
    // A store that is not there yet is not made by reading it.
    const std::string stores = StoresFolder(false);
    if (stores.empty()) return false;
    const std::string folder = stores + "/" + storeName;
    std::vector<std::string> files;
    if (!ListFolder(folder, false, files)) {
        if (errno == ENOENT) SetCryptoError(kCryptNotFound, "");
        return false;
    }
    for (const std::string& file : files) {
        if (EndsWith(file, ".key")) continue;
        std::vector<uint8_t> bytes;
        DerBytes der;
        if (!ReadSmallFile(folder + "/" + file, bytes, false)) {
            skipped.push_back(file + ": " + std::to_string(errno));
            continue;
        }
        if (!CertificateDer(bytes.data(), bytes.size(), der)) {
            skipped.push_back(file + ": not a certificate");
            continue;
        }
        certificates.push_back(std::move(der));
    }
    return true;
}

bool CertificateDer(const uint8_t* data, size_t size, DerBytes& der) {
    der.clear();
    if (data == nullptr || size == 0 || size > static_cast<size_t>(LONG_MAX)) {
        SetCryptoError(kCryptBadAsn1, "");
        return false;
    }
    const unsigned char* p = data;
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (cert && p != data + size) {
        // Trailing bytes: not one certificate.
        X509_free(cert);
        cert = nullptr;
    }
    if (!cert && size <= static_cast<size_t>(INT_MAX)) {
        ERR_clear_error();
        if (BIO* bio = BIO_new_mem_buf(data, static_cast<int>(size))) {
            cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
        }
    }
    if (!cert) {
        SetCryptoErrorFromOpenSsl(kCryptBadAsn1);
        return false;
    }
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    X509_free(cert);
    if (n <= 0) {
        SetCryptoErrorFromOpenSsl(kCryptBadAsn1);
        return false;
    }
    der.assign(out, out + n);
    OPENSSL_free(out);
    return true;
}

}  // namespace kiv::platform
