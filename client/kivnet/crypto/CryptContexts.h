// The wrappers every crypto operation opens the crypto layer through: a provider context, the
// user key of a context's container and a certificate store, each logging its own failures; and
// the small translations of algorithm ids that the result objects use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "platform/crypto/CertStores.h"
#include "platform/crypto/KeyContainers.h"

namespace kivnet {

// A provider context of a type, a provider (null: the type's first) and a container (null or
// empty: none). Verify-only contexts need no container. The names are the caller's.
class QuorvelCryptContext {
public:
    QuorvelCryptContext(int32_t providerType, const char* provider, const char* container, bool verifyOnly);
    QuorvelCryptContext(const QuorvelCryptContext&) = delete;
    QuorvelCryptContext& operator=(const QuorvelCryptContext&) = delete;
    ~QuorvelCryptContext() { Release(); }

    bool IsAcquired() const noexcept { return acquired_; }
    int32_t ProviderType() const noexcept { return providerType_; }
    const char* Provider() const noexcept { return provider_; }
    const char* Container() const noexcept { return container_; }
    // "QuorvelCryptContext(" type "," provider "," container ")"; a null name adds nothing.
    adt::String Describe() const;
    void Release() noexcept;

private:
    bool acquired_ = false;
    int32_t providerType_;
    const char* provider_;
    const char* container_;
};

// The user key of an acquired context with a container: the key-exchange key, else the signature
// key; kind 0 (logged) when there is neither.
class CryptoUserKey {
public:
    explicit CryptoUserKey(const QuorvelCryptContext& context);

    bool IsValid() const noexcept { return kind_ != kiv::platform::KeyKind::None; }
    uint8_t Kind() const noexcept { return static_cast<uint8_t>(kind_); }
    const kiv::platform::UserKey& Key() const noexcept { return key_; }

private:
    kiv::platform::KeyKind kind_ = kiv::platform::KeyKind::None;
    kiv::platform::UserKey key_;
};

// A system store of the current user opened through a verify-only context.
class CertificateStoreContext {
public:
    CertificateStoreContext(int32_t providerType, const char* provider, const char* storeName);
    CertificateStoreContext(const CertificateStoreContext&) = delete;
    CertificateStoreContext& operator=(const CertificateStoreContext&) = delete;

    bool IsOpen() const noexcept { return open_; }
    // The store's certificates as DER, in its enumeration order.
    const std::vector<kiv::platform::DerBytes>& Certificates() const noexcept { return certificates_; }
    // "Контекст хранилища сертификатов(" name ", LOCAL_MACHINE" ")".
    adt::String Describe() const;

private:
    bool open_ = false;
    adt::String storeName_;
    bool localMachine_ = true;
    QuorvelCryptContext context_;
    std::vector<kiv::platform::DerBytes> certificates_;
};

// The class code of an algorithm id: 1 hash, 2 key exchange, 3 signature, 4 data encryption,
// 0 other.
uint8_t AlgorithmClassCode(uint32_t algId) noexcept;
// Whether a key-exchange algorithm is ephemeral (its name gets " EPHEM").
bool IsEphemeralAlgorithm(uint32_t algId) noexcept;
// The name of a key algorithm the provider's list does not name: the GOST names, else the id in
// decimal.
adt::String KeyAlgorithmName(uint32_t algId);
// The algorithm id of an OID: the layer's table, then the GOST hashes; false and a logged line
// when neither knows it.
bool OidToAlgId(const char* provider, const char* oid, uint32_t& algId);

// The default index of a provider list: the first of type 80, else the last, -1 when empty.
int32_t DefaultProviderIndex(const std::vector<int32_t>& types) noexcept;

}  // namespace kivnet
