#include "kivnet/adt/logs/CrashHandler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "../BodyThread.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace {

using namespace std::chrono_literals;

int g_crashPipe = -1;

void CrashToPipe(std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = write(g_crashPipe, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(size_t(n));
    }
}

// Library threads of the child at operation 4, of the type given.
using kivtest::BodyThread;

__attribute__((noinline)) void WriteToBadAddress() {
    static volatile uintptr_t bad = 0x10;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

__attribute__((noinline)) void DivideByZero() {
#if defined(__x86_64__)
    asm volatile("xor %%ecx, %%ecx\n\tdiv %%ecx" ::: "eax", "edx", "ecx");
#else
    raise(SIGFPE);
#endif
}

// Deep enough to overflow any thread stack; the limit only keeps the compiler from calling the
// recursion endless.
std::atomic<int> g_depthLimit{1 << 30};
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depthLimit.load()) return frame[0];
    return Recurse(depth + 1) + frame[0];
}

struct Outcome {
    int signal = 0;
    int exitCode = -1;
    std::string dump;
};

// Where the crash happens: on the host thread that installed the handler, on a library thread,
// or on another host thread.
enum class Where { kInstaller, kLibraryThread, kOtherHostThread };

// The host's own handler, there before the library's.
void HostHandler(int, siginfo_t*, void*) {
    CrashToPipe("host handler");
    _exit(42);
}

void HangForever(std::string_view) noexcept {
    for (;;) pause();
}

// Runs crash in a child process that has the crash handler and one parked library thread; the
// crash hook writes the dump to a pipe, or hangs when hang is set.
Outcome CrashInChild(const std::function<void()>& crash, Where where, bool hang = false) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        g_crashPipe = fds[1];
        adt::SetLogHooks({nullptr, nullptr, hang ? &HangForever : &CrashToPipe});
        // A dump that hangs ends within a second; a real one may take more than that on a
        // loaded machine under the thread sanitizer, and must not be cut off by the same alarm.
        adt::Limits().crashDumpSeconds = hang ? 1 : 20;
        struct sigaction host {};
        host.sa_sigaction = &HostHandler;
        host.sa_flags = SA_SIGINFO;
        sigemptyset(&host.sa_mask);
        for (int sig : {SIGSEGV, SIGFPE, SIGABRT}) sigaction(sig, &host, nullptr);
        adt::InstallCrashHandler();
        adt::Limits().sliceMs = 5;
        auto* parked = new BodyThread([](BodyThread& self) { self.Sleep(600000); }, 3, 4);
        parked->Start();
        if (!parked->started.WaitFor()) _exit(3);
        if (where == Where::kLibraryThread) {
            auto* crashing = new BodyThread([&crash](BodyThread&) { crash(); }, 8, 4);
            crashing->Start();
            for (;;) pause();  // until the crash ends the process
        } else if (where == Where::kOtherHostThread) {
            std::thread(crash).join();
        } else {
            crash();
        }
        _exit(0);  // the crash did not end the process
    }
    close(fds[1]);
    Outcome outcome;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) outcome.dump.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

TEST(CrashHandlerTest, WritesTheDumpOfEveryLibraryThreadAndEndsTheProcess) {
    struct Case {
        const char* name;
        std::function<void()> crash;
        Where where;
        int signal;
        const char* header;
    } cases[] = {
        {"access violation", &WriteToBadAddress, Where::kInstaller, SIGSEGV,
         "Access Violation(write of address 0x00000010) [error code:  3221225477] signal 11\r\n"},
        {"divide by zero", &DivideByZero, Where::kLibraryThread, SIGFPE,
#if defined(__x86_64__)
         "Divide by zero (int) [error code:  3221225620] signal 8\r\n"
#else
         "EXCEPTION_FLT_INVALID_OPERATION [error code:  3221225616] signal 8\r\n"
#endif
        },
        {"abort", [] { std::abort(); }, Where::kInstaller, SIGABRT,
         "System exception [error code:  1073741845] signal 6\r\n"},
        {"stack overflow", [] { Recurse(0); }, Where::kLibraryThread, SIGSEGV,
         "Stack overflow [error code:  3221225725] signal 11\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool onLibraryThread = c.where == Where::kLibraryThread;
        const Outcome outcome = CrashInChild(c.crash, c.where);
        EXPECT_EQ(outcome.signal, c.signal);
        const std::string& dump = outcome.dump;
        EXPECT_EQ(dump.rfind(c.header, 0), 0u) << dump;
        const std::string faulting =
            onLibraryThread ? "thread terminated by system exception\r\nStack [" : " (not a library thread)\r\nStack [";
        EXPECT_NE(dump.find(faulting), std::string::npos) << dump;
        if (onLibraryThread) {
            EXPECT_NE(dump.find(" type: 8 op: 4\r\ncrash thread dump\n"), std::string::npos) << dump;
        }
        // The parked thread, with its own stack taken by signal.
        const size_t parked = dump.find(" type: 3 op: 4\nStack [");
        EXPECT_NE(parked, std::string::npos) << dump;
        EXPECT_NE(dump.find("crash thread dump\n    handle:"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("Cannot get thread context"), std::string::npos) << dump;
    }
}

TEST(CrashHandlerTest, FaultsOfOtherHostThreadsGoToTheHandlerThatWasThereBefore) {
    for (const auto& crash : {std::function<void()>(&WriteToBadAddress), std::function<void()>(&DivideByZero),
                              std::function<void()>([] { std::abort(); })}) {
        const Outcome outcome = CrashInChild(crash, Where::kOtherHostThread);
        EXPECT_EQ(outcome.exitCode, 42);
        EXPECT_EQ(outcome.dump, "host handler");
    }
}

TEST(CrashHandlerTest, AHangingDumpStillEndsTheProcess) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = CrashInChild(WriteToBadAddress, Where::kInstaller, true);
    EXPECT_EQ(outcome.signal, SIGALRM);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
