/*
 * Signs data, verifies a signature or builds a CMS on whichever connected token holds the key of a
 * given certificate. The three functions at the end fill in a TokenOperation and call Run, which
 * finds the certificate, opens its library and walks the token slots until one holds a matching
 * key. In that slot the key's type picks the mechanisms, and the work runs inside a session that
 * closes itself. Failed steps leave their text in the shared errorText_, and Run takes its verdict
 * from whether that text is empty. Guards are declared so that logout, session close and library
 * unload happen in that order.
 */
#include "kivnet/crypto/Pkcs11Operations.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "kivnet/adt/host/HostValues.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "kivnet/crypto/Pkcs11Certificates.h"
#include "kivnet/crypto/Pkcs11Libraries.h"

namespace kivnet {
namespace {

// Verify works with the public key and without a login; the two signing kinds log in and use the
// private key. SignEx alone needs the library's extended function list.
enum class Kind { Sign, Verify, SignEx };

// The two belong together: sign is applied to a finished hash, so the data is first digested on
// the token with hash.
struct Mechanisms {
    CK_MECHANISM_TYPE sign;
    CK_MECHANISM_TYPE hash;
};

// The signing and hashing mechanisms of a key type; false for a type no token signs with here.
bool MechanismsOf(CK_KEY_TYPE type, Mechanisms& out) {
    switch (type) {
        case CKK_RSA: out = {CKM_RSA_PKCS, CKM_SHA_1}; return true;
        // The 256-bit GOST key goes with the 256-bit hash and the 512-bit key below with the
        // 512-bit one, as the GOST signature takes a hash of the key's own size.
        case CKK_GOSTR3410: out = {CKM_GOSTR3410, CKM_GOSTR3411_12_256}; return true;
        case CKK_GOSTR3410_512: out = {CKM_GOSTR3410_512, CKM_GOSTR3411_12_512}; return true;
        default: return false;
    }
}

// PKCS#11 declares its input buffers without const, hence the cast; it is used here for inputs
// only.
CK_BYTE_PTR Bytes(const void* data) { return static_cast<CK_BYTE_PTR>(const_cast<void*>(data)); }

// A vector of n entries, false when n is beyond the bound or memory is short.
template <class T>
bool Allocate(std::vector<T>& v, CK_ULONG n, CK_ULONG bound) {
    // The bound comes before the allocation, so an absurd count from a token costs nothing. Zero
    // is accepted and gives an empty vector; callers that need entries test for that themselves.
    if (n > bound) return false;
    try {
        v.assign(n, T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Logs the user out when the slot's work is done.
class LogoutGuard {
public:
    LogoutGuard(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session) : functions_(functions), session_(session) {}
    ~LogoutGuard() { functions_->C_Logout(session_); }
    // A copy would log the same session out twice.
    LogoutGuard(const LogoutGuard&) = delete;
    LogoutGuard& operator=(const LogoutGuard&) = delete;

private:
    CK_FUNCTION_LIST* functions_;
    CK_SESSION_HANDLE session_;
};

// One request, used for a single Run. It keeps the caller's pointers and a reference to the error
// text without copying them, so they must outlive it. The public fields are set before Run; out
// has to be set for both signing kinds and is not touched by Verify.
class TokenOperation {
public:
    TokenOperation(Kind kind, const char* certificateId, const char* pin, adt::String& errorText)
        : kind_(kind), certificateId_(certificateId), pin_(pin), errorText_(errorText) {}

    bool detached = false;
    const void* data = nullptr;
    size_t size = 0;
    const void* signature = nullptr;
    size_t signatureSize = 0;
    std::vector<uint8_t>* out = nullptr;

    bool Run();

private:
    bool Check(bool ok, const char* text) { return CheckCryptoResult(ok, errorText_, text, false); }
    // Picks the message by the kind of key in use: public for Verify, private for both ways of
    // signing.
    const char* ForKey(const char* privateText, const char* publicText) const {
        return kind_ == Kind::Verify ? publicText : privateText;
    }
    bool Open(Pkcs11Module& module);
    // One slot; keysReached tells whether the walk ends with it.
    void WorkInSlot(const Pkcs11Module& module, CK_SLOT_ID slot, bool& keysReached);
    bool Login(CK_SESSION_HANDLE session);
    bool KeyType(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, CK_KEY_TYPE& type);
    bool Hash(CK_SESSION_HANDLE session, const Mechanisms& m, std::vector<uint8_t>& hash);
    bool Sign(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, const Mechanisms& m);
    bool Verify(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, const Mechanisms& m);
    bool SignCms(const Pkcs11Module& module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key);

    Kind kind_;
    const char* certificateId_;
    const char* pin_;
    adt::String& errorText_;
    adt::String objectId_;
    CK_FUNCTION_LIST* f_ = nullptr;
};

bool TokenOperation::Run() {
    HeapList<TokenCertificate> found;
    FindTokenCertificates(adt::String(certificateId_), false, found);
    if (!Check(!found.empty(), ForKey("Нет подкюченных токенов с заданным сертификатом, подпись невозможна",
                                      "Нет подключенных токенов с заданным сертификатом, проверка невозможна")))
        return false;
    // The first certificate found settles both the object id, by which the key is searched later,
    // and the library to load. Other matches are ignored.
    objectId_ = found.front().id;
    // Declared outside the slot loop, so the library outlives every session opened in WorkInSlot
    // and is finalised only after the last one is closed.
    Pkcs11Module module(found.front().libraryIndex);
    if (!Open(module)) return false;
    f_ = module.Functions();
    std::vector<CK_SLOT_ID> slots;
    if (!GetTokenSlots(module.Functions(), slots, errorText_)) return false;
    bool keysReached = false;
    for (CK_SLOT_ID slot : slots) {
        WorkInSlot(module, slot, keysReached);
        // A slot without a matching key leaves the flag false and the walk goes on; once a key is
        // found the walk ends, whether or not the work succeeded.
        if (keysReached) break;
    }
    // Success means no text is left. If slot 1 has no key and slot 2 signs, the text of slot 1 is
    // cleared by slot 2 and the result is true; if no slot completes, the text of a failed step
    // makes it false.
    return errorText_.IsEmpty();
}

bool TokenOperation::Open(Pkcs11Module& module) {
    adt::String loadText;
    if (!CheckCryptoResult(module.Load(loadText), errorText_, loadText, false)) return false;
    bool symbolFound = false;
    const bool listed = module.GetFunctionList(symbolFound);
    // The missing symbol is tested first because it makes listed false as well; the other order
    // would report the wrong step.
    if (!Check(symbolFound, "Ошибка получения адреса функции C_GetFunctionList библиотеки PKCS#11") ||
        !Check(listed, ForKey("Ошибка получитения структуры с указателями на функции PKCS#11",
                              "Ошибка получения структуры с указателями на функции PKCS#11")))
        return false;
    if (kind_ == Kind::SignEx) {
        const bool extended = module.GetExtendedList(symbolFound);
        if (!Check(symbolFound,
                   "Ошибка получения адреса расширенной функции C_EX_GetFunctionListExtended библиотеки PKCS#11") ||
            !Check(extended, "Ошибка получитения структуры с указателями на расширенные функции PKCS#11"))
            return false;
    }
    // Initialisation comes last, as it calls through the function list fetched above. If an
    // earlier step fails, the library is unloaded without C_Finalize.
    return Check(module.Initialize(), "Ошибка инициализации библиотеки PKCS#11");
}

// Failures before the key is found return with keysReached still false, so the next slot gets its
// turn. Later failures are final for the whole operation.
void TokenOperation::WorkInSlot(const Pkcs11Module& module, CK_SLOT_ID slot, bool& keysReached) {
    CK_FUNCTION_LIST* f = f_;
    CK_ULONG count = 0;
    if (!Check(f->C_GetMechanismList(slot, nullptr, &count) == CKR_OK,
               "Ошибка получения количества поддерживаемых токеном механизмов") ||
        !Check(count != 0, "Отсутствуют механизмы поддерживаемые токеном"))
        return;
    std::vector<CK_MECHANISM_TYPE> mechanisms;
    if (!Check(Allocate(mechanisms, count, kMaxTokenMechanisms),
               "Ошибка выделения памити для поддерживаемых токеном механизмов"))
        return;
    const bool listed = f->C_GetMechanismList(slot, mechanisms.data(), &count) == CKR_OK;
    if (!Check(listed, "Ошибка получения списка поддерживаемых токеном механизмов")) return;
    // The second call may report fewer mechanisms than the first. The zeros left behind must go,
    // because zero is itself a mechanism number and would look supported in the search below.
    mechanisms.resize(std::min<size_t>(count, mechanisms.size()));

    CK_SESSION_HANDLE session = 0;
    if (!Check(f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) == CKR_OK,
               "Ошибка открытия сессии в слоте"))
        return;
    Pkcs11SessionCloser closer{f, session};
    // Optional because Verify never logs in, and filled only after a successful login. Being
    // declared after closer, it is destroyed first, so C_Logout still has an open session.
    std::optional<LogoutGuard> logout;
    if (kind_ != Kind::Verify) {
        if (!Login(session)) return;
        logout.emplace(f, session);
    }

    CK_OBJECT_CLASS keyClass = kind_ == Kind::Verify ? CKO_PUBLIC_KEY : CKO_PRIVATE_KEY;
    CK_BBOOL onToken = CK_TRUE;
    // The id is passed as a pointer into objectId_ with its length, so the string must stay
    // unchanged during the search.
    CK_ATTRIBUTE keySearch[] = {
        {CKA_CLASS, &keyClass, sizeof keyClass},
        {CKA_ID, const_cast<char*>(objectId_.c_str()), objectId_.Length()},
        {CKA_TOKEN, &onToken, sizeof onToken},
    };
    std::vector<CK_OBJECT_HANDLE> keys;
    // The count cuts the template: Verify passes 2 and so drops CKA_TOKEN, which lets public keys
    // that are not stored as token objects match. CKA_TOKEN must therefore stay the last entry.
    if (!Check(Pkcs11FindObjects(f, session, keySearch, kind_ == Kind::Verify ? 2 : 3, keys) == 0,
               ForKey("Ошибка получения закрытых ключей", "Ошибка получения открытых ключей")) ||
        !Check(!keys.empty(), ForKey("Отсутствуют закрытые ключи", "Отсутствуют открытые ключи")))
        return;

    // Set before the key is examined, so an unsupported key type ends the walk too and no other
    // slot is tried.
    keysReached = true;
    const CK_OBJECT_HANDLE key = keys.front();
    CK_KEY_TYPE type = 0;
    Mechanisms m{};
    if (!Check(KeyType(session, key, type),
               ForKey("Не удалось определить тип закрытого ключа", "Не удалось определить тип открытого ключа")) ||
        !Check(MechanismsOf(type, m),
               ForKey("Неподдерживаемый тип закрытого ключа", "Неподдерживаемый тип открытого ключа")))
        return;
    auto supported = [&](CK_MECHANISM_TYPE t) {
        return std::find(mechanisms.begin(), mechanisms.end(), t) != mechanisms.end();
    };
    // Both mechanisms are demanded for SignEx as well, although SignCms itself names neither to
    // the library.
    if (!Check(supported(m.sign), "Механизм подписи не поддерживается токеном") ||
        !Check(supported(m.hash), "Механизм хэширования не поддерживается токеном"))
        return;
    bool done = false;
    switch (kind_) {
        case Kind::Sign: done = Sign(session, key, m); break;
        case Kind::Verify: done = Verify(session, key, m); break;
        case Kind::SignEx: done = SignCms(module, session, key); break;
    }
    // The slot that completed its work decides; what earlier slots left does not stand against it.
    if (done) errorText_.Clear();
}

bool TokenOperation::Login(CK_SESSION_HANDLE session) {
    // The PIN goes to the token from a copy of ours, wiped as soon as the token has it.
    const size_t length = pin_ ? std::strlen(pin_) : 0;
    // With a null PIN the length is 0 and the copy is empty; the login is still attempted with
    // zero characters.
    std::vector<CK_UTF8CHAR> pin(pin_, pin_ + length);
    const CK_RV rv = f_->C_Login(session, CKU_USER, pin.data(), pin.size());
    // OPENSSL_cleanse is used because a plain memset on a buffer about to be freed may be
    // optimised away. It runs before the result is checked, so a refused login wipes the copy too.
    if (!pin.empty()) OPENSSL_cleanse(pin.data(), pin.size());
    return Check(rv == CKR_OK, "Ошибка аутентификации Пользователя");
}

bool TokenOperation::KeyType(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, CK_KEY_TYPE& type) {
    CK_ATTRIBUTE attribute{CKA_KEY_TYPE, nullptr, 0};
    // The first call asks only for the length. It must equal the size of CK_KEY_TYPE, 8 bytes on
    // 64-bit Linux, because the second call writes straight into type with no buffer between.
    if (f_->C_GetAttributeValue(session, key, &attribute, 1) != CKR_OK || attribute.ulValueLen != sizeof type)
        return false;
    attribute.pValue = &type;
    return f_->C_GetAttributeValue(session, key, &attribute, 1) == CKR_OK;
}

// Digests the whole data on the token in one piece. The hash mechanism has to match the signing
// mechanism of the key, so both come from the same m.
bool TokenOperation::Hash(CK_SESSION_HANDLE session, const Mechanisms& m, std::vector<uint8_t>& hash) {
    CK_MECHANISM mechanism{m.hash, nullptr, 0};
    if (!Check(f_->C_DigestInit(session, &mechanism) == CKR_OK, "Ошибка инициализации хэш-функции")) return false;
    CK_ULONG length = 0;
    // With a null output C_Digest only reports the length and keeps the operation active, so the
    // second call needs no new C_DigestInit. A GOST 256-bit hash gives a length of 32.
    if (!Check(f_->C_Digest(session, Bytes(data), size, nullptr, &length) == CKR_OK,
               "Ошибка определения размера хэш-кода") ||
        !Check(Allocate(hash, length, kMaxDigestLength), "Ошибка выделения памяти для хэш-кода данных") ||
        !Check(f_->C_Digest(session, Bytes(data), size, hash.data(), &length) == CKR_OK,
               "Ошибка вычисления хэш-кода данных"))
        return false;
    // The token may state a larger size first and the exact one with the result, so the hash is
    // cut to the final length before it is signed or verified.
    hash.resize(std::min<size_t>(length, hash.size()));
    return true;
}

bool TokenOperation::Sign(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, const Mechanisms& m) {
    std::vector<uint8_t> hash;
    if (!Hash(session, m, hash)) return false;
    CK_MECHANISM mechanism{m.sign, nullptr, 0};
    if (!Check(f_->C_SignInit(session, &mechanism, key) == CKR_OK, "Ошибка инициализации операции подписи данных"))
        return false;
    CK_ULONG length = 0;
    std::vector<uint8_t> signed_;
    // The null output works as in Hash: it asks for the size, and the operation begun by
    // C_SignInit stays active for the real call. Size query and allocation share one text.
    if (!Check(f_->C_Sign(session, hash.data(), hash.size(), nullptr, &length) == CKR_OK &&
                   Allocate(signed_, length, kMaxSignatureLength),
               "Ошибка определения размера подписи") ||
        !Check(f_->C_Sign(session, hash.data(), hash.size(), signed_.empty() ? nullptr : signed_.data(), &length) ==
                   CKR_OK,
               "Ошибка подписи данных"))
        return false;
    const size_t got = std::min<size_t>(length, signed_.size());
    AssignHostBytes(*out, signed_.data(), got);
    // A token that answers CKR_OK with zero bytes still fails here, so true always comes with a
    // signature that is not empty.
    return Check(got != 0, "Ошибка формирования подписи данных");
}

bool TokenOperation::Verify(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, const Mechanisms& m) {
    std::vector<uint8_t> hash;
    if (!Hash(session, m, hash)) return false;
    CK_MECHANISM mechanism{m.sign, nullptr, 0};
    if (!Check(f_->C_VerifyInit(session, &mechanism, key) == CKR_OK, "Ошибка инициализации операции проверки подписи"))
        return false;
    // A signature that does not match and a token that failed during the check give the same text;
    // a caller cannot tell them apart by the result.
    return Check(f_->C_Verify(session, hash.data(), hash.size(), Bytes(signature), signatureSize) == CKR_OK,
                 "Ошибка проверки подписи");
}

using RutokenCmsSignFn = CK_RV (*)(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE, CK_BYTE_PTR*, CK_ULONG*,
                                   CK_OBJECT_HANDLE, CK_ULONG, CK_ULONG, CK_ULONG);
using JaCartaCmsSignFn = CK_RV (*)(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE, CK_BYTE_PTR*, CK_ULONG*,
                                   CK_ULONG, CK_ULONG, CK_ULONG, CK_ULONG);
using ReleaseBufferFn = CK_RV (*)(CK_BYTE_PTR);

// The token library builds the CMS itself. It needs the certificate as an object in this session,
// so that is searched by the same id as the key, and the buffer it returns is copied to out before
// it is released.
bool TokenOperation::SignCms(const Pkcs11Module& module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key) {
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_BBOOL onToken = CK_TRUE;
    CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    CK_ATTRIBUTE search[] = {
        {CKA_CLASS, &certificateClass, sizeof certificateClass},
        {CKA_TOKEN, &onToken, sizeof onToken},
        {CKA_ID, const_cast<char*>(objectId_.c_str()), objectId_.Length()},
        {CKA_CERTIFICATE_TYPE, &x509, sizeof x509},
    };
    std::vector<CK_OBJECT_HANDLE> certificates;
    if (!Check(Pkcs11FindObjects(f_, session, search, 4, certificates) == 0, "Ошибка получения сертификата") ||
        !Check(!certificates.empty(), "Отсутствует сертификат"))
        return false;
    // Detached differs from attached only in the lowest bit: 3 against 2. Both libraries get the
    // value as their last argument.
    const CK_ULONG flags = detached ? 3 : 2;
    CK_BYTE_PTR cms = nullptr;
    CK_ULONG length = 0;
    CK_RV rv = CKR_OK;
    if (module.Index() == 0) {
        auto sign = reinterpret_cast<RutokenCmsSignFn>(module.ExtendedEntry(kRutokenCmsSign));
        // The Rutoken entry takes the private key handle after the output length. The JaCarta
        // entry below has a plain number there and is never given key, so the two function types
        // are not interchangeable.
        rv = sign(session, Bytes(data), size, certificates.front(), &cms, &length, key, 0, 0, flags);
    } else {
        auto sign = reinterpret_cast<JaCartaCmsSignFn>(module.ExtendedEntry(kJaCartaCmsSign));
        rv = sign(session, Bytes(data), size, certificates.front(), &cms, &length, 0, 0, 0, flags);
    }
    // A signature holds at most the data (when attached) and what the signer adds to it.
    const bool signedOk = rv == CKR_OK && cms && length != 0 && length <= size + kMaxAttributeLength;
    if (signedOk) AssignHostBytes(*out, cms, length);
    // The release depends on the pointer and not on success, so a result that was refused is freed
    // too. It must follow the copy above, as cms is invalid afterwards. A library without a
    // release name gets no call.
    if (cms) {
        if (auto release = reinterpret_cast<ReleaseBufferFn>(module.ReleaseFunction())) release(cms);
    }
    // The first text stands for a call the library refused, the second for a call that succeeded
    // with an unusable result.
    return Check(rv == CKR_OK, "Ошибка подписи данных") && Check(signedOk, "Ошибка формирования подписи данных");
}

}  // namespace

bool Pkcs11SignData(const char* certificateId, const char* pin, const void* data, size_t size,
                    std::vector<uint8_t>& signature, adt::String& errorText) {
    TokenOperation operation(Kind::Sign, certificateId, pin, errorText);
    operation.data = data;
    operation.size = size;
    operation.out = &signature;
    return operation.Run();
}

bool Pkcs11VerifyData(const char* certificateId, const void* data, size_t size, const void* signature,
                      size_t signatureSize, adt::String& errorText) {
    // No PIN is passed, which is fine because Verify skips Login, and out stays null since there
    // is nothing to hand back.
    TokenOperation operation(Kind::Verify, certificateId, nullptr, errorText);
    operation.data = data;
    operation.size = size;
    operation.signature = signature;
    operation.signatureSize = signatureSize;
    return operation.Run();
}

bool Pkcs11SignCms(const char* certificateId, const char* pin, bool detached, const void* data, size_t size,
                   std::vector<uint8_t>& cms, adt::String& errorText) {
    TokenOperation operation(Kind::SignEx, certificateId, pin, errorText);
    // Only SignEx reads this field; Sign returns the bare signature bytes, which hold no data in
    // any case.
    operation.detached = detached;
    operation.data = data;
    operation.size = size;
    operation.out = &cms;
    return operation.Run();
}

}  // namespace kivnet
