// SSH key material as the SSH wire encodes it (RFC 4251 section 5): strings and multiple-precision
// integers in key and signature blobs, and the keys of those blobs as OpenSSL 3 keys. The key kinds
// are RSA, ECDSA on the NIST curves P-256, P-384 and P-521, Ed25519 and Ed448.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kivnet {

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

// Reads the fields of a blob in order; a field that runs past the end sets the failed flag and
// reads as empty.
class SshReader {
public:
    explicit SshReader(std::string_view data) noexcept : data_(data) {}
    uint32_t Number() noexcept;
    std::string_view String() noexcept;
    bool Failed() const noexcept { return failed_; }
    bool AtEnd() const noexcept { return data_.empty(); }

private:
    std::string_view data_;
    bool failed_ = false;
};

void AppendSshString(std::string& out, std::string_view bytes);
// An mpint of a non-negative big-endian magnitude: leading zeros dropped, a zero byte added when
// the top bit is set.
void AppendSshMpint(std::string& out, std::string_view magnitude);

// The key of a public key blob (its first field names the kind); with a private part (the fields
// a PuTTY key file keeps after the public blob) the key can sign. Nil with the reason in error.
EvpKey LoadSshKey(std::string_view publicBlob, std::string_view privateBlob, std::string& error);

// The digest an SSH signature algorithm signs with; nil for the Edwards curves, which hash
// themselves, and for an unknown name.
const EVP_MD* SshSignatureDigest(std::string_view algorithm) noexcept;

}  // namespace kivnet
