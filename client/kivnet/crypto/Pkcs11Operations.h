// Signing and verifying with the keys on a token: the raw signature of a hash made on the token, its
// verification with the token's public key, and the CMS signature that the token library builds.
// Each call loads the token library of the certificate's token, works through its slots and
// unloads it again. The PIN is never logged or shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"

namespace kivnet {

// Every operation answers true when errorText stayed empty; the out array is filled through the
// host's byte-array manager.
bool Pkcs11SignData(const char* certificateId, const char* pin, const void* data, size_t size,
                    std::vector<uint8_t>& signature, adt::String& errorText);
bool Pkcs11VerifyData(const char* certificateId, const void* data, size_t size, const void* signature,
                      size_t signatureSize, adt::String& errorText);
bool Pkcs11SignCms(const char* certificateId, const char* pin, bool detached, const void* data, size_t size,
                   std::vector<uint8_t>& cms, adt::String& errorText);

}  // namespace kivnet
