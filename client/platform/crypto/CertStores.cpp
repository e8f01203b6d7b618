/*
 * Reads certificates, their private keys and revocation lists from store folders on disk. The
 * public readers go through ListStoreFiles, which checks the store name, builds the folder path
 * and drops key files from the listing. Each remaining file is then tried as DER and after that as
 * PEM, and what comes out is encoded again as DER, so the form of the file does not matter to
 * callers.
 */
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
    // The parent folder is made before the stores in it, and any failure gives an empty path,
    // which the callers take as the error.
    const std::string crypto = CryptoFolder();
    if (crypto.empty()) return {};
    const std::string folder = crypto + "/stores";
    if (!MakePrivateFolder(folder)) return {};
    if (withStandardStores)
        for (const char* name : kStandardStores)
            if (!MakePrivateFolder(folder + "/" + name)) return {};
    return folder;
}

// The folder of an existing store of a plain name; empty (with the code set when the name is not
// plain) otherwise. A store that is not there yet is not made by reading it.
std::string StoreFolder(const std::string& storeName) {
    // The name becomes part of a path, so it is checked before it is joined to the folder.
    if (!IsPlainName(storeName)) {
        SetCryptoError(kCryptNotFound, "");
        return {};
    }
    const std::string stores = StoresFolder(false);
    return stores.empty() ? std::string() : stores + "/" + storeName;
}

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The folder of an existing store and its files but the keys; false with kCryptNotFound or the
// file error when the store cannot be read.
bool ListStoreFiles(const std::string& storeName, std::string& folder, std::vector<std::string>& files) {
    folder = StoreFolder(storeName);
    if (folder.empty() || !ListFolder(folder, false, files)) {
        // An empty folder means that StoreFolder has already failed, so its error is kept. errno
        // is examined only after ListFolder itself failed.
        if (!folder.empty() && errno == ENOENT) SetCryptoError(kCryptNotFound, "");
        return false;
    }
    std::erase_if(files, [](const std::string& file) { return EndsWith(file, ".key"); });
    return true;
}

}  // namespace

// Asking for the standard stores first means that a new user's list already holds CA, MY and ROOT.
bool ListCertificateStores(std::vector<std::string>& names) {
    const std::string folder = StoresFolder(true);
    if (folder.empty()) return false;
    return ListFolder(folder, true, names);
}

bool ReadCertificateStore(const std::string& storeName, std::vector<DerBytes>& certificates,
                          std::vector<std::string>& skipped) {
    certificates.clear();
    skipped.clear();
    std::string folder;
    std::vector<std::string> files;
    if (!ListStoreFiles(storeName, folder, files)) return false;
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        DerBytes der;
        if (!ReadSmallFile(folder + "/" + file, bytes, false)) {
            // The reason is the bare errno value, so a file a.cer that fails with errno 13 is
            // listed as "a.cer: 13".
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

// Finds the certificate by comparing DER bytes, so the argument must be in the encoding
// CertificateDer produces. The first matching file decides: if its key cannot be read, a second
// copy of the certificate is not tried.
bool ReadCertificateKey(const std::string& storeName, const DerBytes& certificate, std::vector<uint8_t>& key) {
    key.clear();
    std::string folder;
    std::vector<std::string> files;
    if (!ListStoreFiles(storeName, folder, files)) return false;
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        DerBytes der;
        if (!ReadSmallFile(folder + "/" + file, bytes, false) || !CertificateDer(bytes.data(), bytes.size(), der) ||
            der != certificate)
            continue;
        // Only the last extension is replaced: a.b.cer leads to a.b.key, and a file without a dot
        // simply gets .key added.
        const size_t dot = file.rfind('.');
        const std::string keyFile = (dot == std::string::npos ? file : file.substr(0, dot)) + ".key";
        if (ReadSmallFile(folder + "/" + keyFile, key, true)) return true;
        if (errno == ENOENT) SetCryptoError(kCryptNotFound, "");
        return false;
    }
    SetCryptoError(kCryptNotFound, "");
    return false;
}

bool ReadStoreRevocationLists(const std::string& storeName, std::vector<DerBytes>& lists) {
    lists.clear();
    std::string folder;
    std::vector<std::string> files;
    if (!ListStoreFiles(storeName, folder, files)) return false;
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        // BIO_new_mem_buf takes the length as an int, hence the limit. Files that are unreadable
        // or hold no revocation list, certificates among them, are passed over without a report.
        if (!ReadSmallFile(folder + "/" + file, bytes, false) || bytes.empty() ||
            bytes.size() > static_cast<size_t>(INT_MAX))
            continue;
        // d2i_X509_CRL moves the pointer it is given, so it gets a copy, and the PEM attempt
        // starts again from the beginning of the buffer.
        const unsigned char* p = bytes.data();
        X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(bytes.size()));
        if (!crl) {
            ERR_clear_error();
            if (BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()))) {
                crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
                BIO_free(bio);
            }
        }
        ERR_clear_error();
        if (!crl) continue;
        // With a null pointer i2d_X509_CRL allocates the buffer itself, which must be released
        // with OPENSSL_free after the copy.
        unsigned char* out = nullptr;
        const int n = i2d_X509_CRL(crl, &out);
        X509_CRL_free(crl);
        if (n > 0) lists.emplace_back(out, out + n);
        OPENSSL_free(out);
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
    // d2i_X509 leaves p just past what it parsed, so any other position than the end means extra
    // data.
    if (cert && p != data + size) {
        // Trailing bytes: not one certificate.
        X509_free(cert);
        cert = nullptr;
    }
    // PEM reading skips text ahead of the first certificate block and stops after that block, so a
    // file with several certificates yields the first.
    if (!cert && size <= static_cast<size_t>(INT_MAX)) {
        ERR_clear_error();
        if (BIO* bio = BIO_new_mem_buf(data, static_cast<int>(size))) {
            cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
        }
    }
    if (!cert) {
        // Called while the errors of the last parsing attempt are still in OpenSSL's queue; der
        // stays empty, as cleared at the start.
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
