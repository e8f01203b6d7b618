// CAdES-BES signing over OpenSSL's CMS: a SignedData whose one signer carries the content-type,
// message-digest, signing-time and signing-certificate-v2 (RFC 5035) signed attributes, the content
// inside or left out (detached). The certificates and messages of the module's units are held by
// the owners declared here.
#pragma once

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv::cades {

struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const noexcept { CMS_ContentInfo_free(cms); }
};
struct X509Free {
    void operator()(X509* x) const noexcept { X509_free(x); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Makes the GOST engine's keys, digests and signatures the defaults for their algorithms, once per
// process, when the engine is installed: the GOST package offers GOST keys only through its engine.
void UseGostEngine() noexcept;

// The certificate of a DER encoding; null when it does not decode.
X509Ptr DecodeCertificate(const uint8_t* der, size_t size);

// The signed message over data with the certificate and its private key (PEM or DER, as the
// store keeps it). hashOid is a dotted OID; null signs with SHA-256. Null with errno set when the
// key does not read, the hash is not offered or OpenSSL fails.
CmsPtr SignBes(const std::vector<uint8_t>& certificate, const std::vector<uint8_t>& key, const char* hashOid,
               bool detached, const uint8_t* data, size_t size);

// The message's DER encoding in a buffer of its size (not cleared first); false with errno set
// when OpenSSL fails.
bool EncodeMessage(CMS_ContentInfo* cms, std::unique_ptr<uint8_t[]>& der, size_t& size);

}  // namespace kiv::cades
