/*
 * Signs a block of data with the key from a PuTTY key file and writes the algorithm name and
 * signature as two SSH strings. The key text is parsed, refused if encrypted, checked against its
 * MAC and its own public blob, and only then loaded as an OpenSSL key. Every refusal ends in Fail,
 * which puts the reason into the same buffer that would have carried the signature.
 */
#include "kivnet/auth/PrivateKeySigner.h"

#include <openssl/ecdsa.h>

#include <cstring>
#include <string>

#include "kivnet/auth/PpkKeyFile.h"
#include "kivnet/auth/SshKeys.h"
#include "kivnet/wire/DecimalText.h"

namespace kivnet {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

// Returns false in every case, so that callers can return its result directly. A buffer of 8 bytes
// gets the first 7 characters and a zero; one of size 0 is left untouched.
bool Fail(const std::string& text, uint8_t* buffer, int32_t bufferSize, int32_t& outSize) {
    outSize = -1;
    if (bufferSize > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(bufferSize) - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return false;
}

// The raw signature of the key over data; ECDSA's DER form becomes the SSH pair of mpints.
bool RawSignature(EVP_PKEY* key, const std::string& algorithm, const uint8_t* data, uint32_t size, std::string& out) {
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    size_t length = 0;
    // The digest is null for the Edwards keys, which OpenSSL requires because they hash the
    // message themselves. They also sign only in one shot, hence EVP_DigestSign without updates.
    // Its first call, without a buffer, just asks for the largest signature size.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, SshSignatureDigest(algorithm), nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, data, size) != 1) {
        return false;
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data, size) != 1) {
        return false;
    }
    // A DER signature varies in length and may be shorter than the size announced.
    signature.resize(length);
    if (algorithm.rfind("ecdsa-", 0) != 0) {
        out = std::move(signature);
        return true;
    }
    const auto* der = reinterpret_cast<const unsigned char*>(signature.data());
    ECDSA_SIG* pair = d2i_ECDSA_SIG(nullptr, &der, static_cast<long>(signature.size()));
    if (!pair) return false;
    out.clear();
    // Both numbers still belong to pair, so they are copied out before it is freed.
    for (const BIGNUM* n : {ECDSA_SIG_get0_r(pair), ECDSA_SIG_get0_s(pair)}) {
        std::string magnitude(static_cast<size_t>(BN_num_bytes(n)), '\0');
        BN_bn2bin(n, reinterpret_cast<unsigned char*>(magnitude.data()));
        AppendSshMpint(out, magnitude);
    }
    ECDSA_SIG_free(pair);
    return true;
}

}  // namespace

bool SignWithPrivateKey(const char* keyFileText, const uint8_t* data, uint32_t dataSize, uint8_t* buffer,
                        int32_t bufferSize, int32_t& outSize) {
    PpkKeyFile file;
    std::string error;
    const bool parsed = ParsePpkKeyFile(keyFileText ? keyFileText : "", file, error);
    if (parsed && file.Encrypted()) return Fail("The private key is encrypted", buffer, bufferSize, outSize);
    EvpKey key;
    // The checks form one chain: the first that fails sets error and leaves key empty, and the
    // test below reports it. A failed parse skips them all and keeps the parser's reason.
    if (parsed && !PpkMacMatches(file)) {
        error = "the MAC of the key file does not match";
    } else if (parsed && SshReader(file.publicBlob).String() != file.algorithm) {
        error = "the key file names another algorithm than its public key";
    } else if (parsed) {
        key = LoadSshKey(file.publicBlob, file.privateBlob, error);
    }
    if (!key) return Fail("Invalid private key: " + error, buffer, bufferSize, outSize);
    std::string signature;
    if (!RawSignature(key.get(), file.algorithm, data, dataSize, signature)) {
        return Fail("Invalid private key: the key cannot sign", buffer, bufferSize, outSize);
    }
    std::string blob;
    AppendSshString(blob, file.algorithm);
    AppendSshString(blob, signature);
    // An Ed25519 signature needs 4 + 11 + 4 + 64 = 83 bytes, so a buffer of 64 fails with a text
    // that names 83.
    if (blob.size() > static_cast<size_t>(bufferSize)) {
        return Fail("Buffer size " + DecimalText(bufferSize) + " is too small,  required buffer size is " +
                        DecimalText(static_cast<int32_t>(blob.size())),
                    buffer, bufferSize, outSize);
    }
    std::memcpy(buffer, blob.data(), blob.size());
    outSize = static_cast<int32_t>(blob.size());
    return true;
}

}  // namespace kivnet
