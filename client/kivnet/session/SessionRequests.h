// The requests the session itself runs for the host (revoking roles, the server properties, the
// log upload, the effective user) and the one it posts for the host without waiting.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/connection/UniqueNumberGenerator.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

namespace command {
enum : uint32_t {
    kRevokeRoles = 130,
    kServerProperties = 519,
    kIdBase = 118,
    kSendLogs = 532,
    kSetEffectiveUser = 559,
};
}  // namespace command

struct SessionCommand {
    uint32_t code = 0;
    double nodeId = 0;
    uint32_t sessionWord = 0;
    std::string body;
};

// Posts the command urgently and waits on the caller's thread. True when the server answered
// it; the result goes to reply when given. On failure *error holds the request's error (when
// error is given) and *cancelled (when given) tells whether the request ended here rather than
// by the server's answer. Failures of the library are raised.
bool RunSessionCommand(const SessionCommand& command, adt::MemoryBuffer* reply, kiv::IError** error,
                       bool* cancelled = nullptr);

// Posts a copy of the host's request; nobody waits for it, and its failures go to the
// asynchronous error list.
void PostHostRequest(const kiv::TRequestHeader& header, const void* params, uint32_t size, const char* note);

class ServerConnection;

// Where the unique-number generator gets its blocks: request 118 on the session's connection.
class SessionIdChannel final : public IdBaseChannel {
public:
    explicit SessionIdChannel(ServerConnection& connection) noexcept : connection_(connection) {}
    bool Connected() override;
    bool ConnectionAllowed() override;
    // A failed request raises its message.
    std::string RequestIdBase() override;

private:
    ServerConnection& connection_;
};

// One item 1 with the 8 bytes of each role id.
std::string RoleIdsBody(const double* roleIds, int32_t count);

}  // namespace kivnet
