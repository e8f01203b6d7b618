// The security-context wrappers of the integrated login, on GSSAPI (MIT Kerberos, mechanism
// krb5): the input token held for the next step, the output token GSSAPI allocates, the user's
// credentials and the client context that turns server tokens into client tokens step by step.
//
// Statuses are GSSAPI major statuses: 0 complete, kContinueNeeded while the server has more to
// say, anything else a failure; -1 before credentials were asked for.
#pragma once

#include <gssapi/gssapi.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kivnet/adt/memory/Heap.h"

namespace kivnet::sspi {

constexpr int32_t kContinueNeeded = GSS_S_CONTINUE_NEEDED;

// The machine's domain on this system: the default Kerberos realm of the configuration, empty
// when there is none.
std::string DomainName();

// A token held for the next step (an owned copy, wiped when cleared).
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { Clear(); }

    void Assign(std::string_view token);
    void Clear() noexcept;
    gss_buffer_desc* Description() noexcept { return listed_ ? &description_ : GSS_C_NO_BUFFER; }

private:
    std::string bytes_;
    gss_buffer_desc description_ = GSS_C_EMPTY_BUFFER;
    bool listed_ = false;
};

// A token GSSAPI allocated; given back to it when the holder goes.
class OutputBuffer {
public:
    OutputBuffer() = default;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer();

    gss_buffer_desc* Description() noexcept { return &description_; }
    std::string_view Bytes() const noexcept {
        return description_.length ? std::string_view(static_cast<const char*>(description_.value), description_.length)
                                   : std::string_view();
    }

private:
    gss_buffer_desc description_ = GSS_C_EMPTY_BUFFER;
};

// The credentials of a principal: with a password they are got from the KDC, without one they
// are those of the user's credentials cache (the current logon); no principal stands for the
// cache's own.
class Credentials : public adt::HeapObject {
public:
    Credentials(const char* principal, const char* password);
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    ~Credentials() { Release(); }

    void Release() noexcept;
    int32_t Status() const noexcept { return status_; }
    gss_cred_id_t Handle() const noexcept { return handle_; }

private:
    int32_t status_ = -1;
    gss_cred_id_t handle_ = GSS_C_NO_CREDENTIAL;
};

class ClientContext : public adt::HeapObject {
public:
    // The target is a Kerberos principal ("service/host@REALM"; the default realm when none is
    // given). The credentials must outlive the context.
    ClientContext(const Credentials& credentials, std::string target);
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;
    ~ClientContext();

    // The server's token for the next step.
    void SetInput(std::string_view token) { input_.Assign(token); }
    // One step: false at once when the context is complete or failed or the credentials were not
    // acquired, false when GSSAPI refuses the step; true with the client's token (possibly
    // empty) otherwise.
    bool NextToken(std::string& token);
    int32_t Status() const noexcept { return status_; }

private:
    int32_t status_ = kContinueNeeded;
    gss_ctx_id_t handle_ = GSS_C_NO_CONTEXT;
    Buffer input_;
    const Credentials& credentials_;
    std::string target_;
    // Mutual authentication: the client also checks that the server holds the service key.
    uint32_t attributes_ = GSS_C_MUTUAL_FLAG;
};

}  // namespace kivnet::sspi
