// The certificate login's signature: the challenge signed with the private key of a PuTTY key
// file, in the SSH signature encoding of the key's algorithm (RFC 4253 section 6.6; RFC 8709 for
// Ed25519 and Ed448). RSA signs as "ssh-rsa" (SHA-1), ECDSA with the digest of its curve.
#pragma once

#include <cstdint>

namespace kivnet {

// True with the signature in buffer and its length in outSize; false with outSize -1 and a
// zero-terminated error text in buffer, cut to bufferSize. Encrypted key files are refused.
bool SignWithPrivateKey(const char* keyFileText, const uint8_t* data, uint32_t dataSize, uint8_t* buffer,
                        int32_t bufferSize, int32_t& outSize);

}  // namespace kivnet
