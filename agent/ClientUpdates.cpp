/*
 * Loads a client update offer from a folder once, then answers update requests from it. Open
 * parses the offer, reads the archive, records its digest, signs it if a key is given and builds
 * the login block from those same bytes. Serve later either sends a redirect to the mirrors or
 * reads the archive again and sends it only if the digest still matches. After Open the object
 * changes no more, since its remaining methods are const.
 */
#include "agent/ClientUpdates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "agent/Connection.h"
#include "agent/RequestBody.h"
#include "agent/TreeStore.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

constexpr char kOfferFile[] = "offer.ini";
constexpr char kSignatureFile[] = "archive.sig";
constexpr size_t kSignatureSize = 64;
constexpr size_t kMaxOffer = 65536;
constexpr size_t kMaxBadVersions = 1000;
constexpr size_t kMaxMirrors = 100;

// Carriage return counts as blank, so an offer saved with CRLF line ends parses the same. A text
// of blanks only gives an empty string.
std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A text read by the system is UTF-8 when it is valid UTF-8, else Windows-1251.
std::string Utf8Text(const std::string& bytes) {
    // With no output buffer the call only measures, which serves here as the validity test for
    // UTF-8 (code page 65001).
    if (kiv::platform::MultiByteToWide(65001, bytes, nullptr, 0) >= 0 || bytes.empty()) return bytes;
    const int n = kiv::platform::MultiByteToWide(1251, bytes, nullptr, 0);
    std::u16string wide(static_cast<size_t>(n < 0 ? 0 : n), u'\0');
    if (n > 0) kiv::platform::MultiByteToWide(1251, bytes, wide.data(), n);
    return kiv::platform::Utf16ToUtf8(wide);
}

// The trailing %c catches leftovers: "1.2.3" converts three fields and passes, "1.2.3x" converts
// four and "1.2" two, and both fail. A trailing blank would count as the fourth field, so callers
// trim first. On failure v may be partly overwritten.
bool ParseVersion(const std::string& text, std::array<int32_t, 3>& v) {
    char extra = 0;
    return std::sscanf(text.c_str(), "%d.%d.%d%c", &v[0], &v[1], &v[2], &extra) == 3 && v[0] >= 0 && v[1] >= 0 &&
           v[2] >= 0;
}

// These deleters let every early return in Sign release the OpenSSL objects.
struct KeyFree {
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

// The Ed25519 signature of data by the PEM private key of keyFile; empty (why set) on a failure.
std::string Sign(const std::string& keyFile, const std::string& data, std::string& why) {
    // The "e" flag closes the key file's descriptor on exec, so a started program does not inherit
    // it.
    FILE* file = std::fopen(keyFile.c_str(), "re");
    if (!file) {
        why = "the signing key " + keyFile + " cannot be read";
        return {};
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        why = "the signing key " + keyFile + " is no Ed25519 private key";
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::string signature(kSignatureSize, '\0');
    size_t length = signature.size();
    // The digest argument is null because Ed25519 hashes internally and signs the whole message in
    // one call. length goes in as the buffer's size and comes back as the bytes written.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
        length != kSignatureSize) {
        why = "the archive cannot be signed";
        return {};
    }
    return signature;
}

// Gives the raw 32 bytes, not hex text; Open stores the result and Serve compares against it.
std::string Sha256(const std::string& data) {
    std::string digest(32, '\0');
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_sha256(),
               nullptr);
    return digest;
}

constexpr char kNoUpdate[] = "На сервере нет обновления клиента";

}  // namespace

// Starts from a fresh offer, so nothing of an earlier parse survives, but after false the offer
// may be partly filled. Unknown keys and lines without "=" are ignored. For a repeated version,
// archive, mirror-path or description the last line wins, while mirror and bad lines add up.
bool ParseUpdateOffer(const std::string& text, UpdateOffer& offer, std::string& why) {
    offer = UpdateOffer{};
    bool versioned = false;
    std::istringstream in(Utf8Text(text));
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, eq));
        const std::string value = Trimmed(line.substr(eq + 1));
        if (key == "version") {
            // The first number must be above 0: "0.9.1" is refused, "1.0.0" is accepted.
            if (!ParseVersion(value, offer.version) || offer.version[0] == 0) {
                why = "offer.ini: the version " + value + " is no A.B.C above 0";
                return false;
            }
            versioned = true;
        } else if (key == "archive") {
            offer.archive = value;
        } else if (key == "mirror-path") {
            offer.mirrorPath = value;
        } else if (key == "description") {
            offer.description = value;
        } else if (key == "mirror" && !value.empty() && offer.mirrors.size() < kMaxMirrors) {
            // Mirrors past the hundredth are dropped silently, whereas too many bad versions
            // reject the whole offer.
            offer.mirrors.push_back(value);
        } else if (key == "bad") {
            std::istringstream list(value);
            for (std::string one; std::getline(list, one, ',');) {
                std::array<int32_t, 3> v{};
                // "1.2.3, 1.2.4" gives two entries, the blank after the comma being trimmed. An
                // empty piece between two commas fails the parse, but an empty value adds nothing
                // and is accepted.
                if (!ParseVersion(Trimmed(one), v) || offer.bad.size() == kMaxBadVersions) {
                    why = "offer.ini: the bad version " + Trimmed(one) + " is no A.B.C";
                    return false;
                }
                offer.bad.push_back(v);
            }
        }
    }
    if (!versioned || offer.archive.empty()) {
        why = "offer.ini names no version or no archive";
        return false;
    }
    if (offer.mirrorPath.empty()) offer.mirrorPath = offer.archive;
    return true;
}

std::unique_ptr<ClientUpdates> ClientUpdates::Open(const std::string& folder, const std::string& keyFile,
                                                   std::string& why) {
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<ClientUpdates> u(new ClientUpdates(folder));
    std::string text, archive;
    if (!u->folder_.Read(kOfferFile, text, why) || text.size() > kMaxOffer) {
        why = "the client updates: " + (why.empty() ? std::string("offer.ini is too long") : why);
        return nullptr;
    }
    if (!ParseUpdateOffer(text, u->offer_, why)) return nullptr;
    if (!u->folder_.Read(u->offer_.archive, archive, why)) {
        why = "the client updates: " + why;
        return nullptr;
    }
    // Digest, signature and announced size all come from this one read, so they describe the same
    // bytes.
    u->digest_ = Sha256(archive);
    if (!keyFile.empty()) {
        u->signature_ = Sign(keyFile, archive, why);
        // An empty signature is Sign's failure result, and why is already set. Without a key file
        // this branch is not entered and the signature stays empty, which leaves item 10 out of
        // both blocks.
        if (u->signature_.empty()) return nullptr;
        if (!u->folder_.Write(kSignatureFile, u->signature_)) {
            why = "the client updates: archive.sig cannot be written";
            return nullptr;
        }
    }
    const UpdateOffer& o = u->offer_;
    ReplyItems bad;
    // The versions are laid end to end as repeating 1, 2, 3 items: 2.0.1 and 2.1.0 become 1=2,
    // 2=0, 3=1, 1=2, 2=1, 3=0. Only their order groups them.
    for (const auto& v : o.bad) bad.Value(1, v[0]).Value(2, v[1]).Value(3, v[2]);
    ReplyItems block;
    block.Value(1, o.version[0]).Value(2, o.version[1]).Value(3, o.version[2]);
    block.Value(4, static_cast<int32_t>(archive.size()));
    if (!o.bad.empty()) block.Bytes(7, bad.Take());
    for (const std::string& mirror : o.mirrors) block.Bytes(8, Ansi(mirror));
    if (!o.description.empty()) block.Bytes(9, kivnet::CompactTextFromUtf8(o.description));
    if (!u->signature_.empty()) block.Bytes(10, u->signature_);
    u->block_ = block.Take();
    return u;
}

std::string ClientUpdates::RedirectBlock() const {
    static constexpr char kStreamHeader[6] = {'t', 'i', 'o', 0, 1, 0};
    ReplyItems r;
    // The header contains zero bytes, so its length is passed explicitly; read as a C string it
    // would end after "tio".
    r.Bytes(201, {kStreamHeader, sizeof kStreamHeader}).Bytes(5, Ansi(offer_.mirrorPath));
    for (const std::string& mirror : offer_.mirrors) r.Bytes(8, Ansi(mirror));
    if (!signature_.empty()) r.Bytes(10, signature_);
    return r.Take();
}

void ClientUpdates::Serve(RequestContext& request) const {
    const RequestBody body(request.Body());
    bool readsMirrors = false;
    // An item 8 that carries data does not count as the client's sign that it can read mirrors.
    for (const auto& [tag, data] : body.Items()) readsMirrors = readsMirrors || (tag == 8 && data.empty());
    if (readsMirrors && !offer_.mirrors.empty()) {
        request.Part(RedirectBlock());
        request.End();
        return;
    }
    std::string archive, why;
    // The archive is read from the folder on each request rather than kept in memory after Open.
    if (!folder_.Read(offer_.archive, archive, why)) throw TreeError("Обновление клиента: " + why);
    // The client checks the archive against the signature of its login: another archive would
    // only be refused there.
    if (Sha256(archive) != digest_) throw TreeError("Обновление клиента: архив изменился после запуска сервера");
    SendInParts(request, archive);
}

// The command's entry point: the configured pointer is null when there is no offer, and the
// request then ends in a TreeError before Serve is reached.
void UpdateClient(RequestContext& request) {
    const std::shared_ptr<const ClientUpdates>& updates = request.Server().config.updates;
    if (!updates) throw TreeError(kNoUpdate);
    updates->Serve(request);
}

}  // namespace kva
