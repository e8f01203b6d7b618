// The session's switches of the request log, the performance log and the two traces, and the
// process-wide flags that the host and the data code read.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// Part of the session object, whose count and identities it shares. Every operation catches what
// the logs raise (a failed allocation or file): the failure goes to the asynchronous error list.
class SessionRequestLog : public kiv::IRequestLog {
public:
    void Activate(bool detailed) noexcept override;
    // Writes the summary and switches the log off.
    void Deactivate() noexcept override;
    bool Active() noexcept override;
    bool DetailedActive() noexcept override;
    void EnablePerformanceLog() noexcept override;
    void DisablePerformanceLog() noexcept override;
    bool IsPerformanceLogEnabled() noexcept override;
    void EnableTrace() noexcept override;
    // A trace that was on is written out at once.
    void DisableTrace() noexcept override;
    bool IsTraceEnabled() noexcept override;
    void TraceStartNode(double nodeId) noexcept override;
    void TraceFinishNode(double nodeId) noexcept override;
    void EnableBinaryTrace() noexcept override;
    void DisableBinaryTrace() noexcept override;
    bool IsBinaryTraceEnabled() noexcept override;
    bool GetHostFlag() noexcept override;
    void SetHostFlag(bool on) noexcept override;
    // A label line in the trace when it is on, and always a label item of the request inspector.
    void AddTraceLabel(const char* text) noexcept override;
    void SetParametersLog(bool on) noexcept override;
    bool IsParametersLogEnabled() noexcept override;
    void SetServerTraceFlag(bool on) noexcept override;
    bool GetServerTraceFlag() noexcept override;

protected:
    ~SessionRequestLog() = default;
};

}  // namespace kivnet
