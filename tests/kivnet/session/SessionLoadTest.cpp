// Load on the session against one kva on loopback: many client processes with one session each,
// and one process whose threads share its session; then the same with kva restarted in the
// middle, where every request must end exactly once. Counts and times are bounded; the figures
// are printed and recorded as test properties.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../support/TestPaths.h"
#include "../../support/WaitingNotifyWindow.h"
#include "../SessionTestSupport.h"
#include "rtl/intf/net/Errors_intf.h"

// Puts the session under load in two ways and accounts for the outcome of the requests.
// ClientProcesses spawns clients that write to one shared pipe, and Collect adds up their figures
// lines. SharedSession runs threads over one session of the fixture and afterwards asks the
// monitor how often each request serial ended. In both, a callback at the half-way point is where
// a test restarts kva, so a restart test differs from its plain twin mainly in that callback and
// in the reconnect flag.
extern char** environ;

namespace {

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer every process is many times slower: fewer of them, fewer requests.
constexpr int kProcesses = 10;
constexpr int kProcessRequests = 200;
constexpr int kThreadRequests = 200;
#else
// 100 processes with 1000 requests each make 100000 requests; 16 threads with 1000 each make
// 16000. The half-way marks and the expected totals are computed from these constants, so changing
// them needs no change in the checks.
constexpr int kProcesses = 100;
constexpr int kProcessRequests = 1000;
constexpr int kThreadRequests = 1000;
#endif
// The report labels in SharedSession and the name of one test spell out sixteen, so a change here
// has to be carried over there by hand.
constexpr int kThreads = 16;
// Bounds one whole Collect call, not a single process. Passing it raises no error: the totals come
// back short, and the tests notice that by the number of lines.
constexpr auto kProcessesBound = std::chrono::minutes(4);

std::string ClientPath() { return kivtest::BuildDir() + "/tests/kivnet_session_load_client"; }

// Sums over the processes for ok and failed, but maxima for the two times, since the processes run
// side by side. The number of lines is the number of processes that reported their end.
struct Totals {
    long long ok = 0;
    long long failed = 0;
    long long maxMs = 0;
    long long maxMicros = 0;
    int lines = 0;
};

// Client processes whose standard output is one pipe; each prints one figures line at its end.
class ClientProcesses {
public:
    ClientProcesses(uint16_t port, int count, int requests, bool reconnect) {
        int out[2];
        // Close-on-exec keeps both original ends out of the children. The duplicate that the file
        // action puts on standard output does not carry the flag, so it is the one write end a
        // child holds.
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        read_ = out[0];
        const std::vector<std::string> args = {ClientPath(), std::to_string(port), std::to_string(requests), "1",
                                               reconnect ? "--reconnect" : ""};
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which stays unchanged until the last spawn.
        // The cast is needed because posix_spawn takes non-const pointers.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            // A failed spawn is skipped without an error; the tests compare Started() with the
            // count they asked for before they go on.
            if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pids_.push_back(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own write end, or reading would never see the end of the
        // pipe after the last child has gone.
        close(out[1]);
    }
    ~ClientProcesses() {
        // Safe for children that have already exited: until waitpid collects them their pids are
        // not reused, so the signal cannot reach a stranger.
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(read_);
    }
    size_t Started() const { return pids_.size(); }

    // Reads figures lines until every process has written one (or the pipe ends, or the bound
    // passes); onHalf sees the count of processes half way so far.
    template <class OnHalf>
    Totals Collect(OnHalf onHalf) {
        int halves = 0;
        Totals totals;
        std::string pending;
        const auto end = std::chrono::steady_clock::now() + kProcessesBound;
        while (totals.lines < static_cast<int>(pids_.size()) && std::chrono::steady_clock::now() < end) {
            pollfd p{read_, POLLIN, 0};
            // Waits at most a second at a time, so the deadline is looked at even while no client
            // writes. A timeout and an interrupted poll both just go round again.
            if (poll(&p, 1, 1000) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(read_, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            // A read can end inside a line, so the unfinished rest stays in pending. From
            // "half\nok=10" the first pass finds the newline at 4, calls onHalf and erases five
            // characters; "ok=10" then waits for more bytes.
            for (size_t at; (at = pending.find('\n')) != std::string::npos; pending.erase(0, at + 1)) {
                long long ok = 0, failed = 0, ms = 0, us = 0;
                // The callback runs on the reading thread, so nothing is taken from the pipe until
                // it returns.
                if (pending.compare(0, at, "half") == 0) onHalf(++halves);
                if (std::sscanf(pending.c_str(), "ok=%lld failed=%lld ms=%lld max_us=%lld", &ok, &failed, &ms, &us) ==
                    4) {
                    totals.ok += ok;
                    totals.failed += failed;
                    totals.maxMs = std::max(totals.maxMs, ms);
                    totals.maxMicros = std::max(totals.maxMicros, us);
                    ++totals.lines;
                }
            }
        }
        return totals;
    }

private:
    int read_ = -1;
    std::vector<pid_t> pids_;
};

void Report(const char* what, long long requests, long long wallMs, long long maxMicros) {
    // Wall time shared out over all requests, not the latency of one: 16000 requests in 800 ms
    // give 50.0 us, however many ran at once. Zero requests give 0 instead of a division by zero.
    const double perRequest = requests ? 1000.0 * static_cast<double>(wallMs) / static_cast<double>(requests) : 0;
    std::printf("%s: %lld requests in %lld ms, %.1f us per request overall", what, requests, wallMs, perRequest);
    if (maxMicros) std::printf(", slowest %lld us", maxMicros);
    std::printf("\n");
    ::testing::Test::RecordProperty(std::string(what) + " ms", std::to_string(wallMs));
}

// The host's wait window: with it the connection is connected again after a break.
class Window final : public kivtest::WaitingNotifyWindow {};

class SessionLoadTest : public kivtest::SessionTest {
protected:
    // kThreads threads share the session, each running kThreadRequests echo requests; once half of
    // them are done, midway() runs. Every request must end, and each exactly once.
    void SharedSession(uint16_t port, bool reconnect, const std::function<void()>& midway, std::atomic<int>& ok,
                       std::atomic<int>& failed) {
        kivnet::Session& session = Make(kiv::SessionType_Net);
        // Static because the session keeps being used by the fixture after this method returns,
        // and the window must not go away before it.
        static Window window;
        if (reconnect) session.SetNotifyWindow(&window);
        kivtest::OpenParams open;
        open.server = kivtest::Loopback(port);
        session.Open(open.Get());
        ASSERT_TRUE(Reaches(session, 1)) << log->All();
        monitor.Watch(NextSerial());
        const int32_t first = NextSerial();

        std::atomic<int> done{0};
        std::atomic<bool> midwayRun{false};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                kiv::ISyncExecutor* executor = nullptr;
                session.CreateSyncExecutor(&executor);
                kiv::TRequestHeader header;
                header.RequestID = 60001;
                for (int i = 0; i < kThreadRequests; ++i) {
                    // The text is unique per thread and index, such as "3:17", so a reply handed
                    // to the wrong caller differs from the body and counts as failed.
                    const std::string text = std::to_string(t) + ":" + std::to_string(i);
                    const std::vector<uint8_t> body(text.begin(), text.end());
                    std::vector<uint8_t> reply;
                    kiv::IError* error = nullptr;
                    if (executor->ExecuteBytes(header, body, reply, &error) && !error && reply == body)
                        ++ok;
                    else
                        ++failed;
                    if (error) error->Release();
                    // The atomic increment gives each value to one thread, so a single worker sees
                    // 8000 of 16000 and runs midway() itself. The other threads keep sending
                    // meanwhile, which is what puts requests in flight during a restart. Failed
                    // requests count towards the half too.
                    if (++done == kThreads * kThreadRequests / 2 && !midwayRun.exchange(true)) midway();
                }
                executor->Release();
            });
        }
        for (std::thread& t : threads) t.join();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        Report(reconnect ? "16 threads, kva restarted" : "16 threads, one session",
               static_cast<long long>(kThreads) * kThreadRequests, ms, 0);
        const int32_t last = NextSerial();
        int endedOnce = 0;
        for (int32_t serial = first; serial < last - 1; ++serial) {
            const int ended = monitor.Ended(serial);
            EXPECT_LE(ended, 1) << "request " << serial << " ended " << ended << " times";
            endedOnce += ended == 1;
        }
        // A lower bound, because any serial in the range that ended once is counted, whoever sent
        // it.
        EXPECT_GE(endedOnce, kThreads * kThreadRequests);
    }
};

TEST_F(SessionLoadTest, SixteenThreadsShareOneSession) {
    kva::test::KvaProcess kva;
    std::atomic<int> ok{0}, failed{0};
    SharedSession(
        kva.Port(), false, [] {}, ok, failed);
    EXPECT_EQ(ok.load(), kThreads * kThreadRequests);
    EXPECT_EQ(failed.load(), 0);
}

TEST_F(SessionLoadTest, EveryRequestEndsOnceWhenKvaRestartsMidway) {
    kva::test::KvaProcess kva;
    std::atomic<int> ok{0}, failed{0};
    SharedSession(
        kva.Port(), true, [&kva] { kva.Restart(); }, ok, failed);
    EXPECT_EQ(ok.load() + failed.load(), kThreads * kThreadRequests);
    // Only 8000 requests are counted by the half-way mark, so a larger number of successes proves
    // that at least one request counted after it succeeded.
    EXPECT_GT(ok.load(), kThreads * kThreadRequests / 2);
    std::printf("after the restart: %d ok, %d failed\n", ok.load(), failed.load());
}

TEST_F(SessionLoadTest, ManyClientProcessesAgainstOneKva) {
    kva::test::KvaProcess kva;
    // Taken before the spawns, so the reported time includes starting the processes.
    const auto start = std::chrono::steady_clock::now();
    // Declared after kva and therefore destroyed first: leftover clients are killed while their
    // server still exists.
    ClientProcesses clients(kva.Port(), kProcesses, kProcessRequests, false);
    ASSERT_EQ(clients.Started(), static_cast<size_t>(kProcesses));
    const Totals totals = clients.Collect([](int) {});
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(totals.lines, kProcesses);
    EXPECT_EQ(totals.ok, static_cast<long long>(kProcesses) * kProcessRequests);
    EXPECT_EQ(totals.failed, 0);
    Report("client processes", totals.ok + totals.failed, ms, totals.maxMicros);
}

TEST_F(SessionLoadTest, ClientProcessesOutliveAKvaRestart) {
    kva::test::KvaProcess kva;
    ClientProcesses clients(kva.Port(), kProcesses, kProcessRequests, true);
    ASSERT_EQ(clients.Started(), static_cast<size_t>(kProcesses));
    // Restarted once half of the processes are half way.
    bool restarted = false;
    const Totals totals = clients.Collect([&](int halves) {
        // The count grows by one per call, so it meets 50 of 100 once. The flag also lets the test
        // tell a restart that happened from one that was never reached.
        if (!restarted && halves == kProcesses / 2) {
            kva.Restart();
            restarted = true;
        }
    });
    EXPECT_TRUE(restarted);
    EXPECT_EQ(totals.lines, kProcesses) << "every process ended";
    // Failures are allowed here, lost requests are not: each one must show up as either ok or
    // failed.
    EXPECT_EQ(totals.ok + totals.failed, static_cast<long long>(kProcesses) * kProcessRequests);
    std::printf("client processes, kva restarted: %lld ok, %lld failed\n", totals.ok, totals.failed);
}

}  // namespace
