// The process-wide switches and limits of the request path, shared by every session of the
// process: whether requests are accepted at all, whether the server holds deferred requests back,
// whether a long wait may open the host's wait window (and the window to open), the verbose
// request log, and what the I/O threads last did. Every time and threshold of the request path
// comes from here, so tests run the two- and fifteen-second waits and the ten-minute resend limit
// in microseconds and decide exactly how old a request is.
#pragma once

#include <atomic>
#include <cstdint>

namespace adt {
class WaitHandler;
}

namespace kivnet {

// The millisecond clock of requests: 32 bits that wrap; elapsed times are differences modulo 2^32.
// It follows adt::GetTickCount, whose source tests replace.
uint32_t RequestClock() noexcept;

struct RequestLimits {
    // The longest sleep of one wait slice (a state change ends a slice at once).
    std::atomic<uint32_t> sliceMs{10};
    // What each slice adds to a wait's counter, however long it actually slept.
    std::atomic<uint32_t> counterStep{10};
    // The counter at which a wait opens the host's wait window.
    std::atomic<uint32_t> windowCounter{2000};
    // The counter at which a wait without window writes its one "danger wait time" warning.
    std::atomic<uint32_t> dangerCounter{15000};
    // Interrupted requests whose sending ended longer ago than this are failed, not resent.
    std::atomic<uint32_t> resendLimitMs{600000};
};
RequestLimits& RequestTimeLimits() noexcept;

// Set at the start of every connect attempt; cleared for an offline session, when the reconnect
// limit is reached, by cancelling all requests and by closing the session. Starts cleared.
bool RequestsAccepted() noexcept;
void SetRequestsAccepted(bool accepted) noexcept;

// The server announced that it holds deferred requests until the next connection.
bool ServerHoldsDeferred() noexcept;
void SetServerHoldsDeferred(bool holds) noexcept;

// Clear while a rowset state is restored or a rows cache is initialised. Starts set.
bool WaitWindowAllowed() noexcept;
void SetWaitWindowAllowed(bool allowed) noexcept;
// A further condition of the wait window, answered by the code above the requests that knows it
// (the rows caches: no initialisation of one is under way).
using WaitWindowGate = bool (*)() noexcept;
void SetWaitWindowGate(WaitWindowGate gate) noexcept;

// The session's wait handler (the host's wait window), or nil. Not owned.
adt::WaitHandler* RequestWaitHandler() noexcept;
void SetRequestWaitHandler(adt::WaitHandler* handler) noexcept;

// Cursor and table loads carry the empty server-trace item (the session's server-trace flag).
bool ServerTraceRequested() noexcept;
void SetServerTraceRequested(bool on) noexcept;

bool VerboseRequestLog() noexcept;
void SetVerboseRequestLog(bool verbose) noexcept;
// The host cancelled every request; cleared when a connection is set up.
bool AllRequestsCancelled() noexcept;
void SetAllRequestsCancelled(bool cancelled) noexcept;

// The I/O threads' current operation code and the last request number the receiving thread got,
// shown in wait descriptions.
int32_t ConnectionOperation() noexcept;
void SetConnectionOperation(int32_t operation) noexcept;
uint32_t LastReceivedRequestNumber() noexcept;
void SetLastReceivedRequestNumber(uint32_t number) noexcept;

// Requests that reached state 5 or 6 since start.
uint32_t FinishedRequestCount() noexcept;
void CountFinishedRequest() noexcept;

// The library-wide request counter: answers the next number (the first is 1).
int32_t NextRequestSerial() noexcept;

}  // namespace kivnet
