// The observer of every request that the session installs as the request monitor: it hands each
// request's life to the request inspector, each finished request to the request log and the
// performance log (statistics and traces), and the server's profile text and inspector data to
// their places. Bodies that hold a login's secret reach none of them.
#pragma once

#include <cstdint>

#include "kivnet/requests/RequestMonitor.h"

namespace kivnet {

class PerfomanceRequestLog;
class RequestInspector;
class RequestLog;

// Option bits of the connection parameters that switch the diagnostics on.
constexpr uint32_t kOptionPerformanceLog = 0x08;
constexpr uint32_t kOptionRequestTrace = 0x10;
constexpr uint32_t kOptionBinaryTrace = 0x40;

class RequestObservers final : public RequestMonitor {
public:
    RequestObservers(RequestInspector& inspector, RequestLog& log, PerfomanceRequestLog& performance) noexcept
        : inspector_(inspector), log_(log), performance_(performance) {}

    void RequestCreated(Request& request) noexcept override;
    void RequestExecuted(Request& request) noexcept override;
    void RequestFinished(Request& request, int32_t finalState, const adt::StringBuilder& line) noexcept override;
    void RequestNotSended(Request& request) noexcept override;
    void RequestRemoved(Request& request) noexcept override;
    void ServerProgressItem(uint8_t tag, const void* data, uint32_t size) noexcept override;

    // The diagnostics that the option bits of a connection's parameters ask for are switched on.
    void ApplyConnectionOptions(uint32_t options);

private:
    RequestInspector& inspector_;
    RequestLog& log_;
    PerfomanceRequestLog& performance_;
};

// Over the process-wide inspector, request log and performance log.
RequestObservers& TheRequestObservers();

// A request whose body the diagnostics must not keep.
bool HoldsSecret(const Request& request) noexcept;

}  // namespace kivnet
