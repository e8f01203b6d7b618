/*
 * Carries out two logins that need no password, talking to the client through a LoginChannel. The
 * certificate login sends a challenge and checks the signature that comes back; the integrated
 * login passes tokens between client and Kerberos acceptor, then looks the resulting name up in
 * the database. Both read through Answer and return no user for a refusal, with the reason logged.
 * An ended stream or too many items leaves as an exception instead, so callers must expect both
 * outcomes.
 */
#include "agent/LoginMethods.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

#include "agent/KerberosAcceptor.h"
#include "agent/PasswordCheck.h"
#include "kivnet/auth/SshKeys.h"
#include "kivnet/wire/WireItems.h"

namespace kva {

namespace {

constexpr uint32_t kMaxSignature = 1032;
constexpr uint32_t kMaxToken = 64u << 10;
// Items the client may send around its answers before kva gives up on the login.
constexpr int kMaxLoginItems = 64;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

// The data of the client's next item of the tag (others skipped); false when the client gave the
// login up (47). The end of the stream ends the login.
bool Answer(LoginChannel& channel, uint8_t tag, uint32_t limit, const char* login, std::string& data) {
    adt::TaggedReader& r = channel.Reader();
    // The wanted item must be among the first 64 tags read: after 63 others it is still taken,
    // after 64 the login ends with an exception.
    for (int count = 0; count < kMaxLoginItems; ++count) {
        const uint8_t t = r.NextTag();
        if (t == 0) throw adt::TaggedReaderException("Tag stream unexpected eof");
        if (t == 47) {
            channel.Log(AgentLog::kWarn, std::string(login) + " given up by the client");
            return false;
        }
        if (t == tag) {
            data = kivnet::ReadItemData(r, limit);
            return true;
        }
    }
    throw adt::TaggedReaderException("Too many login items");
}

// ECDSA's pair of mpints as the DER form OpenSSL verifies.
bool EcdsaDer(std::string_view pair, std::string& der) {
    kivnet::SshReader reader(pair);
    const std::string_view r = reader.String();
    const std::string_view s = reader.String();
    // Both numbers must be present with nothing after them.
    if (reader.Failed() || !reader.AtEnd()) return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // Read as unsigned big-endian, so the leading zero byte an mpint may carry does not change the
    // value.
    BIGNUM* rn = BN_bin2bn(reinterpret_cast<const unsigned char*>(r.data()), static_cast<int>(r.size()), nullptr);
    BIGNUM* sn = BN_bin2bn(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), nullptr);
    // ECDSA_SIG_set0 takes over both numbers only when it succeeds. Until then all three objects
    // are freed here; afterwards freeing sig frees the numbers too. The free functions accept
    // null, so a partial allocation failure takes the same path.
    if (!sig || !rn || !sn || ECDSA_SIG_set0(sig, rn, sn) != 1) {
        BN_free(rn);
        BN_free(sn);
        ECDSA_SIG_free(sig);
        return false;
    }
    // A null out makes OpenSSL allocate the DER buffer, which must go back through OPENSSL_free.
    unsigned char* out = nullptr;
    const int n = i2d_ECDSA_SIG(sig, &out);
    ECDSA_SIG_free(sig);
    if (n <= 0) return false;
    der.assign(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    return true;
}

}  // namespace

bool VerifySshSignature(std::string_view publicBlob, std::string_view data, std::string_view signatureBlob) {
    std::string error;
    const kivnet::EvpKey key = kivnet::LoadSshKey(publicBlob, {}, error);
    kivnet::SshReader blob(signatureBlob);
    const std::string_view algorithm = blob.String();
    std::string signature(blob.String());
    // The blob is exactly two strings, algorithm and signature. The algorithm must equal the type
    // string that opens the public key blob, so a signature labelled "rsa-sha2-256" does not pass
    // for an "ssh-rsa" key.
    if (!key || blob.Failed() || !blob.AtEnd() || algorithm != kivnet::SshReader(publicBlob).String()) return false;
    // EcdsaDer gets a temporary copy because it reads views into its input and writes its result
    // to signature.
    if (algorithm.rfind("ecdsa-", 0) == 0 && !EcdsaDer(std::string(signature), signature)) return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    // OpenSSL answers 1 for success, 0 for a mismatch and possibly a negative value for an error,
    // so each result is compared with 1. The one-shot call also suits Ed25519 keys, which cannot
    // be verified piecemeal.
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, kivnet::SshSignatureDigest(algorithm), nullptr, key.get()) ==
               1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::string OpenSshPublicKeyBlob(std::string_view line) {
    // Takes the second word of the line. In "ssh-ed25519 AAAA me" the first space is at 11 and the
    // next at 16, which leaves 16 - 11 - 1 = 4 characters. Without a space the word is empty and
    // so is the result.
    const size_t start = line.find(' ');
    const std::string encoded(line.substr(start == std::string_view::npos ? line.size() : start + 1,
                                          line.find_first_of(" \r\n", start + 1) - start - 1));
    std::string blob(encoded.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(blob.data()),
                        reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
    // EVP_DecodeBlock counts padding as decoded zero bytes, so it has to be taken off: "QUI="
    // decodes to 3 bytes, one '=' leaves the 2 bytes "AB".
    size_t padding = 0;
    while (padding < 2 && padding < encoded.size() && encoded[encoded.size() - 1 - padding] == '=') ++padding;
    if (encoded.empty() || encoded.size() % 4 != 0 || n < 0 || static_cast<size_t>(n) < padding) return {};
    blob.resize(static_cast<size_t>(n) - padding);
    return blob;
}

bool ReadTokenItem(std::string_view block, std::string& token) {
    if (block.empty()) return false;
    adt::MemoryTaggedReader reader;
    std::memcpy(reader.PrepareBuffer(static_cast<uint32_t>(block.size())), block.data(), block.size());
    try {
        // The order is fixed: tag 1 with 4 bytes, then tag 202. The method's value is not looked
        // at, and a reader exception counts as a malformed block.
        if (reader.NextTag() != 1 || reader.Size() != 4 || reader.NextTag() != 202) return false;
        token = kivnet::ReadItemData(reader, kMaxToken);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TokenItem(std::string_view token) {
    const uint32_t method = 0;
    return kivnet::EncodeItems(
        {{1, std::string_view(reinterpret_cast<const char*>(&method), sizeof method)}, {202, token}});
}

void AnnounceServicePrincipal(adt::TaggedWriter& writer, const KerberosAcceptor& acceptor) {
    const uint32_t kind = 2;
    writer.WriteTag(131, &kind, sizeof kind);
    const std::string& name = acceptor.ServicePrincipal();
    writer.WriteTag(44, name.data(), static_cast<uint32_t>(name.size()));
}

std::optional<UserRecord> CertificateLogin(LoginChannel& channel, const UserKey& key) {
    // Fresh random bytes for each login, so a signature recorded from an earlier one does not fit.
    const std::string challenge = RandomBytes(8);
    channel.SendItems([&](adt::TaggedWriter& w) { w.WriteTag(136, challenge.data(), 8); });
    std::string signature;
    if (!Answer(channel, 136, kMaxSignature, "certificate login", signature)) return std::nullopt;
    // The user comes from the stored key record; the client supplies nothing but the signature.
    if (VerifySshSignature(key.publicBlob, challenge, signature)) return key.user;
    channel.Log(AgentLog::kWarn, "certificate login: the signature does not match the key of '" + key.user.name + "'");
    return std::nullopt;
}

std::optional<UserRecord> IntegratedLogin(LoginChannel& channel, const KerberosAcceptor& acceptor, Database& db) {
    channel.SendItems([&](adt::TaggedWriter& w) { w.WriteTag(46, nullptr, 0); });
    // Lives outside the loop because the security context builds up over several tokens.
    KerberosAcceptor::Conversation conversation(acceptor);
    for (;;) {
        std::string block, token;
        if (!Answer(channel, 45, kMaxToken, "integrated login", block)) return std::nullopt;
        if (!ReadTokenItem(block, token)) {
            channel.Log(AgentLog::kWarn, "integrated login: a malformed token item");
            return std::nullopt;
        }
        std::string reply, error;
        const auto step = conversation.Accept(token, reply, error);
        if (step == KerberosAcceptor::Conversation::Step::kFailed) {
            channel.Log(AgentLog::kWarn, "integrated login refused: " + error);
            return std::nullopt;
        }
        // Sent before completion is examined: the last token may be what the client needs to
        // finish its own side, for instance to authenticate the server.
        if (!reply.empty())
            channel.SendItems([&](adt::TaggedWriter& w) {
                const std::string item = TokenItem(reply);
                w.WriteTag(45, item.data(), static_cast<uint32_t>(item.size()));
            });
        if (step == KerberosAcceptor::Conversation::Step::kContinue) continue;
        const std::string name = conversation.UserName();
        // An empty name, from another realm or a service principal, skips the lookup. The log line
        // therefore shows the full principal.
        std::optional<UserRecord> user = name.empty() ? std::nullopt : db.FindUser(name);
        if (!user) channel.Log(AgentLog::kWarn, "integrated login: no user for '" + conversation.Principal() + "'");
        return user;
    }
}

}  // namespace kva
