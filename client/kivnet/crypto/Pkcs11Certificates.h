// The X.509 certificates on the connected tokens, and the verification of a CMS signature on a token
// through the token library's extended function list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/crypto/CryptoResults.h"

namespace kivnet {

// Appends the certificates of one library's tokens whose object id equals key (all when key is
// empty); reports nothing. With a key, the walk stops at the first match.
void EnumTokenCertificates(int libraryIndex, const adt::String& key, bool withValue, HeapList<TokenCertificate>& list);
// Every library in table order, stopping after a library once a non-empty key found something.
void FindTokenCertificates(const adt::String& key, bool withValue, HeapList<TokenCertificate>& list);

// True when a token of the library verified the CMS; errorText holds the failed step's text (a
// failed slot's text stays even when a later slot verifies).
bool Pkcs11VerifyCms(int libraryIndex, bool detached, const void* content, size_t contentSize, const void* cms,
                     size_t cmsSize, const void* trustedCertificate, size_t trustedCertificateSize,
                     adt::String& errorText);

}  // namespace kivnet
