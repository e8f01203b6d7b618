// How the client waits for the server where the user sees it. The network library never builds a
// window: when a synchronous request waits long, it hands its wait state to the host's notify
// window, which waits without a window in non-interactive runs, through the handler installed with
// the kernel's SetServerWaitCallback, silently (the wait cursor only) while its wait window is busy
// already, or with the wait window of the runtime library's tasks that shows the request and lets
// the user cancel it. A wait that the host abandons tells the wait state why; the library ends the
// request with that reason as its error. The task window is the host's handle on one task of the
// wait window for the library's background tasks. Everything runs on the GUI thread. The texts
// that cross to and from the library are the process's own UTF-8, as every text inside is; code
// page 1251 is the wire's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "rtl/core/tasks/Tasks.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// "Выполнение запроса: " and the request's caption, or "Выполнение запроса на сервере" for a code
// that has none.
void RequestCaption(int32_t code, std::string& caption);
std::string RequestCaption(int32_t code);

// What the waits take from their surroundings; tests replace it. Empty members take the defaults.
struct TNotifyWindowEnvironment {
    std::function<uint32_t()> tickCount;     // milliseconds, wrapping
    std::function<void(uint32_t ms)> sleep;  // one pause of SilentWait and BatchWait
    std::function<bool()> nonInteractive;    // IsNonInteractiveMode
    std::function<bool()> killTimeoutSet;    // IsKillTimeoutSet
};

class TNotifyWindow final : public TImplements<TInterfacedObject, INotifyWindow> {
public:
    // The kernel owns the window and outlives it: it is held without a reference.
    TNotifyWindow(ComPtr<IConnection> connection, IKivoraKernel* kernel, TNotifyWindowEnvironment environment = {});

    // The handler that replaces the interactive wait; an empty one removes it.
    void SetServerWaitCallback(TServerWaitEvent callback) { OnWait = callback; }

    // Checks its preconditions, then waits in one of the four ways. Without a wait state or a
    // connection the failed assertion is logged and the wait ends at once; on another thread than
    // the creating one it is logged and the wait goes on without a window.
    void Show(IWaitState* wait_state, const char* hint_text) noexcept override;
    void CreateTask(ITaskWindow** task) noexcept override;
    void WaitCursorEnter() noexcept override;
    void WaitCursorLeave() noexcept override;

    // The waits Show chooses between.
    void SilentWait(IWaitState* wait_state, const std::string& text);
    void BatchWait(IWaitState* wait_state, const std::string& text);

private:
    void ShowWait(IWaitState* wait_state, const char* hint_text);
    void TaskWait();
    std::unique_ptr<TTask> CreateWaitTask();
    void ShowRequestDetails();
    uint32_t Now() const;
    void Sleep(uint32_t ms) const;

    ComPtr<IConnection> connection;
    IKivoraKernel* _kernel;
    std::thread::id threadID;
    TTasks* _tasks = nullptr;
    ComPtr<IWaitState> _waitState;
    std::string _hintText;
    TServerWaitEvent OnWait;
    TNotifyWindowEnvironment env_;
};

class TTaskWindow;

// A task of the task window: cancelling it marks the window cancelled first.
class TWaitTask final : public TTask {
public:
    TWaitTask(ComPtr<ITaskListener> listener, TTaskWindow* window);
    void Cancel() override;

    TTaskWindow* taskWindow;
};

class TTaskWindow final : public TImplements<TInterfacedObject, ITaskWindow> {
public:
    explicit TTaskWindow(IKivoraKernel* kernel);

    // Every setter lets the task process window messages.
    void Activate(bool cancelable, bool continuable) noexcept override;
    void SetCaption(const char* text) noexcept override;
    void SetInstruction(const char* text) noexcept override;
    void SetText(const char* text) noexcept override;
    void SetProgressRange(int32_t min, int32_t max) noexcept override;
    void SetProgressPos(int32_t pos) noexcept override;
    // FinishTask, its raised error answered as E_ABORT.
    HRESULT Finish(IError* error) noexcept override;
    int32_t IsCancelled() noexcept override;

    // A task no longer active (the user cancelled it) raises the error when there is one; an active
    // one reports the error on the task, or is deactivated without one.
    void FinishTask(IError* error);
    TWaitTask& Task() { return *task; }

    bool canceled = false;

private:
    std::unique_ptr<TWaitTask> task;
};

}  // namespace kiv
