/*
 * Keeps the list of running tasks and decides when their shared wait window appears, blocks and
 * goes away. CreateTaskDescriptor adds a descriptor, and its destructor takes it out again through
 * RemoveDescriptor; the list holds bare pointers, so the listener must outlive its descriptors. A
 * delayed task becomes visible when Idle finds that the earliest show tick has passed. The two
 * change counters tell the window what to refresh. Events run inside Idle and WaitForUser may end
 * tasks or delete the window, so the code checks its pointers again after them.
 */
#include "kiv/kernel/TaskListener.h"

#include <cxxabi.h>

#include <QApplication>
#include <QEventLoop>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "kiv/kernel/TaskWaitForm.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr int32_t kFreeWindowEvent = 1;

// The connection states in which the server can still be asked to cancel its requests.
bool CanCancelRequests(IKivoraKernel* kernel) {
    if (!kernel) return false;
    ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    if (!session) return false;
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    if (!connection) return false;
    const int32_t state = connection->GetConnectionState();
    return state >= 0 && state <= 2;
}

// The task object's text form: its class name.
std::string TaskName(ITask* task) {
    const char* mangled = typeid(*task).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence the std::free deleter. When demangling
    // fails, the mangled name is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// Runs f; an error of the window stays in the log, never crosses back into the task machinery.
template <class F>
void Guarded(F&& f) noexcept {
    // The descriptor methods that use this are noexcept, so an exception leaving f would end the
    // program.
    try {
        f();
    } catch (...) {
        PutException();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TTaskDescriptor::TTaskDescriptor(TTaskListener* listener, TTaskType type, ITask* task, uint32_t showDelay)
    : _lstn(listener), _type(type), _task(task), _stime(listener->Tick()), _actime(_stime + showDelay) {}

TTaskDescriptor::~TTaskDescriptor() { _lstn->RemoveDescriptor(this); }

void TTaskDescriptor::AppendLog(const std::vector<std::string>& lines) noexcept {
    Guarded([&] { _lstn->AppendLog(lines); });
}

void TTaskDescriptor::CollapseLog() noexcept {
    Guarded([&] { _lstn->CollapseLog(); });
}

bool TTaskDescriptor::ShowWaitWindow() noexcept {
    // Stays false when the listener throws, so the caller is told that nothing is shown.
    bool shown = false;
    Guarded([&] { shown = _lstn->ShowWaitWindow(); });
    return shown;
}

void TTaskDescriptor::Idle() noexcept {
    Guarded([&] { _lstn->Idle(); });
}

void TTaskDescriptor::Invalidate() noexcept { _lstn->TasksChanged(); }

void TTaskDescriptor::WaitInState(TTaskState state, IError* error, bool cancelled) {
    // The task may be released while the window handles events: hold it for the wait.
    ComPtr<TTaskDescriptor> self(this);
    // The state is set before the wait because the window colours the row by it.
    _state = state;
    // Puts the state back on an exception too. It is declared after self and so destroyed first,
    // while the descriptor is still held.
    struct Back {
        TTaskState& state;
        ~Back() { state = TTaskState::tsRunning; }
    } back{_state};
    _lstn->WaitForUser(error, cancelled);
}

void TTaskDescriptor::Sync() noexcept {
    Guarded([&] { WaitInState(TTaskState::tsSuspended, nullptr, false); });
}

void TTaskDescriptor::ReportError(IError* error) noexcept {
    Guarded([&] { WaitInState(TTaskState::tsError, error, false); });
}

void TTaskDescriptor::ReportCancel() noexcept {
    Guarded([&] { WaitInState(TTaskState::tsCancelled, nullptr, true); });
}

// ---------------------------------------------------------------------------------------------

TTaskListener::TTaskListener(IKivoraKernel* kernel, TTaskListenerEnvironment environment)
    : _kernel(kernel), env_(std::move(environment)) {}

TTaskListener::~TTaskListener() { FreeForm(); }

void TTaskListener::Close() {
    RemoveDelayedEvent(this);
    FreeForm();
}

uint32_t TTaskListener::Tick() const { return env_.tickCount ? env_.tickCount() : DelayedEventsTickCount(); }

bool TTaskListener::Confirm(const QString& question) const {
    return env_.confirm ? env_.confirm(question) : AppUi::ConfirmYes(question);
}

HRESULT TTaskListener::CreateTaskDescriptor(TTaskType type, ITask* task, int32_t showDelayMs,
                                            ITaskDescriptor** descriptor) noexcept {
    if (!descriptor) return E_POINTER;
    *descriptor = nullptr;
    // The out pointer is already null here, so a failed call leaves no stale descriptor with the
    // caller.
    if (!task) return E_POINTER;
    try {
        // A negative delay counts as zero: -5 becomes 0 and the window is asked for at once.
        const uint32_t delay = static_cast<uint32_t>(std::max(showDelayMs, 0));
        ComPtr<TTaskDescriptor> d(new TTaskDescriptor(this, type, task, delay));
        // The list takes no reference. Otherwise the descriptor's destructor, which removes the
        // entry, would not run when the caller lets go.
        _tasks.push_back(d.Get());
        // The first task opens the client's waiting state and starts the window's total clock;
        // later ones join both. RemoveDescriptor closes the state when the list is empty again.
        if (_tasks.size() == 1) {
            EnterClientWaiting();
            _ctime = Tick();
        }
        ++_selfChNo;
        if (_form && _form->Showing()) _form->UpdateView(false);
        *descriptor = static_cast<ITaskDescriptor*>(d.Detach());
        if (delay == 0)
            ShowWaitWindow();
        else
            UpdateShowTime();
        return S_OK;
    } catch (...) {
        PutException();
        return E_FAIL;
    }
}

HRESULT TTaskListener::GetCurrentTask(ITaskDescriptor** descriptor) noexcept {
    if (!descriptor) return E_POINTER;
    *descriptor = nullptr;
    if (_tasks.empty()) return S_OK;
    // The caller receives its own reference to the newest task. With no tasks the result is S_OK
    // and a null pointer.
    _tasks.back()->AddRef();
    *descriptor = _tasks.back();
    return S_OK;
}

void TTaskListener::HandleEvent(int32_t cookie, bool& done) {
    done = true;
    // A task registered after the event was scheduled may be using the window again, so the list
    // is checked now.
    if (cookie == kFreeWindowEvent && _tasks.empty()) FreeForm();
}

bool TTaskListener::MayShow() const { return _kernel && !_kernel->IsBatchMode(); }

TTaskWaitForm* TTaskListener::GetForm() {
    if (!_form) _form = new TTaskWaitForm(this);
    return _form;
}

void TTaskListener::FreeForm() {
    // The window clears _form from its destructor.
    delete _form;
}

void TTaskListener::FormGone(TTaskWaitForm* form) {
    if (_form == form) _form = nullptr;
}

bool TTaskListener::ShowWaitWindow() {
    if (!MayShow()) return false;
    TTaskWaitForm* form = GetForm();
    if (!form->Showing()) form->BeginModal();
    return form->Showing();
}

void TTaskListener::UpdateShowTime() {
    _showTime = UINT32_MAX;
    if (_tasks.empty()) return;
    // Ticks wrap: the earliest is the one furthest behind the first descriptor's.
    const uint32_t base = _tasks.front()->ShowTick();
    // The signed difference orders ticks across the wrap. With show ticks 0xFFFFFFF0 and
    // 0x00000010 the second minus the first is +32, so the first stays the earliest; a plain
    // comparison would pick the second.
    uint32_t earliest = base;
    for (const TTaskDescriptor* d : _tasks)
        if (static_cast<int32_t>(d->ShowTick() - earliest) < 0) earliest = d->ShowTick();
    _showTime = earliest;
}

void TTaskListener::Idle() {
    if (_tasks.empty() || !MayShow()) return;
    if (_form && _form->Showing()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The events just run may have ended the last task and deleted the window.
        if (_form) _form->UpdateView(false);
        return;
    }
    // With a show time of 5000, tick 4990 gives -10 and the window stays hidden; tick 5000 gives 0
    // and shows it.
    if (_showTime != UINT32_MAX && static_cast<int32_t>(Tick() - _showTime) >= 0) ShowWaitWindow();
}

void TTaskListener::AppendLog(const std::vector<std::string>& lines) {
    // Creates the window if needed without showing it, so lines logged before the show delay ends
    // are there when it opens.
    GetForm()->AppendLog(lines);
    ++_selfChNo;
    if (_form) _form->UpdateView(!lines.empty());
    Idle();
}

void TTaskListener::CollapseLog() {
    if (_form) _form->CollapseLog();
}

void TTaskListener::RemoveDescriptor(TTaskDescriptor* descriptor) {
    auto it = std::find(_tasks.begin(), _tasks.end(), descriptor);
    // A descriptor that never got into the list must not touch the counters or the client's
    // waiting state, whose entry and exit are paired.
    if (it == _tasks.end()) return;
    _tasks.erase(it);
    ++_selfChNo;
    if (_tasks.empty()) {
        _showTime = UINT32_MAX;
        LeaveClientWaiting();
        // The modal state ends before the window is deleted, so that the previously active window
        // can be activated again. Deletion is put off to an event while DoUserCancel still works
        // with the window.
        if (_form && _form->Showing()) _form->EndModal();
        if (_form && _form->DelayedFree())
            SetDelayedEvent(this, kFreeWindowEvent, 0);
        else
            FreeForm();
        return;
    }
    if (_form && _form->Showing())
        _form->UpdateView(false);
    else
        UpdateShowTime();
}

void TTaskListener::CancelTask(ITask* task) {
    Put(TLogLevel::INFO, "cancelling task: " + TaskName(task));
    task->Cancel();
}

void TTaskListener::DoUserCancel() {
    // A set sync time means that a result is on display or a cancel question is already open, so a
    // second request does nothing.
    if (!_form || _form->SyncTime() || _tasks.empty()) return;
    // The window may be freed by a task ending during a question: only the pointer is checked.
    QPointer<TTaskWaitForm> form(_form);
    // Freezes the displayed times while the question is open; the guard below releases them on
    // each way out.
    form->SetSyncTime(Tick());
    form->SetDelayedFree(true);
    struct Restore {
        QPointer<TTaskWaitForm>& form;
        ~Restore() {
            if (!form) return;
            form->SetDelayedFree(false);
            form->SetSyncTime(std::nullopt);
            if (form->Showing()) form->UpdateView(true);
        }
    } restore{form};
    auto cancelAll = [this] {
        // Runs from the newest task to the oldest and checks the index again, because a Cancel may
        // shrink the list. If cancelling index 2 of three leaves one task, index 1 is skipped and
        // index 0 is cancelled.
        for (size_t i = _tasks.size(); i-- > 0;)
            if (i < _tasks.size()) CancelTask(_tasks[i]->Task());
    };
    if (CanCancelRequests(_kernel) && Confirm("Прервать выполнение всех операций")) {
        cancelAll();
        if (ComPtr<IKivoraSession> session = _kernel->GetKivoraSession()) session->CancelAllRequests();
        return;
    }
    const bool interruptible =
        std::any_of(_tasks.begin(), _tasks.end(), [](const TTaskDescriptor* d) { return d->Task()->Interruptible(); });
    // Reached when the server cannot be asked, or after a no to the first question. The window may
    // be gone by now, in which case only interruptible tasks lead to the question.
    if (((form && form->AdminRole()) || interruptible) && Confirm("Прервать выполнение текущей операции")) cancelAll();
}

void TTaskListener::WaitForUser(IError* error, bool cancelled) {
    if (!ShowWaitWindow()) return;
    QPointer<TTaskWaitForm> form(_form);
    // False means that the user chose to close on completion, so there is nothing to wait for.
    if (!form->ShowResult(error, cancelled)) return;
    struct Reset {
        QPointer<TTaskWaitForm>& form;
        ~Reset() {
            if (!form) return;
            form->SetModalResult(0);
            form->ResetResult();
        }
    } reset{form};
    // The Close button and the close command set the modal result. Each pass sleeps until events
    // arrive, and the guarded pointer ends the loop if one of them deleted the window.
    while (form && form->ModalResult() == 0 && !QCoreApplication::closingDown()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!form) return;
        if (QApplication::activeWindow() || QGuiApplication::applicationState() == Qt::ApplicationActive)
            form->setFocus();
    }
}

}  // namespace kiv
