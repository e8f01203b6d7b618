/*
 * Holds the request path's process-wide switches, counters and hooks, each in an atomic of its own
 * that is read and set without a lock. Because they are independent, a reader that takes two of
 * them may see one before and the other after a change. Flags and pointers that may announce other
 * data use acquire and release, while plain numbers use relaxed order.
 */
#include "kivnet/requests/RequestSettings.h"

#include "kivnet/adt/hooks/Ticks.h"

namespace kivnet {
namespace {

// Until something sets them, requests are not accepted, while wait windows are allowed.
std::atomic<bool> g_accepted{false};
std::atomic<bool> g_holdsDeferred{false};
std::atomic<bool> g_windowAllowed{true};
std::atomic<adt::WaitHandler*> g_handler{nullptr};
std::atomic<bool> g_verbose{false};
// A plain flag of the process; relaxed order is enough, nothing else is published through it.
std::atomic<bool> g_serverTrace{false};
std::atomic<bool> g_allCancelled{false};
std::atomic<int32_t> g_operation{0};
std::atomic<uint32_t> g_lastReceived{0};
std::atomic<uint32_t> g_finished{0};
std::atomic<int32_t> g_serial{0};

}  // namespace

// Cut to 32 bits, the clock wraps, so times must be compared by unsigned difference, as
// RequestQueue::ReSend does: from 0xFFFFFFF0 to 0x10 gives 32.
uint32_t RequestClock() noexcept { return static_cast<uint32_t>(adt::GetTickCount()); }

// Built on the first call, which C++ makes thread-safe; callers share this one object, so a
// changed limit affects them all.
RequestLimits& RequestTimeLimits() noexcept {
    static RequestLimits limits;
    return limits;
}

bool RequestsAccepted() noexcept { return g_accepted.load(std::memory_order_acquire); }
void SetRequestsAccepted(bool accepted) noexcept { g_accepted.store(accepted, std::memory_order_release); }

bool ServerTraceRequested() noexcept { return g_serverTrace.load(std::memory_order_relaxed); }
void SetServerTraceRequested(bool on) noexcept { g_serverTrace.store(on, std::memory_order_relaxed); }

bool ServerHoldsDeferred() noexcept { return g_holdsDeferred.load(std::memory_order_acquire); }
void SetServerHoldsDeferred(bool holds) noexcept { g_holdsDeferred.store(holds, std::memory_order_release); }

namespace {
std::atomic<WaitWindowGate> g_windowGate{nullptr};
}  // namespace

bool WaitWindowAllowed() noexcept {
    // Loaded once into a local, so the pointer tested is the one called even if the gate is
    // replaced meanwhile. Without a gate the flag alone decides, and with the flag off the gate is
    // not called.
    const WaitWindowGate gate = g_windowGate.load(std::memory_order_acquire);
    return g_windowAllowed.load(std::memory_order_acquire) && (!gate || gate());
}
void SetWaitWindowGate(WaitWindowGate gate) noexcept { g_windowGate.store(gate, std::memory_order_release); }
void SetWaitWindowAllowed(bool allowed) noexcept { g_windowAllowed.store(allowed, std::memory_order_release); }

adt::WaitHandler* RequestWaitHandler() noexcept { return g_handler.load(std::memory_order_acquire); }
// The handler is only stored, not owned: whoever sets it must keep it alive while it may still be
// used.
void SetRequestWaitHandler(adt::WaitHandler* handler) noexcept { g_handler.store(handler, std::memory_order_release); }

bool VerboseRequestLog() noexcept { return g_verbose.load(std::memory_order_relaxed); }
void SetVerboseRequestLog(bool verbose) noexcept { g_verbose.store(verbose, std::memory_order_relaxed); }
bool AllRequestsCancelled() noexcept { return g_allCancelled.load(); }
void SetAllRequestsCancelled(bool cancelled) noexcept { g_allCancelled.store(cancelled); }

int32_t ConnectionOperation() noexcept { return g_operation.load(std::memory_order_relaxed); }
void SetConnectionOperation(int32_t operation) noexcept { g_operation.store(operation, std::memory_order_relaxed); }
uint32_t LastReceivedRequestNumber() noexcept { return g_lastReceived.load(std::memory_order_relaxed); }
void SetLastReceivedRequestNumber(uint32_t number) noexcept { g_lastReceived.store(number, std::memory_order_relaxed); }

uint32_t FinishedRequestCount() noexcept { return g_finished.load(std::memory_order_relaxed); }
void CountFinishedRequest() noexcept { g_finished.fetch_add(1, std::memory_order_relaxed); }

// Adding 1 to the old value makes the first serial 1; the atomic step gives threads calling at
// once different numbers.
int32_t NextRequestSerial() noexcept { return g_serial.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace kivnet
