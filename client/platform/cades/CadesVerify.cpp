/*
 * Decodes a CMS signed message and judges one of its signers, filling a VerifyOutcome on the way.
 * VerifyCades parses the bytes and passes the message to Check, which gathers candidate
 * certificates from the message and the user's stores, finds the signer among them, reads the
 * content through the digest filters and then verifies signature, chain and, beyond kTypeBes, the
 * time-stamp and long-term values. Check returns at the first failure, so the outcome keeps what
 * was filled until then. The signer is only borrowed from the certificate stacks, which must
 * outlive its use.
 */
#include "platform/cades/CadesVerify.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>

#include <climits>
#include <string>

#include "platform/cades/CadesBes.h"
#include "platform/cades/CadesModule.h"
#include "platform/cades/CadesTimestamp.h"
#include "platform/crypto/CertStores.h"

namespace kiv::cades {
namespace {

// Frees the certificates along with the stack, so each element must hold a reference of its own:
// CMS_get1_certs hands out such references, and AddStoreCertificates moves its decoded ones in.
struct StackFree {
    void operator()(STACK_OF(X509) * s) const noexcept { sk_X509_pop_free(s, X509_free); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const noexcept { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const noexcept { X509_STORE_CTX_free(c); }
};
using StackPtr = std::unique_ptr<STACK_OF(X509), StackFree>;

// The certificates of a store, decoded; a store that cannot be read adds none.
void AddStoreCertificates(const char* storeName, STACK_OF(X509) * out) {
    std::vector<platform::DerBytes> certificates;
    std::vector<std::string> skipped;
    if (!platform::ReadCertificateStore(storeName, certificates, skipped)) return;
    // sk_X509_push returns the new count, or 0 on failure. The pointer is released only after a
    // successful push; otherwise X509Ptr still owns the certificate and frees it.
    for (const platform::DerBytes& der : certificates)
        if (X509Ptr cert = DecodeCertificate(der.data(), der.size()))
            if (sk_X509_push(out, cert.get()) > 0) cert.release();
}

bool TimeOf(const ASN1_TIME* t, time_t& out) {
    struct tm tm {};
    if (!t || !ASN1_TIME_to_tm(t, &tm)) return false;
    // ASN1_TIME_to_tm yields UTC, so timegm is needed; mktime would shift the result by the local
    // time zone.
    out = timegm(&tm);
    return true;
}

// The encapsulated content read through the message (which computes the digests on the way);
// false when the content cannot be read.
bool ReadContent(CMS_ContentInfo* cms, CMS_SignerInfo* si, const std::vector<uint8_t>* content, VerifyOutcome& outcome,
                 bool& digestOk) {
    BIO* detached = nullptr;
    if (content) {
        static const uint8_t kNothing = 0;
        if (content->size() > static_cast<size_t>(INT_MAX)) return false;
        // An empty vector may have a null data pointer, which BIO_new_mem_buf refuses, so empty
        // content points at a static byte with length 0. The length is an int, hence the INT_MAX
        // bound above.
        detached = BIO_new_mem_buf(content->empty() ? &kNothing : content->data(), static_cast<int>(content->size()));
        if (!detached) return false;
    }
    BIO* chain = CMS_dataInit(cms, detached);
    if (!chain) {
        BIO_free(detached);
        return false;
    }
    bool ok = true;
    uint8_t buffer[16384];
    for (;;) {
        const int n = BIO_read(chain, buffer, sizeof buffer);
        if (n <= 0) {
            ok = BIO_eof(chain) != 0 || n == 0;
            break;
        }
        if (!content) outcome.content.insert(outcome.content.end(), buffer, buffer + n);
    }
    // The digest sits in the filter chain and is complete only once everything was read, so this
    // comes after the loop and before the chain is freed.
    digestOk = ok && CMS_SignerInfo_verify_content(si, chain) > 0;
    // The filters the message put before the detached content are ours to free, the content too.
    while (chain && chain != detached) {
        BIO* next = BIO_pop(chain);
        BIO_free(chain);
        chain = next;
    }
    BIO_free(detached);
    return ok;
}

bool ContentTypeMatches(CMS_ContentInfo* cms, CMS_SignerInfo* si) {
    // Without signed attributes there is nothing to compare; once there are some, a missing
    // content-type attribute, or one that is not an object identifier, is a mismatch.
    if (CMS_signed_get_attr_count(si) <= 0) return true;
    const int index = CMS_signed_get_attr_by_NID(si, NID_pkcs9_contentType, -1);
    if (index < 0) return false;
    X509_ATTRIBUTE* attribute = CMS_signed_get_attr(si, index);
    const ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    const ASN1_OBJECT* type = CMS_get0_eContentType(cms);
    return value && value->type == V_ASN1_OBJECT && type && OBJ_cmp(value->value.object, type) == 0;
}

bool ChainBuilt(X509* cert, STACK_OF(X509) * roots, STACK_OF(X509) * intermediates) {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!store || !ctx) return false;
    // The store takes its own reference to each root, so the caller's stack keeps its
    // certificates.
    for (int i = 0; i < sk_X509_num(roots); ++i) X509_STORE_add_cert(store.get(), sk_X509_value(roots, i));
    if (!X509_STORE_CTX_init(ctx.get(), store.get(), cert, intermediates)) return false;
    // X509_verify_cert can return negative values on errors, so only exactly 1 counts as built.
    return X509_verify_cert(ctx.get()) == 1;
}

uint32_t Check(uint32_t type, CMS_ContentInfo* cms, const std::vector<uint8_t>* content, uint32_t signerIndex,
               VerifyOutcome& outcome) {
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    if (!signers || signerIndex >= static_cast<uint32_t>(sk_CMS_SignerInfo_num(signers))) return kVerifyBadSignature;
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, static_cast<int>(signerIndex));

    StackPtr candidates(CMS_get1_certs(cms));
    // CMS_get1_certs gives null for a message that carries no certificates; with an empty stack
    // the stores can still supply the signer.
    if (!candidates) candidates.reset(sk_X509_new_null());
    StackPtr roots(sk_X509_new_null());
    if (!candidates || !roots) return kVerifyBadSignature;
    AddStoreCertificates("MY", candidates.get());
    AddStoreCertificates("CA", candidates.get());
    AddStoreCertificates("ROOT", roots.get());
    X509* signer = nullptr;
    // The first match wins, in the order message, MY, CA, ROOT. The certificate stays the property
    // of its stack and is not freed here.
    for (STACK_OF(X509) * list : {candidates.get(), roots.get()})
        for (int i = 0; !signer && i < sk_X509_num(list); ++i)
            if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(list, i)) == 0) signer = sk_X509_value(list, i);
    if (!signer) return kVerifySignerNotFound;
    unsigned char* der = nullptr;
    const int derSize = i2d_X509(signer, &der);
    if (derSize > 0) outcome.signerCertificate.assign(der, der + derSize);
    OPENSSL_free(der);

    const int timeIndex = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (timeIndex >= 0) {
        const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, timeIndex), 0);
        // UTCTime and GeneralizedTime are the same string structure in OpenSSL's union, so utctime
        // serves for both.
        if (value && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME))
            outcome.hasSigningTime = TimeOf(value->value.utctime, outcome.signingTime);
    }

    if (!ContentTypeMatches(cms, si)) return kVerifyContentTypeMismatch;
    bool digestOk = false;
    if (!ReadContent(cms, si, content, outcome, digestOk) || !digestOk) return kVerifyBadSignature;
    CMS_SignerInfo_set1_signer_cert(si, signer);
    if (CMS_signed_get_attr_count(si) > 0 && CMS_SignerInfo_verify(si) <= 0) return kVerifyBadSignature;

    if (!ChainBuilt(signer, roots.get(), candidates.get())) return kVerifyChainNotBuilt;

    if (type == kTypeBes) return kVerifyGood;
    time_t stamped = 0;
    if (!VerifySignatureTimestamp(si, roots.get(), candidates.get(), stamped)) return kVerifyNoTimestamp;
    outcome.hasTimestampTime = true;
    outcome.timestampTime = stamped;
    if (type == kTypeT) return kVerifyGood;
    return VerifyLongValues(si, roots.get(), candidates.get());
}

}  // namespace

VerifyOutcome VerifyCades(uint32_t type, const uint8_t* signature, size_t signatureSize,
                          const std::vector<uint8_t>* content, uint32_t signerIndex) {
    VerifyOutcome outcome;
    CmsPtr cms;
    if (signature && signatureSize > 0 && signatureSize <= static_cast<size_t>(LONG_MAX)) {
        const unsigned char* p = signature;
        cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signatureSize)));
    }
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        outcome.status = kVerifyBadSignature;
    } else {
        outcome.status = Check(type, cms.get(), content, signerIndex, outcome);
    }
    // Failed calls leave entries in the thread's OpenSSL error queue; clearing them keeps a later,
    // unrelated call from reporting them.
    ERR_clear_error();
    return outcome;
}

}  // namespace kiv::cades
