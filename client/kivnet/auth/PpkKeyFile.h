// A private key file of the PuTTY toolkit (PPK, versions 2 and 3): the key's algorithm, its
// encryption, comment, public blob and private blob. Only unencrypted files are opened: their MAC
// (HMAC-SHA-1 for version 2, HMAC-SHA-256 for version 3, both with the key an empty pass phrase
// gives) is checked before the private blob is trusted.
#pragma once

#include <string>
#include <string_view>

namespace kivnet {

struct PpkKeyFile {
    int version = 0;
    std::string algorithm;
    std::string encryption;  // "none" for a file without a pass phrase
    std::string comment;
    std::string publicBlob;
    std::string privateBlob;
    std::string mac;  // the Private-MAC line's bytes

    PpkKeyFile() = default;
    PpkKeyFile(const PpkKeyFile&) = delete;
    PpkKeyFile& operator=(const PpkKeyFile&) = delete;
    // The private blob is wiped.
    ~PpkKeyFile();

    bool Encrypted() const noexcept { return encryption != "none"; }
};

// Reads the file's lines; false with the reason in error when the text is no PPK file.
bool ParsePpkKeyFile(std::string_view text, PpkKeyFile& file, std::string& error);
// Whether the MAC of an unencrypted file matches its content.
bool PpkMacMatches(const PpkKeyFile& file);

}  // namespace kivnet
