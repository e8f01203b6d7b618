// An Ed25519 key made for one test run: its public half as the installation's key file, its
// private half for kva's --update-signing-key, and signatures of archives.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kiv::test {

class TUpdateSigningKey {
public:
    TUpdateSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

    bool WritePublicKey(const std::string& path) const { return Write(path, false); }
    bool WritePrivateKey(const std::string& path) const { return Write(path, true); }

    std::vector<uint8_t> Sign(const std::vector<uint8_t>& data) const {
        std::vector<uint8_t> signature(64);
        size_t length = signature.size();
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1)
            signature.clear();
        return signature;
    }

private:
    bool Write(const std::string& path, bool secret) const {
        FILE* file = std::fopen(path.c_str(), "w");
        if (!file) return false;
        const int ok = secret ? PEM_write_PrivateKey(file, key_.get(), nullptr, nullptr, 0, nullptr, nullptr)
                              : PEM_write_PUBKEY(file, key_.get());
        std::fclose(file);
        return ok == 1;
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace kiv::test
