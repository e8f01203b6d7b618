// The client update kva offers (--client-updates DIR): DIR/offer.ini names the offered version,
// its archive (a file of DIR), its description, the versions marked bad and the mirror folders the
// clients may read the archive from. The offer is read once, at start: the archive is measured and
// signed then (Ed25519, --update-signing-key), the signature written to DIR/archive.sig, and every
// login gets the same client-version block. Request 69 hands out that very archive, or a redirect
// to the mirrors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agent/ServedFolder.h"

namespace kva {

class RequestContext;

struct UpdateOffer {
    std::array<int32_t, 3> version{};  // major, minor, release
    std::string archive;               // the archive's name inside DIR (UTF-8)
    std::string mirrorPath;            // its path relative to a mirror (UTF-8; default the name)
    std::string description;           // UTF-8
    std::vector<std::array<int32_t, 3>> bad;
    std::vector<std::string> mirrors;  // UTF-8
};

// offer.ini: key = value lines ("[offer]" and other section lines, ";" and "#" comments are
// skipped), UTF-8 or else Windows-1251: version = A.B.C, archive = NAME, description = TEXT,
// bad = A.B.C[, A.B.C ...], mirror = FOLDER (one line per mirror), mirror-path = PATH. false (why
// set) when the version or the archive is missing or malformed.
bool ParseUpdateOffer(const std::string& text, UpdateOffer& offer, std::string& why);

class ClientUpdates {
public:
    // The offer of folder, signed with the PEM private key keyFile (empty: unsigned, which the
    // clients refuse). nil with why set when the folder is configured but its offer unusable.
    static std::unique_ptr<ClientUpdates> Open(const std::string& folder, const std::string& keyFile, std::string& why);

    // The client-version block of the login (item 62): 1, 2, 3 the version, 4 the archive's size,
    // 7 the bad versions, 8 per mirror, 9 the description, 10 the signature.
    const std::string& VersionBlock() const { return block_; }
    // The redirect block of 69: the stream header, 5 the mirror path, 8 per mirror, 10 the signature.
    std::string RedirectBlock() const;
    // 69: the archive in parts, or the redirect when there are mirrors and the client can read them
    // (an empty item 8 in its body).
    void Serve(RequestContext& request) const;

private:
    explicit ClientUpdates(const std::string& folder) : folder_(folder) {}
    ServedFolder folder_;
    UpdateOffer offer_;
    std::string digest_;     // SHA-256 of the archive signed at start
    std::string signature_;  // 64 bytes, or empty
    std::string block_;
};

// 69: header (69, 0, -1), body the client's block and an empty item 8.
void UpdateClient(RequestContext& request);

}  // namespace kva
