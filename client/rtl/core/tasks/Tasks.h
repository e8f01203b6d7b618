// Long operations as a stack of tasks that a wait window shows: caption, instruction, text,
// progress, icon, log lines, result text and the cancel and continue buttons. A task draws
// nothing; once activated it asks a task listener (the main program's wait window) for a task
// descriptor and forwards every change to it. Server requests report their state as a tagged
// stream that TTasks::ProcessRequestState applies to the stack. The unit also counts the client
// waits in progress, so that no modal form is opened while a wait window runs.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kiv {

enum class TTaskType { ttClient, ttServer };
enum class TAnimationType { atDefault };

struct TProgress {
    int32_t min = 0;
    int32_t max = 100;
    int32_t position = 0;
};

class ITask;

// One task as the wait window shows it.
class ITaskDescriptor : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{E212A905-1BF4-47EF-9079-FB12D8609E86}");
    virtual void AppendLog(const std::vector<std::string>& lines) noexcept = 0;
    virtual void CollapseLog() noexcept = 0;
    virtual bool ShowWaitWindow() noexcept = 0;
    // Lets the window handle pending input, so that a click on its cancel button is seen.
    virtual void Idle() noexcept = 0;
    // The task changed: redraw.
    virtual void Invalidate() noexcept = 0;
    // Show at once and bring the display up to date.
    virtual void Sync() noexcept = 0;
    virtual void ReportError(IError* error) noexcept = 0;
    virtual void ReportCancel() noexcept = 0;

protected:
    ~ITaskDescriptor() = default;
};

// The wait window: hands out a descriptor for each task it shows.
class ITaskListener : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EBD25C0E-A026-460B-BC5A-8831E46ED1E3}");
    virtual HRESULT CreateTaskDescriptor(TTaskType type, ITask* task, int32_t showDelayMs,
                                         ITaskDescriptor** descriptor) noexcept = 0;
    // The descriptor shown last; nil when none is shown.
    virtual HRESULT GetCurrentTask(ITaskDescriptor** descriptor) noexcept = 0;

protected:
    ~ITaskListener() = default;
};

// Client waits in progress, counted from any thread.
void EnterClientWaiting();
void LeaveClientWaiting();
bool IsClientWaiting();
// Raises while a client wait is in progress.
void CheckCanShowModal();

using TTaskAction = std::function<void(ITask* sender)>;

// What a task shows; the D values are the defaults used while the value is empty (0 for icons).
class ITask {
public:
    virtual ~ITask() = default;

    std::string GetCaption() const { return _caption.empty() ? _captionD : _caption; }
    std::string GetInstruction() const { return _instruct.empty() ? _instructD : _instruct; }
    std::string GetText() const { return _text.empty() ? _textD : _text; }
    int32_t GetIcon() const { return _icon ? _icon : _iconD; }
    const std::string& GetResultText() const { return _resultText; }
    // (position - min) / (max - min); 0 when the range is empty or the quotient not finite.
    double GetProgress() const;
    TAnimationType Animation() const { return _animation; }
    const TTaskAction& OnAction() const { return _onAction; }
    bool HideCancelButton() const { return _hideCancel; }
    bool CanAutoContinue() const { return _showContin; }
    bool StrictCancel() const { return _strictCancel; }
    bool Interruptible() const { return _interruptible; }

    // Called by the wait window when the user cancels.
    virtual void Cancel() = 0;

protected:
    std::string _caption, _captionD;
    std::string _text, _textD;
    std::string _instruct, _instructD;
    std::string _resultText;
    TProgress _progress;
    int32_t _icon = 0, _iconD = 0;
    TAnimationType _animation = TAnimationType::atDefault;
    TTaskAction _onAction;
    bool _hideCancel = false;
    bool _showContin = false;
    bool _strictCancel = false;
    bool _interruptible = false;
};

class TTask : public ITask {
public:
    TTask(TTaskType AType, ComPtr<ITaskListener> AListener);
    ~TTask() override;

    void SetCaption(const std::string& v) { _caption = v, Invalidate(); }
    void SetInstruction(const std::string& v) { _instruct = v, Invalidate(); }
    void SetText(const std::string& v) { _text = v, Invalidate(); }
    void SetResultText(const std::string& v) { _resultText = v; }
    void SetIcon(int32_t v) { _icon = v, Invalidate(); }
    void SetProgressPos(int32_t v) { _progress.position = v, Invalidate(); }
    void SetProgressMin(int32_t v) { _progress.min = v, Invalidate(); }
    void SetProgressMax(int32_t v) { _progress.max = v, Invalidate(); }
    void SetAnimation(TAnimationType v) { _animation = v, Invalidate(); }
    void SetHideCancel(bool v) { _hideCancel = v, Invalidate(); }
    void SetShowContin(bool v) { _showContin = v, Invalidate(); }
    void SetStrictCancel(bool v) { _strictCancel = v, Invalidate(); }
    void SetOnAction(TTaskAction v) { _onAction = std::move(v), Invalidate(); }
    void SetCaptionD(const std::string& v) { _captionD = v, Invalidate(); }
    void SetInstructionD(const std::string& v) { _instructD = v, Invalidate(); }
    void SetTextD(const std::string& v) { _textD = v, Invalidate(); }
    void SetIconD(int32_t v) { _iconD = v, Invalidate(); }
    int32_t GetProgressPos() const { return _progress.position; }
    int32_t GetProgressMin() const { return _progress.min; }
    int32_t GetProgressMax() const { return _progress.max; }
    TTaskType Type() const { return _type; }

    // Empties caption, instruction and text, resets progress (0 of 0..100), shows the Cancel
    // button, drops the action, the icon and the pending log lines; defaults and the other flags
    // stay.
    virtual void Clear();
    virtual void Invalidate();
    virtual void Idle();
    void Cancel() override { Deactivate(); }

    bool IsActive() const { return static_cast<bool>(_taskd); }
    // Asks the listener for a descriptor (when inactive) and hands it the pending log lines.
    ComPtr<ITaskDescriptor> ActivateEx(int32_t showDelay);
    void Activate(int32_t showDelay) { ActivateEx(showDelay); }
    void Deactivate() { _taskd.Reset(); }
    void Sync();
    void ReportError(IError* error);
    void ReportCancel();
    void CollapseLog();

    void AppendLogLine(const std::string& line);
    // Adds a line to the pending lines without handing them over.
    void AddPendingLine(const std::string& line) { _lines.push_back(line); }
    // When active and more than limit lines are pending, hands them all over in one call.
    void FlushLog(size_t limit);
    size_t PendingLines() const { return _lines.size(); }

private:
    ComPtr<ITaskListener> _listener;
    TTaskType _type;
    ComPtr<ITaskDescriptor> _taskd;
    std::vector<std::string> _lines;
};

using TCreateTaskFunc = std::function<std::unique_ptr<TTask>()>;

struct TRequestStateResult {
    bool changed = false;
};

// A stack of tasks over its root task.
class TTasks : public QObject {
    Q_OBJECT
public:
    TTasks(QObject* AOwner, TCreateTaskFunc ACreateFunc);
    ~TTasks() override;

    std::unique_ptr<TTask> CreateTask();
    // A new task on top; activated with the delay when the current one is active.
    TTask* Enter(int32_t showDelay);
    // Pops and frees the top task and returns the new top; raises "Tasks stack underflow" when
    // only the root is left.
    TTask* Leave();
    TTask* Current() const { return _stack.empty() ? nullptr : _stack.back().get(); }
    TTask* Root() const { return _stack.empty() ? nullptr : _stack.front().get(); }
    int Count() const { return static_cast<int>(_stack.size()); }

    // Applies a request-state stream; logProc, when given, receives each log line.
    TRequestStateResult ProcessRequestState(std::span<const uint8_t> state,
                                            const std::function<void(const std::string&)>& logProc = {});

private:
    TCreateTaskFunc _cfuncPtr;
    std::vector<std::unique_ptr<TTask>> _stack;
};

}  // namespace kiv
