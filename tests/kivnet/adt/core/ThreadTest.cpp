/*
 * Drives library threads through their life: start, check points, stop, exceptions, logging, the
 * thread list and the lock on that list. A test gives TestThread a body, starts it, waits for the
 * finish and then reads the state, the description and the captured log lines. What a body
 * captures by reference is declared before the thread, so that it outlives it. The fixture
 * shortens limits shared by the whole process, and a fixture derived from it also installs a clock
 * moved by hand. Park and Spin ignore stop requests, which brings out the stop timeout and the
 * lifetime of the thread object.
 */
#include "kivnet/adt/core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../support/ThreadStates.h"
#include "../BodyThread.h"
#include "../LogCapture.h"
#include "../TestEvent.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace {

using namespace std::chrono_literals;

// A library thread of type 5 at operation 9, whose body the test gives.
class TestThread : public kivtest::BodyThread {
public:
    // The cast holds because the wrapper is handed the very object under construction, which is a
    // TestThread by the time its body runs.
    explicit TestThread(std::function<void(TestThread&)> body, int type = 5)
        : BodyThread([body = std::move(body)](BodyThread& self) { body(static_cast<TestThread&>(self)); }, type, 9) {}
    // Stopped here, before the object stops being a TestThread under a thread that may still call it.
    ~TestThread() override { Stop(); }
};

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With slices of 5 ms a sleeping body looks for a stop often, and with 100 ms for a stop
        // the tests of stubborn threads end soon.
        adt::Limits().sliceMs = 5;
        adt::Limits().stopWaitMs = 100;
        adt::Limits().stackCaptureMs = 200;
    }
    void TearDown() override {
        // Constants are written back, not values saved in SetUp, so tests that run later in the
        // process see these whatever was set before.
        adt::Limits().sliceMs = 500;
        adt::Limits().stopWaitMs = 5000;
        adt::Limits().stackCaptureMs = 1000;
    }
    kivtest::LogCapture log;
};

// The call is virtual: an OwnedThread puts its name ahead of the base text. The text is copied out
// before the builder goes.
std::string Description(const adt::Thread& t) {
    adt::StringBuilder b;
    t.GetDescription(b);
    return b.c_str();
}

TEST_F(ThreadTest, StoppingAThreadNeverStartedReturnsAtOnce) {
    TestThread t([](TestThread&) {});
    t.Stop();
    // Stop leaves the state at kNew, as there is no running body to wait for.
    EXPECT_EQ(t.GetState(), adt::Thread::kNew);
    // The test's own thread is not a library thread, so it has no current object.
    EXPECT_EQ(adt::Thread::Current(), nullptr);
}

TEST_F(ThreadTest, RunsAndIsKnownWhileRunning) {
    std::atomic<adt::Thread*> seen{nullptr};
    std::atomic<size_t> listed{0};
    TestThread t([&](TestThread& self) {
        // Taken inside the body, since Current() answers for the calling thread.
        seen = adt::Thread::Current();
        adt::ThreadListSnapshot snapshot;
        for (size_t i = 0; i < snapshot.Count(); ++i)
            if (snapshot[i] == &self) listed = listed + 1;
    });
    t.Start();
    ASSERT_TRUE(t.WaitFinished());
    EXPECT_EQ(seen.load(), &t);
    // Exactly one entry: a thread registered twice would give 2 here, an unregistered one 0.
    EXPECT_EQ(listed.load(), 1u);
    EXPECT_TRUE(t.Initialised());
    EXPECT_EQ(Description(t), " id: " + std::to_string(t.ThreadId()) + " type: 5 op: 9");
    adt::ThreadListSnapshot after;
    for (size_t i = 0; i < after.Count(); ++i) EXPECT_NE(after[i], &t) << "unregistered at its end";
    EXPECT_EQ(log.Count(), 0u);
}

// Both counts travel in one number: 12 ms in slices of 5 gives 3 checks, a sleep of 0 still gives
// 1, and 3 * 10 + 1 is 31.
TEST_F(ThreadTest, SleepChecksForAStopBeforeEverySlice) {
    std::atomic<uint32_t> checks{0};
    TestThread t([&](TestThread& self) {
        const uint32_t before = self.CheckPoints();
        self.Sleep(12);  // slices of 5, 5 and 2
        checks = self.CheckPoints() - before;
        const uint32_t zero = self.CheckPoints();
        self.Sleep(0);
        checks = checks * 10 + (self.CheckPoints() - zero);
    });
    t.Start();
    ASSERT_TRUE(t.WaitFinished());
    EXPECT_EQ(checks.load(), 31u);
}

TEST_F(ThreadTest, StopEndsASleepingThreadQuietlyAtItsNextCheck) {
    // Declared before the thread, because the thread calls the listener until it ends.
    kivtest::CheckPointEvent sleeping;  // the sleep checks between its slices
    TestThread t([&](TestThread& self) { self.Sleep(60000); });
    t.AddCheckPointListener(&sleeping);
    t.Start();
    // Once a check has been seen the body is running, so the stop below meets a started thread and
    // not a new one.
    ASSERT_TRUE(sleeping.reached.WaitFor());
    const auto start = std::chrono::steady_clock::now();
    t.Stop();
    // Far below the 60 s asked for, so passing means that the sleep was cut short and not slept
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(t.GetState(), adt::Thread::kFinished);
    EXPECT_TRUE(t.StopRequested());
    EXPECT_EQ(log.Count(), 0u) << "ThreadDeath is quiet: " << log.All();
}

// Three kinds of exception leave the body: the library's own, logged with its stack, a standard
// one, logged by its text, and a value of unknown type, logged by an id. Each gives one error line
// and still counts as a normal end.
TEST_F(ThreadTest, ExceptionsOfTheBodyAreLoggedAndEndTheThread) {
    struct Case {
        std::function<void()> raise;
        std::string expectedStart;
    } cases[] = {
        {[] { throw adt::Exception("body failed"); }, "body failed\n\tat ["},
        {[] { throw std::runtime_error("standard"); }, "standard"},
        {[] { throw 42; }, "thread terminated by unknown exception id: "},
    };
    for (const Case& c : cases) {
        // A capture for each case, so that its count starts at zero.
        kivtest::LogCapture caught;
        TestThread t([&](TestThread&) { c.raise(); });
        t.Start();
        ASSERT_TRUE(t.WaitFinished());
        ASSERT_EQ(caught.Count(), 1u) << caught.All();
        EXPECT_EQ(caught.Lines()[0].level, adt::kLogError);
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with the expected words; what follows, such as stack addresses, varies.
        EXPECT_EQ(caught.Lines()[0].text.rfind(c.expectedStart, 0), 0u) << caught.All();
        EXPECT_FALSE(t.AbnormalEnd());
    }
}

// Unlike an exception of the body, one of unknown type thrown by finalize sets AbnormalEnd,
// although the thread still reaches its finish.
TEST_F(ThreadTest, UnknownExceptionInFinalizeMarksAnAbnormalEnd) {
    TestThread t([](TestThread&) {});
    // Set before Start, while no other thread can be reading the member.
    t.finalize = [] { throw 1; };
    t.Start();
    ASSERT_TRUE(t.WaitFinished());
    EXPECT_TRUE(t.AbnormalEnd());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].text.rfind("unknown exception in thread finalize id: ", 0), 0u) << log.All();
}

// One failed assertion gives three lines: the assertion, the description of the thread with its
// stack, and the exception that the assertion throws, which ends the body.
TEST_F(ThreadTest, AnAssertionOnALibraryThreadNamesTheThread) {
    TestThread t([](TestThread&) { ADT_ASSERT(1 + 1 == 3); });
    t.Start();
    ASSERT_TRUE(t.WaitFinished());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u) << log.All();
    EXPECT_EQ(lines[0].text.rfind("ASSERT: 1 + 1 == 3 at ", 0), 0u);
    EXPECT_EQ(lines[1].text.rfind(Description(t) + "\r\n\n[", 0), 0u) << lines[1].text;
    EXPECT_EQ(lines[2].text.rfind("ASSERT: 1 + 1 == 3 at ", 0), 0u) << "the thrown exception, logged by the thread";
}

// A plain int is enough here, because the listeners are added, notified and read on the one thread
// that runs the body.
struct CountingListener : adt::CheckPointListener {
    void Notify() override { ++count; }
    int count = 0;
};

// Listener a hears the first check only, b hears both: 1 * 10 + 2 is 12. Both are removed before
// they go out of scope, so the thread keeps no pointer to them.
TEST_F(ThreadTest, CheckPointsTellTheListeners) {
    std::atomic<int> notified{0};
    TestThread t([&](TestThread& self) {
        CountingListener a, b;
        self.AddCheckPointListener(&a);
        self.AddCheckPointListener(&b);
        self.CheckTerminate();
        self.RemoveCheckPointListener(&a);
        self.CheckTerminate();
        self.RemoveCheckPointListener(&b);
        notified = a.count * 10 + b.count;
    });
    t.Start();
    ASSERT_TRUE(t.WaitFinished());
    EXPECT_EQ(notified.load(), 12);
}

// Blocks until released, never looking at a stop request.
__attribute__((noinline)) void Park(kivtest::TestEvent& release) { EXPECT_TRUE(release.WaitFor()); }

// Releases a parked thread when the test leaves, also through a failed assertion.
struct ReleaseOnExit {
    kivtest::TestEvent& release;
    ~ReleaseOnExit() { release.Set(); }
};

// Stop gives up after the 100 ms of the fixture, logs the stack and a second line, and returns
// with the thread alive. The object therefore stays registered until the body really ends.
TEST_F(ThreadTest, AThreadThatDoesNotStopIsReportedAndLeftRunning) {
    kivtest::TestEvent release;
    TestThread t([&](TestThread&) { Park(release); });
    // Declared after the thread and so destroyed before it: the event is set before the destructor
    // of t calls Stop, which would otherwise wait for a body that is still parked.
    const ReleaseOnExit releaseOnExit{release};
    t.Start();
    // The body must have begun, or Stop would find nothing to time out on.
    ASSERT_TRUE(t.started.WaitFor());
    t.Stop();
    EXPECT_EQ(t.GetState(), adt::Thread::kRunning) << "not killed";
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u) << log.All();
    const std::string& text = lines[0].text;
    EXPECT_EQ(text.rfind("abnormal thread termination\r\nStack [", 0), 0u) << text;
    EXPECT_NE(text.find(" module: "), std::string::npos);
    EXPECT_TRUE(text.ends_with(Description(t))) << text;
    EXPECT_EQ(lines[1].text, "not stopped in time, left running" + Description(t));
    bool listed = false;
    {
        adt::ThreadListSnapshot snapshot;
        for (size_t i = 0; i < snapshot.Count(); ++i) listed = listed || snapshot[i] == &t;
    }
    EXPECT_TRUE(listed) << "still running, still listed";
    // Released by hand here so that the finish can be checked; the guard sets the event again on
    // the way out.
    release.Set();
    ASSERT_TRUE(t.WaitFinished());
}

// Waits in a frame of its own, so that the thread's stack shows it.
__attribute__((noinline)) void Spin(const std::atomic<bool>& release) {
    while (!release.load()) std::this_thread::sleep_for(1ms);
}

// A heap thread with members of its own on the heap; tells when its destruction begins.
class OwnedThread final : public TestThread {
public:
    // The counter is held by reference and must outlive the object, which may go later than the
    // delete that asked for it.
    OwnedThread(std::function<void(TestThread&)> body, std::atomic<int>& destroyed)
        : TestThread(std::move(body)), destroyed_(destroyed) {}
    // Runs before data and name are destroyed and before the base destructors, so the count rises
    // at the very start of the destruction.
    ~OwnedThread() override { ++destroyed_; }
    // Reads a derived member, so a description made after the derived part is gone would read a
    // dead string.
    void GetDescription(adt::StringBuilder& out) const override {
        out.Append(name.c_str());
        Thread::GetDescription(out);
    }
    // Both members keep their contents on the heap, 40 characters being too long for the usual
    // in-place buffer of a string. A body that used them after their destruction would read freed
    // memory.
    std::vector<int> data = std::vector<int>(64, 7);
    std::string name = std::string(40, 'n');

private:
    std::atomic<int>& destroyed_;
};

// The owner deletes the thread while its body ignores the stop. The destructor may start only when
// the body has returned, so the body can still add up its members: 64 * 7 + 40 is 488.
TEST_F(ThreadTest, DeletingAThreadThatIgnoresItsStopKeepsItsObjectUntilItsBodyReturns) {
    std::atomic<bool> release{false};
    std::atomic<int> destroyed{0};
    std::atomic<int> sum{0};
    std::atomic<bool> started{false};
    auto* t = new OwnedThread(
        [&](TestThread& self) {
            // The object was created as an OwnedThread, so the cast down from the base reference
            // is valid.
            auto& owned = static_cast<OwnedThread&>(self);
            started = true;
            while (!self.StopRequested()) std::this_thread::sleep_for(1ms);
            Spin(release);  // goes on after the stop request, and then uses its own members
            int total = 0;
            for (int v : owned.data) total += v;
            sum = total + static_cast<int>(owned.name.size());
        },
        destroyed);
    t->Start();
    while (!started) std::this_thread::sleep_for(1ms);
    // Lets the body go once the stop has timed out, whether or not the owner's delete returned.
    std::thread releaser([&] {
        while (log.Count() < 2) std::this_thread::sleep_for(1ms);
        // By now both lines of the timed-out stop are logged, so the body touches its members only
        // after Stop has given up on it.
        release = true;
    });
    // From here on t must not be used: the object may go at any moment.
    delete t;
    releaser.join();
    // The destruction may come after delete has returned, so it is awaited, with a bound. The
    // locals captured by reference must stay in place until then.
    for (int i = 0; i < 5000 && destroyed.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(sum.load(), 64 * 7 + 40) << "the body saw its members whole";
    const auto lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.rfind("abnormal thread termination\r\n", 0), 0u) << lines[0].text;
}

// A snapshot hands out pointers to threads, so a delete has to wait until the snapshots that hold
// the thread are gone.
TEST_F(ThreadTest, DeletingAFinishedThreadWaitsForTheSnapshotsThatHoldIt) {
    std::atomic<bool> release{false};
    std::atomic<int> destroyed{0};
    auto* t = new OwnedThread([&](TestThread&) { Spin(release); }, destroyed);
    t->Start();
    while (t->GetState() != adt::Thread::kRunning) std::this_thread::sleep_for(1ms);
    std::string expected = Description(*t);
    std::string described;
    std::thread owner;
    {
        adt::ThreadListSnapshot snapshot;
        release = true;
        while (t->GetState() != adt::Thread::kFinished) std::this_thread::sleep_for(1ms);
        // Deleted on another thread, because the delete blocks for as long as this one holds the
        // snapshot.
        owner = std::thread([t] { delete t; });
        // Gives a delete that does not wait some 50 ms to show itself; the loop ends early if it
        // does.
        for (int i = 0; i < 50 && destroyed.load() == 0; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(destroyed.load(), 0) << "destruction began under a snapshot";
        for (size_t i = 0; i < snapshot.Count(); ++i)
            if (snapshot[i] == t) described = Description(*snapshot[i]);
    }
    // Joined only after the snapshot's scope has closed; inside it the two threads would wait for
    // each other.
    owner.join();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(described, expected);
}

// A thread object destroyed in place (a member, a local) runs its derived destructors before the
// base waits for the snapshots: a snapshot's description was taken when the snapshot was, so it
// reads nothing of the object on its way out.
TEST_F(ThreadTest, ASnapshotDescribesAThreadWhoseObjectIsBeingDestroyedAsItWas) {
    std::atomic<bool> release{false};
    std::atomic<int> destroyed{0};
    std::optional<OwnedThread> held;
    held.emplace([&](TestThread&) { Spin(release); }, destroyed);
    held->Start();
    while (held->GetState() != adt::Thread::kRunning) std::this_thread::sleep_for(1ms);
    const std::string expected = Description(*held);
    // The address is taken beforehand, as the optional must not be accessed while another thread
    // resets it.
    const adt::Thread* object = &*held;
    std::thread owner;
    {
        adt::ThreadListSnapshot snapshot;
        release = true;
        while (held->GetState() != adt::Thread::kFinished) std::this_thread::sleep_for(1ms);
        owner = std::thread([&] { held.reset(); });
        while (destroyed.load() == 0) std::this_thread::sleep_for(1ms);
        // At this point ~OwnedThread has begun, so the text must come from the snapshot and not
        // from the object.
        std::string described;
        for (size_t i = 0; i < snapshot.Count(); ++i) {
            if (snapshot[i] == object) described = std::string(snapshot.Description(i));
        }
        EXPECT_EQ(described, expected);
        EXPECT_NE(described.find(std::string(40, 'n')), std::string::npos) << described;
    }
    owner.join();
}

// A clock the test moves by hand; tells when it is first read.
std::atomic<uint64_t> g_now{1000};
// Armed with an event for one reading: the exchange takes the pointer away, so later readings do
// not touch an event that has left the stack.
std::atomic<kivtest::TestEvent*> g_read{nullptr};
uint64_t FakeTicks() noexcept {
    // The clock is read before the event is set. The other way round, the test could move the
    // clock first, and the waiter would start from the later time and measure no wait.
    const uint64_t now = g_now.load();
    if (kivtest::TestEvent* read = g_read.exchange(nullptr)) read->Set();
    return now;
}

// Runs the lock's time measurement on the fake clock, so waits of two seconds cost no real time.
class ThreadsLockTest : public ThreadTest {
protected:
    void SetUp() override {
        ThreadTest::SetUp();
        adt::SetTickSource(&FakeTicks);
    }
    void TearDown() override {
        adt::SetTickSource(nullptr);
        ThreadTest::TearDown();
    }

    // Another thread waits waitedMs for the lock this thread holds.
    void WaitForTheLock(uint64_t waitedMs) {
        // On the heap so that the lock can be dropped in the middle of the function.
        auto held = std::make_unique<adt::ThreadsLock>();
        kivtest::TestEvent waiting;  // the waiter has read the clock and goes on to wait
        // Armed after this thread has taken its own lock, so that only the waiter's reading can
        // set the event.
        g_read = &waiting;
        std::atomic<uint32_t> waiterId{0};
        std::thread waiter([&waiterId] {
            // Stored before the lock is asked for, so the id is there when the event arrives.
            waiterId = adt::CurrentThreadId();
            adt::ThreadsLock lock;
        });
        EXPECT_TRUE(waiting.WaitFor());
        // The waiter has its starting time already; its next reading is later by exactly waitedMs.
        g_now += waitedMs;
        // The waiter looks up the owner after its clock reading and then blocks on the lock: the
        // lock goes once it sleeps there.
        EXPECT_TRUE(kivtest::WaitUntilAsleep(waiterId.load())) << "the waiter does not block";
        held.reset();
        waiter.join();
    }
};

// The limit is exclusive: 2000 ms logs nothing, 2001 ms in the next test does.
TEST_F(ThreadsLockTest, AWaitOfTwoSecondsIsFine) {
    WaitForTheLock(2000);
    EXPECT_EQ(log.Count(), 0u) << log.All();
}

TEST_F(ThreadsLockTest, ALongerWaitDumpsAllThreads) {
    kivtest::TestEvent release;
    // The unusual type 77 makes this thread easy to tell in the dump, which must show it as the
    // only library thread; the waiter is a plain std::thread.
    TestThread running([&](TestThread&) { Park(release); }, 77);
    const ReleaseOnExit releaseOnExit{release};
    running.Start();
    ASSERT_TRUE(running.started.WaitFor());

    WaitForTheLock(2001);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u) << log.All();
    EXPECT_EQ(lines[0].level, adt::kLogWarn);
    EXPECT_EQ(lines[0].text, "Running thread mutex locked time:2001");
    EXPECT_EQ(lines[1].level, adt::kLogWarn);
    // The owner is the test's thread, since WaitForTheLock takes the lock on the calling thread.
    EXPECT_EQ(lines[1].text, "threads mutex OwningThread:" + std::to_string(adt::CurrentThreadId()));
    EXPECT_EQ(lines[2].level, adt::kLogError);
    EXPECT_EQ(lines[2].text,
              "crash thread dump\n    handle:" + std::to_string(static_cast<unsigned long long>(running.Handle())) +
                  Description(running) + "\n");
}

}  // namespace
