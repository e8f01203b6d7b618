/*
 * Checks delayed events by running a real Qt event loop with a 1 ms timer while the time the
 * dispatcher reads is a plain counter. The fixture plugs that counter and an error collector into
 * the environment, so real time makes the timer tick and only the tests make events fall due. A
 * listener records each call with its fake time, and the tests schedule, move the counter, pump
 * the loop and then look at the recorded calls.
 */
#include "rtl/tools/sync/DelayedEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <functional>
#include <thread>
#include <vector>

#include "../QtApplication.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvSystem.h"

using namespace kiv;

namespace {

// The initializer runs before main, so the application is registered before the tests start.
// GoogleTest owns the environment, hence the pointer is never deleted here.
[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QCoreApplication>);

struct Call {
    int32_t cookie;
    uint32_t at;
};

class Listener : public TImplements<TInterfacedObject, IEventListener> {
public:
    std::function<void(int32_t, bool&)> onEvent;
    std::vector<Call> calls;
    // Must be set before the first event arrives: HandleEvent reads through it without a check.
    uint32_t* clock = nullptr;
    void HandleEvent(int32_t cookie, bool& done) override {
        // done comes in as true, so a listener that leaves it alone is called once; setting it to
        // false keeps the event.
        EXPECT_TRUE(done);
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        // Recorded before onEvent runs, so calls.size() inside a callback already counts the
        // current call: 1 means the first.
        calls.push_back({cookie, *clock});
        if (onEvent) onEvent(cookie, done);
    }
};

class DelayedEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDelayedEventsEnvironment env;
        env.tickCount = [this] { return now; };
        env.timerIntervalMs = 1;
        env.handleException = [this](std::exception_ptr e) { errors.push_back(exception2string(e)); };
        SetDelayedEventsEnvironment(env);
        listener->clock = &now;
    }
    // The environment's lambdas capture this fixture, so they are replaced before it is destroyed,
    // after the listener's events are gone and the loop has run once more.
    void TearDown() override {
        RemoveDelayedEvent(listener.Get());
        Pump(5);
        SetDelayedEventsEnvironment({});
    }
    // Runs the event loop for a few real milliseconds: several timer ticks at the same fake time.
    static void Pump(int ms = 8) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Runs the event loop until the condition holds, at most a second.
    static bool PumpUntil(const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    }
    // Moves the fake clock on in steps of 50 ms, with two timer ticks at least after each (a
    // listener of its own counts them).
    void Advance(uint32_t ms) {
        ComPtr<Listener> ticker(new Listener());
        ticker->clock = &now;
        ticker->onEvent = [](int32_t, bool& done) { done = false; };
        SetDelayedEvent(ticker.Get(), 0, 0);
        // Whole steps only: Advance(120) would move the clock by 150.
        for (uint32_t done = 0; done < ms; done += 50) {
            now += 50;
            const size_t ticks = ticker->calls.size();
            // Waiting for the second call lets the timer come round again after the step, so a
            // listener due now is not missed merely because the ticker was called before it.
            EXPECT_TRUE(PumpUntil([&] { return ticker->calls.size() >= ticks + 2; }));
        }
        RemoveDelayedEvent(ticker.Get());
    }

    uint32_t now = 100000;
    ComPtr<Listener> listener{new Listener()};
    std::vector<std::string> errors;
};

TEST_F(DelayedEventsTest, AOneShotEventFiresAfterItsDelayAndTheTimerStops) {
    SetDelayedEvent(listener.Get(), 1, 200);
    Pump();
    EXPECT_TRUE(listener->calls.empty());
    ASSERT_NE(TEventDispatcher::Instance(), nullptr);
    EXPECT_TRUE(TEventDispatcher::Instance()->TimerActive());
    // 150 of the 200 ms have passed, so nothing is due; the next step makes it 210.
    now += 150;
    Pump();
    EXPECT_TRUE(listener->calls.empty());
    now += 60;
    ASSERT_TRUE(PumpUntil([&] { return !listener->calls.empty(); }));
    Pump();
    ASSERT_EQ(listener->calls.size(), 1u);
    EXPECT_EQ(listener->calls[0].cookie, 1);
    // Polled, as the timer need not have stopped by the time the call is seen.
    EXPECT_TRUE(PumpUntil([] { return !TEventDispatcher::Instance()->TimerActive(); }));
}

TEST_F(DelayedEventsTest, TheSameCookieReplacesAnotherOneAdds) {
    SetDelayedEvent(listener.Get(), 1, 100);
    SetDelayedEvent(listener.Get(), 1, 300);
    // Had the 100 ms request survived, it would have fired by now. The replacement is due after
    // 300 ms, inside the next Advance, which ends at 350.
    Advance(200);
    EXPECT_TRUE(listener->calls.empty());
    Advance(150);
    ASSERT_EQ(listener->calls.size(), 1u);

    listener->calls.clear();
    SetDelayedEvent(listener.Get(), 1, 100);
    SetDelayedEvent(listener.Get(), 2, 100);
    Advance(200);
    ASSERT_EQ(listener->calls.size(), 2u);
    // Only the difference is checked, so the order of two events due together is left open.
    EXPECT_NE(listener->calls[0].cookie, listener->calls[1].cookie);
}

TEST_F(DelayedEventsTest, AListenerThatStaysFiresEveryPeriodUntilRemoved) {
    listener->onEvent = [](int32_t, bool& done) { done = false; };
    const uint32_t start = now;
    SetDelayedEvent(listener.Get(), 7, 200);
    Advance(1000);
    // With 50 ms steps a period of 200 shows up as 200 to 300 ms: firing at 250, 500, 750 and 1000
    // gives four calls, and the bounds leave one either way.
    ASSERT_GE(listener->calls.size(), 3u);
    ASSERT_LE(listener->calls.size(), 5u);
    // Strictly more than the delay: at exactly 200 ms the event has not fired yet.
    EXPECT_GT(listener->calls[0].at - start, 200u);
    for (size_t i = 1; i < listener->calls.size(); ++i) {
        EXPECT_GE(listener->calls[i].at - listener->calls[i - 1].at, 200u);
        EXPECT_LE(listener->calls[i].at - listener->calls[i - 1].at, 300u);
    }
    RemoveDelayedEvent(listener.Get());
    const size_t count = listener->calls.size();
    Advance(500);
    EXPECT_EQ(listener->calls.size(), count);
    // Looked at only after Advance has removed its ticker, which would itself keep the timer
    // running.
    EXPECT_TRUE(PumpUntil([] { return !TEventDispatcher::Instance()->TimerActive(); }));
}

TEST_F(DelayedEventsTest, DelayZeroFiresAtEveryTickUntilDone) {
    // The clock stands still here, so the ticks alone bring the calls; the fourth sets done and
    // ends the event.
    listener->onEvent = [this](int32_t, bool& done) { done = listener->calls.size() >= 4; };
    SetDelayedEvent(listener.Get(), 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return listener->calls.size() >= 4; }));
    Pump();
    EXPECT_EQ(listener->calls.size(), 4u);
}

TEST_F(DelayedEventsTest, AnErrorOfAListenerGoesToTheHandlerAndTheEventStays) {
    listener->onEvent = [this](int32_t, bool&) {
        // done is still true when this throws, yet a second call follows: the exception keeps the
        // event. That call returns normally and ends it.
        if (listener->calls.size() == 1) throw Exception("listener failed");
    };
    ComPtr<Listener> other(new Listener());
    other->clock = &now;
    SetDelayedEvent(listener.Get(), 1, 0);
    SetDelayedEvent(other.Get(), 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return listener->calls.size() == 2; }));
    Pump();
    EXPECT_EQ(listener->calls.size(), 2u);
    EXPECT_EQ(other->calls.size(), 1u);  // the dispatcher went on
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("listener failed"), std::string::npos);
}

TEST_F(DelayedEventsTest, AListenerMaySchedule) {
    // One shot that asks for one more run while it runs: the second request is kept.
    listener->onEvent = [this](int32_t, bool&) {
        if (listener->calls.size() == 1) SetDelayedEvent(listener.Get(), 1, 100);
    };
    SetDelayedEvent(listener.Get(), 1, 100);
    // Fires at 150 ms and asks again from there, so the second run is due after 250, beyond this
    // Advance, which ends at 200.
    Advance(200);
    ASSERT_EQ(listener->calls.size(), 1u);
    Advance(200);
    EXPECT_EQ(listener->calls.size(), 2u);
    Advance(300);
    EXPECT_EQ(listener->calls.size(), 2u);
}

TEST_F(DelayedEventsTest, OtherThreadsMayScheduleOnceTheDispatcherExists) {
    SetDelayedEvent(listener.Get(), 1, 0);  // makes the dispatcher on this thread
    ASSERT_TRUE(PumpUntil([&] { return listener->calls.size() == 1; }));
    // Joined before Advance, so the request is in place and no other thread is using now while it
    // changes.
    std::thread([this] { SetDelayedEvent(listener.Get(), 9, 100); }).join();
    Advance(200);
    ASSERT_EQ(listener->calls.size(), 2u);
    EXPECT_EQ(listener->calls[1].cookie, 9);  // and it ran on the GUI thread (checked on the call)
}

TEST_F(DelayedEventsTest, ReleasedAfterTheLastOneShot) {
    ComPtr<Listener> l(new Listener());
    l->clock = &now;
    SetDelayedEvent(l.Get(), 1, 0);
    EXPECT_EQ(l->RefCount(), 2);  // the dispatcher holds one
    ASSERT_TRUE(PumpUntil([&] { return l->calls.size() == 1; }));
    // The dispatcher gives up its reference once the event is done, leaving just the test's own.
    EXPECT_EQ(l->RefCount(), 1);
}

}  // namespace
