/*
 * Runs the server side of a Kerberos login through GSSAPI. Open turns a keytab and a service name
 * into accept credentials and works out the realm. A Conversation then feeds client tokens to
 * gss_accept_sec_context until the context stands, and keeps the client's principal, from which
 * UserName derives the local name. A Conversation refers to its acceptor for credentials and
 * realm, so the acceptor must outlive it.
 */
#include "agent/KerberosAcceptor.h"

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <unistd.h>

namespace kva {

namespace {

// Copies the bytes, so the text outlives the GSSAPI buffer. An empty buffer may hold a null
// pointer, hence the length test first.
std::string BufferText(const gss_buffer_desc& buffer) {
    if (buffer.length == 0) return {};
    return std::string(static_cast<const char*>(buffer.value), buffer.length);
}

// Owns one GSSAPI name. Keep it a local and pass the address of its member: a copy would release
// the same name twice.
struct NameHolder {
    gss_name_t name = GSS_C_NO_NAME;
    ~NameHolder() {
        OM_uint32 minor = 0;
        if (name != GSS_C_NO_NAME) gss_release_name(&minor, &name);
    }
};

struct BufferHolder {
    gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
    ~BufferHolder() {
        OM_uint32 minor = 0;
        gss_release_buffer(&minor, &buffer);
    }
};

// Empty when GSSAPI cannot display the name; Open then falls back to the configured principal, and
// UserName finds no '@' and yields no user.
std::string DisplayName(gss_name_t name) {
    OM_uint32 minor = 0;
    BufferHolder text;
    if (gss_display_name(&minor, name, &text.buffer, nullptr) != GSS_S_COMPLETE) return {};
    return BufferText(text.buffer);
}

}  // namespace

std::string GssStatusText(OM_uint32 major, OM_uint32 minor) {
    std::string out;
    for (auto [code, type] : {std::pair{major, GSS_C_GSS_CODE}, std::pair{minor, GSS_C_MECH_CODE}}) {
        if (code == 0) continue;
        // GSSAPI hands out one message per call and keeps its place in more, which must start at 0
        // for each code. Two major texts and one minor text come out as "A; B; C".
        OM_uint32 more = 0, ignored = 0;
        do {
            BufferHolder text;
            if (gss_display_status(&ignored, code, type, GSS_C_NO_OID, &more, &text.buffer) != GSS_S_COMPLETE) break;
            if (!out.empty()) out += "; ";
            out += BufferText(text.buffer);
        } while (more != 0);
    }
    return out;
}

std::unique_ptr<KerberosAcceptor> KerberosAcceptor::Open(const std::string& keytab, const std::string& principal,
                                                         std::string& error) {
    // Checked first: the answer GSSAPI gives for a missing file is long and says less.
    if (access(keytab.c_str(), R_OK) != 0) {
        error = "keytab " + keytab + " cannot be read";
        return nullptr;
    }
    std::unique_ptr<KerberosAcceptor> out(new KerberosAcceptor);
    OM_uint32 minor = 0;
    NameHolder name;
    gss_buffer_desc text{principal.size(), const_cast<char*>(principal.data())};
    OM_uint32 major = gss_import_name(&minor, &text, GSS_KRB5_NT_PRINCIPAL_NAME, &name.name);
    if (major != GSS_S_COMPLETE) {
        error = "service principal '" + principal + "': " + GssStatusText(major, minor);
        return nullptr;
    }
    // Names the keytab for this one call, so the process-wide default keytab plays no part.
    gss_key_value_element_desc element{"keytab", keytab.c_str()};
    gss_key_value_set_desc store{1, &element};
    gss_OID_set_desc mechanisms{1, const_cast<gss_OID>(gss_mech_krb5)};
    // On success the credentials belong to out and its destructor releases them; a failure below
    // destroys out with no credentials set.
    major = gss_acquire_cred_from(&minor, name.name, GSS_C_INDEFINITE, &mechanisms, GSS_C_ACCEPT, &store,
                                  &out->credentials_, nullptr, nullptr);
    if (major != GSS_S_COMPLETE) {
        error = "keytab " + keytab + ": " + GssStatusText(major, minor);
        return nullptr;
    }
    // The canonical form names the realm the default one stands for.
    NameHolder canonical;
    if (gss_canonicalize_name(&minor, name.name, gss_mech_krb5, &canonical.name) == GSS_S_COMPLETE) {
        out->principal_ = DisplayName(canonical.name);
    }
    if (out->principal_.empty()) out->principal_ = principal;
    const size_t at = out->principal_.rfind('@');
    if (at != std::string::npos) out->realm_ = out->principal_.substr(at + 1);
    return out;
}

KerberosAcceptor::~KerberosAcceptor() {
    OM_uint32 minor = 0;
    if (credentials_ != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &credentials_);
}

KerberosAcceptor::Conversation::~Conversation() {
    OM_uint32 minor = 0;
    if (context_ != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
}

KerberosAcceptor::Conversation::Step KerberosAcceptor::Conversation::Accept(std::string_view token, std::string& reply,
                                                                            std::string& error) {
    OM_uint32 minor = 0;
    gss_buffer_desc input{token.size(), const_cast<char*>(token.data())};
    BufferHolder output;
    NameHolder source;
    const OM_uint32 major =
        gss_accept_sec_context(&minor, &context_, acceptor_.credentials_, &input, GSS_C_NO_CHANNEL_BINDINGS,
                               &source.name, nullptr, &output.buffer, nullptr, nullptr, nullptr);
    // Taken before the error test because GSSAPI may produce a token for the client even when it
    // fails.
    reply = BufferText(output.buffer);
    if (GSS_ERROR(major)) {
        error = GssStatusText(major, minor);
        return Step::kFailed;
    }
    // This is a supplementary bit that GSS_ERROR does not count. client_ is set after it, so
    // UserName stays empty until the context is complete.
    if (major & GSS_S_CONTINUE_NEEDED) return Step::kContinue;
    client_ = DisplayName(source.name);
    return Step::kComplete;
}

std::string KerberosAcceptor::Conversation::UserName() const {
    const size_t at = client_.rfind('@');
    if (at == std::string::npos || client_.substr(at + 1) != acceptor_.realm_) return {};
    const std::string name = client_.substr(0, at);
    return name.find('/') == std::string::npos ? name : std::string();
}

}  // namespace kva
