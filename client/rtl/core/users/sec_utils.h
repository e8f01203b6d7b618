// The salted MD5 password hash that the client sends to servers without salted SHA-256 hashes,
// and its salts. The hash is one MD5 round over login ":" salt ":" password, as the server
// protocol fixes it: it is a password equivalent, so the password and the hash inputs never
// stay in memory longer than the call, and nothing here logs them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

using MD5Digest = std::array<uint8_t, 16>;
using MD5Salt = std::array<char, 8>;  // 8-bit characters, no terminator

// Four bytes from the cryptographic random source as eight upper-case hexadecimal digits.
void GenerateSalt(MD5Salt& salt);
// MD5 over first, ":", the salt, ":", second: the login and the password as 8-bit (1251) bytes.
void CalculateH1(MD5Digest& digest, std::string_view first, std::string_view second, const MD5Salt& salt);
// The same over texts, turned into their 1251 bytes first; a text that 1251 cannot hold is
// refused (the server's hash would differ) with the password rules' message. The 1251 copies
// are wiped.
void CalculateH1FromText(MD5Digest& digest, std::string_view login, std::string_view password, const MD5Salt& salt);
// MD5 over the 16 bytes of h1, ":", the salt.
void CalculateH2(MD5Digest& digest, const MD5Digest& h1, const MD5Salt& salt);
// The first 8 bytes of text, filled up to 8 with fill.
void Ansi2Salt(std::string_view text, MD5Salt& salt, char fill);
// The first bytes.size() bytes of text, filled up with fill; the array keeps its size.
void Ansi2SaltEx(std::string_view text, std::span<uint8_t> bytes, char fill);

// The 1251 bytes of a text that 1251 holds exactly; raises Exception "Недопустимая комбинация
// символов в пароле" otherwise.
std::string PasswordToAnsi(std::string_view text);

}  // namespace kiv
