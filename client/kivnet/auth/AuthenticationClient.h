// The client of the integrated login in the connect sequence. The server announces its service
// principal (item 131) and starts the exchange (item 46); the client answers with the tokens of a
// Kerberos security context (GSSAPI) in item 45 {1: method id, 202: token} until the server
// accepts or refuses the login. The credentials are the user's ticket cache (the current logon)
// or a user name, realm and password got from the KDC.
//
// Any failure of a step ends the client for good (it is no longer active) and raises
// adt::DetailedException with the user's text, which ends the login.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/auth/Sspi.h"

namespace kivnet {

class Authentication : public adt::HeapObject {
public:
    Authentication() = default;
    Authentication(const Authentication&) = delete;
    Authentication& operator=(const Authentication&) = delete;
    virtual ~Authentication() = default;

    virtual void AcceptServerToken(std::string_view token) = 0;
    virtual void NextToken(std::string& token) = 0;

    // When active, the next token, written as item 45 unless it is empty; the active flag after it.
    bool WriteToken(adt::TaggedWriter& writer);
    bool Active() const noexcept { return active_ != 0; }
    const std::string& ErrorText() const noexcept { return errorText_; }

protected:
    int32_t methodId_ = 0;
    uint8_t active_ = 1;
    std::string errorText_;
    std::string errorDetail_;
};

class AuthenticationClient : public Authentication {
public:
    virtual void SetTarget(const std::string& servicePrincipal) = 0;
    virtual void SetCredentials(const std::string& user, const std::string& domain, const std::string& password) = 0;
    virtual void SetCurrentUser(const std::string& user, const std::string& domain) = 0;

    // The current item of the reader must be the token item 45 {1: 4 bytes, 202: token} (else the
    // tagged reader's errors); an active client takes its token. The active flag after it.
    bool ProcessServerToken(adt::TaggedReader& reader);
    // Ends the client with the text (no longer active) and raises it.
    [[noreturn]] void Fail(const std::string& text);
};

class SspiKerberosClient final : public AuthenticationClient {
public:
    void AcceptServerToken(std::string_view token) override;
    void NextToken(std::string& token) override;
    void SetTarget(const std::string& servicePrincipal) override;
    void SetCredentials(const std::string& user, const std::string& domain, const std::string& password) override;
    void SetCurrentUser(const std::string& user, const std::string& domain) override;

private:
    void Start(std::unique_ptr<sspi::Credentials> credentials);

    // Declared before the context, which runs on them, so that they go after it.
    std::unique_ptr<sspi::Credentials> credentials_;
    std::unique_ptr<sspi::ClientContext> context_;
    std::string target_;
};

std::unique_ptr<AuthenticationClient> CreateAuthenticationClient();

// The service principal rebuilt from its parts: "service@host" becomes "service/host",
// "service/host@realm" stays, a bare name stays.
std::string RebuildServicePrincipal(std::string_view name);

// The service principal the last server announced (item 131), kept for the whole process: the
// authentication request's Kerberos check targets it too.
void SetAnnouncedServicePrincipal(const std::string& name);
std::string AnnouncedServicePrincipal();

}  // namespace kivnet
