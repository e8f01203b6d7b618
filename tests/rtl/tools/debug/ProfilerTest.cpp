/*
 * Checks the profiler's per-thread call trees: a test opens and closes calls on keys, pulls the
 * trees and compares call counts, times, shape and printed names. A pull hands over what has been
 * gathered and leaves the thread with a new tree, so the single-threaded tests pull once first to
 * drop what earlier tests left behind. Time comes from two hand-moved globals, which makes the
 * expected durations exact. Meters outlive both tests and threads, so the later tests allow for
 * places that are already taken.
 */
#include "rtl/tools/debug/Profiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "../TempLog.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// A clock the test moves by hand: ticks in milliseconds, the counter in microseconds.
uint32_t gTicks = 1;
// Neither clock is set back between tests. That does no harm, because the tests compare
// differences between an enter and its leave.
int64_t gCounter = 0;
// Moves both clocks together, the ticks in whole milliseconds: Advance(5000) adds 5 ticks, while
// Advance(100) adds 100 to the counter and nothing to the ticks.
void Advance(int64_t microseconds) {
    gCounter += microseconds;
    gTicks += static_cast<uint32_t>(microseconds / 1000);
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last value is the counter's rate per second. With 1000000, one counter step is one
        // microsecond, so the times expected below can be read as microseconds.
        SetProfilerClock({[] { return gTicks; }, [] { return gCounter; }, 1000000});
    }
};

// Pulls the trees of all threads and keeps the caller's, found by its kernel thread id. The call
// is also used for its side effect alone, to start a new tree.
TThreadStat OwnStatistics() {
    for (TThreadStat& stat : PullStatistics())
        if (stat.ThreadID == static_cast<uint32_t>(gettid())) return std::move(stat);
    ADD_FAILURE() << "no meter for this thread";
    return {};
}

// Compares key addresses, not texts, and gives null when no child matches. The node still belongs
// to its tree, so the statistics it came from must stay alive while it is used.
TNode* ChildOf(const TNode* node, const void* key) {
    for (const TNodeWithKey& child : node->GetChildren())
        if (child.Key == key) return child.Node;
    return nullptr;
}

// The address of the array is the key and its text matters just for dumps, so the same array has
// to be passed wherever one node is meant.
const char kAlpha[] = "alpha";
const char kBeta[] = "beta";

TEST_F(ProfilerTest, RepeatedCallsShareOneNodeWithSummedTime) {
    OwnStatistics();  // start from an empty tree
    // The three durations add up to 600. Each is below a millisecond, so the tick clock stands
    // still and the sum comes from the counter alone.
    for (int64_t t : {100, 200, 300}) {
        KivnetEnter(kAlpha);
        Advance(t);
        KivnetLeave();
    }
    TThreadStat stat = OwnStatistics();
    ASSERT_EQ(stat.Root->GetChildren().size(), 1u);
    TNode* alpha = ChildOf(stat.Root.get(), kAlpha);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->Calls, 3u);
    EXPECT_EQ(alpha->Time, 600);
    EXPECT_EQ(alpha->FEnTime.ticks, 0u);
    EXPECT_EQ(stat.Root->DumpChildren(), ": alpha");
}

// The tick count guards the counter: a counter running backwards or far ahead of the ticks is
// not believed.
TEST_F(ProfilerTest, TickCountGuardsAgainstCounterJumps) {
    struct Case {
        int64_t counterStep;
        uint32_t tickStep;
        int64_t expected;
    };
    // Five ticks stand for 5000 microseconds. A counter step of 37000 is 32000 ahead of that and
    // still believed; 37001 is one too many, so the ticks decide and give 5000. The step of -10
    // likewise falls back to two ticks, 2000.
    for (const Case& c :
         {Case{5000, 5, 5000}, Case{1000, 0, 1000}, Case{37000, 5, 37000}, Case{37001, 5, 5000}, Case{-10, 2, 2000}}) {
        SCOPED_TRACE(c.counterStep);
        OwnStatistics();
        KivnetEnter(kAlpha);
        gCounter += c.counterStep;
        gTicks += c.tickStep;
        KivnetLeave();
        TThreadStat stat = OwnStatistics();
        EXPECT_EQ(ChildOf(stat.Root.get(), kAlpha)->Time, c.expected);
    }
}

TEST_F(ProfilerTest, NestedCallsBuildATree) {
    OwnStatistics();
    KivnetEnter(kAlpha);
    KivnetEnter(kBeta);
    Advance(50);
    KivnetLeave();
    KivnetEnter(kBeta);
    Advance(70);
    KivnetLeave();
    KivnetLeave();
    TThreadStat stat = OwnStatistics();
    TNode* alpha = ChildOf(stat.Root.get(), kAlpha);
    ASSERT_NE(alpha, nullptr);
    TNode* beta = ChildOf(alpha, kBeta);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->FParent, alpha);
    EXPECT_EQ(beta->Calls, 2u);
    EXPECT_EQ(beta->Time, 120);
    // A parent's time includes its children's: nothing passes in alpha outside the two beta calls,
    // so it gets 50 + 70 = 120 as well.
    EXPECT_EQ(alpha->Time, 120);
    EXPECT_EQ(ChildOf(stat.Root.get(), kBeta), nullptr);
}

TEST_F(ProfilerTest, EighthChildGrowsTheNodeAndKeepsTheOthers) {
    OwnStatistics();
    // Rows of one array have distinct addresses, which makes nine distinct keys.
    static const char names[9][8] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"};
    KivnetEnter(kAlpha);
    // The first round adds the children and makes the node grow; the second must find the same
    // nodes again, hence two calls for each name.
    for (int round = 0; round < 2; ++round)
        for (const char* name : names) {
            KivnetEnter(name);
            KivnetLeave();
        }
    KivnetLeave();
    TThreadStat stat = OwnStatistics();
    TNode* alpha = ChildOf(stat.Root.get(), kAlpha);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->FCapacity, 29);
    EXPECT_EQ(alpha->Calls, 1u);
    ASSERT_EQ(alpha->GetChildren().size(), 9u);
    for (const char* name : names) {
        TNode* child = ChildOf(alpha, name);
        ASSERT_NE(child, nullptr) << name;
        EXPECT_EQ(child->Calls, 2u) << name;
        // Growth must not leave children pointing at a parent other than the node now in the tree.
        EXPECT_EQ(child->FParent, alpha) << name;
    }
}

TEST_F(ProfilerTest, PullInsideACallMovesTheOpenCallToTheNextTree) {
    OwnStatistics();
    KivnetEnter(kAlpha);
    Advance(100);
    TThreadStat first = OwnStatistics();
    TNode* open = ChildOf(first.Root.get(), kAlpha);
    ASSERT_NE(open, nullptr);
    // A call is counted and timed when it closes. The tree pulled meanwhile has just the node, and
    // the full 100 + 100 = 200 lands in the second tree.
    EXPECT_EQ(open->Calls, 0u);
    EXPECT_EQ(open->Time, 0);
    Advance(100);
    KivnetLeave();
    TThreadStat second = OwnStatistics();
    TNode* closed = ChildOf(second.Root.get(), kAlpha);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->Calls, 1u);
    EXPECT_EQ(closed->Time, 200);
}

// A thread inside a profiled call holds its lock: it hands its tree over itself at its next enter.
TEST_F(ProfilerTest, BusyThreadPullsAtItsNextEnter) {
    std::atomic<bool> inside{false}, pulled{false};
    std::atomic<uint32_t> workerId{0};
    std::thread worker([&] {
        SetCurrentThreadName("worker");
        workerId = static_cast<uint32_t>(gettid());
        KivnetEnter(kAlpha);
        inside = true;
        // The worker keeps entering until the pull has returned. If it stopped entering while
        // alpha is open, it would not reach the point where it hands its tree over.
        while (!pulled) {
            KivnetEnter(kBeta);
            KivnetLeave();
            std::this_thread::yield();
        }
        KivnetLeave();
    });
    while (!inside) std::this_thread::yield();
    std::vector<TThreadStat> stats = PullStatistics();
    pulled = true;
    worker.join();
    const TThreadStat* mine = nullptr;
    for (const TThreadStat& stat : stats)
        if (stat.ThreadID == workerId) mine = &stat;
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->ThreadName, "worker");
    TNode* alpha = ChildOf(mine->Root.get(), kAlpha);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->Calls, 0u);  // still open when pulled
    EXPECT_EQ(stats.front().ThreadName, "main");

    bool found = false;
    // The worker has ended by now, yet its tree is still given out, with the alpha call that
    // closed after the first pull.
    for (const TThreadStat& stat : PullStatistics())
        if (stat.ThreadID == workerId) {
            found = true;
            TNode* later = ChildOf(stat.Root.get(), kAlpha);
            ASSERT_NE(later, nullptr);
            EXPECT_EQ(later->Calls, 1u);
        }
    EXPECT_TRUE(found);
}

TEST_F(ProfilerTest, SwitchedOffTwiceAndOnOnceStaysOff) {
    OwnStatistics();
    // Switching off is counted: two offs need two ons, so the call after the first on leaves no
    // node.
    SetCurrentThreadProfilerDisabled(true);
    SetCurrentThreadProfilerDisabled(true);
    SetCurrentThreadProfilerDisabled(false);
    KivnetEnter(kAlpha);
    KivnetLeave();
    EXPECT_TRUE(OwnStatistics().Root->GetChildren().empty());
    SetCurrentThreadProfilerDisabled(false);
    KivnetEnter(kAlpha);
    KivnetLeave();
    EXPECT_EQ(OwnStatistics().Root->GetChildren().size(), 1u);
}

TEST_F(ProfilerTest, LeaveWithoutEnterChangesNothing) {
    OwnStatistics();
    // The stray leave meets a tree with no open call. It must not disturb the position, so the
    // next call still becomes a child of the root.
    KivnetLeave();
    KivnetEnter(kAlpha);
    KivnetLeave();
    TThreadStat stat = OwnStatistics();
    EXPECT_EQ(ChildOf(stat.Root.get(), kAlpha)->Calls, 1u);
}

// Inlining could give an unrolled loop several copies of the call site, each with its own address,
// and the node with three calls would split.
[[gnu::noinline]] void ProfiledRoutine() {
    auto prof = EnterProc();
    Advance(10);
}

struct Skipped {
    virtual ~Skipped() = default;
};
struct Counted : Skipped {};

TEST_F(ProfilerTest, EnterProcKeysByCallSite) {
    OwnStatistics();
    for (int i = 0; i < 3; ++i) ProfiledRoutine();
    { auto other = EnterProc(); }
    const Skipped* objects[] = {new Skipped, new Counted};
    // The class is matched exactly: a Skipped object gets no reference, while Counted, derived
    // from it, is measured.
    SkipNodeClass = &typeid(Skipped);
    for (const Skipped* object : objects) {
        auto prof = EnterTreeNodeProc(typeid(*object));
        EXPECT_EQ(prof == nullptr, object == objects[0]);
        // The open reference outlives the object. Its key comes from the type information, which
        // is not part of the object.
        delete object;
    }
    SkipNodeClass = nullptr;
    TThreadStat stat = OwnStatistics();
    std::vector<uint32_t> calls;
    for (const TNodeWithKey& child : stat.Root->GetChildren()) calls.push_back(child.Node->Calls);
    // Sorting makes the check independent of child order: one call from the block, one for
    // Counted, three from ProfiledRoutine.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<uint32_t>{1, 1, 3}));
}

const char kNamed[] = "named";

// The location provider the program installed: it knows the routine at kNamed only.
bool NamingProvider(const void* addr, TLocationInformation& info) {
    if (addr != kNamed) return false;
    // The size of the literal includes its terminating zero, so the copied name is ended.
    std::memcpy(info.proc_name, u"TForm1.Button1Click", sizeof u"TForm1.Button1Click");
    return true;
}

// A key is named by the installed location provider, else read as a short text, else shown in hex.
TEST_F(ProfilerTest, DumpNamesKeysByProviderTextOrHex) {
    OwnStatistics();
    const char* bogus = reinterpret_cast<const char*>(uintptr_t{0x10});
    for (const char* key : {kNamed, bogus, kBeta}) {
        KivnetEnter(key);
        KivnetLeave();
    }
    TThreadStat stat = OwnStatistics();
    // Keys are named when the tree is printed, not when the call is entered, so one tree gives two
    // different dumps.
    SetLocationInformationProc(&NamingProvider);
    const std::string named = stat.Root->DumpChildren();
    SetLocationInformationProc(nullptr);
    const std::string unnamed = stat.Root->DumpChildren();
    for (const char* part : {" TForm1.Button1Click", " ?00000010", " beta"})
        EXPECT_NE(named.find(part), std::string::npos) << part << " in " << named;
    EXPECT_NE(unnamed.find(" named"), std::string::npos) << unnamed;
    // All three parts were found, so an equal length shows that nothing else was printed, whatever
    // the order.
    EXPECT_EQ(named.size(), std::string(": TForm1.Button1Click ?00000010 beta").size());
}

const char kGamma[] = "gamma";

// Ends the process when a test is not through in time: pulls that wait for each other for ever
// cannot be stopped otherwise.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "not through in %lld s\n", static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            // The lock is released before the join; held any longer, it would keep the watching
            // thread from waking and the join would never return.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last because members are built in this order: the thread uses the mutex, the
    // condition and the flag as soon as it starts.
    std::thread thread_;
};

// Pulls from two threads at once take turns: every finished call lands in exactly one tree. One
// puller pulls from inside a profiled call of its own, so the other may have to wait for its tree.
TEST_F(ProfilerTest, ConcurrentPullsLoseAndRepeatNoCall) {
    const Watchdog watchdog(std::chrono::seconds(30));
    constexpr uint32_t kCalls = 20000;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> pulled{0};
    std::atomic<int> emptyRoots{0};
    // Called from two threads at once, hence the atomic totals. Taking the vector by value frees
    // the pulled trees on return.
    auto take = [&](std::vector<TThreadStat> stats) {
        for (const TThreadStat& stat : stats) {
            if (!stat.Root) {
                ++emptyRoots;
                continue;
            }
            if (TNode* gamma = ChildOf(stat.Root.get(), kGamma)) pulled += gamma->Calls;
        }
    };
    std::thread worker([&] {
        for (uint32_t i = 0; i < kCalls; ++i) {
            KivnetEnter(kGamma);
            KivnetLeave();
        }
        done = true;
    });
    std::thread busyPuller([&] {
        while (!done) {
            KivnetEnter(kAlpha);
            take(PullStatistics());
            KivnetLeave();
        }
    });
    while (!done) take(PullStatistics());
    worker.join();
    busyPuller.join();
    // Collects calls finished since the last pull. With both threads joined, the total must be
    // exactly 20000: less means a lost call, more a repeated one.
    take(PullStatistics());
    EXPECT_EQ(emptyRoots.load(), 0);
    EXPECT_EQ(pulled.load(), kCalls);
}

// Last: it takes every place. The 257th thread is logged once and goes unmeasured; nothing it
// calls raises, so profiling never stops the code it measures.
TEST_F(ProfilerTest, ThreadBeyondTheLastMeterIsLoggedOnceAndNotMeasured) {
    test::TempLog log;
    const size_t present = PullStatistics().size();
    ASSERT_LE(present, 256u);
    // Ended threads keep their places, so short threads run one after another are enough to fill
    // all 256.
    for (size_t i = present; i < 256; ++i)
        std::thread([] {
            KivnetEnter(kAlpha);
            KivnetLeave();
        }).join();
    EXPECT_EQ(PullStatistics().size(), 256u);
    bool raised = false, nilReference = false;
    std::thread([&] {
        // An exception leaving a thread's function would end the process, so it is caught here and
        // reported as a failed check.
        try {
            for (int i = 0; i < 3; ++i) {
                KivnetEnter(kAlpha);
                KivnetLeave();
                nilReference = EnterProc() == nullptr;
                SetCurrentThreadName("late");
                SetCurrentThreadProfilerDisabled(true);
            }
        } catch (...) {
            raised = true;
        }
    }).join();
    EXPECT_FALSE(raised);
    EXPECT_TRUE(nilReference);
    const std::string errors = test::TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_EQ(test::Count(errors, "EAssertionFailed: too many Meter-s"), 1u) << errors;
    EXPECT_EQ(PullStatistics().size(), 256u);
    KivnetEnter(kAlpha);  // the threads that have a meter go on
    KivnetLeave();
}

}  // namespace
}  // namespace kiv
