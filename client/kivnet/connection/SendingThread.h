// The only writer of a connection's socket once it is logged in, and the thread that connects and
// reconnects it: requests of the send queue, parameter chunks, cancels and pings; after a
// reconnect the interrupted requests are resent. When its connection logs out it leaves its loop
// and takes the connection down, so that the closing session need not wait for it.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>

#include "kivnet/adt/core/Thread.h"
#include "kivnet/requests/DirectSend.h"

namespace kivnet {

class Request;
class ServerConnection;

// Thread types of the connection's I/O threads, as descriptions show them.
enum ConnectionThreadType : int32_t { kSendingThreadType = 1, kReceivingThreadType = 2 };

// While this many requests of its connection await their results, the sending thread holds
// further ones back (chunks and urgent requests excepted).
constexpr uint32_t kMaxAwaiting = 5;
// The requests of the route awaiting their results (under the queue lock).
int32_t AwaitingOn(uint32_t route);

class SendingThread final : public adt::Thread, public DirectSender {
public:
    explicit SendingThread(ServerConnection& connection) noexcept;
    void GetDescription(adt::StringBuilder& out) const override;
    // On the caller's thread: writes the request when the connection is logged in and has nothing
    // to write before it (no chunk, no cancel, no request ahead of it in the send queue) and the
    // limit of requests awaiting their results lets it go; never waits for the send lock.
    bool SendNow(Request& request) override;

protected:
    void ThreadInit() override;
    void ThreadBody() override;
    // Fails what is still to be sent.
    void ThreadFinalize() override;

private:
    void ConnectedCycle();
    void ConnectCycle();
    void SendPass();
    void SendRequest(Request& request);
    void Failed(const std::exception& e);

    ServerConnection& connection_;
    // Held by whoever writes on the connection or replaces its socket: this thread, or a caller
    // in SendNow.
    std::mutex sendLock_;
    // A caller's write that failed, for this thread to handle as its own failure; under sendLock_.
    std::exception_ptr directFailure_;
    bool exceptionLogged_ = false;
    // The pause before the next connect attempt, and whether this thread has never connected:
    // a session's first connect is no reconnect, whatever sessions came before it, so it neither
    // waits for requests nor pauses first.
    uint32_t reconnectDelay_ = 0;
    bool neverConnected_ = true;
};

// An I/O thread names itself for the host as it starts, by its class name.
void NameThreadForHost(const char* name) noexcept;

}  // namespace kivnet
