// The only reader of a logged-in connection's socket: it takes the server's items one at a time,
// hands result data to the request it belongs to, completes requests or ends them with the
// server's error, keeps instant messages, and notices when the server closes the connection or
// ends the session (then it disconnects and, with a notify window, asks for a reconnect).
#pragma once

#include <string_view>

#include "kivnet/adt/core/Thread.h"

namespace kivnet {

class Request;
class ServerConnection;
struct ResultBlock;
struct ServerUnit;

// Where the server's table changes go: the record storages of the agent sessions, which live
// above the connection and install these when the first of them is made. Without them the
// changes concern no storage and are dropped.
struct TableChangeHandlers {
    void (*replications)(double tableId, std::string_view entries) = nullptr;
    void (*metadataOutOfDate)(double tableId) = nullptr;
};
void SetTableChangeHandlers(const TableChangeHandlers& handlers) noexcept;

class ReceivingThread final : public adt::Thread {
public:
    explicit ReceivingThread(ServerConnection& connection) noexcept;
    void GetDescription(adt::StringBuilder& out) const override;

protected:
    void ThreadInit() override;
    void ThreadBody() override;
    // Fails what still awaits a result.
    void ThreadFinalize() override;

private:
    void ReceivePass();
    void Dispatch(ServerUnit& unit);
    void ApplyChangeNotification(const std::string& data);
    void Broken(bool closedByServer, const char* text);
    // Runs hand, which gives one item's data to its request; data the request cannot take (or
    // that did not decode) fails that request alone.
    template <class F>
    void Deliver(Request& request, const ResultBlock& block, F&& hand);
    // After an awaited request ended: wakes the sending thread when it held back and may go on.
    void LetSendingGoOn();

    ServerConnection& connection_;
};

}  // namespace kivnet
