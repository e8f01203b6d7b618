/*
 * Answers whether data was signed with the Ed25519 key in a PEM file, turning each failure on the
 * way, from a wrong length to an OpenSSL error, into a plain false.
 */
#include "kiv/update/UpdateSignature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "platform/posix/PosixCalls.h"

namespace kiv {

namespace {

constexpr size_t kEd25519SignatureSize = 64;
constexpr size_t kKeyFileLimit = 16384;

struct KeyFree {
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};

// The key file's text: a regular file, not reached through a link, of a sane size.
bool ReadKeyFile(const std::string& path, std::string& text) {
    platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_RDONLY);
    if (!fd) return false;
    text.assign(kKeyFileLimit, '\0');
    const ssize_t n = platform::ReadFull(fd.Get(), text.data(), text.size());
    // A completely filled buffer may mean a longer file, so 16,383 bytes is the most accepted; an
    // empty file and a read error fail here too.
    if (n <= 0 || static_cast<size_t>(n) == text.size()) return false;
    text.resize(static_cast<size_t>(n));
    return true;
}

}  // namespace

bool VerifyUpdateSignature(const std::vector<uint8_t>& data, const std::vector<uint8_t>& signature,
                           const std::string& publicKeyFile) {
    if (signature.size() != kEd25519SignatureSize) return false;
    std::string pem;
    if (!ReadKeyFile(publicKeyFile, pem)) return false;
    // The BIO reads pem's memory without copying it, so pem must outlive it and stay unchanged.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // The PEM reader accepts other kinds of key, such as RSA, so the kind is checked here.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null. Comparing with 1 matters because OpenSSL
    // may report errors as negative numbers, which would count as true.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

}  // namespace kiv
