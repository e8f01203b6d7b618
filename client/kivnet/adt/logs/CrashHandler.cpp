#include "kivnet/adt/logs/CrashHandler.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CallStack.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace adt {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Room for the handler itself, the unwinder and the naming of frames (more under sanitizers).
constexpr size_t kSignalStackSize = 256 * 1024;
// What abort() is called among structured exceptions: a fatal application exit.
constexpr uint32_t kFatalAppExit = 0x40000015u;

// The dump is assembled here: the crash path allocates nothing.
char g_crashText[512 * 1024];
std::atomic<uint32_t> g_crashingThread{0};

// What each crash signal did before the library's handler came: a fault on a thread that is not
// the library's goes there.
struct sigaction g_previous[NSIG];

// The kernel ids of the threads whose faults the library handles: its own threads and the host
// thread that installed the handler. A table the handler can read without allocating or locking.
constexpr size_t kHandledThreads = 1024;
std::atomic<uint32_t> g_handled[kHandledThreads];

uint32_t KernelThreadId() noexcept { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void MarkHandled(uint32_t tid) noexcept {
    for (std::atomic<uint32_t>& slot : g_handled) {
        uint32_t empty = 0;
        if (slot.compare_exchange_strong(empty, tid)) return;
    }
}

void UnmarkHandled(uint32_t tid) noexcept {
    for (std::atomic<uint32_t>& slot : g_handled) {
        uint32_t mine = tid;
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

bool IsHandled(uint32_t tid) noexcept {
    for (const std::atomic<uint32_t>& slot : g_handled)
        if (slot.load(std::memory_order_relaxed) == tid) return true;
    return false;
}

struct Fault {
    uint32_t code;
    uint64_t first = 0;
    uint64_t second = 0;
};

Fault Classify(int sig, const siginfo_t* info, const void* context) noexcept {
    const uint64_t address = reinterpret_cast<uint64_t>(info->si_addr);
    const bool byKernel = info->si_code > 0;
    switch (sig) {
        case SIGSEGV: {
            const SignalRegisters registers = ReadSignalRegisters(context);
            const uint64_t sp = registers.sp;
            // A fault close below the stack pointer is the guard page of an overflowing stack.
            if (byKernel && sp != 0 && address + 64 * 1024 > sp && address < sp + 4096)
                return {kExceptionStackOverflow};
            return {kExceptionAccessViolation, byKernel && registers.write ? 1u : 0u, address};
        }
        case SIGBUS: return {info->si_code == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError};
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: return {kExceptionIntDivideByZero};
                case FPE_INTOVF: return {kExceptionIntOverflow};
                case FPE_FLTDIV: return {kExceptionFltDivideByZero};
                case FPE_FLTOVF: return {kExceptionFltOverflow};
                case FPE_FLTUND: return {kExceptionFltUnderflow};
                case FPE_FLTRES: return {kExceptionFltInexactResult};
                default: return {kExceptionFltInvalidOperation};
            }
        case SIGILL:
            return {info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? kExceptionPrivInstruction
                                                                               : kExceptionIllegalInstruction};
        default: return {kFatalAppExit};
    }
}

void EndBySignal(int sig) noexcept {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Pending until the handler returns; a hardware fault also strikes again on return.
    raise(sig);
}

// The fault goes where it would have gone without the library.
void PassOn(int sig, siginfo_t* info, void* context) noexcept {
    const struct sigaction& previous = g_previous[sig];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN) {
        // An ignored fault of the hardware would strike again at once; the kernel ends the
        // process for it, and so does this.
        if (info->si_code > 0 && sig != SIGABRT) EndBySignal(sig);
        return;
    }
    if (previous.sa_handler == SIG_DFL) return EndBySignal(sig);
    previous.sa_handler(sig);
}

void OnCrash(int sig, siginfo_t* info, void* context) {
    const uint32_t self = KernelThreadId();
    if (!IsHandled(self) && g_crashingThread.load() != self) return PassOn(sig, info, context);
    uint32_t expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        // A fault inside the dump itself ends the process at once; a second crashing thread waits
        // for the first to end it.
        if (expected == self) return EndBySignal(sig);
        for (;;) pause();
    }
    // The dump walks stacks through the unwinder and the loader, which may wait for a lock that
    // the crashed process never gives back: whatever happens, the process ends within seconds.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGALRM, &dfl, nullptr);
    alarm(Limits().crashDumpSeconds.load());
    const Fault fault = Classify(sig, info, context);
    FixedText out(g_crashText, sizeof g_crashText);
    SystemException::FormatText(out, fault.code, fault.first, fault.second);
    out.Append(" signal ").AppendUnsigned(static_cast<uint32_t>(sig)).Append("\r\n");
    Thread::AppendCrashDump(out, context);
    LogWriteCrash(out.View());
    EndBySignal(sig);
}

struct SignalStack {
    void* memory = nullptr;
    stack_t previous{};
    uint32_t handledThread = 0;

    ~SignalStack() {
        if (handledThread) UnmarkHandled(handledThread);
        if (!memory) return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            if (previous.ss_flags & SS_DISABLE) {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            } else {
                sigaltstack(&previous, nullptr);
            }
        }
        munmap(memory, kSignalStackSize);
    }
};

thread_local SignalStack t_signalStack;

}  // namespace

void PrepareThreadForCrashes() noexcept {
    SignalStack& stack = t_signalStack;
    if (!stack.handledThread) {
        stack.handledThread = KernelThreadId();
        MarkHandled(stack.handledThread);
    }
    if (stack.memory) return;
    void* memory = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = kSignalStackSize;
    if (sigaltstack(&ss, &stack.previous) != 0) {
        munmap(memory, kSignalStackSize);
        return;
    }
    stack.memory = memory;
}

void InstallCrashHandler() noexcept {
    static const bool installed = [] {
        // Takes the first call of every capture path, so that none of it happens inside the
        // handler: the unwinder is loaded, the capture signal is set up.
        uint64_t frames[4];
        int error = 0;
        CaptureThreadFrames(0, frames, 4, &error);
        struct sigaction sa {};
        sa.sa_sigaction = &OnCrash;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (int sig : kCrashSignals) sigaction(sig, &sa, &g_previous[sig]);
        SetThreadStartHook(&PrepareThreadForCrashes);
        return true;
    }();
    (void)installed;
    PrepareThreadForCrashes();
}

}  // namespace adt
