/*
 * Builds the session's own requests and runs them. RunSessionCommand wraps a command in a
 * SessionRequest, waits for it and settles who owns the error; SessionIdChannel uses it to fetch a
 * block for the number generator. PostHostRequest takes the other path and posts without a reply
 * to collect.
 */
#include "kivnet/session/SessionRequests.h"

#include <memory>
#include <string_view>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/requests/Request.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {

namespace {

class SessionRequest final : public Request {
public:
    explicit SessionRequest(const SessionCommand& command) : body_(command.body) {
        SetCommand(command.code);
        SetNodeId(command.nodeId);
        SetSessionId(command.sessionWord);
        SetSynchronous(true);
        SetBody(body_.data(), static_cast<uint32_t>(body_.size()));
    }

private:
    // A copy of the command's body, so the bytes given to SetBody stay valid as long as the
    // request, even when the command is gone.
    std::string body_;
};

}  // namespace

bool RunSessionCommand(const SessionCommand& command, adt::MemoryBuffer* reply, kiv::IError** error, bool* cancelled) {
    std::unique_ptr<Request, RequestDestroyer> request(new SessionRequest(command));
    kiv::IError* failure = nullptr;
    const bool done = request->Execute(&failure, true);
    if (cancelled) *cancelled = !done && request->Cancelled();
    // A caller that passes error takes over the reference and must release it; otherwise it is
    // released here and does not leak.
    if (error)
        *error = failure;
    else if (failure)
        failure->Release();
    // After a failure reply is left as it was.
    if (done && reply) request->CopyResult(*reply);
    return done;
}

void PostHostRequest(const kiv::TRequestHeader& header, const void* params, uint32_t size, const char* note) {
    auto* request = new AutoRequest;
    request->SetCommand(header.RequestID);
    request->SetNodeId(header.NodeID);
    request->SetSessionId(static_cast<uint32_t>(header.SessionID));
    if (note && *note) request->SetNote(note);
    request->PostParams(params, size);
}

bool SessionIdChannel::Connected() { return connection_.Connected(); }

bool SessionIdChannel::ConnectionAllowed() { return RequestsAccepted(); }

std::string SessionIdChannel::RequestIdBase() {
    // The block is the server's answer to this connection.
    const RequestRouteScope route(connection_.Route());
    adt::MemoryBuffer reply;
    kiv::IError* error = nullptr;
    if (!RunSessionCommand({command::kIdBase, 0, 0, {}}, &reply, &error)) {
        // The text is copied before Release, which may free the error together with its string.
        const std::string message = error ? error->GetMessage() : "";
        if (error) error->Release();
        throw adt::Exception(message.c_str());
    }
    return std::string(reinterpret_cast<const char*>(reply.Data()), reply.Size());
}

std::string RoleIdsBody(const double* roleIds, int32_t count) {
    std::string body;
    // A null array or a count below 1 gives an empty body; three ids give three items, in array
    // order.
    for (int32_t i = 0; roleIds && i < count; ++i)
        body += EncodeItems({{1, std::string_view(reinterpret_cast<const char*>(&roleIds[i]), sizeof(double))}});
    return body;
}

}  // namespace kivnet
