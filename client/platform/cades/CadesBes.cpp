#include "platform/cades/CadesBes.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <climits>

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

// The digest of a dotted OID: fetched from the loaded providers, else the legacy table (the GOST
// engine registers its digests there).
std::unique_ptr<EVP_MD, MdFree> FetchDigest(const char* oid) {
    if (!oid) return std::unique_ptr<EVP_MD, MdFree>(EVP_MD_fetch(nullptr, "SHA2-256", nullptr));
    if (EVP_MD* md = EVP_MD_fetch(nullptr, oid, nullptr)) return std::unique_ptr<EVP_MD, MdFree>(md);
    ERR_clear_error();
    const int nid = OBJ_txt2nid(oid);
    const char* name = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
    EVP_MD* md = name ? EVP_MD_fetch(nullptr, name, nullptr) : nullptr;
    return std::unique_ptr<EVP_MD, MdFree>(md);
}

}  // namespace

X509Ptr DecodeCertificate(const uint8_t* der, size_t size) {
    if (!der || size == 0 || size > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der;
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(size)));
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
    auto md = FetchDigest(hashOid);
    if (!md) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadType);
        return nullptr;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
        SetCryptoError(platform::kCryptBadData, "");
        return nullptr;
    }
    const unsigned int flags = CMS_BINARY | CMS_NOCERTS | CMS_NOSMIMECAP | CMS_CADES | (detached ? CMS_DETACHED : 0);
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL));
    if (!cms || !CMS_add1_signer(cms.get(), cert.get(), pkey.get(), md.get(), flags)) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
        return nullptr;
    }
    static const uint8_t kNothing = 0;
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(size ? data : &kNothing, static_cast<int>(size)));
    if (!in || !CMS_final(cms.get(), in.get(), nullptr, flags)) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
        return nullptr;
    }
    return cms;
}

bool EncodeMessage(CMS_ContentInfo* cms, std::vector<uint8_t>& der) {
    unsigned char* out = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &out);
    if (n <= 0) {
        platform::SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
        return false;
    }
    der.assign(out, out + n);
    OPENSSL_free(out);
    return true;
}

}  // namespace kiv::cades
