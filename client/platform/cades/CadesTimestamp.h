// The signature time-stamp of CAdES-T (RFC 3161 over HTTP, through libcurl) and its check, and the
// long-term values of CAdES-X Long Type 1.
#pragma once

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kiv::cades {

// A service the signing talks to: an http or https address, with HTTP Basic credentials when
// basic is set. The password is wiped when the object goes.
struct ServiceConnection {
    std::string address;
    bool basic = false;
    std::string userName;
    std::string password;

    ServiceConnection() = default;
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;
    ~ServiceConnection();
};

// Asks the service for a time-stamp token over the bytes (SHA-256 imprint, the service's
// certificate asked for, a random nonce checked in the answer), through the proxy when given; the
// token's DER in token. False with errno set when the exchange or the answer fails.
bool RequestTimestamp(const uint8_t* data, size_t size, const ServiceConnection& service,
                      const ServiceConnection* proxy, std::vector<uint8_t>& token);

// Adds the signature time-stamp (an unsigned attribute) over the signer's signature value.
bool AddSignatureTimestamp(CMS_SignerInfo* si, const ServiceConnection& service, const ServiceConnection* proxy);

// Whether the signer carries a signature time-stamp that verifies over its signature value, its
// signer chaining to roots (with intermediates); the time-stamp's time in stamped.
bool VerifySignatureTimestamp(CMS_SignerInfo* si, STACK_OF(X509) * roots, STACK_OF(X509) * intermediates,
                              time_t& stamped);

// Adds the X Long Type 1 attributes to a signer that carries its signature time-stamp: the
// complete certificate and revocation references, the certificate values (the signer's chain), the
// revocation values (a CRL of each certificate's issuer from "CA" and "ROOT") and the CAdES-C
// time-stamp over them. False with errno set, nothing added, when a certificate of the chain has
// no CRL or the time-stamp fails.
bool AddLongValues(CMS_ContentInfo* cms, CMS_SignerInfo* si, X509* signer, const ServiceConnection& service,
                   const ServiceConnection* proxy);

// The X Long status of a signer whose signature time-stamp held: good; missing or undecodable
// references and values (1); values that do not match their references (4); a CAdES-C time-stamp
// that is missing or does not verify (3).
uint32_t VerifyLongValues(CMS_SignerInfo* si, STACK_OF(X509) * roots, STACK_OF(X509) * intermediates);

}  // namespace kiv::cades
