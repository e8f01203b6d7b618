#include "kivnet/crypto/CryptoResults.h"

#include "kivnet/Startup.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/crypto/CertificateReader.h"
#include "kivnet/crypto/CryptContexts.h"
#include "kivnet/requests/Error.h"
#include "platform/crypto/AlgorithmTable.h"
#include "platform/crypto/CertStores.h"
#include "platform/crypto/KeyContainers.h"

namespace kivnet {

const char* const kNamePartOids[kNamePartCount] = {
    nullptr,
    "2.5.4.3",
    "2.5.4.4",
    "2.5.4.7",
    "2.5.4.10",
    "2.5.4.11",
    "1.2.840.113549.1.9.1",
    "2.5.4.6",
    "2.5.4.8",
    "2.5.4.9",
    "2.5.4.12",
    "2.5.4.42",
    "2.5.4.43",
    "0.9.2342.19200300.100.1.25",
    "1.2.643.100.1",
    "1.2.643.100.5",
    "1.2.643.100.3",
    "1.2.643.100.4",
    "1.2.643.3.131.1.1",
};

namespace {

// The raw bytes of an id as a text, which ends at the first zero byte.
std::string_view UpToFirstZero(const adt::String& bytes) noexcept { return std::string_view(bytes.c_str()); }

// A date out; true when it is set.
bool HandDate(double& out, double date) noexcept {
    out = date;
    return date != 0;
}

template <class I, class T, class... A>
bool HandOut(I** out, A&&... args) noexcept {
    if (!out) return false;
    try {
        *out = NewResult<T>(static_cast<A&&>(args)...);
        return true;
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(nullptr);
        return false;
    }
}

}  // namespace

// ---- providers

void CryptoProviderInfo::Load() { Fill(kiv::platform::CryptoProviders()); }

void CryptoProviderInfo::Fill(const std::vector<kiv::platform::CryptoProvider>& providers) {
    providers_.clear();
    std::vector<int32_t> types;
    for (const kiv::platform::CryptoProvider& p : providers) {
        providers_.push_back({p.type, adt::String(p.name.c_str())});
        types.push_back(p.type);
    }
    defaultIndex_ = DefaultProviderIndex(types);
}

bool CryptoProviderInfo::GetProvider(uint32_t index, const char*& name, int32_t& type) noexcept {
    if (index >= providers_.size()) return false;
    name = providers_[index].name.c_str();
    type = providers_[index].type;
    return true;
}

// ---- store and container names

bool CryptoCertificateStoreNames::Load(adt::String& errorText) {
    names_.clear();
    std::vector<std::string> names;
    if (!kiv::platform::ListCertificateStores(names)) {
        adt::AppendLastErrorCode(errorText, "Ошибка получения списка имен хранилищ сертификатов");
        return false;
    }
    for (const std::string& name : names) names_.emplace_back(name.c_str());
    return true;
}

bool CryptoCertificateStoreNames::GetName(uint32_t index, const char*& name) noexcept {
    if (index >= names_.size()) return false;
    name = names_[index].c_str();
    return true;
}

bool CryptoKeyStoreNames::Load(adt::String& errorText) {
    names_.clear();
    QuorvelCryptContext context(providerType_, provider_, nullptr, true);
    if (!context.IsAcquired()) {
        errorText = "Ошибка инициализации QuorvelCryptContext";
        return false;
    }
    std::vector<std::string> names;
    if (!kiv::platform::ListKeyContainers(providerType_, names)) {
        adt::AppendLastErrorCode(errorText, "Ошибка получения списка имен ключевых контейнеров");
        return false;
    }
    for (const std::string& name : names) names_.emplace_back(name.c_str());
    return !names_.empty();
}

bool CryptoKeyStoreNames::GetName(uint32_t index, const char*& name) noexcept {
    if (index >= names_.size()) return false;
    name = names_[index].c_str();
    return true;
}

// ---- algorithms

bool CryptoAlgorithmInfo::Load(kiv::IError** error) {
    try {
        QuorvelCryptContext context(providerType_, provider_, nullptr, true);
        if (!context.IsAcquired()) throw adt::Exception("Ошибка инициализации QuorvelCryptContext");
        kiv::platform::AlgorithmRecord record;
        uint32_t length = 0;
        for (uint32_t index = 0; kiv::platform::ReadAlgorithm(providerType_, index, record, length); ++index) {
            if (length != sizeof record) {
                adt::StringBuilder text;
                text.Append("Ошибка размера буфера при получении описания доступных алгоритмов (")
                    .AppendUnsigned(length)
                    .Append(" != ")
                    .AppendUnsigned(static_cast<uint32_t>(sizeof record))
                    .Append(")");
                throw adt::Exception(text.c_str());
            }
            CryptoAlgorithmEntry entry;
            entry.algId = record.algId;
            const uint32_t n = record.nameLength > 0 ? record.nameLength - 1 : 0;
            entry.name.Assign(record.name, n < sizeof record.name ? n : sizeof record.name);
            if (IsEphemeralAlgorithm(record.algId)) {
                adt::StringBuilder name;
                name.Append(entry.name).Append(" EPHEM");
                entry.name.AssignBuilder(name);
            }
            entry.classCode = AlgorithmClassCode(record.algId);
            entry.bitLength = record.bitLength;
            entries_.push_back(entry);
        }
        if (static_cast<uint32_t>(errno) != kiv::platform::kCryptNoMoreItems) {
            adt::StringBuilder text;
            text.Append("Ошибка получения списка алгоритмов для криптопровайдера(")
                .AppendInt(providerType_)
                .Append(",")
                .Append(provider_ ? provider_ : "")
                .Append(")");
            adt::String line;
            adt::AppendLastErrorCode(line, adt::String(text.c_str()));
            adt::LogWrite(adt::kLogWarn, line.View());
        }
        return true;
    } catch (const adt::Exception& e) {
        SetErrorFromException(error, e);
        return false;
    }
}

const adt::String* CryptoAlgorithmInfo::NameOf(uint32_t algId) const noexcept {
    for (const CryptoAlgorithmEntry& e : entries_)
        if (e.algId == algId) return &e.name;
    return nullptr;
}

bool CryptoAlgorithmInfo::GetAlgorithm(uint32_t index, const char*& name, int32_t& algorithmId, uint8_t& classCode,
                                       int32_t& bitLength) noexcept {
    if (index >= entries_.size()) return false;
    const CryptoAlgorithmEntry& e = entries_[index];
    name = e.name.c_str();
    algorithmId = static_cast<int32_t>(e.algId);
    classCode = e.classCode;
    bitLength = static_cast<int32_t>(e.bitLength);
    return true;
}

// ---- certificates

bool CryptoCertificateInfo::GetNameField(bool fromIssuer, int32_t index, std::string& text) noexcept {
    if (index < 0 || index >= kNamePartCount) {
        AssignHostText(text, {});
        return false;
    }
    const adt::String& part = (fromIssuer ? issuer : subject).parts[index];
    AssignHostText(text, part.View());
    return !part.IsEmpty();
}

bool CryptoCertificateInfo::GetSerialNumber(std::string& text) noexcept {
    AssignHostText(text, serialNumber.View());
    return !serialNumber.IsEmpty();
}

bool CryptoCertificateInfo::GetThumbprint(std::vector<uint8_t>& bytes) noexcept {
    AssignHostBytes(bytes, thumbprint.data(), thumbprint.size());
    return !thumbprint.empty();
}

bool CryptoCertificateInfo::GetNotBefore(double& date) noexcept { return HandDate(date, notBefore); }

bool CryptoCertificateInfo::GetNotAfter(double& date) noexcept { return HandDate(date, notAfter); }

bool CryptoCertificateInfo::GetPublicKey(std::string& algorithmName, std::vector<uint8_t>& key,
                                         kiv::IError** error) noexcept {
    try {
        if (!publicKeyNamed_) {
            publicKeyNamed_ = true;
            publicKeyName_ = publicKeyOid;
            CryptoAlgorithmInfo* algorithms = NewResult<CryptoAlgorithmInfo>(providerType_, providerName_.c_str());
            const bool loaded = algorithms->Load(error);
            if (loaded) {
                uint32_t algId = 0;
                if (OidToAlgId(providerName_.c_str(), publicKeyOid.c_str(), algId))
                    if (const adt::String* name = algorithms->NameOf(algId)) publicKeyName_ = *name;
            }
            algorithms->Release();
            if (!loaded) return false;
        }
        AssignHostText(algorithmName, publicKeyName_.View());
        AssignHostBytes(key, publicKey.data(), publicKey.size());
        return !publicKey.empty();
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
        return false;
    }
}

bool CryptoCertificateInfo::GetChain(kiv::ICryptoCertificateList** list) noexcept {
    if (!list) return false;
    try {
        CryptoCertificateList* copy = NewResult<CryptoCertificateList>(providerType_, providerName_);
        copy->certificates = chain;
        *list = copy;
        return true;
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(nullptr);
        return false;
    }
}

bool CryptoCertificateInfo::GetEncoded(std::vector<uint8_t>& bytes) noexcept {
    AssignHostBytes(bytes, encoded.data(), encoded.size());
    return !encoded.empty();
}

bool CryptoCertificateList::GetCertificateInfo(uint32_t index, kiv::ICryptoCertificateInfo** info,
                                               kiv::IError** error) noexcept {
    if (index >= certificates.size()) return false;
    try {
        CryptoCertificateInfo* result = NewResult<CryptoCertificateInfo>(providerType_, providerName_.c_str());
        if (info) *info = result;
        const Bytes& der = certificates[index];
        ReadCertificateInfo(der.data(), der.size(), *result, error);
        if (!info) result->Release();
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    }
    return true;
}

// ---- CAdES and token results

bool CryptoVerifyCadesInfo::GetSigningTime(double& date) noexcept { return HandDate(date, signingTime); }

bool CryptoVerifyCadesInfo::GetTimeStampTime(double& date) noexcept { return HandDate(date, timeStampTime); }

bool CryptoVerifyCadesInfo::GetSignerCertificate(std::string& text) noexcept {
    AssignHostText(text, signerCertificate.View());
    return !signerCertificate.IsEmpty();
}

bool CryptoCertificatesPkcs11Info::GetCertificate(uint32_t index, std::string& id,
                                                  std::vector<uint8_t>& value) noexcept {
    if (index >= certificates.size()) return false;
    const TokenCertificate& c = certificates[index];
    AssignHostText(id, UpToFirstZero(c.id));
    AssignHostBytes(value, c.value.data(), c.value.size());
    return true;
}

// ---- signatures

bool CryptoSignatureInfo::GetContent(std::vector<uint8_t>& bytes) noexcept {
    AssignHostBytes(bytes, content.data(), content.size());
    return true;
}

bool CryptoSignatureInfo::GetCertificates(kiv::ICryptoSignCertificateList** list) noexcept {
    return HandOut<kiv::ICryptoSignCertificateList, CryptoSignCertificateList>(list, certificates);
}

bool CryptoSignatureInfo::GetSigners(kiv::ICryptoSignerList** list) noexcept {
    return HandOut<kiv::ICryptoSignerList, CryptoSignerList>(list, signers);
}

bool CryptoSignCertificateList::GetCertificate(uint32_t index, std::vector<uint8_t>& bytes) noexcept {
    if (index >= certificates_.size()) return false;
    AssignHostBytes(bytes, certificates_[index].data(), certificates_[index].size());
    return true;
}

bool CryptoSignerList::GetSigner(uint32_t index, kiv::ICryptoSignerInfo** signer) noexcept {
    if (index >= signers_.size()) return false;
    return HandOut<kiv::ICryptoSignerInfo, CryptoSignerInfo>(signer, signers_[index]);
}

bool CryptoSignerInfo::GetCertificate(std::vector<uint8_t>& bytes) noexcept {
    AssignHostBytes(bytes, data_.certificate.data(), data_.certificate.size());
    return true;
}

bool CryptoSignerInfo::GetSerialNumber(std::string& text) noexcept {
    AssignHostText(text, data_.serialNumber.View());
    return true;
}

bool CryptoSignerInfo::GetSigningTime(double& date) noexcept {
    date = data_.signingTime;
    return true;
}

bool CryptoSignerInfo::GetSignedAttributes(kiv::ICryptoSignAttributeList** list) noexcept {
    return HandOut<kiv::ICryptoSignAttributeList, CryptoSignAttributeList>(list, data_.signedAttributes);
}

bool CryptoSignerInfo::GetUnsignedAttributes(kiv::ICryptoSignAttributeList** list) noexcept {
    return HandOut<kiv::ICryptoSignAttributeList, CryptoSignAttributeList>(list, data_.unsignedAttributes);
}

bool CryptoSignAttributeList::GetAttribute(uint32_t index, std::string& oid, std::vector<uint8_t>& value) noexcept {
    if (index >= attributes_.size()) return false;
    AssignHostText(oid, attributes_[index].oid.View());
    AssignHostBytes(value, attributes_[index].value.data(), attributes_[index].value.size());
    return true;
}

}  // namespace kivnet
