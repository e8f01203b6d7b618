// The single entry to the workstation's cryptographic services: providers, stores, key containers
// and algorithms, certificate and CMS reading, CAdES signing and verification through the CAdES
// module. No state, no server; every operation stands alone on the caller's thread and hands its
// results out as result objects. Nothing throws out of an operation: the library's exceptions
// become the error out-parameter, exhausted memory becomes "Недостаточно памяти".
#pragma once

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/host/InterfacedObject.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// The step check of the crypto procedures: when ok is false, errorText becomes text, followed by
// the system error text of the thread's last error when withSystemError; answers ok.
bool CheckCryptoResult(bool ok, adt::String& errorText, const adt::String& text, bool withSystemError);

class CryptoExecutor final : public adt::InterfacedObject, public kiv::ICryptoExecutor {
public:
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void GetProviders(kiv::ICryptoProviderInfo** providers) noexcept override;
    void GetCertificateStores(kiv::ICryptoCertificateStoreNames** names, kiv::IError** error) noexcept override;
    bool GetAlgorithmInfo(int32_t providerType, const char* provider, kiv::ICryptoAlgorithmInfo** info,
                          kiv::IError** error) noexcept override;
    void GetCertificateInfo(int32_t providerType, const char* provider, const void* data, int32_t size,
                            kiv::ICryptoCertificateInfo** info, kiv::IError** error) noexcept override;
    void GetCertificates(int32_t providerType, const char* provider, const char* storeName,
                         kiv::ICryptoCertificateList** list, kiv::IError** error) noexcept override;
    bool CadesSign(int32_t cadesType, bool detached, const char* thumbprint,
                   const kiv::TCryptoUrlAuth* timestampService, const kiv::TCryptoUrlAuth* proxy, const void* data,
                   int32_t size, std::vector<uint8_t>& signature, kiv::IError** error) noexcept override;
    bool CadesVerify(int32_t cadesType, bool detached, const void* content, int32_t contentSize, const void* signature,
                     int32_t signatureSize, kiv::ICryptoVerifyCadesInfo** info, kiv::IError** error) noexcept override;
    bool GetPkcs11Info(kiv::ICryptoCertificatesPkcs11Info** info, void* reserved) noexcept override;
    bool Pkcs11Sign(const char* certificateId, const char* pin, const void* data, int32_t size,
                    std::vector<uint8_t>& signature, kiv::IError** error) noexcept override;
    bool Pkcs11Verify(const char* certificateId, const void* data, int32_t size, const void* signature,
                      int32_t signatureSize, kiv::IError** error) noexcept override;
    bool Pkcs11SignEx(const char* certificateId, const char* pin, bool detached, const void* data, int32_t size,
                      std::vector<uint8_t>& cms, kiv::IError** error) noexcept override;
    bool Pkcs11Check(bool detached, const void* content, int32_t contentSize, const void* cms, int32_t cmsSize,
                     const void* trustedCertificate, int32_t trustedCertificateSize,
                     kiv::IError** error) noexcept override;
    void GetKeyStores(int32_t providerType, const char* provider, kiv::ICryptoKeyStoreNames** names,
                      kiv::IError** error) noexcept override;
    void GetKeyCertificate(int32_t providerType, const char* provider, const char* container,
                           kiv::ICryptoCertificateInfo** info, kiv::IError** error) noexcept override;
    void GetKeyInfo(int32_t providerType, const char* provider, const char* container, std::string& algorithmName,
                    double& validTo, kiv::IError** error) noexcept override;
    bool GetSignatureInfo(const void* data, int32_t size, kiv::ICryptoSignatureInfo** info,
                          kiv::IError** error) noexcept override;
};

}  // namespace kivnet
