/*
 * Passes the host's switches on to the request log, the performance log, the request inspector and
 * the flags of the request settings. The class holds no data, so all session objects see the same
 * switches. Most calls that change a log run inside RunReported, since an exception leaving a
 * noexcept method would end the process; queries and plain flags go straight through.
 */
#include "kivnet/session/SessionRequestLog.h"

#include <atomic>
#include <exception>

#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/diagnostics/RequestLog.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {

namespace {

// Plain flags of the process; relaxed order is enough, nothing else is published through them.
std::atomic<bool> g_hostFlag{false};

}  // namespace

void SessionRequestLog::Activate(bool detailed) noexcept {
    // The caller gets no sign of a failure that was reported; Active() tells whether the log
    // really went on.
    RunReported([detailed] { TheRequestLog().Activate(detailed); });
}
void SessionRequestLog::Deactivate() noexcept {
    RunReported([] { TheRequestLog().Deactivate(); });
}
bool SessionRequestLog::Active() noexcept { return TheRequestLog().Active(); }
bool SessionRequestLog::DetailedActive() noexcept { return TheRequestLog().DetailedActive(); }

void SessionRequestLog::EnablePerformanceLog() noexcept {
    RunReported([] { ThePerformanceLog().EnableStatistics(true); });
}
void SessionRequestLog::DisablePerformanceLog() noexcept {
    RunReported([] { ThePerformanceLog().EnableStatistics(false); });
}
bool SessionRequestLog::IsPerformanceLogEnabled() noexcept { return ThePerformanceLog().isEnabledSync(); }

void SessionRequestLog::EnableTrace() noexcept { ThePerformanceLog().EnableTrace(); }
void SessionRequestLog::DisableTrace() noexcept {
    RunReported([] { ThePerformanceLog().DisableTrace(); });
}
bool SessionRequestLog::IsTraceEnabled() noexcept { return ThePerformanceLog().IsTraceEnabledSync(); }
void SessionRequestLog::TraceStartNode(double nodeId) noexcept {
    RunReported([nodeId] { ThePerformanceLog().TraceStartNode(nodeId); });
}
void SessionRequestLog::TraceFinishNode(double nodeId) noexcept {
    RunReported([nodeId] { ThePerformanceLog().TraceFinishNode(nodeId); });
}

void SessionRequestLog::EnableBinaryTrace() noexcept {
    RunReported([] { ThePerformanceLog().EnableBinaryTrace(); });
}
void SessionRequestLog::DisableBinaryTrace() noexcept {
    // The binary trace is switched off by closing it, while the other trace has a DisableTrace of
    // its own.
    RunReported([] { ThePerformanceLog().CloseBinaryTrace(); });
}
bool SessionRequestLog::IsBinaryTraceEnabled() noexcept { return ThePerformanceLog().IsBinaryTraceEnabledSync(); }

// May run beside a store on another thread and then gives either the old or the new value.
bool SessionRequestLog::GetHostFlag() noexcept { return g_hostFlag.load(std::memory_order_relaxed); }
void SessionRequestLog::SetHostFlag(bool on) noexcept { g_hostFlag.store(on, std::memory_order_relaxed); }

void SessionRequestLog::AddTraceLabel(const char* text) noexcept {
    RunReported([text] {
        PerfomanceRequestLog& log = ThePerformanceLog();
        if (log.IsTraceEnabledSync()) log.AppendRequestTraceLabel(text);
        // A null text becomes an empty label here, so that the inspector is handed a real string.
        TheRequestInspector().AddLabel(text ? text : "");
    });
}

void SessionRequestLog::SetParametersLog(bool on) noexcept { SetParametersLogEnabled(on); }
bool SessionRequestLog::IsParametersLogEnabled() noexcept { return ParametersLogEnabled(); }
void SessionRequestLog::SetServerTraceFlag(bool on) noexcept { SetServerTraceRequested(on); }
bool SessionRequestLog::GetServerTraceFlag() noexcept { return ServerTraceRequested(); }

}  // namespace kivnet
