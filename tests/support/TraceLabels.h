// A request log that keeps its trace labels; its other switches do nothing.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// The switches keep no state: IsTraceEnabled still answers false after EnableTrace, and Active
// after Activate. Code that asks before it writes a label will therefore add none here; what a
// test finds in labels was added without depending on those answers.
class TTraceLabels final : public TImplements<TInterfacedObject, IRequestLog> {
public:
    void Activate(bool) noexcept override {}
    void Deactivate() noexcept override {}
    bool Active() noexcept override { return false; }
    bool DetailedActive() noexcept override { return false; }
    void EnablePerformanceLog() noexcept override {}
    void DisablePerformanceLog() noexcept override {}
    bool IsPerformanceLogEnabled() noexcept override { return false; }
    void EnableTrace() noexcept override {}
    void DisableTrace() noexcept override {}
    bool IsTraceEnabled() noexcept override { return false; }
    void TraceStartNode(double) noexcept override {}
    void TraceFinishNode(double) noexcept override {}
    void EnableBinaryTrace() noexcept override {}
    void DisableBinaryTrace() noexcept override {}
    bool IsBinaryTraceEnabled() noexcept override { return false; }
    bool GetHostFlag() noexcept override { return false; }
    void SetHostFlag(bool) noexcept override {}
    // Copies the text, so the caller's buffer may be reused at once; text must be a terminated
    // string, not null.
    void AddTraceLabel(const char* text) noexcept override { labels.emplace_back(text); }
    void SetParametersLog(bool) noexcept override {}
    bool IsParametersLogEnabled() noexcept override { return false; }
    void SetServerTraceFlag(bool) noexcept override {}
    bool GetServerTraceFlag() noexcept override { return false; }
    // In order of the calls, duplicates included; nothing here clears it between steps of a test.
    std::vector<std::string> labels;
};

}  // namespace kiv::test
