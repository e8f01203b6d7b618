// kva's side of the integrated login: a GSSAPI (MIT Kerberos) acceptor on the service key of a
// keytab, and the conversation of one client, token by token, up to the client's principal.
#pragma once

#include <gssapi/gssapi.h>

#include <memory>
#include <string>
#include <string_view>

namespace kva {

class KerberosAcceptor {
public:
    // nil with the reason in error when the keytab holds no key of the service principal
    // ("service/host", the default realm when none is given).
    static std::unique_ptr<KerberosAcceptor> Open(const std::string& keytab, const std::string& principal,
                                                  std::string& error);
    KerberosAcceptor(const KerberosAcceptor&) = delete;
    KerberosAcceptor& operator=(const KerberosAcceptor&) = delete;
    ~KerberosAcceptor();

    // The service principal as the client is told it ("service/host@REALM").
    const std::string& ServicePrincipal() const noexcept { return principal_; }
    // Its realm: the realm whose users kva logs in.
    const std::string& Realm() const noexcept { return realm_; }

    class Conversation {
    public:
        explicit Conversation(const KerberosAcceptor& acceptor) noexcept : acceptor_(acceptor) {}
        Conversation(const Conversation&) = delete;
        Conversation& operator=(const Conversation&) = delete;
        ~Conversation();

        enum class Step { kContinue, kComplete, kFailed };
        // One client token; the token for the client (possibly empty) in reply. After kFailed
        // error holds the reason (no token material in it).
        Step Accept(std::string_view token, std::string& reply, std::string& error);
        // After kComplete: the kva user name the principal maps to, or empty when it belongs to
        // another realm or names a service (an instance after '/').
        std::string UserName() const;
        const std::string& Principal() const noexcept { return client_; }

    private:
        const KerberosAcceptor& acceptor_;
        gss_ctx_id_t context_ = GSS_C_NO_CONTEXT;
        std::string client_;
    };

private:
    KerberosAcceptor() = default;

    gss_cred_id_t credentials_ = GSS_C_NO_CREDENTIAL;
    std::string principal_;
    std::string realm_;
};

// The GSSAPI texts of a major and minor status, joined.
std::string GssStatusText(OM_uint32 major, OM_uint32 minor);

}  // namespace kva
