/*
 * Makes salts and hashes logins and passwords with them, all through one MD5 helper that runs over
 * a list of byte pieces. Text enters at CalculateH1FromText, which converts both strings with
 * PasswordToAnsi and hands the bytes to CalculateH1; the digest can then go into CalculateH2
 * together with a salt. No state is shared between calls. A failed MD5 setup, a failed random
 * source or a text the code page cannot hold comes out as Exception.
 */
#include "rtl/core/users/sec_utils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

struct TFreeContext {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// MD5 over the pieces in order. The context is cleared when it is freed.
void MD5Of(MD5Digest& digest, std::initializer_list<std::span<const uint8_t>> pieces) {
    std::unique_ptr<EVP_MD_CTX, TFreeContext> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        throw Exception("MD5 недоступен в библиотеке OpenSSL");
    // Empty pieces add nothing, so an empty login still hashes as colon, salt, colon, password.
    for (std::span<const uint8_t> piece : pieces)
        if (!piece.empty()) EVP_DigestUpdate(context.get(), piece.data(), piece.size());
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &size);
}

std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

constexpr uint8_t kColon[] = {':'};

// A string whose bytes are wiped when it goes.
struct TWipedString {
    std::string text;
    ~TWipedString() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

void GenerateSalt(MD5Salt& salt) {
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw Exception("Не удалось получить случайные числа для соли пароля");
    // Eight digits plus the terminator that snprintf adds; only the digits are copied. Bytes 0A FF
    // 00 1B give 0AFF001B.
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    std::copy_n(text, salt.size(), salt.begin());
    OPENSSL_cleanse(bytes, sizeof bytes);
}

void CalculateH1(MD5Digest& digest, std::string_view first, std::string_view second, const MD5Salt& salt) {
    MD5Of(digest, {BytesOf(first), kColon, BytesOf({salt.data(), salt.size()}), kColon, BytesOf(second)});
}

void CalculateH1FromText(MD5Digest& digest, std::string_view login, std::string_view password, const MD5Salt& salt) {
    // The destructors wipe both copies even when CalculateH1 throws, and the login's copy when the
    // password is refused.
    const TWipedString ansiLogin{PasswordToAnsi(login)};
    const TWipedString ansiPassword{PasswordToAnsi(password)};
    CalculateH1(digest, ansiLogin.text, ansiPassword.text, salt);
}

void CalculateH2(MD5Digest& digest, const MD5Digest& h1, const MD5Salt& salt) {
    MD5Of(digest, {h1, kColon, BytesOf({salt.data(), salt.size()})});
}

void Ansi2Salt(std::string_view text, MD5Salt& salt, char fill) {
    Ansi2SaltEx(text, std::span(reinterpret_cast<uint8_t*>(salt.data()), salt.size()), fill);
}

void Ansi2SaltEx(std::string_view text, std::span<uint8_t> bytes, char fill) {
    // Three bytes of text for an eight-byte array make n 3 and leave five places for fill; a
    // longer text is cut.
    const size_t n = std::min(text.size(), bytes.size());
    std::copy_n(text.begin(), n, bytes.begin());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), static_cast<uint8_t>(fill));
}

std::string PasswordToAnsi(std::string_view text) {
    TWipedString ansi{StringToAnsi(text)};
    const TWipedString back{AnsiToString(ansi.text)};
    // A character the code page lacks does not survive the way there and back, so comparing with
    // the original text finds it.
    if (back.text != text) throw Exception("Недопустимая комбинация символов в пароле");
    std::string out = ansi.text;
    return out;
}

}  // namespace kiv
