/*
 * Exposes signing and verification as exported functions that report failure by returning false
 * and setting the crypto error. Each signing or verifying export runs its body under Guarded, so
 * no exception reaches the caller. Sign validates the parameter structures, reads the key from the
 * store, makes the basic signature and then, for the richer types, adds a timestamp and long-term
 * values to the same signer. Verify passes the work to VerifyCades and copies its outcome into
 * heap structures. Blobs and verification info handed out belong to the caller, who returns them
 * through the two free functions at the end.
 */
#include "platform/cades/CadesModule.h"

#include <cerrno>
#include <climits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/cades/CadesBes.h"
#include "platform/cades/CadesTimestamp.h"
#include "platform/cades/CadesVerify.h"
#include "platform/crypto/CertStores.h"
#include "platform/crypto/CryptoPlatform.h"
#include "platform/text/CodePages.h"

namespace kiv::cades {
namespace {

using platform::SetCryptoError;

// The failure code of a parameter the module cannot take.
constexpr uint32_t kInvalidArgument = 0x80070057u;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

// Returns false so that a check can end with "return Refuse()" and set the error in the same step.
bool Refuse() {
    SetCryptoError(kInvalidArgument, "");
    return false;
}

// A structure that a caller gave with at least our size.
template <class T>
bool Sized(const T* p) {
    // The size field is read before the others, so a structure from a caller built with a shorter
    // layout is refused before its later fields are touched. A larger one is accepted.
    return p && p->size >= sizeof(T);
}

// The concatenated blocks: the one block itself, or a copy of them all in joined; false when
// a block is missing.
bool Gather(uint32_t count, const uint8_t* const* blocks, const uint32_t* sizes, std::vector<uint8_t>& joined,
            const uint8_t*& data, size_t& size) {
    // With one block, data points into the caller's memory and joined stays empty; otherwise it
    // points into joined, so joined has to live as long as data is used. Blocks of 3, 0 and 2
    // bytes give a size of 5. A null block is allowed when its size is 0, and a count of 0 gives
    // empty content.
    data = nullptr;
    size = 0;
    if (count > 0 && (!blocks || !sizes)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (sizes[i] > 0 && !blocks[i]) return false;
    if (count == 1) {
        data = blocks[0];
        size = sizes[0];
        return true;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (sizes[i] > 0) joined.insert(joined.end(), blocks[i], blocks[i] + sizes[i]);
    data = joined.data();
    size = joined.size();
    return true;
}

std::string Utf8(const char16_t* text) {
    return text ? platform::Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

// A service connection of the caller; false when it is malformed.
bool ReadConnection(const CadesConnectionPara* para, ServiceConnection& out) {
    if (!Sized(para) || !para->address || !*para->address) return false;
    out.address = Utf8(para->address);
    if (para->auth) {
        // Authentication by client certificate is not supported and is refused rather than
        // ignored.
        if (!Sized(para->auth) || para->auth->clientCertificate) return false;
        if (para->auth->authType == kAuthBasic) {
            out.basic = true;
            out.userName = Utf8(para->auth->userName);
            out.password = Utf8(para->auth->password);
        } else if (para->auth->authType != kAuthNone) {
            return false;
        }
    }
    return true;
}

CadesBlob* NewBlob(std::unique_ptr<uint8_t[]> data, size_t size) {
    // The blob is allocated while data still owns the bytes; if this throws, the unique_ptr frees
    // them.
    auto* blob = new CadesBlob;
    blob->size = static_cast<uint32_t>(size);
    blob->data = data.release();
    return blob;
}

CadesBlob* NewBlob(const std::vector<uint8_t>& bytes) {
    // An empty vector still gets a one-byte buffer, while the blob's size stays 0.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    return NewBlob(std::move(data), bytes.size());
}

CadesFileTime* NewFileTime(time_t t) {
    // Counts 100-nanosecond ticks since 1601. For t = 0 this is 11644473600 * 10000000 =
    // 116444736000000000, or 0x019DB1DED53E8000, split into high 0x019DB1DE and low 0xD53E8000.
    const uint64_t ticks = (static_cast<uint64_t>(t) + kEpochDifference) * 10000000ull;
    auto* out = new CadesFileTime;
    out->low = static_cast<uint32_t>(ticks);
    out->high = static_cast<uint32_t>(ticks >> 32);
    return out;
}

CadesVerificationInfo* NewInfo(const VerifyOutcome& outcome) {
    auto* info = new CadesVerificationInfo;
    try {
        info->status = outcome.status;
        if (!outcome.signerCertificate.empty()) {
            auto* cert = new CadesCertificate;
            // Attached to info before the next allocation, so that an exception there lets the
            // catch block free it along with everything else.
            info->signerCertificate = cert;
            auto* bytes = new uint8_t[outcome.signerCertificate.size()];
            std::copy(outcome.signerCertificate.begin(), outcome.signerCertificate.end(), bytes);
            cert->encoded = bytes;
            cert->encodedSize = static_cast<uint32_t>(outcome.signerCertificate.size());
        }
        if (outcome.hasSigningTime) info->signingTime = NewFileTime(outcome.signingTime);
        if (outcome.hasTimestampTime) info->timestampTime = NewFileTime(outcome.timestampTime);
    } catch (...) {
        CadesFreeVerificationInfo(info);
        throw;
    }
    return info;
}

// The output pointer is cleared first and set in the last step, so a failure on the way leaves it
// null. Arguments and service connections are checked before the key is read, so a malformed
// request never touches the store.
bool Sign(const CadesSignMessagePara* para, bool detached, uint32_t count, const uint8_t* const* blocks,
          const uint32_t* sizes, CadesBlob** signedBlob) {
    if (!signedBlob) return Refuse();
    *signedBlob = nullptr;
    if (!Sized(para) || !Sized(para->cryptPara) || !Sized(para->cadesPara) ||
        para->cryptPara->encodingType != kEncodingX509Pkcs7)
        return Refuse();
    const CadesCryptSignPara& crypt = *para->cryptPara;
    const CadesSignPara& cades = *para->cadesPara;
    // The signer and hash in the CAdES parameters take precedence over those in the general ones.
    // If neither gives a hash, null goes on to SignBes, which then uses SHA-256.
    const CadesCertificate* signer = cades.signerCertificate ? cades.signerCertificate : crypt.signerCertificate;
    const char* hash = cades.hashAlgorithm ? cades.hashAlgorithm : crypt.hashAlgorithm;
    // Extra message certificates, attributes, an additional store and extra data are not handled
    // here, so a request with them fails instead of yielding a message that silently lacks them.
    if (!signer || !signer->encoded || signer->encodedSize == 0 || crypt.messageCertificateCount ||
        crypt.attributeCount || cades.additionalStore || cades.extra)
        return Refuse();
    if (cades.type != kTypeBes && cades.type != kTypeT && cades.type != kTypeXLongType1) return Refuse();
    ServiceConnection service;
    std::optional<ServiceConnection> proxy;
    if (cades.type != kTypeBes) {
        if (!ReadConnection(cades.timestampService, service)) return Refuse();
        // emplace fills the optional before the connection is read. An engaged proxy is what later
        // makes via non-null; without one the service is reached directly.
        if (cades.proxy && !ReadConnection(cades.proxy, proxy.emplace())) return Refuse();
    }
    std::vector<uint8_t> joined;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    if (!Gather(count, blocks, sizes, joined, data, dataSize)) return Refuse();

    UseGostEngine();
    const std::vector<uint8_t> certificate(signer->encoded, signer->encoded + signer->encodedSize);
    std::vector<uint8_t> key;
    if (!platform::ReadCertificateKey("MY", certificate, key)) return false;
    CmsPtr cms = SignBes(certificate, key, hash, detached, data, dataSize);
    // Wiped before the result is tested, so the key bytes are cleared from this buffer on a failed
    // signature too.
    OPENSSL_cleanse(key.data(), key.size());
    if (!cms) return false;
    if (cades.type != kTypeBes) {
        // SignBes adds exactly one signer, hence index 0. The pointer belongs to cms and must not
        // be freed here.
        CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
        const ServiceConnection* via = proxy ? &*proxy : nullptr;
        if (!AddSignatureTimestamp(si, service, via)) return false;
        // The long-term values come after the signature timestamp, on the same signer, and
        // AddLongValues needs the decoded certificate, which SignBes did not return.
        if (cades.type == kTypeXLongType1) {
            X509Ptr cert = DecodeCertificate(certificate.data(), certificate.size());
            if (!cert || !AddLongValues(cms.get(), si, cert.get(), service, via)) return false;
        }
    }
    std::unique_ptr<uint8_t[]> der;
    size_t size = 0;
    if (!EncodeMessage(cms.get(), der, size)) return false;
    *signedBlob = NewBlob(std::move(der), size);
    return true;
}

// A non-null content means a detached signature: it holds the bytes that were signed, and no
// content is handed back. info is filled for a failed verification as well, with the status
// telling why, so the caller has to free it even when the result is false.
bool Verify(const CadesVerifyMessagePara* para, uint32_t signerIndex, const uint8_t* signedBlob, uint32_t signedSize,
            const std::vector<uint8_t>* content, CadesBlob** contentOut, CadesVerificationInfo** info) {
    if (!info) return Refuse();
    *info = nullptr;
    if (contentOut) *contentOut = nullptr;
    if (!Sized(para) || !Sized(para->cryptPara) || !Sized(para->cadesPara) ||
        para->cryptPara->encodingType != kEncodingX509Pkcs7)
        return Refuse();
    UseGostEngine();
    const VerifyOutcome outcome = VerifyCades(para->cadesPara->type, signedBlob, signedSize, content, signerIndex);
    *info = NewInfo(outcome);
    // Content is given out for a good signature alone; otherwise contentOut stays null, as set
    // above.
    if (contentOut && !content && outcome.status == kVerifyGood) *contentOut = NewBlob(outcome.content);
    if (outcome.status != kVerifyGood) SetCryptoError(platform::kCryptBadData, "");
    return outcome.status == kVerifyGood;
}

// Runs an export's body; exhausted memory ends it as a failure.
template <class F>
bool Guarded(F body) noexcept {
    // Being noexcept, this would end the process if an exception escaped, so the second handler
    // catches whatever is not bad_alloc and reports it as bad data.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetCryptoError(ENOMEM, "");
    } catch (...) {
        SetCryptoError(platform::kCryptBadData, "");
    }
    return false;
}

}  // namespace
}  // namespace kiv::cades

using namespace kiv::cades;

bool CadesSignMessage(const CadesSignMessagePara* para, bool detached, uint32_t count, const uint8_t* const* blocks,
                      const uint32_t* sizes, CadesBlob** signedBlob) {
    return Guarded([&] { return Sign(para, detached, count, blocks, sizes, signedBlob); });
}

bool CadesVerifyMessage(const CadesVerifyMessagePara* para, uint32_t signerIndex, const uint8_t* signedBlob,
                        uint32_t signedSize, CadesBlob** content, CadesVerificationInfo** info) {
    return Guarded([&] { return Verify(para, signerIndex, signedBlob, signedSize, nullptr, content, info); });
}

bool CadesVerifyDetachedMessage(const CadesVerifyMessagePara* para, uint32_t signerIndex, const uint8_t* signedBlob,
                                uint32_t signedSize, uint32_t count, const uint8_t* const* blocks,
                                const uint32_t* sizes, CadesVerificationInfo** info) {
    return Guarded([&] {
        // Verify clears info too, but Gather can refuse before Verify is reached, and the caller
        // must not be left with an old pointer.
        if (info) *info = nullptr;
        std::vector<uint8_t> joined;
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!Gather(count, blocks, sizes, joined, data, size)) return Refuse();
        // Copied into a vector because Verify tells detached from attached by this pointer. Empty
        // content still passes a non-null pointer to an empty vector, so it stays detached.
        const std::vector<uint8_t> content(data, data + size);
        return Verify(para, signerIndex, signedBlob, signedSize, &content, nullptr, info);
    });
}

// Takes partly filled structures too, which NewInfo relies on when it fails midway. The
// certificate is tested first because its encoded bytes are reached through it; delete itself
// accepts null.
bool CadesFreeVerificationInfo(CadesVerificationInfo* info) {
    if (!info) return true;
    if (info->signerCertificate) delete[] info->signerCertificate->encoded;
    delete info->signerCertificate;
    delete info->signingTime;
    delete info->timestampTime;
    delete info;
    return true;
}

bool CadesFreeBlob(CadesBlob* blob) {
    if (!blob) return true;
    // Matches the new[] of the buffers made in EncodeMessage and NewBlob; the bytes go before the
    // blob that points to them.
    delete[] blob->data;
    delete blob;
    return true;
}
