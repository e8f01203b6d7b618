// The one task listener of the client: every task of the runtime library's task machinery gets a
// descriptor here, and the descriptors drive the single wait window (TTaskWaitForm) that lists all
// running tasks, one row each. A task shows at once or after its show delay; while the window is
// shown the rest of the client is disabled without a nested event loop of its own, the user may
// cancel, and a task may wait for the user to look at its result. In batch runs and without a
// kernel nothing is shown. Everything runs on the GUI thread; nested calls come from event
// processing, and the window's guards (_syncTime, _delayedFree) keep them safe.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/core/tasks/Tasks.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/sync/DelayedEvents.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TTaskListener;
class TTaskWaitForm;

enum class TTaskState : uint8_t { tsRunning, tsSuspended, tsCancelled, tsError };

// What the listener takes from its surroundings; tests replace it. Empty members take the defaults.
struct TTaskListenerEnvironment {
    std::function<uint32_t()> tickCount;                   // milliseconds, wrapping
    std::function<bool(const QString& question)> confirm;  // Yes/No question: AppUi::ConfirmYes
};

class TTaskDescriptor final : public TImplements<TInterfacedObject, ITaskDescriptor> {
public:
    TTaskDescriptor(TTaskListener* listener, TTaskType type, ITask* task, uint32_t showDelay);
    ~TTaskDescriptor() override;

    void AppendLog(const std::vector<std::string>& lines) noexcept override;
    void CollapseLog() noexcept override;
    bool ShowWaitWindow() noexcept override;
    void Idle() noexcept override;
    void Invalidate() noexcept override;
    void Sync() noexcept override;
    void ReportError(IError* error) noexcept override;
    void ReportCancel() noexcept override;

    ITask* Task() const { return _task; }
    TTaskState State() const { return _state; }
    uint32_t StartTick() const { return _stime; }
    // The tick from which the row may be shown.
    uint32_t ShowTick() const { return _actime; }

private:
    void WaitInState(TTaskState state, IError* error, bool cancelled);

    TTaskListener* _lstn;
    TTaskType _type;
    ITask* _task;
    uint32_t _stime;
    TTaskState _state = TTaskState::tsRunning;
    uint32_t _actime;
};

class TTaskListener final : public TImplements<TInterfacedObject, IEventListener, ITaskListener> {
public:
    // The kernel makes the listener and outlives it: it is held without a reference.
    explicit TTaskListener(IKivoraKernel* kernel, TTaskListenerEnvironment environment = {});
    ~TTaskListener() override;
    // Its owner lets it go: a scheduled freeing of the window (which holds the listener) is
    // dropped and the window freed now.
    void Close();

    HRESULT CreateTaskDescriptor(TTaskType type, ITask* task, int32_t showDelayMs,
                                 ITaskDescriptor** descriptor) noexcept override;
    HRESULT GetCurrentTask(ITaskDescriptor** descriptor) noexcept override;
    // Event 1 frees the window when no task was registered since it was scheduled.
    void HandleEvent(int32_t cookie, bool& done) override;

    // Shows the window now when it may be shown; true when it is visible.
    bool ShowWaitWindow();
    void Idle();
    void AppendLog(const std::vector<std::string>& lines);
    void CollapseLog();
    // Shows the result (error, cancelled or done) and runs the events one at a time until the user
    // closes it, the window goes or the application ends.
    void WaitForUser(IError* error, bool cancelled);
    // The cancel button and the close command: asks, then cancels.
    void DoUserCancel();
    void RemoveDescriptor(TTaskDescriptor* descriptor);
    void TasksChanged() { ++_tsksChNo; }

    IKivoraKernel* Kernel() const { return _kernel; }
    const std::vector<TTaskDescriptor*>& Tasks() const { return _tasks; }
    TTaskWaitForm* Form() const { return _form; }
    uint32_t Tick() const;
    uint32_t WindowStartTick() const { return _ctime; }
    uint32_t SelfChangeNo() const { return _selfChNo; }
    uint32_t TasksChangeNo() const { return _tsksChNo; }
    uint32_t ShowTime() const { return _showTime; }
    // The window tells its own end.
    void FormGone(TTaskWaitForm* form);

private:
    TTaskWaitForm* GetForm();
    void FreeForm();
    void UpdateShowTime();
    bool MayShow() const;
    void CancelTask(ITask* task);
    bool Confirm(const QString& question) const;

    IKivoraKernel* _kernel;
    TTaskListenerEnvironment env_;
    TTaskWaitForm* _form = nullptr;
    std::vector<TTaskDescriptor*> _tasks;
    uint32_t _ctime = 0;
    uint32_t _selfChNo = 0;
    uint32_t _tsksChNo = 0;
    uint32_t _showTime = UINT32_MAX;
};

}  // namespace kiv
