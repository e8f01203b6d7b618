/*
 * Parses the text of a PuTTY key file line by line and recomputes its MAC. The parser takes the
 * headers in their fixed order, each helper cutting what it has read off the front of the text, so
 * a missing or misplaced line ends the parse with a reason. For an encrypted file it stops after
 * the public blob and leaves the private blob and MAC empty. PpkMacMatches is a separate step that
 * the caller runs after a successful parse of an unencrypted file.
 */
#include "kivnet/auth/PpkKeyFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>

#include "kivnet/auth/SshKeys.h"
#include "kivnet/wire/DecimalText.h"

namespace kivnet {

namespace {

// Bounds the count a file may claim for a base64 section, and with it the number of loop turns.
constexpr size_t kMaxLines = 1000;

// The next line without its end (CR LF or LF); false at the end of the text.
bool NextLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    size_t end = text.find('\n');
    line = text.substr(0, end);
    // A last line without a line feed takes all the remaining text, so the next call returns
    // false.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

// "Name: value" with the expected name; the value in value.
bool Header(std::string_view& text, std::string_view name, std::string_view& value) {
    std::string_view line;
    // The name is compared first: only a line that begins with it is long enough for the second
    // substr, which would throw on a start beyond the end.
    if (!NextLine(text, line) || line.substr(0, name.size()) != name || line.substr(name.size(), 2) != ": ") {
        return false;
    }
    value = line.substr(name.size() + 2);
    return true;
}

// The lines of base64 after a "Name: count" header, decoded.
bool Base64Lines(std::string_view& text, std::string_view name, std::string& out) {
    std::string_view value;
    if (!Header(text, name, value)) return false;
    char* end = nullptr;
    const std::string count(value);
    const unsigned long lines = std::strtoul(count.c_str(), &end, 10);
    // Text after the digits, as in "4x", is refused. A number too large for strtoul comes back as
    // its maximum and fails the limit.
    if (count.empty() || *end != '\0' || lines > kMaxLines) return false;
    std::string encoded;
    for (unsigned long i = 0; i < lines; ++i) {
        std::string_view line;
        if (!NextLine(text, line)) return false;
        encoded.append(line);
    }
    // Base64 comes in groups of four characters, each giving three bytes before the padding is
    // taken off. "QUI=" decodes to 3 bytes, has 1 padding character and so leaves the 2 bytes
    // "AB".
    if (encoded.size() % 4 != 0) return false;
    out.assign(encoded.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
    // EVP_DecodeBlock counts the padding as bytes.
    size_t padding = 0;
    while (padding < 2 && padding < encoded.size() && encoded[encoded.size() - 1 - padding] == '=') ++padding;
    // The private lines pass through here too, so the encoded copy is wiped before it is freed.
    OPENSSL_cleanse(encoded.data(), encoded.size());
    if (n < 0 || static_cast<size_t>(n) < padding) return false;
    out.resize(static_cast<size_t>(n) - padding);
    return true;
}

// Two digits make a byte, the high half first: "a3" gives 10, shifted to 160, then 163. An odd
// length or any other character fails, and out may then hold the bytes before it.
bool Hex(std::string_view text, std::string& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (char c : text.substr(i, 2)) {
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                return false;
        }
        out.push_back(static_cast<char>(value));
    }
    return true;
}

}  // namespace

PpkKeyFile::~PpkKeyFile() {
    if (!privateBlob.empty()) OPENSSL_cleanse(privateBlob.data(), privateBlob.size());
}

bool ParsePpkKeyFile(std::string_view text, PpkKeyFile& file, std::string& error) {
    std::string_view line;
    if (!NextLine(text, line)) {
        error = "empty key file";
        return false;
    }
    // The rest of the first line, after the colon and space, is the algorithm name.
    for (int version : {2, 3}) {
        const std::string head = "PuTTY-User-Key-File-" + DecimalText(version) + ": ";
        if (line.substr(0, head.size()) == head) {
            file.version = version;
            file.algorithm = line.substr(head.size());
        }
    }
    // Version 0 means that neither head matched, which holds only if the caller passes a newly
    // made file.
    if (file.version == 0) {
        error = "not a PuTTY key file of version 2 or 3";
        return false;
    }
    std::string_view value;
    if (!Header(text, "Encryption", value)) {
        error = "no Encryption line";
        return false;
    }
    file.encryption = value;
    if (!Header(text, "Comment", value)) {
        error = "no Comment line";
        return false;
    }
    file.comment = value;
    if (!Base64Lines(text, "Public-Lines", file.publicBlob)) {
        error = "damaged public key lines";
        return false;
    }
    // An encrypted version 3 file names its key derivation here; it is never opened.
    if (file.Encrypted()) return true;
    if (!Base64Lines(text, "Private-Lines", file.privateBlob)) {
        error = "damaged private key lines";
        return false;
    }
    if (!Header(text, "Private-MAC", value) || !Hex(value, file.mac)) {
        error = "no Private-MAC line";
        return false;
    }
    return true;
}

// Each field enters the MAC with its length in front, so bytes cannot move from one field to the
// next unnoticed: "ab" and "c" differ from "a" and "bc". The order of the fields is part of the
// format.
bool PpkMacMatches(const PpkKeyFile& file) {
    std::string data;
    for (const std::string* part :
         {&file.algorithm, &file.encryption, &file.comment, &file.publicBlob, &file.privateBlob}) {
        AppendSshString(data, *part);
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool made = false;
    if (file.version == 2) {
        unsigned char key[20];
        static constexpr char kMacKey[] = "putty-private-key-file-mac-key";
        // The terminating zero of the text is not hashed, hence the size less one.
        made = EVP_Digest(kMacKey, sizeof kMacKey - 1, key, nullptr, EVP_sha1(), nullptr) == 1 &&
               HMAC(EVP_sha1(), key, sizeof key, reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac,
                    &length) != nullptr;
    } else {
        // The key is zero bytes long; the array only provides a pointer that is not null.
        static const unsigned char kEmpty[1] = {0};
        made = HMAC(EVP_sha256(), kEmpty, 0, reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac,
                    &length) != nullptr;
    }
    // The buffer holds a copy of the private blob.
    OPENSSL_cleanse(data.data(), data.size());
    // Comparing the lengths first keeps CRYPTO_memcmp within the bytes of file.mac; its run time
    // does not depend on where the two differ.
    return made && length == file.mac.size() && CRYPTO_memcmp(mac, file.mac.data(), length) == 0;
}

}  // namespace kivnet
