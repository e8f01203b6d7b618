// A request whose caller waits for it may be written on the caller's own thread when its
// connection has nothing else to write: the round trip then has one thread hand-over less. The
// connection's sending thread offers this while it runs, and decides under its own send lock
// whether the request may go now, in the order and within the limits it would have sent it in;
// a request written so is in the state and queue the sending thread would have left it in.
#pragma once

#include <cstdint>

namespace kivnet {

class Request;

class DirectSender {
public:
    // True when the request was written, or was taken for writing and its write failed (the
    // sending thread then handles the failure as its own); false leaves it to the sending thread.
    virtual bool SendNow(Request& request) = 0;

protected:
    ~DirectSender() = default;
};

// The sender of a route, while its sending thread runs; withdrawn before the thread ends (the
// withdrawal waits for a write in progress).
void OfferDirectSend(uint32_t route, DirectSender& sender);
void WithdrawDirectSend(uint32_t route);

// Writes a posted request at once when a sender of its route (any, for a request not bound yet)
// takes it; false: the sending thread sends it as usual.
bool TrySendDirect(Request& request);

}  // namespace kivnet
