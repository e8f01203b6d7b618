/*
 * Exercises a mutex that its holder may enter again, the line it logs after a long wait, and
 * events waited for while such a mutex is held. The mutex tests replace the clock with a counter
 * that the test moves, so a wait of 1001 ms costs no real time; tests that depend on real sleeping
 * take that counter out first. An EventWait holds the mutex, lets it go while it sleeps and has it
 * again afterwards. Threads are brought into step by watching for a state, such as waiting for a
 * lock or being asleep, rather than by guessed delays.
 */
#include "kivnet/adt/core/NamedMutex.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../../../support/ThreadStates.h"
#include "../BodyThread.h"
#include "../LogCapture.h"
#include "../TestEvent.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace {

using namespace std::chrono_literals;

using kivtest::BodyThread;

// Atomic because the waiting thread reads the clock while the test thread moves it.
std::atomic<uint64_t> g_now{5000};
std::atomic<int> g_reads{0};
uint64_t FakeTicks() noexcept {
    ++g_reads;
    return g_now.load();
}

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock and the limits are shared settings, not part of one mutex. Slices of 5 ms keep
        // the waits short, and TearDown sets the values again even where a test has changed
        // sliceMs itself.
        adt::SetTickSource(&FakeTicks);
        adt::Limits().sliceMs = 5;
        adt::Limits().stopWaitMs = 2000;
    }
    void TearDown() override {
        adt::SetTickSource(nullptr);
        adt::Limits().sliceMs = 500;
        adt::Limits().stopWaitMs = 5000;
    }
    // As a member it exists before SetUp runs and until TearDown is over, so a line logged
    // anywhere in the test body is captured.
    kivtest::LogCapture log;
};

TEST_F(NamedMutexTest, TheHolderEntersAgainWithoutWaiting) {
    adt::NamedMutex mutex("Test");
    {
        adt::MutexLock outer(mutex, "Outer");
        adt::MutexLock inner(mutex, "Inner");
        EXPECT_EQ(mutex.Section().OwningThread(), adt::CurrentThreadId());
        EXPECT_STREQ(mutex.LastLabel(), "Inner");
    }
    EXPECT_EQ(mutex.Section().OwningThread(), 0u);
    // Entries counts the nested entry as well, while an owner of 0 means that the mutex is free.
    EXPECT_EQ(mutex.Entries(), 2u);
    EXPECT_EQ(mutex.ContendedEntries(), 0u);
    adt::NamedMutex* holder = &mutex;
    { adt::MutexLock byHolder(holder, "Held"); }
    EXPECT_EQ(mutex.Entries(), 3u);
    EXPECT_EQ(log.Count(), 0u);
}

// The test thread holds the mutex under "Holder" while a library thread waits waitedMs for it.
struct Contention {
    uint32_t entriesWhileWaiting = 0;
    adt::Thread::State waiterState = adt::Thread::kNew;
    const char* awaited = nullptr;
};

Contention WaitFor(adt::NamedMutex& mutex, uint64_t waitedMs) {
    Contention seen;
    // Held through a pointer so that it can be released in the middle of the function. Kept to the
    // end of the scope, it would block the waiter for which WaitFinished is waiting.
    auto held = std::make_unique<adt::MutexLock>(mutex, "Holder");
    g_reads = 0;
    BodyThread waiter([&](BodyThread&) { adt::MutexLock lock(mutex, "Waiter"); });
    waiter.Start();
    while (waiter.GetState() != adt::Thread::kWaitingForLock) std::this_thread::sleep_for(1ms);
    seen.waiterState = waiter.GetState();
    seen.awaited = waiter.AwaitedLock();
    // Makes "Again" the latest label, so that the logged line can tell it from "Holder", under
    // which the wait began.
    mutex.Enter("Again");  // the holder enters once more while the other waits
    mutex.Leave();
    // The clock moves while the mutex is still held, so the whole amount falls inside the wait.
    // After the release the waiter might already have taken its end time.
    g_now += waitedMs;
    held.reset();
    EXPECT_TRUE(waiter.WaitFinished());
    return seen;
}

TEST_F(NamedMutexTest, AWaitOfOneSecondIsNotReported) {
    adt::NamedMutex mutex("Test");
    const Contention seen = WaitFor(mutex, 1000);
    EXPECT_EQ(seen.waiterState, adt::Thread::kWaitingForLock);
    EXPECT_STREQ(seen.awaited, "Test");
    EXPECT_EQ(mutex.ContendedEntries(), 1u);
    EXPECT_EQ(mutex.TotalWaitMs(), 1000u);
    // The three entries are Holder, Again and Waiter.
    EXPECT_EQ(mutex.Entries(), 3u);
    EXPECT_EQ(log.Count(), 0u) << log.All();
}

TEST_F(NamedMutexTest, ALongerWaitIsADangerMutexLineInTheErrorFile) {
    adt::NamedMutex mutex("Test");
    // One millisecond past the limit: 1000 stays silent in the test above, 1001 is logged.
    WaitFor(mutex, 1001);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << log.All();
    EXPECT_TRUE(lines[0].errorFileOnly);
    EXPECT_EQ(lines[0].level, adt::kLogWarn);
    EXPECT_EQ(lines[0].text, "danger mutex Test lock: Waiter waiting:1001 owner thread:" +
                                 std::to_string(adt::CurrentThreadId()) + " lockerB: Holder lockerA: Again cnt: 1");
    EXPECT_EQ(mutex.TotalWaitMs(), 1001u);
}

TEST_F(NamedMutexTest, AnUnnamedMutexReportsAnEmptyName) {
    adt::NamedMutex mutex;
    WaitFor(mutex, 5000);
    ASSERT_EQ(log.Count(), 1u);
    // The empty name leaves two blanks after "mutex". Searching backwards from position 0 tests
    // for a prefix, so the thread id and the labels that follow are not compared.
    EXPECT_EQ(log.Lines()[0].text.rfind("danger mutex  lock: Waiter waiting:5000 ", 0), 0u) << log.All();
}

// Gives the event tests a suite of their own with the same settings. SetUp has installed the
// counter clock, which is why those that need real time begin by removing it.
class EventWaitTest : public NamedMutexTest {};

TEST_F(EventWaitTest, AnUnsignalledWaitRunsInSlicesAndChecksBetweenThem) {
    adt::SetTickSource(nullptr);
    adt::NamedMutex mutex;
    adt::Event event;
    std::atomic<uint32_t> checks{0};
    std::atomic<int64_t> tookMs{0};
    std::atomic<bool> heldAfter{false};
    BodyThread t([&](BodyThread& self) {
        adt::EventWait wait(event, mutex, "Waiter");
        // Taken after the EventWait exists, so checks made while the thread started or entered the
        // mutex do not count. The three slices must then add exactly three.
        const uint32_t before = self.CheckPoints();
        const auto start = std::chrono::steady_clock::now();
        wait.Wait(12);  // 5, 5 and 2
        tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        checks = self.CheckPoints() - before;
        // Read while the EventWait is still alive, to show that a wait that ran out has taken the
        // mutex back.
        heldAfter = mutex.Section().OwningThread() == adt::CurrentThreadId();
    });
    t.Start();
    ASSERT_TRUE(t.WaitFinished());
    EXPECT_EQ(checks.load(), 3u);
    EXPECT_GE(tookMs.load(), 12);
    EXPECT_TRUE(heldAfter.load());
}

TEST_F(EventWaitTest, ASignalGivenBeforeTheWaitEndsItAtOnce) {
    adt::SetTickSource(nullptr);
    // With long slices, a waiter that overlooked the signal would sleep for 500 ms and break the
    // 400 ms limit below. Slices of 5 ms would hide that.
    adt::Limits().sliceMs = 500;
    adt::NamedMutex mutex;
    adt::Event event;
    {
        adt::MutexLock lock(mutex, "Signaller");
        event.Signal();
    }
    const auto start = std::chrono::steady_clock::now();
    {
        adt::EventWait wait(event, mutex, "Waiter");
        wait.Wait(60000);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_FALSE(event.WaitFor(0)) << "the waiter resets the event";
}

// The connection's two threads wait on one event: the one woken first resets it and clears the
// pending flag, which must not leave the other asleep for the rest of its wait.
TEST_F(EventWaitTest, ASignalFromAnotherThreadWakesTheWaiter) {
    adt::SetTickSource(nullptr);
    adt::Limits().sliceMs = 500;
    for (const bool resetByOtherWaiter : {false, true}) {
        SCOPED_TRACE(resetByOtherWaiter ? "reset by the other waiter" : "signal alone");
        adt::NamedMutex mutex;
        adt::Event event;
        // A plain bool is enough: the signaller writes it under the mutex, and the waiter reads it
        // while its EventWait holds the same mutex.
        bool ready = false;
        const uint32_t waiterId = adt::CurrentThreadId();
        const auto start = std::chrono::steady_clock::now();
        {
            // The waiter holds the mutex until its wait lets it go, so the signal comes while it
            // waits.
            adt::EventWait wait(event, mutex, "Waiter");
            std::thread signaller([&] {
                adt::MutexLock lock(mutex, "Signaller");
                // The waiter must sleep already, so that the reset comes before it has looked at
                // the event again.
                if (resetByOtherWaiter) {
                    EXPECT_TRUE(kivtest::WaitUntilAsleep(waiterId));
                }
                ready = true;
                event.Signal();
                if (resetByOtherWaiter) {
                    // Done before the mutex is released, so the waiter finds the event already
                    // reset and must know of the signal by other means than its set state.
                    event.Reset();
                    event.ClearPending();
                }
            });
            while (!ready) wait.Wait(2000);
            // Joining with the mutex held cannot deadlock: the waiter got it back and saw ready,
            // so the signaller has already left its lock.
            signaller.join();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
    }
}

TEST_F(EventWaitTest, AStopRequestEndsTheWaitWithTheMutexReleased) {
    adt::SetTickSource(nullptr);
    adt::NamedMutex mutex;
    adt::Event event;
    kivtest::TestEvent waiting;
    BodyThread t([&](BodyThread&) {
        adt::EventWait wait(event, mutex, "Waiter");
        // Set before the wait begins, so the stop may arrive just ahead of the sleep or during it.
        // Either way it must end a wait that would last a minute.
        waiting.Set();
        wait.Wait(60000);
    });
    t.Start();
    ASSERT_TRUE(waiting.WaitFor());
    t.Stop();
    EXPECT_EQ(t.GetState(), adt::Thread::kFinished);
    // Tried from the test thread, where it would fail if the stopped thread had kept the mutex.
    EXPECT_TRUE(mutex.Section().TryEnter()) << "released on the way out";
    mutex.Leave();
    EXPECT_EQ(log.Count(), 0u) << log.All();
}

// A signal given while a deferral lives counts at once; a waiter asleep on the event is woken
// when the outermost deferral ends, so a wake-up call is neither lost nor made under the locks
// that the deferral spans.
TEST_F(EventWaitTest, ADeferredWakeComesAtTheEndOfTheOutermostDeferral) {
    adt::SetTickSource(nullptr);
    for (const bool news : {false, true}) {
        adt::Event event;
        // Read before the thread starts. The wait compares against this count, so a signal that
        // came before the sleep would still end it.
        const uint32_t seen = event.Signals();
        std::atomic<uint32_t> waiterId{0};
        std::atomic<bool> woken{false};
        std::thread waiter([&] {
            waiterId = adt::CurrentThreadId();
            // The true lets news wake this waiter as well, so both kinds of signal can be tested
            // with the same body; the next test passes false.
            woken = event.WaitForSignalAfter(seen, 60000, true);
        });
        while (waiterId.load() == 0) sched_yield();
        ASSERT_TRUE(kivtest::WaitUntilAsleep(waiterId.load()));
        const auto start = std::chrono::steady_clock::now();
        {
            adt::DeferredWakes outer;
            {
                adt::DeferredWakes inner;
                if (news)
                    event.SignalNews();
                else
                    event.Signal();
            }
            EXPECT_NE(event.Signals(), seen) << "counted at once";
            EXPECT_TRUE(event.WaitForSignalAfter(seen, 0)) << "a later waiter does not sleep";
            // The inner deferral has ended by now, but the outer one still lives and must go on
            // holding the wake back.
            EXPECT_FALSE(woken.load()) << "the sleeping waiter is not woken inside the deferral";
        }
        waiter.join();
        EXPECT_TRUE(woken.load());
        // Half of the 60 second wait, a wide margin on a busy machine that still tells a wake-up
        // from a wait that ran out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "woken, not run out";
    }
}

TEST_F(EventWaitTest, AWaitThatSleepsThroughNewsIsWokenByTheSignalAfterIt) {
    adt::SetTickSource(nullptr);
    adt::Event event;
    const uint32_t seen = event.Signals();
    std::atomic<uint32_t> waiterId{0};
    std::atomic<uint32_t> seenAtWake{0};
    std::thread waiter([&] {
        waiterId = adt::CurrentThreadId();
        event.WaitForSignalAfter(seen, 60000, false);
        seenAtWake = event.Signals();
    });
    while (waiterId.load() == 0) sched_yield();
    ASSERT_TRUE(kivtest::WaitUntilAsleep(waiterId.load()));
    event.SignalNews();
    ASSERT_TRUE(kivtest::WaitUntilAsleep(waiterId.load())) << "news leaves it asleep";
    const auto start = std::chrono::steady_clock::now();
    event.Signal();
    waiter.join();
    // News and signal each raise the count by one, though only the second ended the sleep.
    EXPECT_EQ(seenAtWake.load(), seen + 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

// The test runner's thread has no adt::Thread object, so the wait has to work where Current() is
// null.
TEST_F(EventWaitTest, NotALibraryThread) {
    EXPECT_EQ(adt::Thread::Current(), nullptr);
    adt::NamedMutex mutex;
    adt::Event event;
    adt::EventWait wait(event, mutex, "Waiter");
    wait.Wait(3);  // no terminate check to make, nothing to mark
    EXPECT_EQ(adt::Thread::Current(), nullptr);
}

}  // namespace
