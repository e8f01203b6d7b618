/*
 * Turns the SSH wire form of public and private keys into OpenSSL keys, and writes the strings and
 * mpints of that form. LoadSshKey reads the algorithm name from the public blob and passes both
 * readers on to the loader for that family, which takes its fields in the order of the format. The
 * RSA and ECDSA loaders collect named parameters and finish in FromParams, while the Edwards
 * loader hands raw bytes to OpenSSL. A reader that has failed stays failed, so loaders read
 * several fields first and check once.
 */
#include "kivnet/auth/SshKeys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>

#include <array>

namespace kivnet {

namespace {

// BN_clear_free wipes the number before freeing it, as many of these hold private values.
struct BnFree {
    void operator()(BIGNUM* n) const noexcept { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BuildFree {
    void operator()(OSSL_PARAM_BLD* b) const noexcept { OSSL_PARAM_BLD_free(b); }
};
struct ParamsFree {
    void operator()(OSSL_PARAM* p) const noexcept { OSSL_PARAM_free(p); }
};
struct ContextFree {
    void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};

// Ties a curve's name in the blob to the one OpenSSL knows it by; a curve without an entry here
// cannot be loaded.
struct Curve {
    std::string_view sshName;  // the curve field of the blob
    const char* group;         // OpenSSL's group name
};
constexpr std::array<Curve, 3> kCurves = {{
    {"nistp256", "prime256v1"},
    {"nistp384", "secp384r1"},
    {"nistp521", "secp521r1"},
}};

// An mpint of the blob as a number; negative values are no key material.
Bn Mpint(std::string_view bytes) {
    // An mpint is two's complement, so a set top bit in the first byte means a negative number. An
    // empty string is the number zero.
    if (!bytes.empty() && (static_cast<uint8_t>(bytes[0]) & 0x80)) return nullptr;
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

// Builds the key from the collected parameters. The builder keeps only pointers to big numbers and
// strings until OSSL_PARAM_BLD_to_param copies them, so whatever was pushed must still be alive
// when this is called. With secret false only the public half is imported.
EvpKey FromParams(const char* type, OSSL_PARAM_BLD* build, bool secret, std::string& error) {
    std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(build));
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, secret ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        error = "the key parameters are not a key";
        return nullptr;
    }
    return EvpKey(key);
}

// The public blob holds e before n; the private one holds d, p, q and the inverse of q modulo p. A
// null priv gives a public key.
EvpKey LoadRsa(SshReader& pub, SshReader* priv, std::string& error) {
    const Bn e = Mpint(pub.String());
    const Bn n = Mpint(pub.String());
    std::unique_ptr<OSSL_PARAM_BLD, BuildFree> build(OSSL_PARAM_BLD_new());
    if (pub.Failed() || !e || !n || !build) {
        error = "damaged RSA public key";
        return nullptr;
    }
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
    // Declared outside the block below because the builder refers to them until FromParams has
    // run.
    Bn d, p, q, iqmp, dp, dq;
    if (priv) {
        d = Mpint(priv->String());
        p = Mpint(priv->String());
        q = Mpint(priv->String());
        iqmp = Mpint(priv->String());
        std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> bn(BN_CTX_new(), &BN_CTX_free);
        dp.reset(BN_new());
        dq.reset(BN_new());
        // The two exponents are not in the file and are derived as d mod (p-1) and d mod (q-1).
        // With p = 5, q = 11 and d = 27 they are 27 mod 4 = 3 and 27 mod 10 = 7.
        Bn p1(BN_dup(p.get())), q1(BN_dup(q.get()));
        // The null checks come before the arithmetic in this condition, so no calculation runs on
        // a number that could not be read or allocated.
        if (priv->Failed() || !d || !p || !q || !iqmp || !bn || !dp || !dq || !p1 || !q1 || !BN_sub_word(p1.get(), 1) ||
            !BN_sub_word(q1.get(), 1) || !BN_mod(dp.get(), d.get(), p1.get(), bn.get()) ||
            !BN_mod(dq.get(), d.get(), q1.get(), bn.get())) {
            error = "damaged RSA private key";
            return nullptr;
        }
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, d.get());
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get());
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get());
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get());
    }
    return FromParams("RSA", build.get(), priv != nullptr, error);
}

// Takes the curve name and the encoded point from the public blob, and the secret number from the
// private one if there is one.
EvpKey LoadEcdsa(std::string_view algorithm, SshReader& pub, SshReader* priv, std::string& error) {
    const std::string_view curveName = pub.String();
    const std::string_view point = pub.String();
    const Curve* curve = nullptr;
    for (const Curve& c : kCurves) {
        // The curve must agree with the end of the algorithm name: "ecdsa-sha2-nistp256" with a
        // blob that says nistp384 finds no curve. LoadSshKey has matched an 11-character prefix,
        // so subtracting the 8 characters of a curve name cannot wrap.
        if (c.sshName == curveName && algorithm.substr(algorithm.size() - c.sshName.size()) == c.sshName) curve = &c;
    }
    std::unique_ptr<OSSL_PARAM_BLD, BuildFree> build(OSSL_PARAM_BLD_new());
    if (pub.Failed() || !curve || point.empty() || !build) {
        error = "damaged ECDSA public key";
        return nullptr;
    }
    OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve->group, 0);
    // The point is passed on as a view into the public blob, which outlives the builder.
    OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    Bn d;
    if (priv) {
        d = Mpint(priv->String());
        if (priv->Failed() || !d) {
            error = "damaged ECDSA private key";
            return nullptr;
        }
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get());
    }
    return FromParams("EC", build.get(), priv != nullptr, error);
}

// Handles Ed25519 and Ed448, whose public and secret parts both have exactly size bytes, 32 or 57.
// With a private key, the public half is computed again from the secret and compared with the
// blob.
EvpKey LoadEdwards(int type, size_t size, SshReader& pub, SshReader* priv, std::string& error) {
    const std::string_view publicKey = pub.String();
    if (pub.Failed() || publicKey.size() != size) {
        error = "damaged EdDSA public key";
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(publicKey.data());
    if (!priv) return EvpKey(EVP_PKEY_new_raw_public_key(type, nullptr, bytes, size));
    const std::string_view secret = priv->String();
    if (priv->Failed() || secret.size() != size) {
        error = "damaged EdDSA private key";
        return nullptr;
    }
    EvpKey key(
        EVP_PKEY_new_raw_private_key(type, nullptr, reinterpret_cast<const unsigned char*>(secret.data()), size));
    // The private key must be the one of the public key the file names.
    unsigned char derived[64];
    // Holds the room in derived on the way in and the bytes written on the way out; 64 is enough
    // for the 57 of Ed448.
    size_t length = sizeof derived;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), derived, &length) != 1 || length != size ||
        publicKey != std::string_view(reinterpret_cast<const char*>(derived), length)) {
        error = "the private key does not match the public key";
        return nullptr;
    }
    return key;
}

}  // namespace

// Four bytes, the most significant first: 00 00 01 02 is 258. On failure the remaining data is
// dropped, so every later Number or String fails as well instead of reading from a wrong position.
uint32_t SshReader::Number() noexcept {
    if (data_.size() < 4) {
        failed_ = true;
        data_ = {};
        return 0;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(data_.data());
    const uint32_t value = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    data_.remove_prefix(4);
    return value;
}

// The result is a view into the blob, not a copy, so the blob must outlive it. An empty result may
// be a valid string of length 0; only the failed flag tells the difference.
std::string_view SshReader::String() noexcept {
    const uint32_t size = Number();
    if (failed_ || size > data_.size()) {
        failed_ = true;
        data_ = {};
        return {};
    }
    const std::string_view out = data_.substr(0, size);
    data_.remove_prefix(size);
    return out;
}

// Writes the length in four bytes, then the bytes themselves: "abc" becomes 00 00 00 03 61 62 63.
void AppendSshString(std::string& out, std::string_view bytes) {
    const auto size = static_cast<uint32_t>(bytes.size());
    const char length[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                            static_cast<char>(size)};
    out.append(length, 4);
    out.append(bytes);
}

void AppendSshMpint(std::string& out, std::string_view magnitude) {
    while (!magnitude.empty() && magnitude[0] == 0) magnitude.remove_prefix(1);
    std::string value;
    // A zero byte in front keeps a number with its top bit set from reading as negative: magnitude
    // 80 is written as 00 00 00 02 00 80, while 7f stays one byte. Zero becomes an empty string.
    if (!magnitude.empty() && (static_cast<uint8_t>(magnitude[0]) & 0x80)) value.push_back('\0');
    value.append(magnitude);
    AppendSshString(out, value);
}

// An empty private blob asks for a public key only. On failure the result is null.
EvpKey LoadSshKey(std::string_view publicBlob, std::string_view privateBlob, std::string& error) {
    SshReader pub(publicBlob);
    SshReader privateReader(privateBlob);
    SshReader* priv = privateBlob.empty() ? nullptr : &privateReader;
    const std::string_view algorithm = pub.String();
    EvpKey key;
    if (algorithm == "ssh-rsa") {
        key = LoadRsa(pub, priv, error);
    } else if (algorithm.substr(0, 11) == "ecdsa-sha2-") {
        key = LoadEcdsa(algorithm, pub, priv, error);
    } else if (algorithm == "ssh-ed25519") {
        key = LoadEdwards(EVP_PKEY_ED25519, 32, pub, priv, error);
    } else if (algorithm == "ssh-ed448") {
        key = LoadEdwards(EVP_PKEY_ED448, 57, pub, priv, error);
    } else {
        error = "unknown key type '" + std::string(pub.Failed() ? std::string_view() : algorithm) + "'";
        return nullptr;
    }
    // Bytes left over after the last field mean that the blob is not what its algorithm name says,
    // so the loaded key is dropped.
    if (key && !pub.AtEnd()) {
        error = "damaged public key";
        return nullptr;
    }
    return key;
}

// Null is the right answer for the Edwards algorithms, which take no separate digest; an unknown
// name gives null too.
const EVP_MD* SshSignatureDigest(std::string_view algorithm) noexcept {
    if (algorithm == "ssh-rsa") return EVP_sha1();
    if (algorithm == "ecdsa-sha2-nistp256") return EVP_sha256();
    if (algorithm == "ecdsa-sha2-nistp384") return EVP_sha384();
    if (algorithm == "ecdsa-sha2-nistp521") return EVP_sha512();
    return nullptr;
}

}  // namespace kivnet
