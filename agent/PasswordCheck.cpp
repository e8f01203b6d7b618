/*
 * Runs both halves of a password login: a challenge of salt and fresh random bytes, then the check
 * of the response. The caller must keep the challenge between the two calls, since the expected
 * response is computed from it and the stored key. A missing user passes through both steps as
 * well and is refused only in the second.
 */
#include "agent/PasswordCheck.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace kva {

namespace {

// The HMAC key is drawn once per process, on the first call, so repeated requests for one name get
// the same salt.
std::string UnknownUserSalt(const std::string& name) {
    static const std::string secret = RandomBytes(32);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(name.data()), name.size(), mac, &length);
    return std::string(reinterpret_cast<const char*>(mac), kivnet::kSha256SaltSize);
}

}  // namespace

std::string RandomBytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return out;
}

kivnet::PasswordChallenge MakePasswordChallenge(const std::optional<UserRecord>& user, const std::string& name) {
    return {user ? user->salt : UnknownUserSalt(name), RandomBytes(kivnet::kSha256SaltSize)};
}

bool PasswordResponseMatches(const std::optional<UserRecord>& user, const kivnet::PasswordChallenge& challenge,
                             const std::string& response) {
    // The sizes are checked first because the copy and the comparison below each read 32 bytes.
    if (!user || user->key.size() != 32 || response.size() != 32) return false;
    kivnet::Sha256Digest key;
    std::memcpy(key.data(), user->key.data(), key.size());
    const kivnet::Sha256Digest expected = kivnet::MakeLoginResponseSHA256(key, challenge.challenge);
    // Compares in constant time, so the duration does not tell how many leading bytes match.
    return CRYPTO_memcmp(expected.data(), response.data(), expected.size()) == 0;
}

}  // namespace kva
