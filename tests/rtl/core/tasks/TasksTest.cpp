/*
 * Checks the task stack, single tasks and their link to the wait window. Server replies are built
 * as tagged streams and passed to ProcessRequestState, which updates the current task, enters or
 * leaves nested ones and says whether anything visible changed. A task becomes active by asking
 * its listener for a descriptor; from then on log lines and notifications go to that descriptor,
 * and before that lines are kept in the task. The fake descriptor writes what it is told into a
 * Shown record that outlives it, so tests can look after the task has gone. Descriptors also count
 * client waits, the global count that holds back modal forms.
 */
#include "rtl/core/tasks/Tasks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "../../tools/QtApplication.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/sync/DelayedEvents.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

using namespace kiv;

namespace {

// Registered during static initialisation, before any test runs; googletest takes over the
// environment and deletes it. The variable exists only to have the registration executed.
[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QCoreApplication>);

// What a wait window would be told, one record per descriptor.
struct Shown {
    TTaskType type;
    ITask* task;
    int32_t delay;
    std::vector<size_t> logCalls;  // size of each AppendLog call
    std::vector<std::string> lines;
    int invalidates = 0, syncs = 0, cancels = 0, errors = 0, collapses = 0, idles = 0;
    // Set by the descriptor's destructor, so it tells that the task gave up its last reference.
    bool released = false;
};

class FakeDescriptor : public TImplements<TInterfacedObject, ITaskDescriptor> {
public:
    // The wait is counted for exactly the descriptor's lifetime; the destructor takes it back, so
    // a leaked descriptor would leave modal forms blocked for later tests.
    explicit FakeDescriptor(Shown& s) : s_(s) { EnterClientWaiting(); }
    ~FakeDescriptor() override {
        s_.released = true;
        LeaveClientWaiting();
    }
    void AppendLog(const std::vector<std::string>& lines) noexcept override {
        s_.logCalls.push_back(lines.size());
        s_.lines.insert(s_.lines.end(), lines.begin(), lines.end());
    }
    void CollapseLog() noexcept override { ++s_.collapses; }
    bool ShowWaitWindow() noexcept override { return false; }
    void Idle() noexcept override { ++s_.idles; }
    void Invalidate() noexcept override { ++s_.invalidates; }
    void Sync() noexcept override { ++s_.syncs; }
    void ReportError(IError*) noexcept override { ++s_.errors; }
    void ReportCancel() noexcept override { ++s_.cancels; }

private:
    Shown& s_;
};

// Counts a client wait for every descriptor it hands out, as the wait window does.
class FakeListener : public TImplements<TInterfacedObject, ITaskListener> {
public:
    HRESULT CreateTaskDescriptor(TTaskType type, ITask* task, int32_t delay, ITaskDescriptor** out) noexcept override {
        shown.push_back(std::make_unique<Shown>(Shown{type, task, delay, {}, {}}));
        *out = new FakeDescriptor(*shown.back());
        (*out)->AddRef();
        // The reference added above belongs to the caller, whose release ends the descriptor.
        return S_OK;
    }
    HRESULT GetCurrentTask(ITaskDescriptor** out) noexcept override {
        *out = nullptr;
        return S_OK;
    }
    // Each record is allocated on its own, because descriptors and tests hold references to it
    // that must stay valid when the vector grows.
    std::vector<std::unique_ptr<Shown>> shown;
};

class TasksTest : public ::testing::Test {
protected:
    // Must come before tasks: the TTasks constructor calls the factory at once for the root, and
    // the factory reads this member. It is also destroyed after the tasks that use it.
    ComPtr<FakeListener> listener{new FakeListener()};
    TTasks tasks{nullptr, [this] { return std::make_unique<TTask>(TTaskType::ttServer, listener); }};
};

std::vector<uint8_t> Bytes(TMemoryTaggedWriter& w) { return w.ToByteArray(); }

TEST_F(TasksTest, ANestedTaskWithItsCaptionThenBackToTheOuterOne) {
    TMemoryTaggedWriter w;
    // Item 11 enters a nested task and 12 leaves it, so the caption in between belongs to the
    // nested one and the root is current again at the end.
    w.PutEmpty(11);
    w.PutString(1, "Шаг");
    w.PutEmpty(12);
    TRequestStateResult r = tasks.ProcessRequestState(Bytes(w));
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(tasks.Count(), 1);
    EXPECT_EQ(tasks.Current(), tasks.Root());
}

TEST_F(TasksTest, WhatCountsAsAChange) {
    TTask* t = tasks.Current();
    t->SetCaptionD("По умолчанию");
    // The cases share one task and build on each other, so their order matters. A new range counts
    // as a change only once the position is not 0: minimum 10 is ignored at position 0, but
    // minimum 5 after position 20 is a change. Texts count when what is shown differs, so a
    // caption equal to the default, or an empty one that falls back to it, does not.
    const struct {
        const char* what;
        std::function<void(TMemoryTaggedWriter&)> put;
        bool changed;
    } cases[] = {
        {"new minimum while the position is 0", [](auto& w) { w.PutInt(4, 10); }, false},
        {"new maximum while the position is 0", [](auto& w) { w.PutInt(5, 50); }, false},
        {"new position", [](auto& w) { w.PutInt(6, 20); }, true},
        {"same position", [](auto& w) { w.PutInt(6, 20); }, false},
        {"new minimum", [](auto& w) { w.PutInt(4, 5); }, true},
        {"same minimum", [](auto& w) { w.PutInt(4, 5); }, false},
        {"new maximum", [](auto& w) { w.PutInt(5, 60); }, true},
        {"caption equal to its default", [](auto& w) { w.PutString(1, "По умолчанию"); }, false},
        {"empty caption", [](auto& w) { w.PutString(1, ""); }, false},
        {"new caption", [](auto& w) { w.PutString(1, "Загрузка"); }, true},
        {"new text", [](auto& w) { w.PutString(2, "текст"); }, true},
        {"same text", [](auto& w) { w.PutString(2, "текст"); }, false},
        {"new instruction", [](auto& w) { w.PutString(8, "ждите"); }, true},
        {"result text", [](auto& w) { w.PutString(16, "готово"); }, false},
        {"unknown tag", [](auto& w) { w.PutInt(9, 1); }, false},
        {"a log line", [](auto& w) { w.PutString(3, "строка"); }, true},
    };
    for (const auto& c : cases) {
        TMemoryTaggedWriter w;
        c.put(w);
        EXPECT_EQ(tasks.ProcessRequestState(Bytes(w)).changed, c.changed) << c.what;
    }
    EXPECT_EQ(t->GetCaption(), "Загрузка");
    // The last values sent win, including those that were not reported as a change when they
    // arrived.
    EXPECT_EQ(t->GetProgressMin(), 5);
    EXPECT_EQ(t->GetProgressMax(), 60);
    EXPECT_EQ(t->GetResultText(), "готово");
    EXPECT_EQ(t->GetInstruction(), "ждите");
}

TEST_F(TasksTest, LogLinesReachAnActiveTaskInBatches) {
    TTask* t = tasks.Current();
    t->Activate(0);
    Shown& s = *listener->shown.at(0);

    TMemoryTaggedWriter big;
    for (int i = 0; i < 1025; ++i) big.PutString(3, "l" + std::to_string(i));
    std::vector<std::string> logged;
    tasks.ProcessRequestState(Bytes(big), [&](const std::string& l) { logged.push_back(l); });
    // All lines of one reply arrive in a single call, however many there are; the next reply makes
    // a call of its own.
    EXPECT_EQ(s.logCalls, (std::vector<size_t>{1025}));
    EXPECT_EQ(logged.size(), 1025u);
    EXPECT_EQ(s.lines.back(), "l1024");

    TMemoryTaggedWriter small;
    for (int i = 0; i < 10; ++i) small.PutString(3, "m");
    tasks.ProcessRequestState(Bytes(small));
    EXPECT_EQ(s.logCalls, (std::vector<size_t>{1025, 10}));
}

TEST_F(TasksTest, LinesOfAnInactiveTaskWaitForItsActivation) {
    TMemoryTaggedWriter w;
    for (int i = 0; i < 10; ++i) w.PutString(3, "x");
    tasks.ProcessRequestState(Bytes(w));
    TTask* t = tasks.Current();
    // Nothing was shown and no descriptor was requested, yet the ten lines are kept. With "y" they
    // make the eleven that activation passes on in one call.
    EXPECT_EQ(t->PendingLines(), 10u);
    EXPECT_TRUE(listener->shown.empty());
    t->AppendLogLine("y");
    t->Activate(250);
    ASSERT_EQ(listener->shown.size(), 1u);
    EXPECT_EQ(listener->shown[0]->delay, 250);
    EXPECT_EQ(listener->shown[0]->type, TTaskType::ttServer);
    EXPECT_EQ(listener->shown[0]->task, t);
    EXPECT_EQ(listener->shown[0]->logCalls, (std::vector<size_t>{11}));
    t->AppendLogLine("z");  // active: at once
    EXPECT_EQ(listener->shown[0]->logCalls, (std::vector<size_t>{11, 1}));
}

TEST_F(TasksTest, TheStack) {
    EXPECT_EQ(tasks.Count(), 1);
    try {
        // Only the root is on the stack, and it can't be left.
        tasks.Leave();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Tasks stack underflow");
    }
    // A nested task is activated on entry only when the outer one is active; otherwise the delay
    // of 100 has no effect.
    TTask* inner = tasks.Enter(100);
    EXPECT_FALSE(inner->IsActive());  // the root is not active
    EXPECT_EQ(tasks.Leave(), tasks.Root());

    tasks.Root()->Activate(0);
    inner = tasks.Enter(100);
    EXPECT_TRUE(inner->IsActive());
    EXPECT_EQ(listener->shown.back()->delay, 100);
    tasks.Leave();
    EXPECT_TRUE(listener->shown.back()->released);  // freeing the task ends its display

    // The root is made by the factory at once: a factory that makes nothing fails there.
    EXPECT_THROW(TTasks(nullptr, [] { return std::unique_ptr<TTask>(); }), EAssertionFailed);
    // An empty function is caught by the same assertion, not by the exception std::function throws
    // when it is called.
    EXPECT_THROW(TTasks(nullptr, TCreateTaskFunc()), EAssertionFailed);
}

TEST_F(TasksTest, OperationsActivateOrForward) {
    TTask* t = tasks.Current();
    t->Invalidate();
    t->Idle();
    t->CollapseLog();
    EXPECT_TRUE(listener->shown.empty());  // nothing to forward to
    // Unlike the three calls above, Sync activates an inactive task, with no delay.
    t->Sync();
    ASSERT_EQ(listener->shown.size(), 1u);
    Shown& s = *listener->shown[0];
    EXPECT_EQ(s.delay, 0);
    t->ReportCancel();
    t->ReportError(nullptr);
    t->Idle();
    t->CollapseLog();
    t->SetIcon(3);
    EXPECT_EQ(listener->shown.size(), 1u);  // one descriptor for the task's life
    // One each of sync, cancel, error, idle and collapse. The Idle and CollapseLog made before
    // activation were dropped, not queued, otherwise the sum would be 7.
    EXPECT_EQ(s.syncs + s.cancels + s.errors + s.idles + s.collapses, 5);
    // This one comes from SetIcon; the Invalidate made before activation was dropped as well.
    EXPECT_EQ(s.invalidates, 1);
    t->Cancel();
    EXPECT_FALSE(t->IsActive());
    EXPECT_TRUE(s.released);
}

TEST_F(TasksTest, ClearKeepsDefaultsAndFlags) {
    TTask* t = tasks.Current();
    t->SetCaption("c");
    t->SetCaptionD("cd");
    t->SetIconD(4);
    t->SetIcon(9);
    t->SetHideCancel(true);
    t->SetShowContin(true);
    t->SetProgressMin(3);
    t->SetProgressPos(7);
    t->SetOnAction([](ITask*) {});
    t->SetResultText("r");
    t->AppendLogLine("pending");
    // Caption and icon fall back to their defaults, and the progress to 0 in the range 0 to 100.
    // The action and the pending lines are dropped, while the result text stays readable.
    t->Clear();
    EXPECT_EQ(t->GetCaption(), "cd");
    EXPECT_EQ(t->GetIcon(), 4);
    EXPECT_FALSE(t->HideCancelButton());
    EXPECT_TRUE(t->CanAutoContinue());
    EXPECT_FALSE(t->OnAction());
    EXPECT_EQ(t->GetResultText(), "r");
    EXPECT_EQ(t->PendingLines(), 0u);
    EXPECT_EQ(t->GetProgressMin(), 0);
    EXPECT_EQ(t->GetProgressMax(), 100);
    EXPECT_EQ(t->GetProgressPos(), 0);
}

TEST_F(TasksTest, Progress) {
    TTask* t = tasks.Current();
    // The fraction is (pos - min) / (max - min), for example (150 - 100) / (200 - 100) = 0.5. An
    // empty range gives 0, not a division by zero. The full int32 range has a width of 4294967295,
    // which does not fit in 32 bits, so the difference has to be taken in a wider type.
    const struct {
        int32_t min, max, pos;
        double fraction;
    } cases[] = {
        {0, 0, 0, 0}, {0, 200, 50, 0.25}, {100, 200, 150, 0.5}, {0, 100, 100, 1}, {INT32_MIN, INT32_MAX, INT32_MAX, 1},
        {5, 5, 9, 0}};
    for (const auto& c : cases) {
        t->SetProgressMin(c.min);
        t->SetProgressMax(c.max);
        t->SetProgressPos(c.pos);
        EXPECT_DOUBLE_EQ(t->GetProgress(), c.fraction) << c.min << ".." << c.max << " at " << c.pos;
    }
}

TEST_F(TasksTest, ModalFormsAreHeldBackWhileAWaitRuns) {
    EXPECT_FALSE(IsClientWaiting());
    EXPECT_NO_THROW(CheckCanShowModal());
    tasks.Current()->Activate(0);  // the wait window counts one client wait
    EXPECT_TRUE(IsClientWaiting());
    try {
        CheckCanShowModal();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Нельзя запускать модальные формы во время работы окна хода выполнения задач");
    }
    tasks.Current()->Deactivate();
    EXPECT_FALSE(IsClientWaiting());
    // A leave without an enter is refused, and the count must not drop below zero, or the next
    // wait would go unnoticed.
    EXPECT_THROW(LeaveClientWaiting(), EAssertionFailed);
    EXPECT_FALSE(IsClientWaiting());
}

// A wait window as the main program has one: a client wait for every task it shows, and the
// window freed through a delayed event once the last task has gone.
class WaitWindow : public TImplements<TInterfacedObject, ITaskListener, IEventListener> {
public:
    class Descriptor : public TImplements<TInterfacedObject, ITaskDescriptor> {
    public:
        explicit Descriptor(WaitWindow* w) : w_(w) { EnterClientWaiting(); }
        ~Descriptor() override {
            LeaveClientWaiting();
            // The window is not closed on the spot: a delayed event is set, which leaves time for
            // another task to reuse it.
            if (--w_->shown == 0) SetDelayedEvent(w_, 1, 100);
        }
        void AppendLog(const std::vector<std::string>&) noexcept override {}
        void CollapseLog() noexcept override {}
        bool ShowWaitWindow() noexcept override { return false; }
        void Idle() noexcept override {}
        void Invalidate() noexcept override {}
        void Sync() noexcept override {}
        void ReportError(IError*) noexcept override {}
        void ReportCancel() noexcept override {}

    private:
        WaitWindow* w_;
    };

    HRESULT CreateTaskDescriptor(TTaskType, ITask*, int32_t, ITaskDescriptor** out) noexcept override {
        ++shown;
        windowExists = true;
        *out = new Descriptor(this);
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT GetCurrentTask(ITaskDescriptor** out) noexcept override {
        *out = nullptr;
        return S_OK;
    }
    void HandleEvent(int32_t, bool&) override {
        // The count is looked at again, since a new task may have been shown between setting the
        // event and its arrival.
        if (shown == 0) windowExists = false;
    }

    int shown = 0;
    bool windowExists = false;
};

TEST(TasksOnTheEventLoop, TheWaitWindowGoesAfterTheLastTask) {
    // A clock under the test's control: the timer ticks every millisecond of real time, but
    // whether an event is due depends on this value.
    uint32_t now = 5000;
    TDelayedEventsEnvironment env;
    env.tickCount = [&] { return now; };
    env.timerIntervalMs = 1;
    SetDelayedEventsEnvironment(env);
    // Runs the event loop until the condition holds, for at most a second of real time, so a
    // failure ends the test and does not hang it.
    auto pumpUntil = [](const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    };

    // Declared outside the block because the descriptors keep a plain pointer to it and the
    // delayed event arrives after the tasks are gone.
    ComPtr<WaitWindow> window(new WaitWindow());
    {
        TTasks tasks(nullptr, [&] { return std::make_unique<TTask>(TTaskType::ttClient, window); });
        tasks.Root()->Activate(0);
        tasks.Enter(0);
        EXPECT_EQ(window->shown, 2);
        EXPECT_THROW(CheckCanShowModal(), Exception);
        tasks.Leave();
        EXPECT_TRUE(IsClientWaiting());
    }
    // Leaving the block freed the root and with it the last descriptor, so the wait is over
    // although the window still exists.
    EXPECT_FALSE(IsClientWaiting());
    EXPECT_NO_THROW(CheckCanShowModal());
    EXPECT_TRUE(window->windowExists);  // not before its delay
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->windowExists);
    // 200 is past the event's delay of 100, so the next tick of the timer may deliver it.
    now += 200;
    EXPECT_TRUE(pumpUntil([&] { return !window->windowExists; }));
    // The clock function refers to the local variable now, so it must be replaced before the test
    // returns.
    SetDelayedEventsEnvironment({});
}

}  // namespace
