// A script runtime: it makes contexts and keeps what they share (the default time limit, counts).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "velmora/Objects.h"

namespace velmora {

class TScriptContext;

// Kept alive by the reference each context holds, so it outlasts all of them even when the host
// lets go of it first.
class TScriptRuntime final : public TInternal<IScriptRuntime> {
public:
    const char* ClassName() const noexcept override { return "TScriptRuntime"; }

    HRESULT CreateContext(IScriptContext** out) noexcept override;
    void CollectGarbage() noexcept override;
    int32_t GetContextCount() noexcept override;
    // Only stores the number; the runtime itself measures no time.
    void SetDefaultTimeLimit(int32_t ms) noexcept override { timeLimit_ = ms; }
    int32_t GetDefaultTimeLimit() noexcept override { return timeLimit_; }
    void InterruptAll() noexcept override;
    int32_t IsRunning() noexcept override;
    const char* GetVersion() noexcept override;
    HRESULT GetHostTypeManager(IHostTypeManager** out) noexcept override;
    HRESULT GetRemoteDebugger(IRemoteDebugger** out) noexcept override;
    void SetDebuggerStateListener(IDebuggerStateListener* listener) noexcept override;
    int32_t GetRunCount() noexcept override { return runs_; }
    int32_t GetHostObjectCount() noexcept override { return hostObjects_; }
    HRESULT GetLastError(IScriptError** out) noexcept override;
    int32_t GetRunningScriptName(char* buffer, int32_t bufferSize) noexcept override;

    // Told by the contexts.
    void Attach(TScriptContext* context);
    void Detach(TScriptContext* context) noexcept;
    void CountRun() noexcept { ++runs_; }
    void HostObjectWrapped() noexcept { ++hostObjects_; }
    // Called from the wrapper's destructor, which can run while the engine is being destroyed,
    // hence nothing here may throw or need the engine.
    void HostObjectReleased() noexcept { --hostObjects_; }
    void SetRunningScriptName(const std::string& name);

private:
    std::mutex mutex_;
    // Not counted: Detach has to remove a context before its memory goes.
    std::vector<TScriptContext*> contexts_;
    std::string runningName_;
    ComPtr<IDebuggerStateListener> listener_;
    // Left by a failed CreateContext; errors of scripts are kept by their own context.
    ComPtr<IScriptError> lastError_;
    // This and the two counters are atomic because they are read and changed without mutex_.
    std::atomic<int32_t> timeLimit_{0};
    std::atomic<int32_t> runs_{0};
    // Rises and falls with the living wrappers, whereas runs_ only grows.
    std::atomic<int32_t> hostObjects_{0};
};

}  // namespace velmora
