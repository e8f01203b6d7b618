/*
 * Turns a certificate, a private key and content into a finished CMS message, and that message
 * into DER bytes. SignBes decodes the inputs first, resolves the digest, then builds the message
 * in two stages: an open structure that receives its signer, and a final pass that digests the
 * content and signs. Failures set the crypto error and return null or false. A digest or key that
 * comes from the GOST engine needs UseGostEngine to have run earlier in the process.
 */
#include "platform/cades/CadesBes.h"

#include <openssl/bio.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <climits>
#include <mutex>

#include "platform/crypto/CryptoPlatform.h"

namespace kiv::cades {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};
struct MdFree {
    void operator()(EVP_MD* md) const noexcept { EVP_MD_free(md); }
};

// PEM is tried first and DER second. The error queue is cleared between the two, so after a double
// failure the caller sees the DER error and not the expected PEM one. The size limit comes from
// BIO_new_mem_buf, which takes an int.
std::unique_ptr<EVP_PKEY, KeyFree> ReadKey(const std::vector<uint8_t>& key) {
    if (key.empty() || key.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(key.data(), static_cast<int>(key.size())));
    if (!bio) return nullptr;
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (!pkey) {
        ERR_clear_error();
        const unsigned char* p = key.data();
        pkey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key.size()));
    }
    return std::unique_ptr<EVP_PKEY, KeyFree>(pkey);
}

// The digest of a dotted OID: fetched from the loaded providers (owned), else the legacy table,
// where the GOST engine registers its digests (not owned).
struct Digest {
    // Owns what md points to when the fetch succeeded, so the Digest has to outlive each use of
    // md. Moving the struct keeps md valid, because the EVP_MD itself stays where it is.
    std::unique_ptr<EVP_MD, MdFree> fetched;
    const EVP_MD* md = nullptr;
};

Digest FindDigest(const char* oid) {
    Digest digest;
    digest.fetched.reset(EVP_MD_fetch(nullptr, oid ? oid : "SHA2-256", nullptr));
    digest.md = digest.fetched.get();
    if (!digest.md && oid) {
        ERR_clear_error();
        // The 1 accepts the numerical dotted form alone, so a name such as "SHA256" finds nothing
        // here.
        if (ASN1_OBJECT* object = OBJ_txt2obj(oid, 1)) {
            digest.md = EVP_get_digestbyobj(object);
            ASN1_OBJECT_free(object);
        }
    }
    return digest;
}

}  // namespace

// The engine interface is deprecated in OpenSSL 3, but it is the only one the GOST package's key
// management is reachable through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void UseGostEngine() noexcept {
    // A missing engine also uses up the single attempt: later calls return at once without looking
    // again.
    static std::once_flag once;
    std::call_once(once, [] {
        ENGINE_load_builtin_engines();
        if (ENGINE* engine = ENGINE_by_id("gost")) {
            if (ENGINE_init(engine)) {
                ENGINE_set_default(engine, ENGINE_METHOD_ALL);
                // Drops the reference taken by ENGINE_init, and ENGINE_free the one from
                // ENGINE_by_id. The default tables hold references of their own, so the engine
                // stays usable.
                ENGINE_finish(engine);
            }
            ENGINE_free(engine);
        }
        ERR_clear_error();
    });
}
#pragma GCC diagnostic pop

X509Ptr DecodeCertificate(const uint8_t* der, size_t size) {
    if (!der || size == 0 || size > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der;
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(size)));
    // d2i_X509 moves p past what it consumed. A certificate of 800 bytes in an 801-byte buffer
    // stops at der + 800, and the trailing byte makes the result null.
    if (cert && p != der + size) cert.reset();
    return cert;
}

CmsPtr SignBes(const std::vector<uint8_t>& certificate, const std::vector<uint8_t>& key, const char* hashOid,
               bool detached, const uint8_t* data, size_t size) {
    using platform::SetCryptoError;
    using platform::SetCryptoErrorFromOpenSsl;
    X509Ptr cert = DecodeCertificate(certificate.data(), certificate.size());
    if (!cert) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadAsn1);
        return nullptr;
    }
    auto pkey = ReadKey(key);
    if (!pkey) {
        SetCryptoErrorFromOpenSsl(platform::kCryptKeysetNotFound);
        return nullptr;
    }
    const Digest md = FindDigest(hashOid);
    if (!md.md) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadType);
        return nullptr;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
        SetCryptoError(platform::kCryptBadData, "");
        return nullptr;
    }
    // CMS_BINARY keeps the content byte for byte, without line-end translation. CMS_NOCERTS leaves
    // the signer's certificate out of the message, so a verifier has to get it from elsewhere.
    // CMS_CADES adds the signing-certificate attribute.
    const unsigned int flags = CMS_BINARY | CMS_NOCERTS | CMS_NOSMIMECAP | CMS_CADES | (detached ? CMS_DETACHED : 0);
    // CMS_PARTIAL keeps the structure open, so that the signer can be added with the chosen digest
    // before CMS_final computes the signature.
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL));
    if (!cms || !CMS_add1_signer(cms.get(), cert.get(), pkey.get(), md.md, flags)) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
        return nullptr;
    }
    // BIO_new_mem_buf refuses a null pointer, so empty content is given this address with length
    // 0.
    static const uint8_t kNothing = 0;
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(size ? data : &kNothing, static_cast<int>(size)));
    if (!in || !CMS_final(cms.get(), in.get(), nullptr, flags)) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
        return nullptr;
    }
    return cms;
}

// Encodes twice: once without a buffer to learn the length, once into a buffer of that length. The
// second call advances out, which is why it is a copy of der's pointer. size is written on success
// alone.
bool EncodeMessage(CMS_ContentInfo* cms, std::unique_ptr<uint8_t[]>& der, size_t& size) {
    const int n = i2d_CMS_ContentInfo(cms, nullptr);
    if (n > 0) {
        der.reset(new uint8_t[static_cast<size_t>(n)]);
        unsigned char* out = der.get();
        if (i2d_CMS_ContentInfo(cms, &out) == n) {
            size = static_cast<size_t>(n);
            return true;
        }
    }
    der.reset();
    platform::SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
    return false;
}

}  // namespace kiv::cades
