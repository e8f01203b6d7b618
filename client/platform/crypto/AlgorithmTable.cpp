/*
 * Answers which algorithms a provider type offers and which algorithm id an object identifier
 * stands for. Fixed tables are filtered once per process by asking OpenSSL for each entry, and
 * ReadAlgorithm then serves the surviving entries by index. The identifier lookup is separate: it
 * searches its own table and does not check that a provider offers the id it returns.
 */
#include "platform/crypto/AlgorithmTable.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/crypto/CryptoPlatform.h"

namespace kiv::platform {
namespace {

// GOST keys are made and used by the GOST engine of the same package as the GOST provider,
// which has no key management of its own: they are offered whenever that provider loads.
enum class Kind { Digest, Cipher, Key, GostKey };

// One table row. The strings are literals, so copying a row into the filtered lists copies
// pointers that stay valid. A name longer than 19 characters would be cut when it is put into a
// record.
struct Algorithm {
    uint32_t algId;
    uint32_t bitLength;
    const char* name;
    Kind kind;
    // OpenSSL's name of the digest or cipher, or of the key type.
    const char* openSslName;
};

// The order of the rows is the order in which callers enumerate them, since filtering keeps it.
constexpr Algorithm kDefaultAlgorithms[] = {
    {0x8003, 128, "MD5", Kind::Digest, "MD5"},
    {0x8004, 160, "SHA-1", Kind::Digest, "SHA1"},
    {0x800C, 256, "SHA-256", Kind::Digest, "SHA256"},
    {0x800D, 384, "SHA-384", Kind::Digest, "SHA384"},
    {0x800E, 512, "SHA-512", Kind::Digest, "SHA512"},
    {0x2400, 2048, "RSA_SIGN", Kind::Key, "RSA"},
    {0xA400, 2048, "RSA_KEYX", Kind::Key, "RSA"},
    {0x2203, 256, "ECDSA", Kind::Key, "EC"},
    {0xAA05, 256, "ECDH", Kind::Key, "EC"},
    {0x6603, 168, "3DES", Kind::Cipher, "DES-EDE3-CBC"},
    {0x660E, 128, "AES 128", Kind::Cipher, "AES-128-CBC"},
    {0x660F, 192, "AES 192", Kind::Cipher, "AES-192-CBC"},
    {0x6610, 256, "AES 256", Kind::Cipher, "AES-256-CBC"},
};

constexpr Algorithm kGost256Algorithms[] = {
    {0x8021, 256, "GR 34.11-2012 256", Kind::Digest, "md_gost12_256"},
    {0x2E49, 256, "GR 34.10-2012 256", Kind::GostKey, "gost2012_256"},
    {0xAA46, 256, "DH 34.10-2012 256", Kind::GostKey, "gost2012_256"},
    {0xAA47, 256, "DH 34.10-2012 256", Kind::GostKey, "gost2012_256"},
    {0x6630, 256, "GR 34.12-2015 K", Kind::Cipher, "kuznyechik-cbc"},
};

constexpr Algorithm kGost512Algorithms[] = {
    {0x8021, 256, "GR 34.11-2012 256", Kind::Digest, "md_gost12_256"},
    {0x8022, 512, "GR 34.11-2012 512", Kind::Digest, "md_gost12_512"},
    {0x2E3D, 512, "GR 34.10-2012 512", Kind::GostKey, "gost2012_512"},
    {0xAA42, 512, "DH 34.10-2012 512", Kind::GostKey, "gost2012_512"},
    {0xAA43, 512, "DH 34.10-2012 512", Kind::GostKey, "gost2012_512"},
    {0x6630, 256, "GR 34.12-2015 K", Kind::Cipher, "kuznyechik-cbc"},
};

// A signature's identifier gives the id of its digest, not of its key: 1.2.840.113549.1.1.11, RSA
// with SHA-256, gives 0x800C, the id listed as SHA-256.
struct OidAlgorithm {
    const char* oid;
    uint32_t algId;
};

// The object identifiers of keys, digests and signatures, as the system's translation gives them.
constexpr OidAlgorithm kOidAlgorithms[] = {
    {"1.2.840.113549.2.5", 0x8003},     {"1.3.14.3.2.26", 0x8004},           {"2.16.840.1.101.3.4.2.1", 0x800C},
    {"2.16.840.1.101.3.4.2.2", 0x800D}, {"2.16.840.1.101.3.4.2.3", 0x800E},  {"1.2.840.113549.1.1.1", 0xA400},
    {"1.2.840.113549.1.1.5", 0x8004},   {"1.2.840.113549.1.1.11", 0x800C},   {"1.2.840.113549.1.1.12", 0x800D},
    {"1.2.840.113549.1.1.13", 0x800E},  {"1.2.840.10045.2.1", 0x2203},       {"1.2.840.10045.4.1", 0x8004},
    {"1.2.840.10045.4.3.2", 0x800C},    {"1.2.840.10045.4.3.3", 0x800D},     {"1.2.840.10045.4.3.4", 0x800E},
    {"2.16.840.1.101.3.4.1.2", 0x660E}, {"2.16.840.1.101.3.4.1.22", 0x660F}, {"2.16.840.1.101.3.4.1.42", 0x6610},
    {"1.2.643.2.2.19", 0x2E23},         {"1.2.643.7.1.1.1.1", 0x2E49},       {"1.2.643.7.1.1.1.2", 0x2E3D},
};

// Tells whether OpenSSL can supply the algorithm now, by fetching it from the default library
// context and releasing it at once. The fetch function differs by kind, because digests, ciphers
// and key managers are separate operations in OpenSSL.
bool Offered(const Algorithm& a) {
    bool offered = false;
    switch (a.kind) {
        case Kind::Digest:
            if (EVP_MD* md = EVP_MD_fetch(nullptr, a.openSslName, nullptr)) {
                offered = true;
                EVP_MD_free(md);
            }
            break;
        case Kind::Cipher:
            if (EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, a.openSslName, nullptr)) {
                offered = true;
                EVP_CIPHER_free(cipher);
            }
            break;
        case Kind::GostKey: offered = GostAvailable(); break;
        case Kind::Key:
            if (EVP_KEYMGMT* keys = EVP_KEYMGMT_fetch(nullptr, a.openSslName, nullptr)) {
                offered = true;
                EVP_KEYMGMT_free(keys);
            }
            break;
    }
    // A failed fetch leaves entries in the thread's error queue; an absent algorithm is an
    // expected answer here, and a later caller would otherwise report it as its own error.
    ERR_clear_error();
    return offered;
}

template <size_t N>
std::vector<Algorithm> OfferedOf(const Algorithm (&table)[N]) {
    std::vector<Algorithm> list;
    for (const Algorithm& a : table)
        if (Offered(a)) list.push_back(a);
    return list;
}

const std::vector<Algorithm>* AlgorithmsOf(int32_t providerType) {
    static std::once_flag once;
    static std::vector<Algorithm> byType[3];
    // Runs the fetches on the first call; threads that arrive meanwhile wait for it to finish.
    // Afterwards the lists do not change, so the returned pointers can be read without a lock, and
    // an index keeps its meaning for the life of the process.
    std::call_once(once, [] {
        byType[0] = OfferedOf(kDefaultAlgorithms);
        if (GostAvailable()) {
            byType[1] = OfferedOf(kGost256Algorithms);
            byType[2] = OfferedOf(kGost512Algorithms);
        }
    });
    switch (providerType) {
        case kProviderOpenSsl: return &byType[0];
        case kProviderGost256: return &byType[1];
        case kProviderGost512: return &byType[2];
        default: return nullptr;
    }
}

}  // namespace

bool ReadAlgorithm(int32_t providerType, uint32_t index, AlgorithmRecord& record, uint32_t& length) {
    const std::vector<Algorithm>* list = AlgorithmsOf(providerType);
    // An unknown type has no list and a GOST type without its provider has an empty one; both end
    // here at index 0. The caller's record and length are left as they were.
    if (!list || index >= list->size()) {
        SetCryptoError(kCryptNoMoreItems, "");
        return false;
    }
    const Algorithm& a = (*list)[index];
    record = AlgorithmRecord{};
    record.algId = a.algId;
    record.bitLength = a.bitLength;
    // The copy stops one byte short of the field, and the record was zeroed above, so the name
    // stays terminated. MD5 copies 3 bytes and gets nameLength 4.
    const size_t n = std::min(std::strlen(a.name), sizeof record.name - 1);
    std::memcpy(record.name, a.name, n);
    record.nameLength = static_cast<uint32_t>(n + 1);
    length = sizeof record;
    return true;
}

// The whole dotted string must match; null and unknown identifiers both give 0.
uint32_t AlgorithmOfOid(const char* oid) noexcept {
    if (!oid) return 0;
    for (const OidAlgorithm& entry : kOidAlgorithms)
        if (std::strcmp(entry.oid, oid) == 0) return entry.algId;
    return 0;
}

}  // namespace kiv::platform
