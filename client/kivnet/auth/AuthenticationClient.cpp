#include "kivnet/auth/AuthenticationClient.h"

#include <cstring>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {

namespace {

constexpr char kNoCredentials[] = "Невозможно получить удостоверение пользователя";
constexpr char kRefused[] = "Неверное имя пользователя или неправильный пароль";
constexpr uint32_t kMaxToken = 64u << 10;

adt::NamedMutex& PrincipalLock() {
    static adt::NamedMutex lock("AnnouncedServicePrincipal");
    return lock;
}

std::string& Announced() {
    static std::string name;
    return name;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool Authentication::WriteToken(adt::TaggedWriter& writer) {
    if (!Active()) return false;
    std::string token;
    NextToken(token);
    if (!token.empty()) {
        adt::MemoryTaggedWriter nested;
        nested.WriteTag(1, &methodId_, sizeof methodId_);
        nested.WriteTag(202, token.data(), static_cast<uint32_t>(token.size()));
        writer.WriteNested(45, nested);
    }
    return Active();
}

bool AuthenticationClient::ProcessServerToken(adt::TaggedReader& reader) {
    const std::string block = ReadItemData(reader, kMaxToken);
    adt::MemoryTaggedReader nested;
    if (!block.empty()) {
        std::memcpy(nested.PrepareBuffer(static_cast<uint32_t>(block.size())), block.data(), block.size());
    }
    int32_t method = 0;
    nested.ReadExpected(1, &method, sizeof method);
    adt::MemoryBuffer token;
    nested.ReadMemoryBuffer(202, token);
    if (Active()) AcceptServerToken(std::string_view(reinterpret_cast<const char*>(token.Data()), token.Size()));
    return Active();
}

void AuthenticationClient::Fail(const std::string& text) {
    active_ = 0;
    errorText_ = text;
    errorDetail_.clear();
    throw adt::DetailedException(text.c_str(), "");
}

void SspiKerberosClient::SetTarget(const std::string& servicePrincipal) {
    target_ = RebuildServicePrincipal(servicePrincipal);
}

void SspiKerberosClient::Start(std::unique_ptr<sspi::Credentials> credentials) {
    context_.reset();
    credentials_ = std::move(credentials);
    if (credentials_->Status() != 0) Fail(kNoCredentials);
    context_ = std::make_unique<sspi::ClientContext>(*credentials_, target_);
}

void SspiKerberosClient::SetCredentials(const std::string& user, const std::string& domain,
                                        const std::string& password) {
    const std::string principal = LowerAscii(user) + (domain.empty() ? "" : "@" + domain);
    Start(std::make_unique<sspi::Credentials>(principal.c_str(), password.c_str()));
}

void SspiKerberosClient::SetCurrentUser(const std::string&, const std::string&) {
    // The ticket cache holds the logon's principal; whoever ran kinit is the current user.
    Start(std::make_unique<sspi::Credentials>(nullptr, nullptr));
}

void SspiKerberosClient::AcceptServerToken(std::string_view token) {
    if (!context_) Fail(kNoCredentials);
    context_->SetInput(token);
    if (context_->Status() != 0 && context_->Status() != sspi::kContinueNeeded) Fail(kRefused);
}

void SspiKerberosClient::NextToken(std::string& token) {
    if (!context_) Fail(kNoCredentials);
    if (!context_->NextToken(token)) Fail(kRefused);
}

std::unique_ptr<AuthenticationClient> CreateAuthenticationClient() { return std::make_unique<SspiKerberosClient>(); }

std::string RebuildServicePrincipal(std::string_view name) {
    std::string_view service = name, host, realm;
    if (const size_t slash = name.find('/'); slash != std::string_view::npos) {
        service = name.substr(0, slash);
        host = name.substr(slash + 1);
        if (const size_t at = host.find('@'); at != std::string_view::npos) {
            realm = host.substr(at + 1);
            host = host.substr(0, at);
        }
    } else if (const size_t at = name.find('@'); at != std::string_view::npos) {
        service = name.substr(0, at);
        host = name.substr(at + 1);
    }
    std::string out(service);
    if (!host.empty()) out.append("/").append(host);
    if (!realm.empty()) out.append("@").append(realm);
    return out;
}

void SetAnnouncedServicePrincipal(const std::string& name) {
    adt::MutexLock lock(PrincipalLock(), "AnnouncedServicePrincipal");
    Announced() = name;
}

std::string AnnouncedServicePrincipal() {
    adt::MutexLock lock(PrincipalLock(), "AnnouncedServicePrincipal");
    return Announced();
}

}  // namespace kivnet
