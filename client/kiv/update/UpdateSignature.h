// The check of a downloaded update archive before anything of it is unpacked: its Ed25519
// signature (RFC 8032, pure, over the archive's bytes) against the public key the installation
// ships beside the program. The server's own word is never taken for the key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

// The installation's public key of the update archives (PEM, SubjectPublicKeyInfo), beside the
// program.
inline constexpr const char* kUpdateKeyFileName = "update-key.pem";

// True when signature is a valid Ed25519 signature of data by the key in the PEM file; false for
// a missing or unreadable key file, a key of another kind and a signature of any other length.
bool VerifyUpdateSignature(const std::vector<uint8_t>& data, const std::vector<uint8_t>& signature,
                           const std::string& publicKeyFile);

}  // namespace kiv
