/*
 * Carries out the crypto calls of the public interface and turns their results into interface
 * objects, output vectors and error objects. Each CryptoExecutor method runs its body inside
 * Guarded, so an exception from the layers below becomes an error or is dropped when no error is
 * passed on. Result objects come from NewResult as raw pointers: a body either hands one to the
 * caller's out-parameter, who then owns it, or calls Release. Methods working on a key container
 * share OpenUserKey, which checks the context before the key. Many void methods ignore Guarded's
 * answer, so their callers see a failure only through the error or the missing result.
 */
#include "kivnet/crypto/CryptoExecutor.h"

#include <cerrno>
#include <ctime>
#include <optional>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/crypto/CadesOperations.h"
#include "kivnet/crypto/CertificateReader.h"
#include "kivnet/crypto/CryptContexts.h"
#include "kivnet/crypto/CryptoResults.h"
#include "kivnet/crypto/Pkcs11Certificates.h"
#include "kivnet/crypto/Pkcs11Libraries.h"
#include "kivnet/crypto/Pkcs11Operations.h"
#include "kivnet/crypto/SignatureReader.h"
#include "kivnet/requests/Error.h"

namespace kivnet {
namespace {

// Runs an operation's body: the library's exceptions become the error, exhausted memory the
// out-of-memory error; answers false then.
template <class F>
bool Guarded(kiv::IError** error, F body) noexcept {
    // The bad_alloc handler has to stand before the one for its base class std::exception, or
    // exhausted memory would be reported as an ordinary error. Bodies may throw only types derived
    // from std::exception: anything else would end the process, because this function is noexcept.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    return false;
}

// A caller's length; a negative one is none.
size_t Length(int32_t size) { return size > 0 ? static_cast<size_t>(size) : 0; }

// An empty text means nothing to report and leaves the caller's error as it was, so callers may
// pass their text on without testing it.
void SetErrorText(kiv::IError** error, const adt::String& text) {
    if (!text.IsEmpty()) SetErrorOut(error, text.c_str(), nullptr, nullptr);
}

adt::String WithLabel(const char* text, const QuorvelCryptContext& context) {
    adt::StringBuilder builder;
    builder.Append(text).Append(context.Describe());
    adt::String out;
    out.AssignBuilder(builder);
    return out;
}

// Adds the last error code to the label, so it has to be called before another crypto call
// replaces that code.
adt::String WithLabelAndCode(const char* text, const QuorvelCryptContext& context) {
    adt::String out;
    adt::AppendLastErrorCode(out, WithLabel(text, context));
    return out;
}

// The user key of the container's context; false with the error of the step that failed.
bool OpenUserKey(const QuorvelCryptContext& context, std::optional<CryptoUserKey>& key, kiv::IError** error) {
    // Context and key have already logged the failure with its code; the error for the caller
    // carries only the label and the context's description. The key is built in the caller's
    // optional, so it outlives this call.
    if (!context.IsAcquired()) {
        SetErrorText(error, WithLabel("Ошибка инициализации ", context));
        return false;
    }
    key.emplace(context);
    if (!key->IsValid()) {
        SetErrorText(error, WithLabel("Ошибка инициализации ключа для ", context));
        return false;
    }
    return true;
}

}  // namespace

// Passes ok through so that a check can be returned directly. errorText is touched only on
// failure, where withSystemError selects a text that SystemErrorText builds from the given one.
bool CheckCryptoResult(bool ok, adt::String& errorText, const adt::String& text, bool withSystemError) {
    if (ok) return true;
    if (withSystemError)
        adt::SystemErrorText(errorText, text.c_str());
    else
        errorText = text;
    return false;
}

void CryptoExecutor::GetProviders(kiv::ICryptoProviderInfo** providers) noexcept {
    Guarded(nullptr, [&] {
        CryptoProviderInfo* info = NewResult<CryptoProviderInfo>();
        // info is a raw pointer, so an exception from Load must release it here before going on to
        // Guarded. Guarded gets no error to fill: after a failure *providers is simply not
        // written.
        try {
            info->Load();
        } catch (...) {
            info->Release();
            throw;
        }
        if (providers)
            *providers = info;
        else
            info->Release();
        return true;
    });
}

void CryptoExecutor::GetCertificateStores(kiv::ICryptoCertificateStoreNames** names, kiv::IError** error) noexcept {
    Guarded(error, [&] {
        CryptoCertificateStoreNames* list = NewResult<CryptoCertificateStoreNames>();
        adt::String errorText;
        const bool loaded = list->Load(errorText);
        // The list is held back only when the failure can be reported. With error given, a failed
        // Load writes the error and leaves names alone; an empty errorText leaves error alone as
        // well.
        if (!loaded && error) {
            SetErrorText(error, errorText);
            list->Release();
            return false;
        }
        // Without an error out-parameter a failure gives an empty list.
        if (names)
            *names = list;
        else
            list->Release();
        return loaded;
    });
}

bool CryptoExecutor::GetAlgorithmInfo(int32_t providerType, const char* provider, kiv::ICryptoAlgorithmInfo** info,
                                      kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        CryptoAlgorithmInfo* algorithms = NewResult<CryptoAlgorithmInfo>(providerType, provider);
        // Handed over before loading, so the caller receives the object, and must release it, even
        // when Load fails. Without info the object serves only to find out whether loading works,
        // and is released below.
        if (info) *info = algorithms;
        const bool loaded = algorithms->Load(error);
        if (!info) algorithms->Release();
        return loaded;
    });
}

void CryptoExecutor::GetCertificateInfo(int32_t providerType, const char* provider, const void* data, int32_t size,
                                        kiv::ICryptoCertificateInfo** info, kiv::IError** error) noexcept {
    Guarded(error, [&] {
        CryptoCertificateInfo* certificate = NewResult<CryptoCertificateInfo>(providerType, provider);
        // The caller gets the object before it is filled, so after a failed read it still holds
        // the fields that were read. A negative size counts as 0, which ReadCertificateInfo
        // refuses as holding no certificate.
        if (info) *info = certificate;
        const size_t length = size > 0 ? static_cast<size_t>(size) : 0;
        const bool read = ReadCertificateInfo(static_cast<const uint8_t*>(data), length, *certificate, error);
        if (!info) certificate->Release();
        return read;
    });
}

void CryptoExecutor::GetCertificates(int32_t providerType, const char* provider, const char* storeName,
                                     kiv::ICryptoCertificateList** list, kiv::IError**) noexcept {
    // The error is never written: a store that cannot be opened gives an empty list.
    Guarded(nullptr, [&] {
        // Ownership of the list comes with the return value: it goes to the caller, or is released
        // when no out-parameter was given.
        CryptoCertificateList* certificates = GetStoreCertificates(providerType, provider, storeName);
        if (list)
            *list = certificates;
        else
            certificates->Release();
        return true;
    });
}

bool CryptoExecutor::CadesSign(int32_t cadesType, bool detached, const char* thumbprint,
                               const kiv::TCryptoUrlAuth* timestampService, const kiv::TCryptoUrlAuth* proxy,
                               const void* data, int32_t size, std::vector<uint8_t>& signature,
                               kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        // The sizes go on signed, as the caller gave them, in this method and in CadesVerify; the
        // PKCS#11 methods below turn a negative size into 0 first.
        return CadesSignData(cadesType, detached, thumbprint, timestampService, proxy, data, size, signature, error);
    });
}

bool CryptoExecutor::CadesVerify(int32_t cadesType, bool detached, const void* content, int32_t contentSize,
                                 const void* signature, int32_t signatureSize, kiv::ICryptoVerifyCadesInfo** info,
                                 kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        return CadesVerifyData(cadesType, detached, content, contentSize, signature, signatureSize, info, error);
    });
}

bool CryptoExecutor::GetPkcs11Info(kiv::ICryptoCertificatesPkcs11Info** info, void*) noexcept {
    Guarded(nullptr, [&] {
        CryptoCertificatesPkcs11Info* certificates = NewResult<CryptoCertificatesPkcs11Info>();
        // The object is released before the exception leaves, as nothing else holds it yet. info
        // is written only once the search has finished, so a caller never sees a half-filled list.
        try {
            FindTokenCertificates(adt::String(), true, certificates->certificates);
        } catch (...) {
            certificates->Release();
            throw;
        }
        if (info)
            *info = certificates;
        else
            certificates->Release();
        return true;
    });
    // The answer is true even when the body failed; a caller can tell only by info, which is then
    // left unwritten.
    return true;
}

bool CryptoExecutor::Pkcs11Sign(const char* certificateId, const char* pin, const void* data, int32_t size,
                                std::vector<uint8_t>& signature, kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        adt::String errorText;
        // Length turns a size of -5 into 0. The error text is passed on whenever it is not empty,
        // whatever done says, so the return value is what tells success.
        const bool done = Pkcs11SignData(certificateId, pin, data, Length(size), signature, errorText);
        SetErrorText(error, errorText);
        return done;
    });
}

bool CryptoExecutor::Pkcs11Verify(const char* certificateId, const void* data, int32_t size, const void* signature,
                                  int32_t signatureSize, kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        adt::String errorText;
        const bool verified =
            Pkcs11VerifyData(certificateId, data, Length(size), signature, Length(signatureSize), errorText);
        // Set before the answer is returned, so a signature that does not verify can give both
        // false and a reason.
        SetErrorText(error, errorText);
        return verified;
    });
}

bool CryptoExecutor::Pkcs11SignEx(const char* certificateId, const char* pin, bool detached, const void* data,
                                  int32_t size, std::vector<uint8_t>& cms, kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        adt::String errorText;
        const bool done = Pkcs11SignCms(certificateId, pin, detached, data, Length(size), cms, errorText);
        SetErrorText(error, errorText);
        return done;
    });
}

bool CryptoExecutor::Pkcs11Check(bool detached, const void* content, int32_t contentSize, const void* cms,
                                 int32_t cmsSize, const void* trustedCertificate, int32_t trustedCertificateSize,
                                 kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        adt::String errorText;
        // The libraries are tried by index until one accepts the message. If index 0 refuses and
        // index 1 accepts, the answer is true and the text left by index 0 is dropped. Only when
        // all of them refuse does the caller get an error, with what the calls left in errorText.
        for (int index = 0; index < kPkcs11LibraryCount; ++index) {
            if (Pkcs11VerifyCms(index, detached, content, Length(contentSize), cms, Length(cmsSize), trustedCertificate,
                                Length(trustedCertificateSize), errorText))
                return true;
        }
        SetErrorText(error, errorText);
        return false;
    });
}

void CryptoExecutor::GetKeyStores(int32_t providerType, const char* provider, kiv::ICryptoKeyStoreNames** names,
                                  kiv::IError** error) noexcept {
    Guarded(error, [&] {
        CryptoKeyStoreNames* list = NewResult<CryptoKeyStoreNames>(providerType, provider);
        adt::String errorText;
        const bool loaded = list->Load(errorText);
        // A failed load never hands out the list, even without an error parameter, which differs
        // from GetCertificateStores.
        if (loaded && names) {
            *names = list;
        } else {
            list->Release();
            SetErrorText(error, errorText);
        }
        return loaded;
    });
}

void CryptoExecutor::GetKeyCertificate(int32_t providerType, const char* provider, const char* container,
                                       kiv::ICryptoCertificateInfo** info, kiv::IError** error) noexcept {
    Guarded(error, [&] {
        // Not verify-only, so the container has to be named and exist.
        QuorvelCryptContext context(providerType, provider, container, false);
        std::optional<CryptoUserKey> key;
        if (!OpenUserKey(context, key, error)) return false;
        // A reference into the key object: key has to stay alive until ReadCertificateInfo below
        // has copied the bytes.
        const std::vector<uint8_t>& der = key->Key().certificate;
        if (der.empty()) {
            // An absent certificate is no failure of the layer, so the error is recorded here to
            // give the message below a code of its own.
            kiv::platform::SetCryptoError(kiv::platform::kCryptNotFound, "");
            adt::String text;
            adt::AppendLastErrorCode(text, "Ошибка получения контента сертификата закрытого ключа");
            SetErrorText(error, text);
            return false;
        }
        CryptoCertificateInfo* certificate = NewResult<CryptoCertificateInfo>(providerType, provider);
        if (info) *info = certificate;
        const bool read = ReadCertificateInfo(der.data(), der.size(), *certificate, error);
        if (!info) certificate->Release();
        return read;
    });
}

void CryptoExecutor::GetKeyInfo(int32_t providerType, const char* provider, const char* container,
                                std::string& algorithmName, double& validTo, kiv::IError** error) noexcept {
    Guarded(error, [&] {
        QuorvelCryptContext context(providerType, provider, container, false);
        std::optional<CryptoUserKey> key;
        if (!OpenUserKey(context, key, error)) return false;
        const uint32_t algId = key->Key().algId;
        CryptoAlgorithmInfo* algorithms = NewResult<CryptoAlgorithmInfo>(providerType, provider);
        adt::String name;
        const bool loaded = algorithms->Load(error);
        if (loaded) {
            // The provider's own list names the algorithm first, and KeyAlgorithmName steps in for
            // ids it lacks. The name is copied because listed points into algorithms, which is
            // released just below.
            const adt::String* listed = algorithms->NameOf(algId);
            name = listed ? *listed : KeyAlgorithmName(algId);
        }
        algorithms->Release();
        if (!loaded) return false;
        // Written before the end date is looked up, so a key without a readable end date still
        // gives its algorithm name along with an error.
        AssignHostText(algorithmName, name.View());

        time_t end = 0;
        // Two steps can fail: finding the end of the key's usage period in its certificate, and
        // converting it to a date. The second records its own error, so that the message built
        // below does not show an older code.
        bool dated = kiv::platform::PrivateKeyUsageEnd(key->Key().certificate, end);
        double date = 0;
        if (dated) {
            const timespec ts{end, 0};
            dated = adt::TryFileTimeToDateTime(ts, date);
            if (!dated) kiv::platform::SetCryptoError(kiv::platform::kCryptBadData, "");
        }
        // Written on failure too, as 0, so the caller is not left with an old date. The earlier
        // returns, for a context, key or algorithm list that failed, leave it untouched.
        validTo = dated ? date : 0;
        if (!dated) {
            SetErrorText(error, WithLabelAndCode("Ошибка определения срока действия закрытого ключа для ", context));
            return false;
        }
        return true;
    });
}

bool CryptoExecutor::GetSignatureInfo(const void* data, int32_t size, kiv::ICryptoSignatureInfo** info,
                                      kiv::IError** error) noexcept {
    return Guarded(error, [&] {
        CryptoSignatureInfo* signature = NewResult<CryptoSignatureInfo>();
        // As with certificates, the caller owns the object from here on, even if reading the
        // signature then fails; without info it is released after the read and only the answer and
        // the error remain.
        if (info) *info = signature;
        const bool read = ReadSignatureInfo(*signature, data, size, error);
        if (!info) signature->Release();
        return read;
    });
}

}  // namespace kivnet
