/*
 * Opens providers, user keys and certificate stores through the platform crypto layer, and
 * translates algorithm ids. Constructors do the work and do not report failure by throwing: they
 * log it with the layer's last error code and leave the object in a state the caller must test
 * through IsAcquired, IsValid or IsOpen. A user key is read from an acquired context, and a store
 * opens its own verify-only context first. As the log lines take the last error code, an error
 * must be recorded before the logging call.
 */
#include "kivnet/crypto/CryptContexts.h"

#include <cerrno>
#include <cstring>

#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "platform/crypto/AlgorithmTable.h"
#include "platform/crypto/CryptoPlatform.h"

namespace kivnet {
namespace {

// The code is read at the moment of the call, so no other crypto call may come between the failure
// and this one.
void LogWithCode(int level, const adt::String& text) {
    adt::String line;
    adt::AppendLastErrorCode(line, text);
    adt::LogWrite(level, line.View());
}

adt::String Joined(const char* a, const adt::String& b) {
    adt::StringBuilder text;
    text.Append(a).Append(b);
    adt::String out;
    out.AssignBuilder(text);
    return out;
}

}  // namespace

QuorvelCryptContext::QuorvelCryptContext(int32_t providerType, const char* provider, const char* container,
                                         bool verifyOnly)
    : providerType_(providerType), provider_(provider), container_(container) {
    // Clears what an earlier operation left, so that a code logged below belongs to this context.
    kiv::platform::ClearCryptoError();
    const bool named = container && *container;
    bool ok = kiv::platform::FindCryptoProvider(providerType, provider) != nullptr;
    if (ok && !verifyOnly) {
        // A context for signing or key access needs a container that exists; a missing name gets
        // its own error here because the layer is not asked at all. With verifyOnly a known
        // provider is enough.
        ok = named && kiv::platform::KeyContainerExists(providerType, container);
        if (!named) kiv::platform::SetCryptoError(kiv::platform::kCryptKeysetNotFound, "");
    }
    if (!ok) {
        LogWithCode(adt::kLogError, Joined("Ошибка инициализации ", Describe()));
        return;
    }
    acquired_ = true;
}

adt::String QuorvelCryptContext::Describe() const {
    adt::StringBuilder text;
    text.Append("QuorvelCryptContext(").AppendInt(providerType_).Append(",");
    if (provider_) text.Append(provider_);
    text.Append(",");
    if (container_) text.Append(container_);
    text.Append(")");
    adt::String out;
    out.AssignBuilder(text);
    return out;
}

void QuorvelCryptContext::Release() noexcept {
    // The layer's contexts hold nothing to give back; a release cannot fail.
    acquired_ = false;
}

CryptoUserKey::CryptoUserKey(const QuorvelCryptContext& context) {
    // Silent, as a context that was not acquired has already logged why; the kind stays None.
    if (!context.IsAcquired() || !context.Container()) return;
    std::string refused;
    // The order is the preference: the signature key is tried only when no exchange key could be
    // read.
    for (kiv::platform::KeyKind kind : {kiv::platform::KeyKind::Exchange, kiv::platform::KeyKind::Signature}) {
        if (kiv::platform::ReadUserKey(context.ProviderType(), context.Container(), kind, key_, refused)) {
            kind_ = kind;
            return;
        }
        if (!refused.empty()) {
            // errno is kept across the log write, which may change it, so the code ReadUserKey
            // left is still there afterwards.
            const int code = errno;
            adt::LogWrite(adt::kLogError, "Ключ отвергнут: файл доступен группе или другим пользователям: " + refused);
            errno = code;
        }
    }
    LogWithCode(adt::kLogError, Joined("Ошибка получения типа ключа для ", context.Describe()));
}

CertificateStoreContext::CertificateStoreContext(int32_t providerType, const char* provider, const char* storeName)
    : storeName_(storeName), context_(providerType, provider, "", true) {
    std::vector<std::string> skipped;
    // The conditions run left to right, so the store is read only with an acquired context and a
    // name that is not null.
    open_ =
        context_.IsAcquired() && storeName && kiv::platform::ReadCertificateStore(storeName, certificates_, skipped);
    if (!open_) {
        // A missing name never reaches the layer, so the error for the log line is set by hand.
        // When the context failed, its own error is left in place.
        if (context_.IsAcquired() && !storeName) kiv::platform::SetCryptoError(kiv::platform::kCryptNotFound, "");
        LogWithCode(adt::kLogError, Joined("Ошибка создания ресурса: ", Describe()));
        // A store that failed partway shows no certificates at all, not the ones read so far.
        certificates_.clear();
    }
    for (const std::string& file : skipped) {
        adt::StringBuilder line;
        line.Append("Файл хранилища пропущен: ")
            .Append(Describe())
            .Append(": ")
            .AppendBuffer(file.data(), static_cast<int32_t>(file.size()));
        adt::LogWrite(adt::kLogWarn, line.c_str());
    }
}

adt::String CertificateStoreContext::Describe() const {
    adt::StringBuilder text;
    text.Append("Контекст хранилища сертификатов(").Append(storeName_);
    // The flag only ever chose this text; the stores are the current user's.
    if (localMachine_) text.Append(", LOCAL_MACHINE");
    text.Append(")");
    adt::String out;
    out.AssignBuilder(text);
    return out;
}

uint8_t AlgorithmClassCode(uint32_t algId) noexcept {
    // The mask keeps the top three bits of the low 16, which hold the class. 0xAA24 gives 0xA000
    // and so 2, 0x2E23 gives 0x2000 and so 3, 0x801E gives 0x8000 and so 1.
    switch (algId & 0xE000) {
        case 0x8000: return 1;
        case 0xA000: return 2;
        case 0x2000: return 3;
        case 0x6000: return 4;
        default: return 0;
    }
}

// Each of these ids is one above a DH id named in KeyAlgorithmName, such as 0xAA25 after 0xAA24.
bool IsEphemeralAlgorithm(uint32_t algId) noexcept { return algId == 0xAA25 || algId == 0xAA43 || algId == 0xAA47; }

adt::String KeyAlgorithmName(uint32_t algId) {
    switch (algId) {
        case 0xAA24: return "DH 34.10-2001";
        case 0x2E23: return "GOST R 34.10-2001";
        case 0xAA46: return "DH 34.10-2012 256";
        case 0x2E49: return "GR 34.10-2012 256";
        case 0xAA42: return "DH 34.10-2012 512";
        case 0x2E3D: return "GR 34.10-2012 512";
        default: break;
    }
    adt::StringBuilder text;
    // An id outside the table shows as its number: 0x6610 becomes "26128".
    text.AppendUnsigned(algId);
    adt::String out;
    out.AssignBuilder(text);
    return out;
}

bool OidToAlgId(const char* provider, const char* oid, uint32_t& algId) {
    struct Known {
        const char* oid;
        uint32_t algId;
    };
    static constexpr Known kKnown[] = {
        {"1.2.643.2.2.9", 0x801E},
        {"1.2.643.7.1.1.2.2", 0x8021},
        {"1.2.643.7.1.1.2.3", 0x8022},
    };
    // 0 stands for "unknown" in the layer's table, and algId keeps that 0 when the function fails.
    // The local table is only a fallback: "1.2.643.7.1.1.2.2" gives 0x8021 from here if the layer
    // does not know it. The provider name has no part in the search and serves the log line.
    algId = kiv::platform::AlgorithmOfOid(oid);
    if (algId != 0) return true;
    if (oid) {
        for (const Known& k : kKnown) {
            if (std::strcmp(k.oid, oid) == 0) {
                algId = k.algId;
                return true;
            }
        }
    }
    adt::StringBuilder line;
    line.Append("Ошибка определения id алгоритма по OID: ")
        .Append(oid ? oid : "")
        .Append(" для провайдера ")
        .Append(provider ? provider : "");
    adt::LogWrite(adt::kLogError, line.c_str());
    return false;
}

// Types {24, 75, 80} give 2 by the match, {75, 81} give 1 as the last. The empty case is tested
// before size() - 1, which would wrap around on an unsigned zero.
int32_t DefaultProviderIndex(const std::vector<int32_t>& types) noexcept {
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == 80) return static_cast<int32_t>(i);
    return types.empty() ? -1 : static_cast<int32_t>(types.size() - 1);
}

}  // namespace kivnet
