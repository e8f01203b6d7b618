// The interface of libkivcades, the CAdES module the crypto executor loads by full path: CAdES-BES,
// CAdES-T and CAdES-X Long Type 1 signing and their verification over OpenSSL's CMS, with the
// keys and certificates of the user's certificate stores. Every structure begins with its size
// member, which the caller sets to sizeof the structure; the module refuses a structure whose
// size member is smaller. The functions report failure as false with errno set to a code of the
// crypto layer's kind; they never throw.
#pragma once

#include <cstdint>

namespace kiv::cades {

// The message and certificate encodings of the callers (X.509 with PKCS#7), the only one offered.
constexpr uint32_t kEncodingX509Pkcs7 = 0x00010001u;

// The type codes of the signature kinds.
constexpr uint32_t kTypeBes = 1;
constexpr uint32_t kTypeT = 5;
constexpr uint32_t kTypeXLongType1 = 0x5D;

// Authentication kinds of a service connection: none, or HTTP Basic with the user name and
// password of the authentication parameters.
constexpr uint32_t kAuthNone = 0;
constexpr uint32_t kAuthBasic = 1;

// Verification statuses.
constexpr uint32_t kVerifyGood = 0;
constexpr uint32_t kVerifyBadReferences = 1;
constexpr uint32_t kVerifySignerNotFound = 2;
constexpr uint32_t kVerifyNoTimestamp = 3;
constexpr uint32_t kVerifyReferencesMismatch = 4;
constexpr uint32_t kVerifyChainNotBuilt = 5;
constexpr uint32_t kVerifyBadSignature = 8;
constexpr uint32_t kVerifyContentTypeMismatch = 13;

// A certificate as the module hands it out and takes it: its DER encoding.
struct CadesCertificate {
    uint32_t encodingType = kEncodingX509Pkcs7;
    const uint8_t* encoded = nullptr;
    uint32_t encodedSize = 0;
};

// A time as 100-nanosecond units since 1601-01-01 UTC, in two halves.
struct CadesFileTime {
    uint32_t low = 0;
    uint32_t high = 0;
};

// A block the module allocated; freed with CadesFreeBlob.
struct CadesBlob {
    uint32_t size = 0;
    uint8_t* data = nullptr;
};

struct CadesAuthPara {
    uint32_t size = sizeof(CadesAuthPara);
    uint32_t authType = kAuthNone;
    const char16_t* userName = nullptr;
    const char16_t* password = nullptr;
    const CadesCertificate* clientCertificate = nullptr;  // not offered: must stay null
};

// A service: an http:// address as a zero-terminated UTF-16 text, and its authentication or null.
struct CadesConnectionPara {
    uint32_t size = sizeof(CadesConnectionPara);
    const char16_t* address = nullptr;
    const CadesAuthPara* auth = nullptr;
};

struct CadesCryptSignPara {
    uint32_t size = sizeof(CadesCryptSignPara);
    uint32_t encodingType = kEncodingX509Pkcs7;
    const CadesCertificate* signerCertificate = nullptr;
    const char* hashAlgorithm = nullptr;  // dotted OID; null: SHA-256
    const void* hashAuxInfo = nullptr;    // the algorithm's parameters: none
    uint32_t messageCertificateCount = 0;
    const CadesCertificate* const* messageCertificates = nullptr;
    uint32_t attributeCount = 0;
    const void* attributes = nullptr;
};

struct CadesSignPara {
    uint32_t size = sizeof(CadesSignPara);
    uint32_t type = kTypeBes;
    const CadesCertificate* signerCertificate = nullptr;  // null: the one of the CryptoAPI parameters
    const char* hashAlgorithm = nullptr;                  // null: the one of the CryptoAPI parameters
    const void* additionalStore = nullptr;
    const CadesConnectionPara* timestampService = nullptr;
    const CadesConnectionPara* proxy = nullptr;
    const void* extra = nullptr;
};

struct CadesSignMessagePara {
    uint32_t size = sizeof(CadesSignMessagePara);
    const CadesCryptSignPara* cryptPara = nullptr;
    const CadesSignPara* cadesPara = nullptr;
};

struct CadesCryptVerifyPara {
    uint32_t size = sizeof(CadesCryptVerifyPara);
    uint32_t encodingType = kEncodingX509Pkcs7;
    const void* provider = nullptr;
    const void* getSignerCertificate = nullptr;
    const void* getArgument = nullptr;
};

struct CadesVerificationPara {
    uint32_t size = sizeof(CadesVerificationPara);
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint32_t reserved3 = 0;
    uint32_t reserved4 = 0;
    uint32_t reserved5 = 0;
    uint32_t type = kTypeBes;
};

struct CadesVerifyMessagePara {
    uint32_t size = sizeof(CadesVerifyMessagePara);
    const CadesCryptVerifyPara* cryptPara = nullptr;
    const CadesVerificationPara* cadesPara = nullptr;
};

// The details of one verification; freed with CadesFreeVerificationInfo.
struct CadesVerificationInfo {
    uint32_t size = sizeof(CadesVerificationInfo);
    uint32_t status = kVerifyGood;
    CadesCertificate* signerCertificate = nullptr;  // null when the signer was not found
    CadesFileTime* signingTime = nullptr;           // the signing-time attribute, when present
    void* reserved = nullptr;
    CadesFileTime* timestampTime = nullptr;  // the signature time-stamp's time, when checked
};

using CadesSignMessageFn = bool (*)(const CadesSignMessagePara* para, bool detached, uint32_t count,
                                    const uint8_t* const* blocks, const uint32_t* sizes, CadesBlob** signedBlob);
using CadesVerifyMessageFn = bool (*)(const CadesVerifyMessagePara* para, uint32_t signerIndex,
                                      const uint8_t* signedBlob, uint32_t signedSize, CadesBlob** content,
                                      CadesVerificationInfo** info);
using CadesVerifyDetachedMessageFn = bool (*)(const CadesVerifyMessagePara* para, uint32_t signerIndex,
                                              const uint8_t* signedBlob, uint32_t signedSize, uint32_t count,
                                              const uint8_t* const* blocks, const uint32_t* sizes,
                                              CadesVerificationInfo** info);
using CadesFreeVerificationInfoFn = bool (*)(CadesVerificationInfo* info);
using CadesFreeBlobFn = bool (*)(CadesBlob* blob);

// The module's file name, looked for beside the program.
constexpr const char* kModuleFileName = "libkivcades.so";

}  // namespace kiv::cades

extern "C" {
// Signs the concatenated blocks; a detached signature leaves them out of the message. The signed
// message goes to *signedBlob.
__attribute__((visibility("default"))) bool CadesSignMessage(const kiv::cades::CadesSignMessagePara* para,
                                                             bool detached, uint32_t count,
                                                             const uint8_t* const* blocks, const uint32_t* sizes,
                                                             kiv::cades::CadesBlob** signedBlob);
// Verifies the signer of that index of an attached signature; *content receives the signed
// content, *info the details. False (details still given) when the status is not good.
__attribute__((visibility("default"))) bool CadesVerifyMessage(const kiv::cades::CadesVerifyMessagePara* para,
                                                               uint32_t signerIndex, const uint8_t* signedBlob,
                                                               uint32_t signedSize, kiv::cades::CadesBlob** content,
                                                               kiv::cades::CadesVerificationInfo** info);
// The same for a detached signature over the concatenated blocks.
__attribute__((visibility("default"))) bool CadesVerifyDetachedMessage(const kiv::cades::CadesVerifyMessagePara* para,
                                                                       uint32_t signerIndex, const uint8_t* signedBlob,
                                                                       uint32_t signedSize, uint32_t count,
                                                                       const uint8_t* const* blocks,
                                                                       const uint32_t* sizes,
                                                                       kiv::cades::CadesVerificationInfo** info);
__attribute__((visibility("default"))) bool CadesFreeVerificationInfo(kiv::cades::CadesVerificationInfo* info);
__attribute__((visibility("default"))) bool CadesFreeBlob(kiv::cades::CadesBlob* blob);
}
