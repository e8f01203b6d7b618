/*
 * Maps a provider type and a container name to a private folder and reads what is kept there. The
 * folder lookups go through TypeFolder, which makes missing levels, so even a listing or an
 * existence test can create the type's folder, though not the container's. ReadUserKey parses the
 * private key only to learn its algorithm and then frees it; the caller gets the kind, the
 * algorithm id and the certificate bytes, which PrivateKeyUsageEnd can decode.
 */
#include "platform/crypto/KeyContainers.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "platform/crypto/CryptoPlatform.h"
#include "platform/paths/UserFolders.h"

namespace kiv::platform {
namespace {

std::string TypeFolder(int32_t providerType) {
    const std::string crypto = CryptoFolder();
    if (crypto.empty()) return {};
    const std::string containers = crypto + "/containers";
    if (!MakePrivateFolder(containers)) return {};
    const std::string folder = containers + "/" + std::to_string(providerType);
    if (!MakePrivateFolder(folder)) return {};
    return folder;
}

std::string ContainerFolder(int32_t providerType, const std::string& container) {
    // Tested before the name joins a path, so that it cannot climb out of the type's folder. No
    // error code is set here: both callers turn an empty result into kCryptKeysetNotFound.
    if (!IsPlainName(container)) return {};
    const std::string type = TypeFolder(providerType);
    if (type.empty()) return {};
    return type + "/" + container;
}

// The algorithm id of a key of the kind, from its OpenSSL type.
uint32_t KeyAlgorithm(EVP_PKEY* pkey, KeyKind kind) {
    const bool exchange = kind == KeyKind::Exchange;
    switch (EVP_PKEY_get_base_id(pkey)) {
        case EVP_PKEY_RSA: return exchange ? 0xA400 : 0x2400;
        case EVP_PKEY_EC: return exchange ? 0xAA05 : 0x2203;
        default: break;
    }
    if (EVP_PKEY_is_a(pkey, "gost2012_256")) return exchange ? 0xAA46 : 0x2E49;
    if (EVP_PKEY_is_a(pkey, "gost2012_512")) return exchange ? 0xAA42 : 0x2E3D;
    // An unrecognised key type gives 0, which ReadUserKey passes on in algId without failing.
    return 0;
}

}  // namespace

bool ListKeyContainers(int32_t providerType, std::vector<std::string>& names) {
    names.clear();
    const std::string folder = TypeFolder(providerType);
    if (folder.empty()) return false;
    return ListFolder(folder, true, names);
}

bool KeyContainerExists(int32_t providerType, const std::string& container) {
    const std::string folder = ContainerFolder(providerType, container);
    struct stat st {};
    // lstat does not follow links, so a link in the container's place counts as missing, just like
    // a regular file.
    if (folder.empty() || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetCryptoError(kCryptKeysetNotFound, "");
        return false;
    }
    return true;
}

bool ReadUserKey(int32_t providerType, const std::string& container, KeyKind kind, UserKey& key, std::string& refused) {
    key = UserKey{};
    refused.clear();
    const std::string folder = ContainerFolder(providerType, container);
    if (folder.empty()) {
        SetCryptoError(kCryptKeysetNotFound, "");
        return false;
    }
    const std::string keyPath = folder + (kind == KeyKind::Exchange ? "/exchange.key" : "/signature.key");
    std::vector<uint8_t> pem;
    if (!ReadSmallFile(keyPath, pem, true)) {
        // The cast matches the one in SetCryptoError. A missing file ends with the same code as a
        // refused one, and only the text in refused tells them apart; other file errors keep the
        // errno of the read.
        if (errno == static_cast<int>(kCryptKeysetNotFound))
            refused = keyPath + ": readable by others";
        else if (errno == ENOENT)
            SetCryptoError(kCryptKeysetNotFound, "");
        return false;
    }
    EVP_PKEY* pkey = nullptr;
    if (pem.size() <= static_cast<size_t>(INT_MAX)) {
        if (BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))) {
            pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
        }
    }
    // The PEM text holds the private key, so it is wiped whether or not it parsed, before the
    // vector gives its memory back.
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!pkey) {
        SetCryptoErrorFromOpenSsl(kCryptBadData);
        return false;
    }
    key.kind = kind;
    key.algId = KeyAlgorithm(pkey, kind);
    EVP_PKEY_free(pkey);
    std::vector<uint8_t> certificate;
    // The certificate is optional: when it cannot be read, the call still succeeds and
    // key.certificate stays empty. Its mode bits are not tested.
    if (ReadSmallFile(folder + "/certificate.der", certificate, false)) key.certificate = std::move(certificate);
    ERR_clear_error();
    return true;
}

bool PrivateKeyUsageEnd(const std::vector<uint8_t>& certificate, time_t& end) {
    if (certificate.empty() || certificate.size() > static_cast<size_t>(LONG_MAX)) {
        SetCryptoError(kCryptBadAsn1, "");
        return false;
    }
    // d2i_X509 moves the pointer it is given past the bytes it decoded, so it gets a separate one.
    const unsigned char* p = certificate.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
    if (!cert) {
        SetCryptoErrorFromOpenSsl(kCryptBadAsn1);
        return false;
    }
    int critical = 0;
    auto* period =
        static_cast<PKEY_USAGE_PERIOD*>(X509_get_ext_d2i(cert, NID_private_key_usage_period, &critical, nullptr));
    // The decoded extension is an object of its own, so it outlives the certificate and is freed
    // separately below.
    X509_free(cert);
    bool ok = false;
    if (period && period->notAfter) {
        struct tm tm {};
        if (ASN1_TIME_to_tm(period->notAfter, &tm) == 1) {
            // The decoded time is in UTC; mktime would read it as local time and shift the result.
            end = timegm(&tm);
            ok = true;
        }
    }
    PKEY_USAGE_PERIOD_free(period);
    // A period that gives only a start ends here too, as does a certificate without the extension.
    if (!ok) SetCryptoError(kCryptBadType, "");
    ERR_clear_error();
    return ok;
}

}  // namespace kiv::platform
