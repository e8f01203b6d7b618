/*
 * Computes the keys and responses of the password login and reads the server's challenge for them.
 * The MakePasswordHash functions give a key, the MakeLoginResponse ones hash that key with the
 * challenge, and the public digest functions all run through one template over OpenSSL's EVP
 * interface. The size of the salt alone decides between MD5 and SHA-256, both when reading and
 * when answering. No state is kept between calls.
 */
#include "kivnet/auth/PasswordHash.h"

#include <openssl/evp.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {
namespace {

constexpr uint8_t kSaltTag = 22;
constexpr uint8_t kChallengeTag = 24;
constexpr std::string_view kSeparator = ":";

struct MdContextFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

// Feeds the pieces one after another into a single context, so {"ab", "c"} gives the same digest
// as {"abc"}; callers that need a boundary pass the separator as a piece. N must be the digest
// size of md, otherwise the length check at the end throws.
template <size_t N>
std::array<uint8_t, N> Digest(const EVP_MD* md, std::initializer_list<std::string_view> pieces) {
    std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    if (!context) throw std::bad_alloc();
    bool ok = EVP_DigestInit_ex(context.get(), md, nullptr) == 1;
    for (std::string_view piece : pieces) {
        // Once a step has failed, ok stays false and the remaining calls are skipped, so one check
        // at the end covers them all.
        ok = ok && EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
    }
    std::array<uint8_t, N> out{};
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context.get(), out.data(), &length) == 1 && length == N;
    if (!ok) throw std::runtime_error("the digest could not be computed");
    return out;
}

// The digest's raw bytes, not hex text. The view points into the array, which must outlive it.
template <size_t N>
std::string_view View(const std::array<uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

void RequireSize(std::string_view value, size_t size, const char* what) {
    if (value.size() != size) throw std::invalid_argument(what);
}

}  // namespace

Md5Digest Md5Of(std::initializer_list<std::string_view> pieces) { return Digest<16>(EVP_md5(), pieces); }

Sha256Digest Sha256Of(std::initializer_list<std::string_view> pieces) { return Digest<32>(EVP_sha256(), pieces); }

Md5Digest MakePasswordHashMD5(std::string_view user, std::string_view salt, std::string_view password) {
    RequireSize(salt, kMd5SaltSize, "an MD5 salt has 8 bytes");
    return Md5Of({user, kSeparator, salt, kSeparator, password});
}

Md5Digest MakeLoginResponseMD5(const Md5Digest& key, std::string_view challenge) {
    RequireSize(challenge, kMd5SaltSize, "an MD5 challenge has 8 bytes");
    return Md5Of({View(key), kSeparator, challenge});
}

Sha256Digest MakePasswordHashSHA256(std::string_view user, std::string_view salt, std::string_view password) {
    RequireSize(salt, kSha256SaltSize, "a SHA-256 salt has 16 bytes");
    return Sha256Of({user, kSeparator, salt, kSeparator, password});
}

Sha256Digest MakeLoginResponseSHA256(const Sha256Digest& key, std::string_view challenge) {
    RequireSize(challenge, kSha256SaltSize, "a SHA-256 challenge has 16 bytes");
    return Sha256Of({View(key), kSeparator, challenge});
}

PasswordChallenge ReadPasswordChallenge(adt::TaggedReader& reader) {
    // The header has to be read before Size can tell which generation follows.
    if (!reader.Ready()) reader.NextTag();
    // A salt of 12 bytes, for example, falls to the 8-byte case and is then rejected by
    // ReadExpected.
    const uint32_t size = reader.Size() == kSha256SaltSize ? kSha256SaltSize : kMd5SaltSize;
    PasswordChallenge out;
    out.salt.resize(size);
    reader.ReadExpected(kSaltTag, out.salt.data(), size);
    out.challenge.resize(size);
    reader.ReadExpected(kChallengeTag, out.challenge.data(), size);
    return out;
}

std::string MakeLoginResponse(std::string_view user, const PasswordChallenge& challenge, std::string_view password) {
    if (challenge.salt.size() == kSha256SaltSize) {
        const Sha256Digest key = MakePasswordHashSHA256(user, challenge.salt, password);
        return std::string(View(MakeLoginResponseSHA256(key, challenge.challenge)));
    }
    // Every size but 16 arrives here; RequireSize throws unless salt and challenge both have 8
    // bytes.
    const Md5Digest key = MakePasswordHashMD5(user, challenge.salt, password);
    return std::string(View(MakeLoginResponseMD5(key, challenge.challenge)));
}

}  // namespace kivnet
