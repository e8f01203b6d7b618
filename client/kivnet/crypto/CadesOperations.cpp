/*
 * Signs data and verifies signatures with functions looked up in a dynamically loaded CAdES
 * module, using OpenSSL for certificates and for rebuilding the signed message. The steps of an
 * operation share one error text: the first failing step fills it and ends the sequence, and the
 * text then goes to the caller's error object. Memory that the module returns goes back through
 * the module's own free functions, which must happen before the Module object closes the library.
 * Results are therefore copied into the program's own memory first.
 */
#include "kivnet/crypto/CadesOperations.h"

#include <dlfcn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "kivnet/crypto/CryptoResults.h"
#include "kivnet/requests/Error.h"
#include "platform/cades/CadesModule.h"
#include "platform/crypto/CertStores.h"
#include "platform/crypto/CryptoPlatform.h"
#include "platform/text/CodePages.h"

namespace kivnet {
namespace {

namespace cades = kiv::cades;
using Der = std::vector<uint8_t>;

constexpr const char* kLoadFailure = "Ошибка загрузки библиотеки ";
constexpr const char* kLoadFailureTail = ", возможно не установлено КриптоПро ЭЦП Runtime: ";
constexpr uint64_t kEpochDifference = 11644473600ull;

// Owns one dlopen handle. It cannot be copied, because two owners would close the same handle
// twice. Function addresses taken from the library are valid only as long as this object lives.
struct Module {
    void* handle = nullptr;
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() {
        if (handle) dlclose(handle);
    }
};

adt::String Joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view p : parts) text += p;
    return adt::String(text.c_str());
}

// The load step: the module, or false with the step's text.
bool LoadStep(Module& module, adt::String& errorText) {
    adt::String loadError;
    module.handle = LoadCadesModule(loadError);
    return CheckCryptoResult(module.handle != nullptr, errorText,
                             Joined({kLoadFailure, cades::kModuleFileName, kLoadFailureTail, loadError.View()}), false);
}

bool LookupStep(void* module, const char* name, void*& address, adt::String& errorText) {
    // The address belongs to the loaded library, so it must not be called after the Module is
    // gone.
    address = dlsym(module, name);
    return CheckCryptoResult(address != nullptr, errorText,
                             Joined({"Ошибка получения адреса функции ", name, " библиотеки CADES"}), false);
}

// A service of a TCryptoUrlAuth as the module takes it: UTF-16 texts, the password wiped when the
// object goes.
class WideConnection {
public:
    WideConnection(const kiv::TCryptoUrlAuth& record)
        : address_(kiv::platform::Utf8ToUtf16(record.url)), userName_(kiv::platform::Utf8ToUtf16(record.userName)) {
        para_.address = address_.c_str();
        // Without a user name no credentials are passed at all: a password given alone is ignored
        // and para_.auth is not set.
        if (!record.userName.empty()) {
            password_ = kiv::platform::Utf8ToUtf16(record.password);
            auth_.authType = static_cast<uint32_t>(record.authType);
            auth_.userName = userName_.c_str();
            auth_.password = password_.c_str();
            para_.auth = &auth_;
        }
    }
    // para_ points into address_ and auth_, and auth_ into the two other strings. A copy would
    // keep pointing into the original object, so copying is ruled out.
    WideConnection(const WideConnection&) = delete;
    WideConnection& operator=(const WideConnection&) = delete;
    ~WideConnection() {
        // The length is in bytes, two for each UTF-16 unit. OPENSSL_cleanse is used because a
        // plain memset just before destruction may be optimised away.
        if (!password_.empty()) OPENSSL_cleanse(password_.data(), password_.size() * sizeof(char16_t));
    }
    const cades::CadesConnectionPara* Para() const noexcept { return &para_; }

private:
    std::u16string address_;
    std::u16string userName_;
    std::u16string password_;
    cades::CadesAuthPara auth_;
    cades::CadesConnectionPara para_;
};

// A service is given only for a type other than 0, and only when its address is not empty; a
// null record is taken as not given.
void MaybeConnect(int32_t cadesType, const kiv::TCryptoUrlAuth* record, std::optional<WideConnection>& out) {
    // Built in place, since a WideConnection can be neither copied nor moved.
    if (cadesType != 0 && record && !record->url.empty()) out.emplace(*record);
}

// Gives the dotted OID of the certificate's public-key algorithm, or an empty text when the
// certificate cannot be decoded or the OID does not fit. An empty text makes CadesHashOid answer
// null.
std::string PublicKeyOid(const Der& certificate) {
    const unsigned char* p = certificate.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
    std::string oid;
    const ASN1_OBJECT* algorithm = nullptr;
    if (cert && X509_PUBKEY_get0_param(const_cast<ASN1_OBJECT**>(&algorithm), nullptr, nullptr, nullptr,
                                       X509_get_X509_PUBKEY(cert)) == 1) {
        char text[128];
        // The last argument 1 asks for digits instead of a name, which is the form CadesHashOid
        // compares. The result is the full length needed, so a value of 128 or more means the text
        // was cut off. The text is copied before X509_free because algorithm points into the
        // certificate.
        const int n = OBJ_obj2txt(text, sizeof text, algorithm, 1);
        if (n > 0 && static_cast<size_t>(n) < sizeof text) oid = text;
    }
    X509_free(cert);
    return oid;
}

struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const noexcept { CMS_ContentInfo_free(cms); }
};

bool HoldsCertificate(CMS_ContentInfo* cms, X509* cert) {
    // The stack and its certificates are references of our own, hence the full release below. A
    // message without certificates may give null, whose count is -1, so the loop does not run.
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    bool found = false;
    for (int i = 0; !found && i < sk_X509_num(certs); ++i) found = X509_cmp(sk_X509_value(certs, i), cert) == 0;
    sk_X509_pop_free(certs, X509_free);
    return found;
}

// Steps 8 to 11: the signed message decoded, the signing certificate added unless it is there
// already, and the message encoded anew.
struct Encoding {
    std::unique_ptr<uint8_t[]> data;  // not cleared before it is written
    size_t size = 0;
};

// Fills encoding only after the whole message has been written; on any earlier failure its size
// stays 0 and errorText says which step failed.
void Reencode(const cades::CadesBlob& blob, bool detached, const Der& certificate, adt::String& errorText,
              Encoding& encoding) {
    using kiv::platform::SetCryptoErrorFromOpenSsl;
    // Decoding moves the pointer it is given, so a copy is passed and blob.data stays as it was
    // for freeing.
    const unsigned char* p = blob.data;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        blob.data && blob.size ? d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(blob.size)) : nullptr);
    // A message that decodes but is of the wrong kind, with its content inside when a detached one
    // was asked for or the reverse, is treated like one that does not decode.
    const bool decoded = cms && (CMS_is_detached(cms.get()) == 1) == detached;
    if (!decoded) SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadAsn1);
    if (!CheckCryptoResult(decoded, errorText, "Ошибка вызова функции CryptMsgUpdate: ", true)) return;

    const unsigned char* c = certificate.data();
    X509* cert = d2i_X509(nullptr, &c, static_cast<long>(certificate.size()));
    // CMS_add1_cert takes a reference of its own, so the certificate can be freed right afterwards
    // whichever branch was taken.
    bool added = cert && (HoldsCertificate(cms.get(), cert) || CMS_add1_cert(cms.get(), cert) == 1);
    X509_free(cert);
    if (!added) SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadData);
    if (!CheckCryptoResult(added, errorText, "Ошибка вызова функции CMSG_CTRL_ADD_CERT: ", true)) return;

    // With a null output the call only measures. The second call writes and moves its pointer, so
    // it gets out instead of the owning pointer, and it must report the same size.
    const int size = i2d_CMS_ContentInfo(cms.get(), nullptr);
    if (size <= 0) SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadData);
    if (!CheckCryptoResult(size > 0, errorText, "Ошибка получения размера ЭЦП: ", true)) return;
    encoding.data.reset(new uint8_t[static_cast<size_t>(size)]);
    unsigned char* out = encoding.data.get();
    const bool written = i2d_CMS_ContentInfo(cms.get(), &out) == size;
    if (written) {
        encoding.size = static_cast<size_t>(size);
    } else {
        SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadData);
        encoding.data.reset();
    }
    CheckCryptoResult(written, errorText, "Ошибка получения ЭЦП: ", true);
}

// Returns false for a missing time or one that cannot be converted; the caller then puts 0 in its
// place.
bool ToDate(const cades::CadesFileTime* time, double& date) {
    if (!time) return false;
    // The two halves form a count of 100 ns ticks since 1601. 116444736000000000 ticks are
    // 11644473600 seconds, which less kEpochDifference is 0, the start of 1970. A remainder of 5
    // ticks becomes 500 ns.
    const uint64_t ticks = static_cast<uint64_t>(time->high) << 32 | time->low;
    const timespec ts{static_cast<time_t>(ticks / 10000000ull) - static_cast<time_t>(kEpochDifference),
                      static_cast<long>(ticks % 10000000ull) * 100};
    return adt::TryFileTimeToDateTime(ts, date);
}

std::string Base64(const uint8_t* data, size_t size) {
    // Four characters for every three bytes begun: 5 bytes give 4 * (7 / 3) = 8. EVP_EncodeBlock
    // also writes a closing zero, which lands on the string's own terminator.
    std::string text(4 * ((size + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(size));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

void StoreError(kiv::IError** error, const adt::String& text) { SetErrorOut(error, text.c_str(), nullptr, nullptr); }

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink neither ends the text with a zero nor reports that it was cut off, so a completely
    // filled buffer counts as failure. The empty result then leaves a bare file name, which
    // LoadCadesModule refuses to open.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
    std::string folder(path, static_cast<size_t>(n));
    // Keeps the final slash, so the module name can be appended directly: /opt/app/prog gives
    // /opt/app/.
    return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace

uint32_t CadesTypeCode(int32_t cadesType) noexcept {
    switch (cadesType) {
        case 0: return cades::kTypeBes;
        case 1: return cades::kTypeT;
        default: return cades::kTypeXLongType1;
    }
}

const char* CadesHashOid(std::string_view publicKeyOid) noexcept {
    if (publicKeyOid == "1.2.643.2.2.19") return "1.2.643.2.2.9";
    if (publicKeyOid == "1.2.643.7.1.1.1.1") return "1.2.643.7.1.1.2.2";
    if (publicKeyOid == "1.2.643.7.1.1.1.2") return "1.2.643.7.1.1.2.3";
    return nullptr;
}

adt::String CadesVerifyStatusText(uint32_t status) {
    // The position in the table is the status code, so the order must not change: 8 gives the text
    // for a wrong signature. Two neighbouring literals without a comma between them are one entry.
    // Only entry 0 may be empty, because CadesVerifyData takes an empty text as success.
    static const char* const kTexts[] = {
        "",
        "Отсутствуют или имеют неправильный формат атрибуты со ссылками и значениями доказательств подлинности",
        "Сертификат, на ключе которого было подписано сообщение, не найден",
        "В сообщении не найден действительный штамп времени на подпись",
        "Значения ссылок на доказательства подлинности и сами доказательства, вложенные в сообщение, не "
        "соответствуют друг другу",
        "Не удалось построить цепочку для сертификата, на ключе которого подписано сообщение",
        "Ошибка проверки конечного сертификата на отзыв",
        "Ошибка проверки сертификата цепочки на отзыв",
        "Сообщение содержит неверную подпись",
        "В сообщении не найден действительный штамп времени на доказательства подлинности подписи",
        "CADES_VERIFY_BAD_POLICY",
        "CADES_VERIFY_UNSUPPORTED_ATTRIBUTE",
        "CADES_VERIFY_FAILED_POLICY",
        "Значение подписанного атрибута content-type не совпадает со значением, указанным в поле "
        "encapContentInfo.eContentType",
    };
    return status < std::size(kTexts) ? adt::String(kTexts[status]) : adt::String("Ошибка проверки подписи");
}

std::vector<uint8_t> ThumbprintBytes(const char* thumbprint) {
    std::vector<uint8_t> bytes;
    // The first digit of a pair waits here, -1 meaning none. Skipped characters do not break a
    // pair: "a 9f" gives the single byte A9, and the f is dropped.
    int high = -1;
    for (const char* p = thumbprint ? thumbprint : ""; *p; ++p) {
        const char c = *p;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return bytes;
}

const std::vector<uint8_t>* FindCertificateBySha1Hex(const std::vector<std::vector<uint8_t>>& certificates,
                                                     const char* thumbprint) {
    const std::vector<uint8_t> wanted = ThumbprintBytes(thumbprint);
    if (wanted.empty()) return nullptr;
    for (const std::vector<uint8_t>& der : certificates) {
        uint8_t digest[SHA_DIGEST_LENGTH];
        SHA1(der.data(), der.size(), digest);
        // A thumbprint that does not come to exactly 20 bytes matches nothing. The pointer
        // returned leads into certificates, so it holds only while that vector is left unchanged.
        if (wanted.size() == sizeof digest && std::memcmp(wanted.data(), digest, sizeof digest) == 0) return &der;
    }
    return nullptr;
}

std::vector<std::string> CadesModulePaths() {
    const std::string besideProgram = ProgramFolder() + cades::kModuleFileName;
    const char* setting = std::getenv("KIV_CADES_MODULE");
    // A setting that is present but empty counts as not given. Both entries may be the same path,
    // which is then tried twice.
    return {setting && *setting ? std::string(setting) : besideProgram, besideProgram};
}

void* LoadCadesModule(adt::String& errorText) {
    std::string firstError;
    bool first = true;
    for (const std::string& path : CadesModulePaths()) {
        void* handle = nullptr;
        // Only a full path: a bare name would be looked for along the search path.
        if (!path.empty() && path.front() == '/') handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) return handle;
        // Only the first attempt's reason is kept, so a wrong setting is reported rather than the
        // failure of the fallback path after it.
        if (first) {
            // dlerror is asked only if dlopen was really called for this path; otherwise it could
            // return the text of some earlier failure.
            const char* reason = path.empty() || path.front() != '/' ? nullptr : dlerror();
            firstError = reason ? reason : path + ": not an absolute path";
            first = false;
        }
    }
    errorText = adt::String(firstError.c_str());
    return nullptr;
}

bool CadesSignData(int32_t cadesType, bool detached, const char* thumbprint,
                   const kiv::TCryptoUrlAuth* timestampService, const kiv::TCryptoUrlAuth* proxy, const void* data,
                   int32_t size, std::vector<uint8_t>& signature, kiv::IError** error) {
    adt::String errorText;
    Encoding encoding;
    // The steps run in a lambda so that a failing one can simply return. Its locals, the module
    // among them, are then released before the common check of the result below, while errorText
    // and encoding outlive it.
    [&] {
        std::vector<Der> certificates;
        std::vector<std::string> names, skipped;
        const bool opened = kiv::platform::ListCertificateStores(names) &&
                            kiv::platform::ReadCertificateStore("MY", certificates, skipped);
        if (!CheckCryptoResult(opened, errorText, "Ошибка открытия хранилища личных сертификатов", false)) return;
        const Der* found = FindCertificateBySha1Hex(certificates, thumbprint);
        if (!CheckCryptoResult(found != nullptr, errorText,
                               "Заданный сертификат не найден в хранилище личных сертификатов", false))
            return;
        const Der certificate = *found;
        Module module;
        void* signAddress = nullptr;
        void* freeAddress = nullptr;
        // The free function is looked up before anything is signed, so no blob can be received
        // that could not be given back.
        if (!LoadStep(module, errorText) || !LookupStep(module.handle, "CadesSignMessage", signAddress, errorText) ||
            !LookupStep(module.handle, "CadesFreeBlob", freeAddress, errorText))
            return;
        const auto sign = reinterpret_cast<cades::CadesSignMessageFn>(signAddress);
        const auto freeBlob = reinterpret_cast<cades::CadesFreeBlobFn>(freeAddress);

        const std::string keyOid = PublicKeyOid(certificate);
        cades::CadesCertificate signer;
        signer.encoded = certificate.data();
        signer.encodedSize = static_cast<uint32_t>(certificate.size());
        cades::CadesCryptSignPara cryptPara;
        cryptPara.signerCertificate = &signer;
        // Null for a key algorithm outside the GOST ones that CadesHashOid knows.
        cryptPara.hashAlgorithm = CadesHashOid(keyOid);
        // The parameter structures below point into these two objects, so they must live until the
        // sign call has returned. For type 0 both stay empty.
        std::optional<WideConnection> service, via;
        MaybeConnect(cadesType, timestampService, service);
        MaybeConnect(cadesType, proxy, via);
        cades::CadesSignPara cadesPara;
        cadesPara.type = CadesTypeCode(cadesType);
        cadesPara.timestampService = service ? service->Para() : nullptr;
        cadesPara.proxy = via ? via->Para() : nullptr;
        cades::CadesSignMessagePara para;
        para.cryptPara = &cryptPara;
        para.cadesPara = &cadesPara;

        // The module takes an array of data blocks; here it gets one, hence the addresses of the
        // pointer and of the size. A negative size is passed as 0.
        const uint8_t* block = static_cast<const uint8_t*>(data);
        const uint32_t blockSize = size > 0 ? static_cast<uint32_t>(size) : 0;
        cades::CadesBlob* blob = nullptr;
        // Cleared so that a code left by an earlier call is not taken for the result of signing.
        errno = 0;
        const bool signedOk = sign(&para, detached, 1, &block, &blockSize, &blob);
        if (!signedOk) {
            adt::AppendLastErrorCode(errorText, "Ошибка подписи данных");
        } else if (blob) {
            Reencode(*blob, detached, certificate, errorText, encoding);
        }
        // Clean-up in the order of the procedure: the message (an OpenSSL object, freed inside
        // Reencode), the signed blob, then the module as Module goes.
        if (blob) freeBlob(blob);
    }();
    // Both conditions are needed: a sign call that succeeds without returning a blob leaves the
    // text empty, but the size is still 0.
    if (errorText.IsEmpty() && encoding.size > 0) {
        AssignHostBytes(signature, encoding.data.get(), encoding.size);
        return true;
    }
    StoreError(error, errorText);
    return false;
}

bool CadesVerifyData(int32_t cadesType, bool detached, const void* content, int32_t contentSize, const void* signature,
                     int32_t signatureSize, kiv::ICryptoVerifyCadesInfo** info, kiv::IError** error) {
    adt::String errorText;
    Module module;
    void* verifyAddress = nullptr;
    void* freeInfoAddress = nullptr;
    void* freeBlobAddress = nullptr;
    // The detached flag picks the name here and the function type at the call below; the two
    // choices must agree, as the signatures differ.
    const char* verifyName = detached ? "CadesVerifyDetachedMessage" : "CadesVerifyMessage";
    if (!LoadStep(module, errorText) || !LookupStep(module.handle, verifyName, verifyAddress, errorText) ||
        !LookupStep(module.handle, "CadesFreeVerificationInfo", freeInfoAddress, errorText) ||
        !LookupStep(module.handle, "CadesFreeBlob", freeBlobAddress, errorText)) {
        StoreError(error, errorText);
        return false;
    }
    const auto freeInfo = reinterpret_cast<cades::CadesFreeVerificationInfoFn>(freeInfoAddress);
    const auto freeBlob = reinterpret_cast<cades::CadesFreeBlobFn>(freeBlobAddress);

    cades::CadesCryptVerifyPara cryptPara;
    cades::CadesVerificationPara cadesPara;
    cadesPara.type = CadesTypeCode(cadesType);
    cades::CadesVerifyMessagePara para;
    para.cryptPara = &cryptPara;
    para.cadesPara = &cadesPara;
    const uint8_t* signed_ = static_cast<const uint8_t*>(signature);
    // A null pointer or a negative size is passed on as an empty signature.
    const uint32_t signedSize = signatureSize > 0 && signed_ ? static_cast<uint32_t>(signatureSize) : 0;
    cades::CadesVerificationInfo* details = nullptr;
    cades::CadesBlob* decoded = nullptr;
    // The verdict comes from the details, not from the call's result.
    if (detached) {
        const uint8_t* block = static_cast<const uint8_t*>(content);
        const uint32_t blockSize = contentSize > 0 && block ? static_cast<uint32_t>(contentSize) : 0;
        reinterpret_cast<cades::CadesVerifyDetachedMessageFn>(verifyAddress)(&para, 0, signed_, signedSize, 1, &block,
                                                                             &blockSize, &details);
    } else {
        // The signed content comes back in decoded, which is not used here, only freed. The
        // content arguments play no part in this case.
        reinterpret_cast<cades::CadesVerifyMessageFn>(verifyAddress)(&para, 0, signed_, signedSize, &decoded, &details);
    }

    std::string certificate;
    double signingTime = 0;
    double timestampTime = 0;
    // Without details there is no verdict, so this is reported as a failure whatever the call
    // itself returned.
    if (!details) {
        errorText = "Библиотека CADES не вернула результат проверки подписи";
    } else {
        errorText = CadesVerifyStatusText(details->status);
        // The signer and the times are read only for a valid signature. They are turned into
        // values of our own here, because details is freed before the result object is built.
        if (details->status == 0) {
            const cades::CadesCertificate* signer = details->signerCertificate;
            if (signer && signer->encoded && signer->encodedSize > 0)
                certificate = Base64(signer->encoded, signer->encodedSize);
            // A missing or unconvertible time is reported as 0 and does not make the verification
            // fail.
            if (!ToDate(details->signingTime, signingTime)) signingTime = 0;
            if (!ToDate(details->timestampTime, timestampTime)) timestampTime = 0;
        }
    }
    freeInfo(details);
    freeBlob(decoded);
    // Checked after both frees, so the failure path releases the module's memory too. info is not
    // written on this path.
    if (!errorText.IsEmpty()) {
        StoreError(error, errorText);
        return false;
    }
    CryptoVerifyCadesInfo* result = NewResult<CryptoVerifyCadesInfo>();
    result->signerCertificate = adt::String(certificate.c_str());
    result->signingTime = signingTime;
    result->timeStampTime = timestampTime;
    // The result's reference passes to the caller through info; a caller who wants only the
    // verdict may give null, and the object is then released here.
    if (info)
        *info = result;
    else
        result->Release();
    return true;
}

}  // namespace kivnet
