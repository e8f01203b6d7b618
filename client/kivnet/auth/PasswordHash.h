// The salted password hashes of the password login. A password never travels: the client hashes
// user name, salt and password into a key (exactly what the server keeps for the user) and the key
// with the server's challenge into a response. Two generations exist side by side: 8-byte salts
// and challenges with MD5 (16-byte key and response) and 16-byte ones with SHA-256 (32 bytes).
// Every form hashes the exact bytes it is given (the Windows-1251 bytes of the texts; no case
// folding, no terminating zero, no length) with one ':' between the pieces. Pure functions: any
// thread may call them at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace adt {
class TaggedReader;
}

namespace kivnet {

using Md5Digest = std::array<uint8_t, 16>;
using Sha256Digest = std::array<uint8_t, 32>;

constexpr uint32_t kMd5SaltSize = 8;
constexpr uint32_t kSha256SaltSize = 16;

// The plain digests of the concatenated pieces (RFC 1321, FIPS 180-4).
Md5Digest Md5Of(std::initializer_list<std::string_view> pieces);
Sha256Digest Sha256Of(std::initializer_list<std::string_view> pieces);

// MD5(user ':' salt ':' password) and MD5(key ':' challenge); salt and challenge 8 bytes.
Md5Digest MakePasswordHashMD5(std::string_view user, std::string_view salt, std::string_view password);
Md5Digest MakeLoginResponseMD5(const Md5Digest& key, std::string_view challenge);
// SHA-256 of the same forms; salt and challenge 16 bytes.
Sha256Digest MakePasswordHashSHA256(std::string_view user, std::string_view salt, std::string_view password);
Sha256Digest MakeLoginResponseSHA256(const Sha256Digest& key, std::string_view challenge);

// A salt and challenge as the server sent them.
struct PasswordChallenge {
    std::string salt;
    std::string challenge;
};

// Reads item 22 (the salt) and the item 24 right after it. A 16-byte salt asks for a 16-byte
// challenge; any other salt must be 8 bytes with an 8-byte challenge. A wrong tag or size raises
// the reader's "Invalid tag" or "Invalid tag size" error. The reader may stand before item 22 or
// on its header.
PasswordChallenge ReadPasswordChallenge(adt::TaggedReader& reader);

// The response to a challenge: the SHA-256 form (32 bytes) for 16-byte salts, the MD5 form
// (16 bytes) for 8-byte ones. Other sizes are a caller's error (std::invalid_argument).
std::string MakeLoginResponse(std::string_view user, const PasswordChallenge& challenge, std::string_view password);

}  // namespace kivnet
