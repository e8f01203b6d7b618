// The task listener and its wait window on a fake clock: when the window shows, what a row and
// the result display say, the cancel questions and their guards, the log pane, the stored width
// and the windows the modal display disables and gives back.
#include "kiv/kernel/TaskListener.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/KernelDouble.h"
#include "../../support/TopicsConfiguration.h"
#include "kiv/kernel/TaskWaitForm.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// An interactive kernel whose settings a test can change while it runs. The listener and its
// window get their rights and their stored width through the two overrides.
class TWaitKernel : public test::TKernelDouble {
public:
    TWaitKernel() { batchMode = false; }
    ComPtr<test::TTopicsConfiguration> config{new test::TTopicsConfiguration};
    bool admin = false;
    // Hands out another reference to the same object, so what the window stores can be read back
    // through config->topics.
    ComPtr<IConfiguration> AppConfig() override { return ComPtr<IConfiguration>(config.Get()); }
    // Built afresh on every call, so a change of admin between two cases shows at the next call.
    TUserUiSettings GetUserUiSettings() override {
        TUserUiSettings s;
        s.adminRole = admin;
        return s;
    }
};

// A task that counts its cancels; onCancel runs first.
class TCountingTask final : public TTask {
public:
    using TTask::TTask;
    // The count goes up before the base class acts, so a cancel is counted whatever the base then
    // does with the task's state.
    void Cancel() override {
        ++cancels;
        if (onCancel) onCancel();
        TTask::Cancel();
    }
    // The flag is a member of the base class; this opens it to the tests, since an interruptible
    // task may be cancelled without the administrator's role.
    void SetInterruptible(bool v) { _interruptible = v; }
    int cancels = 0;
    std::function<void()> onCancel;
};

// Holds one listener over a clock and a confirm answer that the test controls. No real message box
// opens, and time moves only when a test adds to now_.
class TaskListener : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::App(); }
    void SetUp() override {
        TTaskListenerEnvironment env;
        // Reads now_ through this at each call, so adding to now_ moves the listener's time at
        // once.
        env.tickCount = [this] { return now_; };
        // The question is recorded before the hook runs and answer_ is read after it, so a hook
        // sees its own question in the list and may still change the answer.
        env.confirm = [this](const QString& q) {
            questions_.push_back(q.toStdString());
            if (onQuestion) onQuestion();
            return answer_;
        };
        listener_ = ComPtr<TTaskListener>(new TTaskListener(kernel_.Get(), env));
    }
    // The order matters: the tasks hold references to the listener and leave it when destroyed, so
    // they go first, while it is still open; only then is it closed and released.
    void TearDown() override {
        tasks_.clear();
        listener_->Close();
        listener_.Reset();
    }
    // The task belongs to tasks_. The vector holds pointers, so a returned reference stays valid
    // when more tasks are added, and ends with tasks_.clear().
    TCountingTask& NewTask(const std::string& caption = {}) {
        tasks_.push_back(std::make_unique<TCountingTask>(
            TTaskType::ttClient, ComPtr<ITaskListener>(static_cast<ITaskListener*>(listener_.Get()))));
        tasks_.back()->SetCaption(caption);
        return *tasks_.back();
    }
    // Asked anew each time, because the window goes with its last task; null means there is none.
    TTaskWaitForm* Form() const { return listener_->Form(); }
    // Presses the result's button as soon as the wait for the user runs, reading the state first.
    void PressSyncWhenShown(std::string* state, std::string* button) {
        // The zero timer fires only when events are processed, which here is inside the wait of
        // Sync or of a report. The texts are read before the click, since the click ends the wait
        // and the display is then reset. The strings are captured by pointer and must outlive the
        // timer.
        QTimer::singleShot(0, [this, state, button] {
            ASSERT_TRUE(Form());
            if (state) *state = Form()->StateLabel()->text().toStdString();
            if (button) *button = Form()->SyncButton()->text().toStdString();
            Form()->SyncButton()->click();
        });
    }

    uint32_t now_ = 100000;
    bool answer_ = true;
    std::vector<std::string> questions_;
    std::function<void()> onQuestion;
    ComPtr<TWaitKernel> kernel_{new TWaitKernel};
    ComPtr<TTaskListener> listener_;
    std::vector<std::unique_ptr<TCountingTask>> tasks_;
};

// Milliseconds are cut off, not rounded: 999 gives 00:00. 61000 is 1 minute 1 second, so 01:01.
// The hour part appears only from 3600000 on, and the minutes then start again from 00.
TEST(TaskWaitFormText, ElapsedTimes) {
    const struct {
        uint32_t ms;
        const char* text;
    } cases[] = {{0, "00:00"},       {999, "00:00"},          {61000, "01:01"},
                 {3599999, "59:59"}, {3600000, "01ч. 00:00"}, {3600000 * 12 + 5000, "12ч. 00:05"}};
    for (const auto& c : cases) EXPECT_EQ(ElapsedText(c.ms).toStdString(), c.text) << c.ms;
}

// The limit is inclusive: with a delay of 500 nothing shows at 499, and the window shows at 500.
// The client counts as waiting from Activate on, whether or not a window is visible.
TEST_F(TaskListener, TheShowDelayDecidesWhenTheWindowShows) {
    const struct {
        const char* name;
        int32_t delay;
        uint32_t elapsed;  // before Idle
        bool shown;
    } cases[] = {{"delay 0 shows at once", 0, 0, true},
                 {"within the delay nothing shows", 500, 499, false},
                 {"at the delay's end Idle shows it", 500, 500, true},
                 {"long after", 500, 5000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCountingTask& task = NewTask("Загрузка");
        task.Activate(c.delay);
        EXPECT_TRUE(IsClientWaiting());
        now_ += c.elapsed;
        // The clock has moved without any event, so it is this call that notices the delay has
        // passed.
        task.Idle();
        EXPECT_EQ(Form() && Form()->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(Form()->windowTitle().toStdString(), "Загрузка");
        }
        task.Deactivate();
        EXPECT_EQ(Form(), nullptr) << "the last task takes the window with it";
        EXPECT_FALSE(IsClientWaiting());
        tasks_.clear();
    }
}

// No press is queued here, so Sync and ReportCancel have to return by themselves; a wait for the
// user would hang the test. The task is still registered as the current one, but its descriptor
// declines the window.
TEST_F(TaskListener, BatchModeShowsNothingAndWaitsForNobody) {
    kernel_->batchMode = true;
    TCountingTask& task = NewTask();
    task.Activate(0);
    task.Sync();
    task.ReportCancel();
    EXPECT_EQ(Form(), nullptr);
    ComPtr<ITaskDescriptor> current;
    listener_->GetCurrentTask(current.Put());
    ASSERT_TRUE(current);
    EXPECT_FALSE(current->ShowWaitWindow());
}

// Each report runs on the task activated last. With one task the button closes; with another still
// beneath it the state is a wait and the button continues. An empty result text leaves the
// standard wording, any other replaces it.
TEST_F(TaskListener, TheResultDisplaySaysHowTheTasksEnded) {
    const struct {
        const char* name;
        int tasks;
        std::string resultText;
        std::function<void(TTask&)> report;
        const char* state;
        const char* button;
    } cases[] = {
        {"one task done", 1, "", [](TTask& t) { t.Sync(); }, "Завершено успешно", "Закрыть"},
        {"its own result text", 1, "Готово: 3 файла", [](TTask& t) { t.Sync(); }, "Готово: 3 файла", "Закрыть"},
        {"two tasks wait", 2, "", [](TTask& t) { t.Sync(); }, "Ожидание", "Продолжить"},
        {"interrupted", 1, "", [](TTask& t) { t.ReportCancel(); }, "Прервано", "Закрыть"},
        {"an error", 1, "",
         [](TTask& t) {
             ComPtr<IError> e(new TTextError("сбой"));
             t.ReportError(e.Get());
         },
         "Ошибка", "Закрыть"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCountingTask* last = nullptr;
        for (int i = 0; i < c.tasks; ++i) {
            last = &NewTask("Задача");
            last->SetResultText(c.resultText);
            last->Activate(0);
        }
        std::string state, button;
        // Has to be queued before the report, which does not return until the button is pressed.
        PressSyncWhenShown(&state, &button);
        c.report(*last);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(button, c.button);
        ASSERT_TRUE(Form());
        EXPECT_FALSE(Form()->SyncTime()) << "the result display is reset";
        EXPECT_TRUE(Form()->CancelButton()->isEnabled());
        // The press ends only the display: the task is back in its running state and still on the
        // list.
        EXPECT_EQ(listener_->Tasks().back()->State(), TTaskState::tsRunning);
        // Destroying an active task takes it off the listener, so the window goes without a
        // Deactivate.
        tasks_.clear();
        EXPECT_EQ(Form(), nullptr);
    }
}

// With the box checked the result needs no press. No timer is queued, so a wait in Sync would
// never end.
TEST_F(TaskListener, CloseByFinishCheckedDoesNotWait) {
    TCountingTask& task = NewTask();
    task.SetShowContin(true);
    task.Activate(0);
    ASSERT_TRUE(Form());
    Form()->UpdateView(true);
    EXPECT_FALSE(Form()->AutoContinue()->isHidden());
    Form()->AutoContinue()->setChecked(true);
    task.Sync();  // returns without a press
    EXPECT_FALSE(Form()->SyncTime());
}

// The kernel's user is no administrator here; the interruptible flag alone allows the question. A
// No leaves the task untouched, a Yes cancels it once and takes it off the list.
TEST_F(TaskListener, CancelAsksTheCurrentOperationOfAnInterruptibleTask) {
    TCountingTask& task = NewTask();
    task.SetInterruptible(true);
    task.Activate(0);
    answer_ = false;
    listener_->DoUserCancel();
    EXPECT_EQ(questions_, std::vector<std::string>{"Прервать выполнение текущей операции"});
    EXPECT_EQ(task.cancels, 0);
    answer_ = true;
    listener_->DoUserCancel();
    EXPECT_EQ(task.cancels, 1);
    EXPECT_TRUE(listener_->Tasks().empty());
}

TEST_F(TaskListener, TheCloseCommandAsksWhileTasksRunAndEndsAResultDisplay) {
    kernel_->admin = true;
    TCountingTask& task = NewTask();
    task.Activate(0);
    ASSERT_TRUE(Form());
    answer_ = false;
    Form()->close();
    EXPECT_EQ(questions_, std::vector<std::string>{"Прервать выполнение текущей операции"});
    EXPECT_EQ(task.cancels, 0) << "the close command ends no task by itself";
    EXPECT_TRUE(Form()->isVisible());
    // Sync starts from a result of 0, so what ends its wait is the close queued below.
    Form()->SetModalResult(0);
    // Runs inside the wait of Sync, where closing acts as the button does: the count of questions
    // stays at 1 and nothing is cancelled.
    QTimer::singleShot(0, [this] { Form()->close(); });
    task.Sync();  // ended by the close command, as Close would
    EXPECT_EQ(questions_.size(), 1u) << "no question while a result is shown";
    EXPECT_EQ(task.cancels, 0);
    EXPECT_FALSE(Form()->SyncTime());
}

// Both grounds for a cancel are absent, the administrator's role and the interruptible flag, so
// the command ends before it asks.
TEST_F(TaskListener, NoQuestionForAUserWithoutRightsOrAnInterruptibleTask) {
    TCountingTask& task = NewTask();
    task.Activate(0);
    listener_->DoUserCancel();
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(task.cancels, 0);
}

TEST_F(TaskListener, ATaskEndingDuringTheQuestionLeavesTheWindowToTheDelayedEvent) {
    kernel_->admin = true;
    TCountingTask& outer = NewTask("Внешняя");
    TCountingTask& inner = NewTask("Внутренняя");
    outer.Activate(0);
    inner.Activate(0);
    // Starts at -1 so that the check for 0 also fails if the hook never ran.
    int repeated = -1;
    bool asked = false;
    onQuestion = [&] {
        // Only the first question acts; a nested one would otherwise end the inner task again and
        // recurse.
        if (std::exchange(asked, true)) return;
        inner.Deactivate();  // the inner task ends on its own meanwhile
        // A second press while the question is open does nothing.
        const size_t before = questions_.size();
        listener_->DoUserCancel();
        repeated = static_cast<int>(questions_.size() - before);
    };
    listener_->DoUserCancel();
    EXPECT_EQ(repeated, 0);
    // The Yes reaches the task still on the list; the one that left it during the question must
    // not be cancelled afterwards.
    EXPECT_EQ(outer.cancels, 1);
    EXPECT_EQ(inner.cancels, 0) << "it had ended";
    EXPECT_TRUE(listener_->Tasks().empty());
    // The last task ended while the cancel command was still at work with the window, so it is
    // only hidden there and freed later from the event loop.
    ASSERT_NE(Form(), nullptr) << "not freed under the question";
    EXPECT_FALSE(Form()->isVisible());
    const QDeadlineTimer deadline(10000);
    while (Form() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Form(), nullptr) << "event 1 frees it";
}

TEST_F(TaskListener, TheDelayedEventSparesAWindowWithNewTasks) {
    TCountingTask& task = NewTask();
    task.Activate(0);
    TTaskWaitForm* form = Form();
    // Puts the window into the state it has during a question, so that the end of its last task
    // does not free it.
    form->SetDelayedFree(true);
    task.Deactivate();
    ASSERT_EQ(Form(), form);
    NewTask().Activate(0);
    bool done = false;
    // The event is delivered directly, after a new task has taken over the same window. It counts
    // as handled, but must leave the window alone.
    listener_->HandleEvent(1, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(Form(), form);
    // Taken back so that the window goes with its task at teardown instead of waiting for another
    // event.
    form->SetDelayedFree(false);
}

// Only windows that were enabled may be counted and enabled again: of the two shown here that is
// one, and the other stays disabled as it was before.
TEST_F(TaskListener, TheModalDisplayGivesBackExactlyTheWindowsItDisabled) {
    QWidget open, disabledBefore;
    open.show();
    disabledBefore.setEnabled(false);
    disabledBefore.show();
    TCountingTask& task = NewTask();
    task.Activate(0);
    ASSERT_TRUE(Form());
    EXPECT_FALSE(open.isEnabled());
    EXPECT_EQ(Form()->DisabledWindows(), 1);
    task.Deactivate();
    EXPECT_TRUE(open.isEnabled());
    EXPECT_FALSE(disabledBefore.isEnabled());
}

TEST_F(TaskListener, IdleSurvivesATaskEndingInTheEventsItProcesses) {
    TCountingTask& task = NewTask();
    task.Activate(0);
    // Fires among the events that Idle processes, so the task and its window end while Idle is
    // still on the stack.
    QTimer::singleShot(0, [&] { task.Deactivate(); });
    const QDeadlineTimer deadline(10000);
    while (task.IsActive() && !deadline.hasExpired()) {
        // The current task is fetched anew in each pass, as it may have ended in the last one; the
        // reference keeps the descriptor alive through its own Idle.
        ComPtr<ITaskDescriptor> d;
        listener_->GetCurrentTask(d.Put());
        if (!d) break;
        d->Idle();
    }
    EXPECT_FALSE(task.IsActive());
    EXPECT_EQ(Form(), nullptr);
}

// Both kinds of line break split the text and empty pieces are dropped: the blank line in the
// second call and the break at the end of the third add nothing, so three calls give six lines.
TEST_F(TaskListener, TheLogPaneTakesLinesAndCollapses) {
    TCountingTask& task = NewTask();
    task.Activate(0);
    task.AppendLogLine("один\r\nдва\r\nтри");
    task.AppendLogLine("четыре\n\nпять");
    task.AppendLogLine("шесть\r\n");
    ASSERT_TRUE(Form());
    EXPECT_EQ(Form()->Log()->toPlainText().toStdString(), "один\nдва\nтри\nчетыре\nпять\nшесть");
    EXPECT_TRUE(Form()->ToggleLog()->isVisible());
    EXPECT_EQ(Form()->ToggleLog()->text().toStdString(), "^^^");
    EXPECT_EQ(Form()->ToggleLog()->toolTip().toStdString(), "Показать/скрыть лог");
    const int expanded = Form()->height();
    task.CollapseLog();
    EXPECT_EQ(Form()->ToggleLog()->text().toStdString(), "·····");
    EXPECT_LT(Form()->height(), expanded);
    Form()->ToggleLog()->click();
    EXPECT_EQ(Form()->ToggleLog()->text().toStdString(), "^^^");
    EXPECT_GT(Form()->height(), Form()->minimumHeight());
}

TEST_F(TaskListener, TheWidthIsKeptInItsTopic) {
    TMemoryTaggedWriter w;
    w.PutInt(1, 640);
    // The width is stored as an integer under tag 1, and has to be in place before the first
    // Activate creates the window.
    kernel_->config->topics["WaitWindow"] = w.ToByteArray();
    TCountingTask& task = NewTask();
    task.Activate(0);
    ASSERT_TRUE(Form());
    EXPECT_EQ(Form()->width(), 640);
    Form()->resize(720, Form()->height());
    // The resized width is written when the window goes, so the topic is read only after this.
    task.Deactivate();
    TMemoryTaggedReader r(kernel_->config->topics["WaitWindow"]);
    ASSERT_EQ(r.NextTag(), 1u);
    EXPECT_EQ(r.GetInt(), 720);
    kernel_->config->topics["WaitWindow"] = {1, 2, 3};  // damaged: the default width, no error
    NewTask().Activate(0);
    ASSERT_TRUE(Form());
    EXPECT_GE(Form()->width(), 500);
}

// The strict flag hides the button from a plain user only, the hide flag from an administrator
// too. The enabled state is compared only where the button is visible.
TEST_F(TaskListener, CancelButtonFollowsTheTaskFlags) {
    const struct {
        const char* name;
        bool admin, strict, hide;
        bool visible, enabled;
    } cases[] = {{"plain", false, false, false, true, true},
                 {"strict hides it from a user", false, true, false, false, true},
                 {"an administrator still sees it", true, true, false, true, true},
                 {"the first task hides it", true, false, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kernel_->admin = c.admin;
        TCountingTask& task = NewTask("Т");
        task.SetStrictCancel(c.strict);
        task.SetHideCancel(c.hide);
        task.Activate(0);
        ASSERT_TRUE(Form());
        Form()->UpdateView(true);
        // Asks for the button's own hidden flag, which does not depend on whether its window is on
        // the screen.
        EXPECT_EQ(!Form()->CancelButton()->isHidden(), c.visible);
        if (c.visible) {
            EXPECT_EQ(Form()->CancelButton()->isEnabled(), c.enabled);
        }
        tasks_.clear();
    }
}

// A row follows its own task's delay: the inner one is missing at 0 of its 1000 ms and appears at
// 1000, while the title stays with the outer task.
TEST_F(TaskListener, RowsShowOnlyOnceTheirDelayHasPassed) {
    TCountingTask& outer = NewTask("Внешняя");
    outer.Activate(0);
    TCountingTask& inner = NewTask("Внутренняя");
    inner.Activate(1000);
    ASSERT_TRUE(Form());
    Form()->UpdateView(false);
    EXPECT_EQ(Form()->RowCount(), 1);
    now_ += 1000;
    Form()->UpdateView(false);
    EXPECT_EQ(Form()->RowCount(), 2);
    EXPECT_EQ(Form()->windowTitle().toStdString(), "Внешняя") << "the outer task names the window";
    // Renders the window into an image, which runs the painting of the rows; the picture itself is
    // not compared.
    Form()->grab();  // paints both rows
    now_ += 61000;
    Form()->UpdateView(true);
    // 1000 + 61000 = 62000 ms since the outer task was activated, which is 01:02.
    EXPECT_EQ(Form()->TimeLabel()->text().toStdString(), "01:02") << "since the first task";
}

}  // namespace
}  // namespace kiv
