// The authentication request (command 139): the server checks a user name and secret on the
// logged-in connection and runs the check inside this one request. Its result parts carry the
// server's side of either conversation, and the client answers each with a parameter chunk:
// - the salted challenge-response: 22 salt and 24 challenge in, 21 response out;
// - the Kerberos check: 46 starts it, the client's tokens go out as 45 {1 token count, 202 token},
//   the server's come in as 45 {any item, token}; 47 gives the check up.
// The done request's result info holds the id (item 38, 4 bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/auth/Sspi.h"
#include "kivnet/requests/Request.h"

namespace kivnet {

class AuthenticationRequest final : public RefCountedRequest {
public:
    static constexpr uint32_t kCommand = 139;

    // The body is {20 name, 41 the domain name}.
    AuthenticationRequest(const std::string& name, const std::string& secret);

    void ProcessChunck(const void* data, uint32_t size) override;

private:
    struct SspiState : adt::HeapObject {
        SspiState(const std::string& principal, const std::string& secret, const std::string& target);
        sspi::Credentials credentials;
        sspi::ClientContext context;
        int32_t step = 0;  // 0 send the next token, 1 await the server's, 2 finished
        int32_t tokenCount = 0;
    };

    ~AuthenticationRequest() override;
    // One half-step of the Kerberos conversation; false gives it up.
    bool StepSspi(adt::TaggedReader& reader);
    void SendItems(adt::MemoryTaggedWriter& items);

    std::unique_ptr<SspiState> sspi_;
    uint32_t options_ = 0;
    std::string name_;
    std::string secret_;
    std::string body_;
};

}  // namespace kivnet
