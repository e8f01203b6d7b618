/*
 * Keeps the calling thread in a polling loop until the wait state reports that it is done, or
 * until the wait is given up. Show passes to ShowWait, which picks the kind of wait; each loop
 * reads the state, pauses briefly and checks its own reasons to stop. A wait given up leaves its
 * reason in the wait state through SetReason. The pointer _tasks is set while the windowed wait
 * runs, and this is how a wait started from inside its event loop is recognised and kept silent.
 * The task window classes at the end wrap one client task and process events after each change, so
 * that a cancel can arrive.
 */
#include "kiv/kernel/WaitForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QString>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

#include "kiv/startup/Killer.h"
#include "kiv/startup/cvar.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/gui/forms/Waiters.h"

namespace kiv {

namespace {

constexpr int32_t kServerTask = 1;
constexpr int32_t kRequestIcon = 9058;
constexpr int32_t kStrictCancelRequest = 501;
// Size in bytes of the buffers handed out for state and error texts; BufferText cuts a longer text
// here.
constexpr size_t kTextBuffer = 3072;
// Progress of the request in the tagged format.
constexpr int32_t kProgressReport = 1;
constexpr uint32_t kTaskPollMs = 50;
constexpr uint32_t kSleepMs = 100;
// Passing this limit only writes a log line; it does not end a wait.
constexpr uint32_t kLongRequestMs = 30000;
// The two limits of SilentWait: 2 minutes for a running request, 12 minutes while the state is
// still connecting.
constexpr uint32_t kSilentRequestMs = 120000;
constexpr uint32_t kSilentConnectingMs = 720000;
// Two hours, after which BatchWait gives up unless the kill timeout is set.
constexpr uint32_t kBatchLimitMs = 7200000;
// Past the batch limit the line is repeated at most this often while the watchdog runs.
constexpr uint32_t kBatchRepeatMs = 600000;
constexpr int32_t kStateDone = 0, kStateInProgress = 1, kStateNoConnection = 2, kStateConnecting = 3;

constexpr char kCancelled[] = "прервано пользователем";
constexpr char kConnectionLost[] = "разрыв связи с сервером";
constexpr char kTooLong[] = "долгое время выполнения запроса";
constexpr char kConnectingTooLong[] = "длительное подключение к серверу";
constexpr char kBatchTooLong[] = "превышено время ожидания запроса в пакетном режиме";

struct TCaption {
    int32_t code;
    const char* caption;
};
// Searched from the top by code, so codes must stay unique: a second entry with the same code
// would never be found. The order has no other meaning.
constexpr TCaption kCaptions[] = {
    {1, "Получение информации об узле"},
    {2, "Добавление узла"},
    {3, "Удаление узла"},
    {4, "Изменение свойств узла"},
    {5, "Получение информации о дочерних узлах"},
    {7, "Очистка корзины"},
    {8, "Восстановление узла"},
    {10, "Получение контента узла"},
    {11, "Сохранение контента узла"},
    {16, "Поиск взаимосвязей"},
    {23, "Проверка системных таблиц"},
    {26, "Удаление физической таблицы"},
    {27, "Получение описания физической таблицы"},
    {28, "Запуск хранимой процедуры"},
    {30, "Получение значений полей записи источника данных"},
    {31, "Получение записей источника данных"},
    {32, "Сохранение записей источника данных"},
    {33, "Получение данных BLOB-полей"},
    {37, "Поиск узла дерева метаданных"},
    {63, "Выгрузка данных таблицы"},
    {64, "Загрузка данных таблицы"},
    {66, "Выгрузка узла"},
    {67, "Загрузка узла"},
    {76, "Поиск узлов"},
    {77, "Поиск глобальных взаимосвязей"},
    {79, "Перенос данных таблицы"},
    {80, "Запуск SQL"},
    {83, "Запуск поиска"},
    {86, "Получение информации о физических таблицах в БД"},
    {87, "Проверка структуры таблиц"},
    {91, "Реструктуризация индексов"},
    {93, "Получение истории изменения узла"},
    {94, "Восстановление удалённого узла"},
    {97, "Получение зависимых узлов"},
    {99, "Запуск SQL-скрипт"},
    {100, "Получение данных BLOB-поля"},
    {107, "Получение контента узла"},
    {110, "Получение контента"},
    {114, "Проверка подключения к БД"},
    {120, "Получение истории изменения записи таблицы"},
    {506, "Запуск узла типа \"Запрос\""},
    {509, "Открытие схемы"},
};

void SetReason(IWaitState* state, const char* reason) { state->SetText(reason); }

std::string Description(IWaitState* state) {
    std::string text;
    state->GetDescription(text);
    return text;
}

// The text of a buffer the other side filled (zero-terminated, or cut at its end).
std::string BufferText(const std::vector<char>& buffer) {
    // strnlen stops at the buffer's end, so a text that fills it without a terminating zero is not
    // read past.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// While a silent wait runs: records an Escape pressed in the application's windows and holds the
// other input back, so that nothing the user does acts before the wait is over.
class TEscapeWatch final : public QObject {
public:
    // Installed on the application object, the filter sees events before the window they are meant
    // for. Without an application object there is nothing to watch and the wait runs without
    // Escape.
    TEscapeWatch() {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~TEscapeWatch() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    // Delivers what is pending, so that a key press reaches the filter.
    bool Pressed() {
        // The waiting loop blocks the normal event loop, so without this call no key press would
        // be delivered. Once set, pressed_ stays set for the life of the watch.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        return pressed_;
    }

protected:
    // Returning true swallows the event. Keyboard, mouse and touch input is dropped, not queued
    // for later, while painting, timers and the rest pass, so windows can still redraw.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) pressed_ = true;
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd: return true;
            default: return false;
        }
    }

private:
    bool pressed_ = false;
};

}  // namespace

// Code 5 gives "Выполнение запроса: Получение информации о дочерних узлах"; code 6, which is not
// in the table, gives the general text.
void RequestCaption(int32_t code, std::string& caption) {
    for (const TCaption& c : kCaptions)
        if (c.code == code) {
            caption = std::string("Выполнение запроса: ") + c.caption;
            return;
        }
    caption = "Выполнение запроса на сервере";
}

std::string RequestCaption(int32_t code) {
    std::string caption;
    RequestCaption(code, caption);
    return caption;
}

// ---------------------------------------------------------------------------------------------

TNotifyWindow::TNotifyWindow(ComPtr<IConnection> connection, IKivoraKernel* kernel,
                             TNotifyWindowEnvironment environment)
    : connection(std::move(connection)),
      _kernel(kernel),
      threadID(std::this_thread::get_id()),
      env_(std::move(environment)) {}

// The counter wraps, so times are compared only as unsigned differences: from 4294967000 to 200 is
// 496 ms. Comparing the values directly would fail at the wrap.
uint32_t TNotifyWindow::Now() const { return env_.tickCount ? env_.tickCount() : GetTickCount(); }

void TNotifyWindow::Sleep(uint32_t ms) const {
    if (env_.sleep)
        env_.sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Nothing may be thrown out of this call, so an exception from any of the waits, the installed
// handler included, stops here and the wait ends.
void TNotifyWindow::Show(IWaitState* wait_state, const char* hint_text) noexcept {
    try {
        ShowWait(wait_state, hint_text);
    } catch (...) {
        PutException();
    }
}

void TNotifyWindow::ShowWait(IWaitState* wait_state, const char* hint_text) {
    KIV_ASSERT_MSG(wait_state && connection, "TNotifyWindow.Show: no wait state or no connection");
    if (std::this_thread::get_id() != threadID) {
        // A window belongs to the GUI thread. Ending the wait here would fail a request of another
        // thread that nobody cancelled, so the error is logged (once) and the wait goes on unseen.
        static std::atomic<bool> told{false};
        // The exchange is atomic because several foreign threads may arrive together; just one of
        // them writes the line.
        if (!told.exchange(true))
            Put(TLogLevel::ERROR, "Assertion failed: TNotifyWindow.Show: not the thread that created it");
        while (wait_state->GetState() != kStateDone) wait_state->Wait(static_cast<int32_t>(kTaskPollMs));
        return;
    }
    // The loops below run the event loop: the kernel letting the window go meanwhile must not free
    // it under them.
    ComPtr<TNotifyWindow> self(this);
    const std::string hint = hint_text ? hint_text : "";
    // Checked before the handler and the window, so a non-interactive run uses neither.
    if (env_.nonInteractive ? env_.nonInteractive() : IsNonInteractiveMode()) return BatchWait(wait_state, hint);
    if (OnWait) return OnWait(wait_state, hint);
    // A windowed wait is already on the stack and its event loop led here. A second window would
    // replace _tasks and _waitState under the outer loop, so this wait stays silent.
    if (_tasks) {
        WriteCallStackToLog("TNotifyWindow.SilentWait", TLogLevel::INFO);
        return SilentWait(wait_state, hint);
    }
    ComPtr<ITaskListener> listener;
    if (_kernel) _kernel->TaskListener(listener.Put());
    if (!listener) {
        // No wait window to show the tasks in: without one every wait would count as cancelled.
        static bool told = false;
        // A plain static is enough here, since other threads have already been turned away above.
        if (!std::exchange(told, true)) Put(TLogLevel::INFO, "TNotifyWindow: no task listener, waits are silent");
        return SilentWait(wait_state, hint);
    }
    _hintText = hint;
    _waitState = ComPtr<IWaitState>(wait_state);
    // Drops the wait state on every way out, an exception included, so that ShowRequestDetails
    // finds none once the wait is over.
    struct Forget {
        ComPtr<IWaitState>& state;
        ~Forget() { state.Reset(); }
    } forget{_waitState};
    TaskWait();
}

// Polls the request while its task is shown. The loop ends either because the state is done or
// because the current task is no longer active, and the second case counts as a cancel by the
// user. There is no time limit, and a lost connection does not end the wait.
void TNotifyWindow::TaskWait() {
    const uint32_t start = Now();
    bool logged = false;
    TTask* connectionTask = nullptr;
    std::string lastText;
    // Held here: a nested wait clears nothing of it, and the loop reads it after every Idle.
    const ComPtr<IWaitState> state = _waitState;
    // The tasks are made through CreateWaitTask, which reads _waitState, so that field must be
    // filled before this point.
    std::unique_ptr<TTasks> tasks = std::make_unique<TTasks>(nullptr, [this] { return CreateWaitTask(); });
    _tasks = tasks.get();
    // Clears the field before destroying the tasks, so that code run by their destruction does not
    // reach them through _tasks. It also covers an exception from the loop.
    struct Free {
        TTasks*& field;
        std::unique_ptr<TTasks>& tasks;
        ~Free() {
            field = nullptr;
            tasks.reset();
        }
    } free{_tasks, tasks};
    TTask* main = tasks->Root();
    main->Activate(0);
    bool done = false;
    std::vector<char> buffer(kTextBuffer);
    while (tasks->Current() && tasks->Current()->IsActive()) {
        const int32_t s = state->GetState();
        if (s == kStateDone) {
            done = true;
            break;
        }
        if (s == kStateInProgress || s == kStateConnecting) {
            // The connection is back: the additional task is left, and the null pointer lets a
            // later break enter a new one.
            if (connectionTask) {
                tasks->Leave();
                connectionTask = nullptr;
            }
            std::vector<uint8_t> progress;
            state->GetServerRequestState(progress, kProgressReport);
            // Without a progress report the plain state text is the fallback.
            if (progress.empty()) {
                // Replaces the text only if it is still the one this loop wrote last. If the loop
                // wrote "A" and something has since put "B" there, "B" stays.
                if (main->GetText() == lastText) {
                    // Cleared before each call, so a shorter text cannot end in the remains of a
                    // longer one.
                    buffer.assign(kTextBuffer, '\0');
                    state->GetStateText(buffer.data(), static_cast<int32_t>(buffer.size()));
                    lastText = BufferText(buffer);
                    main->SetText(lastText);
                }
            } else {
                tasks->ProcessRequestState(progress);
            }
        } else if (s == kStateNoConnection) {
            // Entered once per break; further polls only refresh its text. The loop goes on, so
            // the request can continue if the connection returns.
            if (!connectionTask) {
                connectionTask = tasks->Enter(0);
                connectionTask->SetIcon(0);
            }
            buffer.assign(kTextBuffer, '\0');
            int32_t connectionState = 0;
            connection->GetErrorMessage(connectionState, buffer.data(), static_cast<int32_t>(buffer.size()));
            connectionTask->SetInstruction("разрыв связи >>");
            connectionTask->SetText(BufferText(buffer));
        }
        if (!logged && Now() - start > kLongRequestMs) {
            Put(TLogLevel::INFO, "!long time request: " + Description(state.Get()));
            logged = true;
        }
        // Events are handled here, so a cancel, a click for details or a nested wait can happen
        // inside this call. The pause after it lasts at most 50 ms, which keeps the window
        // responsive.
        main->Idle();
        state->Wait(static_cast<int32_t>(kTaskPollMs));
    }
    // The flag is needed because both endings leave the loop the same way; a finished request must
    // not be marked as cancelled.
    if (!done) {
        Put(TLogLevel::INFO, "NotifyWindow cycle: cancelling");
        SetReason(state.Get(), kCancelled);
    }
}

// Also serves as the factory TaskWait gives to its task list, so it may run while _tasks is
// already set.
std::unique_ptr<TTask> TNotifyWindow::CreateWaitTask() {
    ComPtr<ITaskListener> listener;
    if (_kernel) _kernel->TaskListener(listener.Put());
    auto task = std::make_unique<TTask>(static_cast<TTaskType>(kServerTask), listener);
    // Capturing this is sound because TaskWait destroys its tasks before it returns, and ShowWait
    // holds a reference to the window until then.
    task->SetOnAction([this](ITask*) { ShowRequestDetails(); });
    task->SetHideCancel(true);
    task->SetIcon(kRequestIcon);
    const int32_t command = _waitState ? _waitState->GetCommand() : 0;
    // Once _tasks is set, a new task belongs to a wait already shown and gets no request caption
    // from here.
    if (!_tasks) task->SetCaption(RequestCaption(command));
    if (command == kStrictCancelRequest) task->SetStrictCancel(true);
    return task;
}

void TNotifyWindow::ShowRequestDetails() {
    // A click may come when no wait is running, and then there is nothing to describe.
    if (!_waitState) return;
    std::string description;
    _waitState->GetDescription(description);
    // What the user may pass on: the request's description and hint, never its parameters.
    const std::string text = description + "\r\n" + _hintText;
    AppendClipboardText(text);
    AppUi::Alert(QString::fromStdString(text));
}

// Waits without a window and ends by itself on a lost connection, on Escape or when a time limit
// passes. Its input filter lives as long as the loop.
void TNotifyWindow::SilentWait(IWaitState* wait_state, const std::string& text) {
    // Two clocks: first marks the start of the whole wait, since the moment from which the running
    // request is timed.
    const uint32_t first = Now();
    uint32_t since = first;
    SetWaitCursor();
    TEscapeWatch escape;
    for (;;) {
        const int32_t s = wait_state->GetState();
        if (s == kStateDone) return;
        if (s == kStateNoConnection) {
            Put(TLogLevel::INFO, "!разрыв связи с сервером");
            Put(TLogLevel::INFO, text);
            return SetReason(wait_state, kConnectionLost);
        }
        Sleep(kSleepMs);
        // Checked after the pause, so an Escape is noticed within about 100 ms plus the time the
        // events take.
        if (escape.Pressed()) return SetReason(wait_state, kCancelled);
        const uint32_t now = Now();
        if (s == kStateConnecting) {
            // Moves the request's clock along, so connecting is not charged to it. After 5 minutes
            // of connecting and 1 minute of running, the request counts as 60 seconds old and the
            // wait goes on.
            since = now;
            // Measured from the start of the wait, because since is reset on each pass in this
            // state and could never reach a limit.
            if (now - first > kSilentConnectingMs) {
                Put(TLogLevel::INFO, "!long rebalance(SilentWait): " + Description(wait_state));
                return SetReason(wait_state, kConnectingTooLong);
            }
        } else if (now - since > kSilentRequestMs) {
            Put(TLogLevel::INFO, "!long time request(SilentWait): " + Description(wait_state));
            return SetReason(wait_state, kTooLong);
        }
    }
}

// Nobody can cancel this wait, so it ends only when the request is done, the connection is lost or
// the batch limit applies. It processes no window events.
void TNotifyWindow::BatchWait(IWaitState* wait_state, const std::string& text) {
    const uint32_t start = Now();
    bool logged = false;
    bool overLogged = false;
    uint32_t overLoggedAt = 0;
    for (;;) {
        const int32_t s = wait_state->GetState();
        if (s == kStateDone) return;
        if (s == kStateNoConnection) {
            Put(TLogLevel::INFO, "!разрыв связи с сервером");
            Put(TLogLevel::INFO, text);
            return SetReason(wait_state, kConnectionLost);
        }
        Sleep(kSleepMs);
        const uint32_t elapsed = Now() - start;
        if (elapsed > kLongRequestMs && !logged) {
            Put(TLogLevel::INFO, "!long time request(BatchWait): " + Description(wait_state));
            logged = true;
        }
        if (elapsed > kBatchLimitMs) {
            // The first line comes as soon as the limit is passed, the next ones 10 minutes apart:
            // after one at 7200100 ms the next is due at 7800100 ms.
            if (!overLogged || elapsed - overLoggedAt >= kBatchRepeatMs) {
                Put(TLogLevel::INFO, "!Превышено время ожидания запроса в пакетном режиме: " + Description(wait_state));
                overLogged = true;
                overLoggedAt = elapsed;
            }
            // With the kill timeout set the wait continues past the limit and the line above
            // repeats. Otherwise it ends here, after that line has been written once.
            if (!(env_.killTimeoutSet ? env_.killTimeoutSet() : IsKillTimeoutSet()))
                return SetReason(wait_state, kBatchTooLong);
        }
    }
}

void TNotifyWindow::CreateTask(ITaskWindow** task) noexcept {
    if (!task) return;
    *task = nullptr;
    // The result was set to null first, so a caller sees null if the construction throws. On
    // success Detach passes the reference to the caller, who must release it.
    try {
        ComPtr<ITaskWindow> made(static_cast<ITaskWindow*>(new TTaskWindow(_kernel)));
        *task = made.Detach();
    } catch (...) {
        PutException();
    }
}

void TNotifyWindow::WaitCursorEnter() noexcept {
    try {
        // The namespace qualifier is required: the bare name would find this method and call it
        // without end.
        kiv::WaitCursorEnter();
    } catch (...) {
        PutException();
    }
}

void TNotifyWindow::WaitCursorLeave() noexcept {
    try {
        kiv::WaitCursorLeave();
    } catch (...) {
        PutException();
    }
}

// ---------------------------------------------------------------------------------------------

TWaitTask::TWaitTask(ComPtr<ITaskListener> listener, TTaskWindow* window)
    : TTask(TTaskType::ttClient, std::move(listener)), taskWindow(window) {}

void TWaitTask::Cancel() {
    // The flag is set before the base class acts, so anything the base cancel triggers already
    // sees the window as cancelled.
    taskWindow->canceled = true;
    TTask::Cancel();
}

namespace {

// Without a kernel the listener stays empty and the task is created with that.
ComPtr<ITaskListener> KernelTaskListener(IKivoraKernel* kernel) {
    ComPtr<ITaskListener> listener;
    if (kernel) kernel->TaskListener(listener.Put());
    return listener;
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The operations of the task window cross to the library, where nothing may be thrown.
template <class F>
void Guarded(F&& f) noexcept {
    // An exception ends the operation at the point where it was thrown; a failed setter therefore
    // also skips its Idle.
    try {
        f();
    } catch (...) {
        PutException();
    }
}

}  // namespace

// The task receives this before the window is fully built, which works because its constructor
// only stores the pointer. The window owns the task, so the pointer stays valid for the task's
// life.
TTaskWindow::TTaskWindow(IKivoraKernel* kernel) : task(std::make_unique<TWaitTask>(KernelTaskListener(kernel), this)) {}

void TTaskWindow::Activate(bool cancelable, bool continuable) noexcept {
    Guarded([&] {
        // The flag is inverted: the caller says whether cancelling is allowed, the task whether to
        // hide it. Both options are set before activation, so the task starts with them.
        task->SetHideCancel(!cancelable);
        task->SetShowContin(continuable);
        task->Activate(500);
        task->Idle();
    });
}

void TTaskWindow::SetCaption(const char* text) noexcept {
    Guarded([&] {
        task->SetCaption(Text(text));
        task->Idle();
    });
}

void TTaskWindow::SetInstruction(const char* text) noexcept {
    Guarded([&] {
        task->SetInstruction(Text(text));
        task->Idle();
    });
}

void TTaskWindow::SetText(const char* text) noexcept {
    Guarded([&] {
        task->SetText(Text(text));
        task->Idle();
    });
}

void TTaskWindow::SetProgressRange(int32_t min, int32_t max) noexcept {
    Guarded([&] {
        // Both ends are set before events are processed, so no event handler runs between them
        // with half of the new range.
        task->SetProgressMin(min);
        task->SetProgressMax(max);
        task->Idle();
    });
}

void TTaskWindow::SetProgressPos(int32_t pos) noexcept {
    Guarded([&] {
        task->SetProgressPos(pos);
        task->Idle();
    });
}

void TTaskWindow::FinishTask(IError* error) {
    // An inactive task is no longer the place to report on, so the error goes to the caller as an
    // exception, which Finish turns into E_ABORT. For an active task the error is reported there
    // and Finish returns S_OK.
    if (!task->IsActive()) {
        CheckError(error);
        return;
    }
    if (error)
        task->ReportError(error);
    else
        task->Deactivate();
}

HRESULT TTaskWindow::Finish(IError* error) noexcept {
    // Guarded is not used here because it would swallow the exception, and the caller has to learn
    // of the failure from the result.
    try {
        FinishTask(error);
        return S_OK;
    } catch (...) {
        return E_ABORT;
    }
}

int32_t TTaskWindow::IsCancelled() noexcept {
    // Processes events first, so a cancel still waiting in the queue is counted in this answer. A
    // long operation that polls this method also keeps the window alive.
    Guarded([&] { task->Idle(); });
    // Cancelled is reported as -1, so callers should test for non-zero and not for 1. Nothing in
    // this class clears the flag, so the answer stays the same afterwards.
    return canceled ? -1 : 0;
}

}  // namespace kiv
