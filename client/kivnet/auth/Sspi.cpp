/*
 * Wraps the client side of a Kerberos login through GSSAPI. Credentials are acquired once in a
 * constructor that reports through a status instead of throwing; a ClientContext then refers to
 * them and turns each server token into the next client token. The context's status drives that
 * exchange: while it is kContinueNeeded, the caller alternates NextToken and SetInput. Handles,
 * names and library-allocated buffers are released by destructors, so the early returns need no
 * cleanup of their own.
 */
#include "kivnet/auth/Sspi.h"

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5/krb5.h>
#include <openssl/crypto.h>

namespace kivnet::sspi {

namespace {

struct NameHolder {
    gss_name_t name = GSS_C_NO_NAME;
    ~NameHolder() {
        OM_uint32 minor = 0;
        if (name != GSS_C_NO_NAME) gss_release_name(&minor, &name);
    }
};

// A Kerberos principal as a GSSAPI name; false when it is no principal.
bool ImportPrincipal(const std::string& text, NameHolder& out) {
    OM_uint32 minor = 0;
    gss_buffer_desc buffer{text.size(), const_cast<char*>(text.data())};
    return gss_import_name(&minor, &buffer, GSS_KRB5_NT_PRINCIPAL_NAME, &out.name) == GSS_S_COMPLETE;
}

// The set is returned by value and points at the library's own OID, so the caller keeps it in a
// local for as long as the acquire call reads it.
gss_OID_set_desc Krb5Mechanism() { return gss_OID_set_desc{1, const_cast<gss_OID>(gss_mech_krb5)}; }

}  // namespace

std::string DomainName() {
    krb5_context context = nullptr;
    if (krb5_init_context(&context) != 0) return {};
    std::string realm;
    char* name = nullptr;
    if (krb5_get_default_realm(context, &name) == 0 && name) {
        // The realm is copied before the library's string is freed; a failure at either step
        // yields an empty name.
        realm = name;
        krb5_free_default_realm(context, name);
    }
    krb5_free_context(context);
    return realm;
}

void Buffer::Assign(std::string_view token) {
    // Clearing first wipes the previous token, so the new one must not be a view into this buffer.
    // The description is set after the copy because it points into bytes_. An empty token still
    // counts as listed and is passed as a zero-length buffer, not as GSS_C_NO_BUFFER.
    Clear();
    bytes_.assign(token);
    description_.length = bytes_.size();
    description_.value = bytes_.data();
    listed_ = true;
}

void Buffer::Clear() noexcept {
    // The wipe has to come before clear(), which sets the size to 0 and would leave nothing to
    // overwrite.
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
    description_ = GSS_C_EMPTY_BUFFER;
    listed_ = false;
}

OutputBuffer::~OutputBuffer() {
    OM_uint32 minor = 0;
    if (description_.length) gss_release_buffer(&minor, &description_);
}

Credentials::Credentials(const char* principal, const char* password) {
    OM_uint32 minor = 0;
    NameHolder name;
    // With a null principal the name stays GSS_C_NO_NAME, which asks GSSAPI for the default
    // identity.
    if (principal && !ImportPrincipal(principal, name)) {
        status_ = static_cast<int32_t>(GSS_S_BAD_NAME);
        return;
    }
    gss_OID_set_desc mechanisms = Krb5Mechanism();
    OM_uint32 major = 0;
    if (password) {
        gss_buffer_desc secret{std::char_traits<char>::length(password), const_cast<char*>(password)};
        major = gss_acquire_cred_with_password(&minor, name.name, &secret, GSS_C_INDEFINITE, &mechanisms,
                                               GSS_C_INITIATE, &handle_, nullptr, nullptr);
    } else {
        major = gss_acquire_cred(&minor, name.name, GSS_C_INDEFINITE, &mechanisms, GSS_C_INITIATE, &handle_, nullptr,
                                 nullptr);
        // A cache without a valid ticket still gives a handle; its absence shows here.
        OM_uint32 lifetime = 0;
        if (major == GSS_S_COMPLETE &&
            (gss_inquire_cred(&minor, handle_, nullptr, &lifetime, nullptr, nullptr) != GSS_S_COMPLETE ||
             lifetime == 0)) {
            major = GSS_S_NO_CRED;
        }
    }
    status_ = static_cast<int32_t>(major);
}

void Credentials::Release() noexcept {
    OM_uint32 minor = 0;
    if (handle_ != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &handle_);
    handle_ = GSS_C_NO_CREDENTIAL;
}

ClientContext::ClientContext(const Credentials& credentials, std::string target)
    : credentials_(credentials), target_(std::move(target)) {}

ClientContext::~ClientContext() {
    OM_uint32 minor = 0;
    if (handle_ != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &handle_, GSS_C_NO_BUFFER);
}

bool ClientContext::NextToken(std::string& token) {
    if (status_ != kContinueNeeded) return false;
    // Without its own credentials GSSAPI would fall back to the ticket cache's: never here.
    if (credentials_.Status() != 0) {
        status_ = credentials_.Status();
        input_.Clear();
        return false;
    }
    OutputBuffer output;
    OM_uint32 minor = 0;
    NameHolder target;
    if (!ImportPrincipal(target_, target)) {
        status_ = static_cast<int32_t>(GSS_S_BAD_NAME);
        input_.Clear();
        return false;
    }
    OM_uint32 returned = 0;
    const OM_uint32 major =
        gss_init_sec_context(&minor, credentials_.Handle(), &handle_, target.name, const_cast<gss_OID>(gss_mech_krb5),
                             attributes_, GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS, input_.Description(), nullptr,
                             output.Description(), &returned, nullptr);
    // Any status other than kContinueNeeded ends the exchange. For example, a first call without
    // input returns 1 and a token; after SetInput the second returns 0, still true with a possibly
    // empty token; a third stops at the first check.
    status_ = static_cast<int32_t>(major);
    input_.Clear();
    if (major != GSS_S_COMPLETE && major != GSS_S_CONTINUE_NEEDED) return false;
    token.assign(output.Bytes());
    return true;
}

}  // namespace kivnet::sspi
