/*
 * Keeps a stack of tasks that a wait window can show and applies a server's request state to it. A
 * task gathers texts, progress and log lines on its own until a listener gives it a descriptor;
 * from then on changes and log lines are forwarded there. The constructor makes the root task and
 * Leave refuses to pop it, so there is a current task until destruction. A process-wide count of
 * client waits, kept apart from the stack, decides whether a modal form may open.
 */
#include "rtl/core/tasks/Tasks.h"

#include <atomic>
#include <cmath>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// A count and not a flag: waits may nest or overlap between threads, and the end of one must not
// hide another.
std::atomic<int32_t> clientWaits{0};

// Log lines of a request state are handed over in batches of more than this many.
constexpr size_t kRequestLogBatch = 1024;

}  // namespace

void EnterClientWaiting() {
    int32_t n = clientWaits.load();
    // A failed exchange reloads n, so the assertion is repeated on the value the next attempt will
    // replace.
    do KIV_ASSERT(n >= 0);
    while (!clientWaits.compare_exchange_weak(n, n + 1));
}

void LeaveClientWaiting() {
    int32_t n = clientWaits.load();
    do KIV_ASSERT(n > 0);
    while (!clientWaits.compare_exchange_weak(n, n - 1));
}

bool IsClientWaiting() { return clientWaits.load() > 0; }

void CheckCanShowModal() {
    if (IsClientWaiting())
        throw Exception("Нельзя запускать модальные формы во время работы окна хода выполнения задач");
}

double ITask::GetProgress() const {
    if (_progress.min == _progress.max) return 0;
    // The subtraction is done in doubles because the difference of two distant int32 bounds would
    // overflow. Position 50 in 0..200 gives 0.25; the result is not clamped, so 300 in that range
    // gives 1.5.
    double q = (static_cast<double>(_progress.position) - _progress.min) /
               (static_cast<double>(_progress.max) - _progress.min);
    return std::isfinite(q) ? q : 0;
}

// ---------------------------------------------------------------------------------------------

TTask::TTask(TTaskType AType, ComPtr<ITaskListener> AListener) : _listener(std::move(AListener)), _type(AType) {}

TTask::~TTask() = default;

void TTask::Clear() {
    _caption.clear();
    _instruct.clear();
    _text.clear();
    _progress = TProgress{};
    _hideCancel = false;
    _onAction = nullptr;
    _icon = 0;
    _animation = TAnimationType::atDefault;
    _lines.clear();
    Invalidate();
}

void TTask::Invalidate() {
    if (_taskd) _taskd->Invalidate();
}

void TTask::Idle() {
    if (_taskd) _taskd->Idle();
}

void TTask::CollapseLog() {
    if (_taskd) _taskd->CollapseLog();
}

ComPtr<ITaskDescriptor> TTask::ActivateEx(int32_t showDelay) {
    if (!_taskd && _listener) {
        ComPtr<ITaskDescriptor> d;
        // Any answer but S_OK leaves the task inactive: its lines stay pending and the next
        // ActivateEx asks the listener again.
        if (_listener->CreateTaskDescriptor(_type, this, showDelay, d.Put()) == S_OK) _taskd = d;
        FlushLog(0);
    }
    return _taskd;
}

void TTask::Sync() {
    if (auto d = ActivateEx(0)) d->Sync();
}

void TTask::ReportError(IError* error) {
    if (auto d = ActivateEx(0)) d->ReportError(error);
}

void TTask::ReportCancel() {
    if (auto d = ActivateEx(0)) d->ReportCancel();
}

void TTask::AppendLogLine(const std::string& line) {
    if (!_taskd) {
        _lines.push_back(line);
        return;
    }
    // Lines gathered before activation go first, so the log keeps its order.
    FlushLog(0);
    _taskd->AppendLog({line});
}

void TTask::FlushLog(size_t limit) {
    if (!_taskd || _lines.size() <= limit) return;
    std::vector<std::string> lines;
    // The pending list is emptied before the call, so a line added while the descriptor runs
    // starts a new batch and is not sent twice.
    lines.swap(_lines);
    _taskd->AppendLog(lines);
}

// ---------------------------------------------------------------------------------------------

TTasks::TTasks(QObject* AOwner, TCreateTaskFunc ACreateFunc) : QObject(AOwner), _cfuncPtr(std::move(ACreateFunc)) {
    KIV_ASSERT(_cfuncPtr);
    _stack.push_back(CreateTask());
}

TTasks::~TTasks() {
    while (!_stack.empty()) _stack.pop_back();  // the top first, the root last
}

std::unique_ptr<TTask> TTasks::CreateTask() {
    std::unique_ptr<TTask> task = _cfuncPtr();
    KIV_ASSERT(task);
    return task;
}

TTask* TTasks::Enter(int32_t showDelay) {
    std::unique_ptr<TTask> task = CreateTask();
    // The new task is activated before it is pushed, while Current still means the task below it.
    if (TTask* current = Current(); current && current->IsActive()) task->Activate(showDelay);
    _stack.push_back(std::move(task));
    return Current();
}

TTask* TTasks::Leave() {
    if (_stack.size() <= 1) throw Exception("Tasks stack underflow");
    // Frees the task, so a pointer obtained from Enter is dead after the matching Leave.
    _stack.pop_back();
    return Current();
}

TRequestStateResult TTasks::ProcessRequestState(std::span<const uint8_t> state,
                                                const std::function<void(const std::string&)>& logProc) {
    TRequestStateResult result;
    TMemoryTaggedReader reader(state.data(), state.size());
    TTask* task = Current();
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case 1: {
                std::string v = reader.GetString();
                if (!v.empty() && v != task->GetCaption()) result.changed = true;
                task->SetCaption(v);
                break;
            }
            case 2: {
                std::string v = reader.GetString();
                if (v != task->GetText()) result.changed = true;
                task->SetText(v);
                break;
            }
            case 3: {
                std::string line = reader.GetString();
                task->AddPendingLine(line);
                // With a limit of 1024 the 1025th pending line sends all 1025 in one call; an
                // inactive task just keeps them.
                task->FlushLog(kRequestLogBatch);
                if (logProc) logProc(line);
                result.changed = true;
                break;
            }
            case 4: {
                int32_t v = reader.GetInt();
                // A new bound counts as a change only once the position has left 0; it is applied
                // either way.
                if (v != task->GetProgressMin() && task->GetProgressPos() != 0) result.changed = true;
                task->SetProgressMin(v);
                break;
            }
            case 5: {
                int32_t v = reader.GetInt();
                if (v != task->GetProgressMax() && task->GetProgressPos() != 0) result.changed = true;
                task->SetProgressMax(v);
                break;
            }
            case 6: {
                int32_t v = reader.GetInt();
                if (v != task->GetProgressPos()) result.changed = true;
                task->SetProgressPos(v);
                break;
            }
            case 8: {
                std::string v = reader.GetString();
                if (v != task->GetInstruction()) result.changed = true;
                task->SetInstruction(v);
                break;
            }
            case 11:
                // From here the items of the stream apply to the nested task, until item 12
                // returns to the one below.
                task = Enter(0);
                result.changed = true;
                break;
            case 12:
                task = Leave();
                result.changed = true;
                break;
            case 16: task->SetResultText(reader.GetString()); break;
            default: break;
        }
    }
    // Hands over the remainder that did not fill a batch.
    task->FlushLog(0);
    return result;
}

}  // namespace kiv
