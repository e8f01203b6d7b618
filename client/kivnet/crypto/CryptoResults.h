// The crypto executor's result objects: one class per kind of result, each holding copies of what
// was read so that it outlives the stores, keys and messages it came from, and handing them out by
// index. Objects made from a parent (a chain, signer and attribute lists, a signer) hold copies of
// their own. Plain use by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/memory/Heap.h"
#include "kivnet/adt/host/InterfacedObject.h"
#include "platform/crypto/CryptoPlatform.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

using Bytes = std::vector<uint8_t, adt::HeapAllocator<uint8_t>>;
template <class T>
using HeapList = std::vector<T, adt::HeapAllocator<T>>;

struct CryptoProviderEntry {
    int32_t type = 0;
    adt::String name;
};

struct CryptoAlgorithmEntry {
    uint32_t algId = 0;
    adt::String name;
    uint8_t classCode = 0;
    uint32_t bitLength = 0;
};

// The 19 name parts: 0 the whole name as X.500 text, then the attributes of kNamePartOids[1..18].
constexpr int kNamePartCount = 19;
extern const char* const kNamePartOids[kNamePartCount];
struct CertificateNames {
    adt::String parts[kNamePartCount];
};

struct CryptoSignAttribute {
    adt::String oid;
    Bytes value;  // the first value, DER; empty when it has none
};

struct CryptoSignerData {
    Bytes certificate;  // DER; empty when not found
    adt::String serialNumber;
    double signingTime = 0;
    HeapList<CryptoSignAttribute> signedAttributes;
    HeapList<CryptoSignAttribute> unsignedAttributes;
};

struct TokenCertificate {
    int32_t libraryIndex = -1;
    adt::String id;  // the raw object id bytes
    Bytes value;     // DER; empty when not read
};

// A new object with the one reference its receiver owns.
template <class T, class... A>
T* NewResult(A&&... args) {
    T* object = new T(static_cast<A&&>(args)...);
    object->AddRef();
    return object;
}

class CryptoProviderInfo final : public adt::InterfacedObject, public kiv::ICryptoProviderInfo {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    // The layer's providers.
    void Load();
    // These providers; the default is the first of type 80, else the last, -1 when none.
    void Fill(const std::vector<kiv::platform::CryptoProvider>& providers);

    int32_t GetCount() noexcept override { return static_cast<int32_t>(providers_.size()); }
    int32_t GetDefaultIndex() noexcept override { return defaultIndex_; }
    bool GetProvider(uint32_t index, const char*& name, int32_t& type) noexcept override;

private:
    int32_t defaultIndex_ = -1;
    HeapList<CryptoProviderEntry> providers_;
};

class CryptoCertificateStoreNames final : public adt::InterfacedObject, public kiv::ICryptoCertificateStoreNames {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    // False with errorText set when the stores cannot be listed.
    bool Load(adt::String& errorText);

    int32_t GetCount() noexcept override { return static_cast<int32_t>(names_.size()); }
    bool GetName(uint32_t index, const char*& name) noexcept override;

private:
    HeapList<adt::String> names_;
};

class CryptoKeyStoreNames final : public adt::InterfacedObject, public kiv::ICryptoKeyStoreNames {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    CryptoKeyStoreNames(int32_t providerType, const char* provider) noexcept
        : providerType_(providerType), provider_(provider) {}
    // True when at least one name was read; errorText is set only on a failure.
    bool Load(adt::String& errorText);

    int32_t GetCount() noexcept override { return static_cast<int32_t>(names_.size()); }
    bool GetName(uint32_t index, const char*& name) noexcept override;

private:
    int32_t providerType_;
    const char* provider_;  // the caller's, read only while loading
    HeapList<adt::String> names_;
};

class CryptoAlgorithmInfo final : public adt::InterfacedObject, public kiv::ICryptoAlgorithmInfo {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    CryptoAlgorithmInfo(int32_t providerType, const char* provider) noexcept
        : providerType_(providerType), provider_(provider) {}
    // False with the error stored when the provider cannot be opened; the entries read stay.
    bool Load(kiv::IError** error);
    // The name of the first entry of that id, or null.
    const adt::String* NameOf(uint32_t algId) const noexcept;

    int32_t GetCount() noexcept override { return static_cast<int32_t>(entries_.size()); }
    bool GetAlgorithm(uint32_t index, const char*& name, int32_t& algorithmId, uint8_t& classCode,
                      int32_t& bitLength) noexcept override;

private:
    int32_t providerType_;
    const char* provider_;  // the caller's, read only while loading
    HeapList<CryptoAlgorithmEntry> entries_;
};

class CryptoCertificateInfo final : public adt::InterfacedObject, public kiv::ICryptoCertificateInfo {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    CryptoCertificateInfo(int32_t providerType, const char* provider)
        : providerType_(providerType), providerName_(provider) {}

    bool GetNameField(bool issuer, int32_t index, std::string& text) noexcept override;
    bool GetSerialNumber(std::string& text) noexcept override;
    bool GetThumbprint(std::vector<uint8_t>& bytes) noexcept override;
    bool GetNotBefore(double& date) noexcept override;
    bool GetNotAfter(double& date) noexcept override;
    bool GetPublicKey(std::string& algorithmName, std::vector<uint8_t>& key, kiv::IError** error) noexcept override;
    bool GetChain(kiv::ICryptoCertificateList** list) noexcept override;
    bool GetEncoded(std::vector<uint8_t>& bytes) noexcept override;

    // Filled by the certificate reading.
    CertificateNames subject;
    CertificateNames issuer;
    adt::String serialNumber;
    Bytes thumbprint;
    double notBefore = 0;
    double notAfter = 0;
    adt::String publicKeyOid;
    Bytes publicKey;
    HeapList<Bytes> chain;  // root first
    Bytes encoded;

    int32_t ProviderType() const noexcept { return providerType_; }
    const adt::String& ProviderName() const noexcept { return providerName_; }

private:
    adt::String publicKeyName_;
    bool publicKeyNamed_ = false;
    int32_t providerType_;
    adt::String providerName_;
};

class CryptoCertificateList final : public adt::InterfacedObject, public kiv::ICryptoCertificateList {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    CryptoCertificateList(int32_t providerType, const adt::String& provider)
        : providerType_(providerType), providerName_(provider) {}

    int32_t GetCount() noexcept override { return static_cast<int32_t>(certificates.size()); }
    bool GetCertificateInfo(uint32_t index, kiv::ICryptoCertificateInfo** info, kiv::IError** error) noexcept override;

    HeapList<Bytes> certificates;

private:
    int32_t providerType_;
    adt::String providerName_;
};

class CryptoVerifyCadesInfo final : public adt::InterfacedObject, public kiv::ICryptoVerifyCadesInfo {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    bool GetSigningTime(double& date) noexcept override;
    bool GetTimeStampTime(double& date) noexcept override;
    bool GetSignerCertificate(std::string& text) noexcept override;

    adt::String signerCertificate;  // Base64
    double signingTime = 0;
    double timeStampTime = 0;
};

class CryptoCertificatesPkcs11Info final : public adt::InterfacedObject, public kiv::ICryptoCertificatesPkcs11Info {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    int32_t GetCount() noexcept override { return static_cast<int32_t>(certificates.size()); }
    // The id up to its first zero byte.
    bool GetCertificate(uint32_t index, std::string& id, std::vector<uint8_t>& value) noexcept override;

    HeapList<TokenCertificate> certificates;
};

class CryptoSignatureInfo final : public adt::InterfacedObject, public kiv::ICryptoSignatureInfo {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    bool GetContent(std::vector<uint8_t>& bytes) noexcept override;
    bool GetCertificates(kiv::ICryptoSignCertificateList** list) noexcept override;
    bool GetSigners(kiv::ICryptoSignerList** list) noexcept override;

    Bytes content;
    HeapList<Bytes> certificates;
    HeapList<CryptoSignerData> signers;
};

class CryptoSignCertificateList final : public adt::InterfacedObject, public kiv::ICryptoSignCertificateList {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    explicit CryptoSignCertificateList(const HeapList<Bytes>& list) : certificates_(list) {}
    int32_t GetCount() noexcept override { return static_cast<int32_t>(certificates_.size()); }
    bool GetCertificate(uint32_t index, std::vector<uint8_t>& bytes) noexcept override;

private:
    HeapList<Bytes> certificates_;
};

class CryptoSignerList final : public adt::InterfacedObject, public kiv::ICryptoSignerList {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    explicit CryptoSignerList(const HeapList<CryptoSignerData>& list) : signers_(list) {}
    int32_t GetCount() noexcept override { return static_cast<int32_t>(signers_.size()); }
    bool GetSigner(uint32_t index, kiv::ICryptoSignerInfo** signer) noexcept override;

private:
    HeapList<CryptoSignerData> signers_;
};

class CryptoSignerInfo final : public adt::InterfacedObject, public kiv::ICryptoSignerInfo {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    explicit CryptoSignerInfo(const CryptoSignerData& data) : data_(data) {}
    bool GetCertificate(std::vector<uint8_t>& bytes) noexcept override;
    bool GetSerialNumber(std::string& text) noexcept override;
    bool GetSigningTime(double& date) noexcept override;
    bool GetSignedAttributes(kiv::ICryptoSignAttributeList** list) noexcept override;
    bool GetUnsignedAttributes(kiv::ICryptoSignAttributeList** list) noexcept override;

private:
    CryptoSignerData data_;
};

class CryptoSignAttributeList final : public adt::InterfacedObject, public kiv::ICryptoSignAttributeList {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    explicit CryptoSignAttributeList(const HeapList<CryptoSignAttribute>& list) : attributes_(list) {}
    int32_t GetCount() noexcept override { return static_cast<int32_t>(attributes_.size()); }
    bool GetAttribute(uint32_t index, std::string& oid, std::vector<uint8_t>& value) noexcept override;

private:
    HeapList<CryptoSignAttribute> attributes_;
};

}  // namespace kivnet
