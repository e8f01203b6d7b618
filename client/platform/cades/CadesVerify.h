// Verification of one signer of a CAdES message over OpenSSL's CMS, against the user's
// certificate stores: the signer's certificate is looked for in the message, then in "MY", "CA"
// and "ROOT"; its chain is built with "ROOT" as the trusted certificates and the others as
// intermediates. The checks run in this order, the first failed one giving the status: the
// message decodes and has the signer (else a bad signature), the signer's certificate is found,
// the content-type attribute names the encapsulated content's type, the signature and the
// message digest hold, the chain is built, and for CAdES-T and X Long the signature time-stamp
// verifies over the signature value.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace kiv::cades {

struct VerifyOutcome {
    uint32_t status = 0;
    std::vector<uint8_t> signerCertificate;  // DER; empty when not found
    bool hasSigningTime = false;
    time_t signingTime = 0;  // seconds since 1970, UTC
    bool hasTimestampTime = false;
    time_t timestampTime = 0;
    std::vector<uint8_t> content;  // the encapsulated content of an attached message
};

// content is the detached content, null for an attached message.
VerifyOutcome VerifyCades(uint32_t type, const uint8_t* signature, size_t signatureSize,
                          const std::vector<uint8_t>* content, uint32_t signerIndex);

}  // namespace kiv::cades
