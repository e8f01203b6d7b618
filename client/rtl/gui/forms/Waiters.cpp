/*
 * Blocks GUI code until a rowset or row is ready, and decides when the hourglass is shown. The
 * public waits poll the rowset in short steps; a WaitScope measures the time, takes the cursor and
 * the wait task when their delays have passed, and gives them back on return or exception. The
 * cursor has two sources, the waits and the task groups, which share one depth counter in
 * UnitState. When the depth falls to 0 the cursor is not restored at once: a timer does it later,
 * so successive waits do not make it flicker. The same timer calls Idle, which handles the groups.
 */
#include "rtl/gui/forms/Waiters.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/text/CodePages.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr uint32_t kPollMs = 50;
constexpr uint32_t kCursorAfterMs = 100;
constexpr uint32_t kTaskAfterMs = 3000;
constexpr uint32_t kLongWaitMs = 10000;
// Compared with >=, while kTaskAfterMs is compared with >, so both kinds of wait start their task
// from 3001 ms on.
constexpr uint32_t kRecordTaskAfterMs = 3001;
constexpr uint32_t kRestoreAfterMs = 300;
constexpr uint32_t kGroupSettleMs = 100;
constexpr int kCursorTimerMs = 100;

int DefaultModalLevel() {
    int level = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal()) ++level;
    return level;
}

ComPtr<ITaskListener> KernelTaskListener() {
    ComPtr<ITaskListener> listener;
    if (QuorvelKernel) QuorvelKernel->TaskListener(listener.Put());
    return listener;
}

// The state shared by the waits, the cursor and the groups. It has no lock, which is why the
// functions here must stay on the GUI thread.
struct UnitState {
    TWaitersEnvironment env;
    int waitTasks = 0;
    int32_t cursorDepth = 0;
    uint32_t depthZeroTick = 0;  // 0: no restore pending
    bool cursorShown = false;
    int groupCount = 0;
    // The number of held groups that do not count as running; the group hourglass needs groupCount
    // to be above it. It does not exceed groupCount.
    int groupIdleLevel = 0;
    uint32_t groupChangeTick = 0;
    int lastModalLevel = 0;
    // True while the groups themselves hold one step of cursorDepth, which HideGroupHourglass must
    // give back.
    bool groupShown = false;
    std::unique_ptr<QTimer> timer;
};

UnitState& State() {
    static UnitState state;
    return state;
}

uint32_t Now() {
    auto& env = State().env;
    return env.tickCount ? env.tickCount() : GetTickCount();
}

// The 100-ms restore timer starts with the first use on the GUI thread, once an application
// object exists.
void EnsureCursorTimer() {
    auto& s = State();
    if (s.timer || !QCoreApplication::instance()) return;
    s.timer = std::make_unique<QTimer>();
    s.timer->setInterval(kCursorTimerMs);
    QObject::connect(s.timer.get(), &QTimer::timeout, [] { WaitCursorTimerTick(); });
    // The state is a static that outlives the application object, so the timer is destroyed along
    // with the application and not at program exit.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { State().timer.reset(); });
    s.timer->start();
}

void ShowHourglass() {
    auto& s = State();
    // Qt keeps override cursors on a stack. The flag allows one push however deep the waits nest,
    // so the single pop in RestoreCursor brings the normal cursor back.
    if (s.cursorShown) return;
    s.cursorShown = true;
    if (s.env.showWaitCursor)
        s.env.showWaitCursor();
    else if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void RestoreCursor() {
    auto& s = State();
    if (!s.cursorShown) return;
    s.cursorShown = false;
    if (s.env.restoreCursor)
        s.env.restoreCursor();
    else if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
}

void HideGroupHourglass() {
    auto& s = State();
    if (!s.groupShown) return;
    s.groupShown = false;
    WaitCursorLeave();
}

std::string Description(IDbRowset* rowset) {
    std::string d;
    rowset->GetDescription(d);
    return d;
}

std::string ErrorDetails(IDbRowset* rowset) {
    std::string text, details;
    rowset->GetErrorText(text, details);
    return details;
}

[[noreturn]] void RaiseCancel(IDbRowset* rowset) {
    static constexpr const char* kText = "Запрос отменен пользователем";
    // A cancel on a rowset that has not failed is raised as the silent exception; if the rowset
    // has failed, its error details go along in an ordinary one.
    if (!rowset->IsFailed()) throw SilentUserCancelException(kText, Description(rowset));
    throw DetailedException(kText, Description(rowset), ErrorDetails(rowset));
}

std::string FromAnsi(const std::string& text) {
    // Code page 1251 has one byte per character, so the input's length in bytes is room enough for
    // the UTF-16 text. An empty or failed conversion gives an empty string.
    std::u16string wide(text.size(), u'\0');
    const int n = platform::MultiByteToWide(1251, text, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return platform::Utf16ToUtf8(wide);
}

// What one wait holds until it ends: the wait task (or its stack) and the hourglass.
class WaitScope {
public:
    explicit WaitScope(IDbRowset* rowset) : rowset_(rowset), start_(Now()) {}
    // Runs on cancellation and errors as well, so a wait that throws cannot leave its task alive
    // or the cursor depth raised.
    ~WaitScope() {
        tasks_.reset();
        task_.reset();
        if (cursor_) WaitCursorLeave();
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

    uint32_t Elapsed() const { return Now() - start_; }
    void CursorAfter100ms(uint32_t elapsed) {
        // cursor_ makes this take at most one step of depth per wait, matching the single
        // WaitCursorLeave in the destructor.
        if (elapsed > kCursorAfterMs && !cursor_) {
            WaitCursorEnter();
            cursor_ = true;
        }
    }
    bool HasTask() const { return tasks_ || task_; }
    // The stack of the rowset wait, its root shown at once.
    void StartTaskStack() {
        ComPtr<IDbRowset> rowset(rowset_);
        tasks_ = std::make_unique<TTasks>(
            nullptr, [rowset] { return std::make_unique<TWaitRowsetTask>(TaskListener(), rowset); });
        Shown(tasks_->Root());
    }
    // The lone task of the row waits.
    void StartTask() {
        task_ = std::make_unique<TWaitRowsetTask>(TaskListener(), ComPtr<IDbRowset>(rowset_));
        Shown(task_.get());
    }
    // Lets the task idle; a task that was shown and is no longer active was cancelled.
    void IdleAndCheckCancel() {
        TTask* task = tasks_ ? tasks_->Root() : task_.get();
        if (!task) return;
        task->Idle();
        // Without taskShown_, a task that no listener accepted would look inactive from the start
        // and be mistaken for a cancellation.
        if (taskShown_ && !task->IsActive()) RaiseCancel(rowset_);
    }
    void ProcessRequestState() {
        if (!tasks_) return;
        std::vector<uint8_t> state;
        if (rowset_->GetServerRequestState(state)) tasks_->ProcessRequestState(state);
    }

private:
    static ComPtr<ITaskListener> TaskListener() {
        auto& env = State().env;
        return env.taskListener ? env.taskListener() : KernelTaskListener();
    }
    // A task no wait window took (no kernel, batch runs) is waited under without cancel.
    void Shown(TTask* task) {
        task->Activate(0);
        taskShown_ = task->IsActive();
    }

    IDbRowset* rowset_;
    uint32_t start_;
    bool cursor_ = false;
    bool taskShown_ = false;
    std::unique_ptr<TTasks> tasks_;
    std::unique_ptr<TWaitRowsetTask> task_;
};

// The shared loop of WaitCurrentRecord and WaitRowsetRow.
void WaitRowsetFor(IDbRowset* rowset, const char* name, const std::function<bool(bool& refetch)>& done) {
    WaitScope wait(rowset);
    bool logged = false, refetch = false;
    const std::string description = Description(rowset);
    for (;;) {
        if (done(refetch)) {
            if (logged)
                PutFmt(TLogLevel::INFO, "long %s ds: %s  total wait: %d ms.", name, description.c_str(),
                       static_cast<int>(wait.Elapsed()));
            return;
        }
        rowset->WaitLoaded(kPollMs);
        wait.IdleAndCheckCancel();
        const int32_t state = rowset->GetState();
        if (state == 0 || state == 3) return;
        const uint32_t elapsed = wait.Elapsed();
        wait.CursorAfter100ms(elapsed);
        if (elapsed >= kRecordTaskAfterMs && !logged) {
            logged = true;
            PutFmt(TLogLevel::INFO, "long %s ds: %s  wait: %d ms.", name, description.c_str(),
                   static_cast<int>(elapsed));
            wait.StartTask();
        }
    }
}

}  // namespace

// Call it while no wait, wait task or group is alive: the counters restart at 0, and ending
// something older would count below that. The timer is created again by the next use.
void SetWaitersEnvironment(TWaitersEnvironment environment) {
    auto& s = State();
    s.timer.reset();
    s.env = std::move(environment);
    s.waitTasks = 0;
    s.cursorDepth = 0;
    s.depthZeroTick = 0;
    s.cursorShown = false;
    s.groupCount = 0;
    s.groupIdleLevel = 0;
    s.groupChangeTick = 0;
    s.lastModalLevel = 0;
    s.groupShown = false;
}

void WaitRowset(IDbRowset* rowset, int32_t) {
    if (!rowset) return;
    WaitScope wait(rowset);
    bool logged = false;
    for (;;) {
        // State 2 means complete, 0 inactive and 3 failed; other values keep the loop going. A
        // slow load shows the hourglass after 100 ms, the cancellable task after 3 s and a log
        // line after 10 s, and the closing log line is written only if that one was.
        const int32_t state = rowset->GetState();
        if (state == 0)
            throw RowsetInactiveError("Источник данных не активен", Description(rowset),
                                      rowset->IsFailed() ? ErrorDetails(rowset) : std::string());
        if (state == 3)
            throw DetailedException("Ошибка при работе с источником данных", Description(rowset), ErrorDetails(rowset));
        if (state == 2) {
            if (logged) PutFmt(TLogLevel::INFO, "end wait ds: %s ", Description(rowset).c_str());
            return;
        }
        rowset->WaitLoaded(kPollMs);
        // Cancellation is checked before the state is read again, so a cancel wins even if the
        // rowset became complete during the same poll.
        wait.IdleAndCheckCancel();
        wait.ProcessRequestState();
        const uint32_t elapsed = wait.Elapsed();
        wait.CursorAfter100ms(elapsed);
        if (elapsed > kLongWaitMs && !logged) {
            logged = true;
            PutFmt(TLogLevel::INFO, "long wait ds: %s  wait: %d ms.", Description(rowset).c_str(),
                   static_cast<int>(elapsed));
        }
        if (elapsed > kTaskAfterMs && !wait.HasTask()) wait.StartTaskStack();
    }
}

void WaitCurrentRowIndex(IDbRowset* rowset, TRowInfo& info) {
    if (!rowset) return;
    rowset->GetCurrentRowInfo(info);
    // An index of 0 or more is returned without waiting, even if the rowset is still loading.
    // After the wait the index can still be negative.
    if (info.index >= 0) return;
    WaitRowset(rowset);
    rowset->GetCurrentRowInfo(info);
}

namespace {
ComPtr<IDbRow> CurrentRow(IDbRowset* rowset) {
    ComPtr<IDbRow> row;
    if (!rowset->GetCurrentRow(row.Put(), nullptr)) row.Reset();
    return row;
}
}  // namespace

ComPtr<IDbRow> WaitCurrentRow(IDbRowset* rowset) {
    if (!rowset) return {};
    ComPtr<IDbRow> row = CurrentRow(rowset);
    if (row && row->GetState() == 2) return row;
    WaitRowset(rowset);
    row = CurrentRow(rowset);
    // A complete rowset may still have a current row that is not loaded, hence the second wait.
    // That one ends quietly if the rowset becomes inactive or fails, so callers must be ready for
    // a null row or one whose state is not 2.
    if (row && row->GetState() != 2) {
        WaitCurrentRecord(rowset);
        row = CurrentRow(rowset);
    }
    return row;
}

int32_t GetRowCount(IDbRowset* rowset) {
    if (!rowset) return 0;
    rowset->GetRowCount();
    WaitRowset(rowset);
    return rowset->GetRowCount();
}

void WaitCurrentRecord(IDbRowset* rowset) {
    if (!rowset) return;
    WaitRowsetFor(rowset, "WaitCurrentRow", [rowset](bool&) {
        if (rowset->GetState() != 2) return false;
        ComPtr<IDbRow> row = CurrentRow(rowset);
        // A complete rowset without a current row counts as done; otherwise the wait on an empty
        // one would not end.
        return !row || row->GetState() == 2;
    });
}

void WaitRowsetRow(IDbRowset* rowset, int32_t index) {
    if (!rowset) return;
    if (index < 0) index = 0;
    WaitRowsetFor(rowset, "WaitRowsetRow", [rowset, index](bool& refetch) {
        if (rowset->GetState() == 2) return true;
        // Index 5 needs a row count of at least 6. Once a stale cursor has been seen, refetch
        // stays set and the count is no longer trusted, as it may still describe the old rows;
        // then only the complete state ends the wait.
        if (refetch || index >= rowset->GetRowCount()) return false;
        if (!rowset->IsCursorStale()) return true;
        refetch = true;
        return false;
    });
}

TWaitRowsetTask::TWaitRowsetTask(ComPtr<ITaskListener> listener, ComPtr<IDbRowset> rowset)
    : TTask(TTaskType::ttServer, std::move(listener)), rowset_(std::move(rowset)) {
    auto& s = State();
    if (s.waitTasks > 0)
        WriteCallStackToLog("Oops! Nested(" + std::to_string(s.waitTasks) + ") Waiter", TLogLevel::INFO);
    ++s.waitTasks;
    SetCaptionD("Ожидание данных");
    if (rowset_) {
        IDbRowset* source = rowset_.Get();
        // The action holds a plain pointer, valid because rowset_ keeps a reference; it must not
        // run after this task is gone.
        SetOnAction([source](ITask*) {
            const std::string text = "Ожидание источника данных\r\n" + FromAnsi(Description(source));
            AppUi::Alert(QString::fromStdString(text));
            AppendClipboardText(text);
        });
    }
}

TWaitRowsetTask::~TWaitRowsetTask() { --State().waitTasks; }

int GetWaitTaskCount() { return State().waitTasks; }

void WaitCursorEnter() {
    EnsureCursorTimer();
    // A pending restore need not be cancelled: the timer ignores it while the depth is above 0,
    // and the last WaitCursorLeave sets a new time.
    ++State().cursorDepth;
    ShowHourglass();
}

// The restore of the normal cursor counts from now.
static void MarkDepthZero() {
    auto& s = State();
    s.depthZeroTick = Now();
    if (s.depthZeroTick == 0) s.depthZeroTick = 1;  // 0 means no restore pending
}

void SetWaitCursor() {
    EnsureCursorTimer();
    ShowHourglass();
    // At a depth above 0 the wait that holds it will set the time when it leaves. At 0 each call
    // starts the 300 ms anew, so repeated calls keep the hourglass on.
    if (State().cursorDepth == 0) MarkDepthZero();
}

void WaitCursorLeave() {
    auto& s = State();
    KIV_ASSERT_MSG(s.cursorDepth > 0, "WaitCursorDepth<=0");
    // A leave at tick 1000, an enter at 1200 and a leave at 1250 move the earliest restore from
    // 1300 to 1550, and the hourglass stays on throughout.
    if (--s.cursorDepth == 0) MarkDepthZero();
}

int32_t GetWaitCursorDepth() { return State().cursorDepth; }

void WaitCursorTimerTick() {
    auto& s = State();
    if (s.cursorDepth == 0 && s.depthZeroTick != 0 && Now() - s.depthZeroTick >= kRestoreAfterMs &&
        s.groupCount <= s.groupIdleLevel) {
        s.depthZeroTick = 0;
        RestoreCursor();
    }
    Idle(0);
}

TTasksGroupRef::TTasksGroupRef() {
    auto& s = State();
    EnsureCursorTimer();
    // Only the first group starts the settling time; a nested one does not delay an hourglass that
    // is already due.
    if (s.groupCount == 0) s.groupChangeTick = Now();
    ++s.groupCount;
    Idle(0);
}

TTasksGroupRef::~TTasksGroupRef() {
    auto& s = State();
    KIV_ASSERT(s.groupCount > 0);
    --s.groupCount;
    if (s.groupCount <= s.groupIdleLevel) {
        HideGroupHourglass();
        // Lowers the idle level with the count. If 2 idle groups became 1 and the level stayed at
        // 2, the next group would give 2 > 2 and show no hourglass.
        s.groupIdleLevel = s.groupCount;
        s.groupChangeTick = Now();
    }
}

std::unique_ptr<TTasksGroupRef> EnterTasksGroup() { return std::make_unique<TTasksGroupRef>(); }

int GetTasksGroupCount() { return State().groupCount; }

void Idle(uint32_t tick) {
    auto& s = State();
    if (s.groupCount == 0) return;
    if (tick == 0) tick = Now();
    // Nothing is decided until 100 ms after the last change, so short groups cause no flicker.
    if (tick - s.groupChangeTick < kGroupSettleMs) return;
    const int modal = s.env.modalLevel ? s.env.modalLevel() : DefaultModalLevel();
    if (modal != s.lastModalLevel) {
        // A dialog that opens makes the groups already held idle, and one that closes sets the
        // level one below the count so that the test below shows the hourglass again. With 2
        // groups, opening gives level 2, and a third group shows it since 3 > 2; closing with 2
        // left gives level 1, and 2 > 1.
        s.groupIdleLevel = modal > s.lastModalLevel ? s.groupCount : s.groupCount - 1;
        s.groupChangeTick = tick;
        s.lastModalLevel = modal;
        HideGroupHourglass();
    }
    if (!s.groupShown && s.groupCount > s.groupIdleLevel) {
        s.groupShown = true;
        WaitCursorEnter();
    }
}

}  // namespace kiv
