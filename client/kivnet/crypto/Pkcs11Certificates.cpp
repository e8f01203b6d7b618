#include "kivnet/crypto/Pkcs11Certificates.h"

#include <vector>

#include "kivnet/crypto/CryptoExecutor.h"
#include "kivnet/crypto/Pkcs11Libraries.h"

namespace kivnet {
namespace {

// The certificates of one open session, appended while they match the key.
void CollectCertificates(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, int libraryIndex, const adt::String& key,
                         bool withValue, HeapList<TokenCertificate>& list) {
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_BBOOL onToken = CK_TRUE;
    CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    CK_ATTRIBUTE search[] = {
        {CKA_CLASS, &certificateClass, sizeof certificateClass},
        {CKA_TOKEN, &onToken, sizeof onToken},
        {CKA_CERTIFICATE_TYPE, &x509, sizeof x509},
    };
    std::vector<CK_OBJECT_HANDLE> handles;
    if (Pkcs11FindObjects(f, session, search, 3, handles) != 0) return;
    for (CK_OBJECT_HANDLE object : handles) {
        std::vector<uint8_t> id;
        std::vector<uint8_t> value;
        if (!ReadAttribute(f, session, object, CKA_ID, id)) continue;
        if (withValue && !ReadAttribute(f, session, object, CKA_VALUE, value)) continue;
        adt::String objectId;
        objectId.Assign(reinterpret_cast<const char*>(id.data()), static_cast<uint32_t>(id.size()));
        if (key.IsEmpty() || objectId == key) {
            TokenCertificate& certificate = list.emplace_back();
            certificate.libraryIndex = libraryIndex;
            certificate.id = objectId;
            certificate.value.assign(value.begin(), value.end());
        }
        if (!key.IsEmpty() && !list.empty()) break;
    }
}

}  // namespace

void EnumTokenCertificates(int libraryIndex, const adt::String& key, bool withValue, HeapList<TokenCertificate>& list) {
    Pkcs11Module module(libraryIndex);
    adt::String loadText;
    bool symbolFound = false;
    if (!module.Load(loadText) || !module.GetFunctionList(symbolFound) || !module.Initialize()) return;
    CK_FUNCTION_LIST* f = module.Functions();
    CK_ULONG count = 0;
    if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0 || count > kMaxTokenSlots) return;
    std::vector<CK_SLOT_ID> slots(count);
    if (f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return;
    slots.resize(count <= slots.size() ? count : slots.size());
    for (CK_SLOT_ID slot : slots) {
        CK_SESSION_HANDLE session = 0;
        if (f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) == CKR_OK) {
            Pkcs11SessionCloser closer{f, session};
            CollectCertificates(f, session, libraryIndex, key, withValue, list);
        }
        if (!key.IsEmpty() && !list.empty()) break;
    }
}

void FindTokenCertificates(const adt::String& key, bool withValue, HeapList<TokenCertificate>& list) {
    for (int index = 0; index < kPkcs11LibraryCount; ++index) {
        EnumTokenCertificates(index, key, withValue, list);
        if (!key.IsEmpty() && !list.empty()) break;
    }
}

namespace {

using RutokenVerifyInitFn = CK_RV (*)(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, Pkcs11TrustedStore*, CK_ULONG,
                                      CK_ULONG);
using RutokenVerifyUpdateFn = CK_RV (*)(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG);
using RutokenVerifyFinalFn = CK_RV (*)(CK_SESSION_HANDLE, CK_BYTE_PTR*, CK_ULONG*);
using RutokenVerifyFn = CK_RV (*)(CK_SESSION_HANDLE, CK_BYTE_PTR*, CK_ULONG*, CK_BYTE_PTR*, CK_ULONG*);
using JaCartaVerifyFn = CK_RV (*)(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                  CK_ULONG, CK_ULONG);

CK_BYTE_PTR Bytes(const void* data) { return static_cast<CK_BYTE_PTR>(const_cast<void*>(data)); }

// One slot's verification through the library's extended entries; true when verified.
bool VerifyInSession(const Pkcs11Module& module, CK_SESSION_HANDLE session, bool detached, const void* content,
                     size_t contentSize, const void* cms, size_t cmsSize, const void* trusted, size_t trustedSize,
                     adt::String& errorText) {
    if (module.Index() == 0) {
        Pkcs11Buffer certificate{Bytes(trusted), trustedSize};
        Pkcs11TrustedStore store{&certificate, 1, nullptr, 0, nullptr, 0};
        auto start = reinterpret_cast<RutokenVerifyInitFn>(module.ExtendedEntry(kRutokenVerifyInit));
        if (!CheckCryptoResult(start(session, Bytes(cms), cmsSize, &store, 0, 0) == CKR_OK, errorText,
                               "Ошибка инициализации операции проверки подписи", false))
            return false;
        CK_BYTE_PTR signers = nullptr;
        CK_ULONG signerCount = 0;
        if (detached) {
            auto update = reinterpret_cast<RutokenVerifyUpdateFn>(module.ExtendedEntry(kRutokenVerifyUpdate));
            if (!CheckCryptoResult(update(session, Bytes(content), contentSize) == CKR_OK, errorText,
                                   "Ошибка загрузки данных", false))
                return false;
            auto end = reinterpret_cast<RutokenVerifyFinalFn>(module.ExtendedEntry(kRutokenVerifyFinal));
            return CheckCryptoResult(end(session, &signers, &signerCount) == CKR_OK, errorText,
                                     "Ошибка проверки подписи", false);
        }
        auto verify = reinterpret_cast<RutokenVerifyFn>(module.ExtendedEntry(kRutokenVerifyAttached));
        CK_BYTE_PTR data = nullptr;
        CK_ULONG dataSize = 0;
        return CheckCryptoResult(verify(session, &data, &dataSize, &signers, &signerCount) == CKR_OK, errorText,
                                 "Ошибка проверки подписи", false);
    }
    auto verify = reinterpret_cast<JaCartaVerifyFn>(module.ExtendedEntry(kJaCartaVerify));
    const CK_RV rv = verify(session, Bytes(cms), cmsSize, detached ? Bytes(content) : nullptr,
                            detached ? contentSize : 0, Bytes(trusted), trustedSize, 0);
    return CheckCryptoResult(rv == CKR_OK, errorText, "Ошибка проверки подписи", false);
}

}  // namespace

bool Pkcs11VerifyCms(int libraryIndex, bool detached, const void* content, size_t contentSize, const void* cms,
                     size_t cmsSize, const void* trustedCertificate, size_t trustedCertificateSize,
                     adt::String& errorText) {
    Pkcs11Module module(libraryIndex);
    adt::String loadText;
    if (!CheckCryptoResult(module.Load(loadText), errorText, loadText, false)) return false;
    bool symbolFound = false;
    const bool listed = module.GetFunctionList(symbolFound);
    if (!CheckCryptoResult(symbolFound, errorText,
                           "Ошибка получения адреса функции C_GetFunctionList библиотеки PKCS#11", false) ||
        !CheckCryptoResult(listed, errorText, "Ошибка получитения структуры с указателями на функции PKCS#11", false))
        return false;
    const bool extended = module.GetExtendedList(symbolFound);
    if (!CheckCryptoResult(
            symbolFound, errorText,
            "Ошибка получения адреса расширенной функции C_EX_GetFunctionListExtended библиотеки PKCS#11", false) ||
        !CheckCryptoResult(extended, errorText,
                           "Ошибка получитения структуры с указателями на расширенные функции PKCS#11", false) ||
        !CheckCryptoResult(module.Initialize(), errorText, "Ошибка инициализации библиотеки PKCS#11", false))
        return false;
    CK_FUNCTION_LIST* f = module.Functions();
    std::vector<CK_SLOT_ID> slots;
    if (!GetTokenSlots(f, slots, errorText)) return false;
    bool verified = false;
    for (CK_SLOT_ID slot : slots) {
        if (verified) break;
        CK_SESSION_HANDLE session = 0;
        if (!CheckCryptoResult(
                f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) == CKR_OK,
                errorText, "Ошибка открытия сессии в слоте", false))
            continue;
        Pkcs11SessionCloser closer{f, session};
        verified = VerifyInSession(module, session, detached, content, contentSize, cms, cmsSize, trustedCertificate,
                                   trustedCertificateSize, errorText);
    }
    return verified;
}

}  // namespace kivnet
