#include "kivnet/adt/core/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"
#include "platform/posix/PosixCalls.h"

namespace adt {
namespace {

// Signal handlers call the system directly: thread-local storage of a loaded module may allocate
// on first use.
uint32_t KernelThreadId() noexcept { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// ---------------------------------------------------------------------------------------------
// Asking another thread for its stack

// The slot one request at a time uses. Only the handler writes the frames, and only while the
// state is kCapturing; the asker reads them only in kDone. A handler that comes too late finds
// the state no longer kRequested and leaves.
enum SlotState : int { kIdle = 0, kRequested = 1, kCapturing = 2, kDone = 3 };
struct CaptureSlot {
    std::atomic<int> state{kIdle};
    std::atomic<uint32_t> target{0};
    uint64_t frames[kMaxStackFrames];
    std::atomic<int> count{0};
    sem_t done;
};
CaptureSlot g_slot;
pthread_mutex_t g_requests = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> g_signalReady{false};

void OnCaptureSignal(int, siginfo_t*, void* context) {
    const int savedErrno = errno;
    int expected = kRequested;
    if (g_slot.target.load() == KernelThreadId() && g_slot.state.compare_exchange_strong(expected, kCapturing)) {
        g_slot.count.store(CaptureSignalFrames(context, g_slot.frames, kMaxStackFrames));
        g_slot.state.store(kDone);
        sem_post(&g_slot.done);
    }
    errno = savedErrno;
}

// The executable's own name: the dynamic linker reports it as an empty file name.
char g_programName[256];

void PrepareCapture() noexcept {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        // The first backtrace loads the unwinder; do it here, not inside a signal handler.
        void* warm[4];
        backtrace(warm, 4);
        char path[4096];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            const char* base = std::strrchr(path, '/');
            FixedText(g_programName, sizeof g_programName).Append(base ? base + 1 : path);
        }
        sem_init(&g_slot.done, 0, 0);
        struct sigaction sa {};
        sa.sa_sigaction = &OnCaptureSignal;
        sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        g_signalReady.store(sigaction(StackCaptureSignal(), &sa, nullptr) == 0);
    });
}

// True when the slot reached kDone before the deadline.
bool WaitDone(const timespec& deadline) noexcept {
    if (kiv::platform::RetryOnEintr([&] { return sem_clockwait(&g_slot.done, CLOCK_MONOTONIC, &deadline); }) == 0)
        return true;
    return g_slot.state.load() == kDone;
}

bool Earlier(const timespec& a, const timespec& b) noexcept {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Waits for the answer, asking again while nobody has taken the request: a signal can be left
// undelivered (a runtime that defers signals to its own safe points has been seen to drop one),
// and a handler that comes twice leaves at once, so a second ask costs nothing.
bool WaitDoneAsking(uint32_t threadId, const timespec& deadline) noexcept {
    constexpr uint32_t kAskAgainMs = 200;
    for (;;) {
        const timespec next = MonotonicDeadline(kAskAgainMs);
        const bool last = !Earlier(next, deadline);
        if (WaitDone(last ? deadline : next)) return true;
        if (last) return false;
        if (g_slot.state.load() == kRequested) tgkill(getpid(), static_cast<pid_t>(threadId), StackCaptureSignal());
    }
}

// A late handler may still be writing: give it until the deadline to finish.
bool SlotFree(const timespec& deadline) noexcept {
    while (g_slot.state.load() == kCapturing) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            return false;
        timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
    }
    return true;
}

int AskThread(uint32_t threadId, uint64_t* frames, int capacity, int* error) noexcept {
    if (!g_signalReady.load()) {
        *error = ENOSYS;
        return -1;
    }
    const timespec deadline = MonotonicDeadline(Limits().stackCaptureMs.load());
    if (!LockUntil(g_requests, deadline)) {
        *error = EBUSY;
        return -1;
    }
    int result = -1;
    if (!SlotFree(deadline)) {
        *error = EBUSY;
    } else {
        while (sem_trywait(&g_slot.done) == 0) {
        }
        g_slot.target.store(threadId);
        g_slot.state.store(kRequested);
        if (tgkill(getpid(), static_cast<pid_t>(threadId), StackCaptureSignal()) != 0) {
            *error = errno;
            g_slot.state.store(kIdle);
        } else if (!WaitDoneAsking(threadId, deadline)) {
            int expected = kRequested;
            g_slot.state.compare_exchange_strong(expected, kIdle);
            *error = ETIMEDOUT;
        } else {
            int n = g_slot.count.load();
            if (n > capacity) n = capacity;
            std::memcpy(frames, g_slot.frames, static_cast<size_t>(n) * sizeof(uint64_t));
            g_slot.state.store(kIdle);
            result = n;
        }
    }
    pthread_mutex_unlock(&g_requests);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Naming a code address

struct AddressName {
    const char* symbol = nullptr;  // raw or demangled; null when unknown
    char* demangled = nullptr;     // owned, from the demangler
    const char* module = nullptr;  // the module's file name without folders
    uint64_t offset = 0;           // of the address inside the module

    AddressName(uint64_t address, bool demangle) noexcept {
        PrepareCapture();
        Dl_info info{};
        // A return address may already belong to the next function: look up the call itself.
        if (address == 0 || dladdr(reinterpret_cast<void*>(address - 1), &info) == 0) return;
        if (info.dli_sname) {
            symbol = info.dli_sname;
            if (demangle) {
                int status = 0;
                demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                if (status == 0 && demangled) symbol = demangled;
            }
        }
        if (info.dli_fname && info.dli_fname[0]) {
            const char* slash = std::strrchr(info.dli_fname, '/');
            module = slash ? slash + 1 : info.dli_fname;
        } else if (g_programName[0]) {
            module = g_programName;
        }
        offset = address - reinterpret_cast<uint64_t>(info.dli_fbase);
    }
    ~AddressName() { std::free(demangled); }
    AddressName(const AddressName&) = delete;
    AddressName& operator=(const AddressName&) = delete;

    void AppendModule(FixedText& out) const noexcept { out.Append(module).Append("+0x").AppendHex(offset, 1, false); }
};

// "[ADDRESS] symbol ()" and, with a module, the module text after moduleLead.
void AppendPrintedFrame(StringBuilder& out, uint64_t address, const char* moduleLead) {
    char line[2048];
    FixedText text(line, sizeof line);
    AddressName name(address, true);
    text.AppendChar('[').AppendHex(address, 8, true).Append("] ");
    text.Append(name.symbol ? name.symbol : "?").Append(" ()");
    if (name.module) {
        text.Append(moduleLead);
        name.AppendModule(text);
    }
    out.AppendBuffer(text.c_str(), static_cast<int32_t>(text.Length()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int StackCaptureSignal() noexcept { return SIGRTMIN + 3; }

SignalRegisters ReadSignalRegisters(const void* signalContext) noexcept {
    SignalRegisters r;
    if (!signalContext) return r;
    const auto* uc = static_cast<const ucontext_t*>(signalContext);
#if defined(__x86_64__)
    r.pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    r.sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    r.write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
    r.pc = static_cast<uint64_t>(uc->uc_mcontext.pc);
    r.sp = static_cast<uint64_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
#endif
    return r;
}

__attribute__((noinline)) int CaptureThreadFrames(uint32_t threadId, uint64_t* frames, int capacity,
                                                  int* error) noexcept {
    PrepareCapture();
    if (capacity <= 0) return 0;
    if (threadId != 0 && threadId != KernelThreadId()) return AskThread(threadId, frames, capacity, error);
    void* raw[kMaxStackFrames + 1];
    int n = backtrace(raw, capacity < kMaxStackFrames ? capacity + 1 : kMaxStackFrames + 1);
    int kept = 0;
    for (int i = 1; i < n && kept < capacity; ++i) frames[kept++] = reinterpret_cast<uint64_t>(raw[i]);
    return kept;
}

int CaptureSignalFrames(const void* signalContext, uint64_t* frames, int capacity) noexcept {
    void* raw[kMaxStackFrames + 16];
    const int n = backtrace(raw, kMaxStackFrames + 16);
    const uint64_t pc = ReadSignalRegisters(signalContext).pc;
    // Frames above the interrupted instruction are the handler's and the signal trampoline's.
    int first = n > 2 ? 2 : n;
    for (int i = 0; i < n; ++i) {
        if (reinterpret_cast<uint64_t>(raw[i]) == pc) {
            first = i;
            break;
        }
    }
    int kept = 0;
    for (int i = first; i < n && kept < capacity; ++i) frames[kept++] = reinterpret_cast<uint64_t>(raw[i]);
    return kept;
}

namespace {

void AppendStackLine(FixedText& out, uint64_t address, bool demangle) noexcept {
    AddressName name(address, demangle);
    out.Append("Stack [").AppendHex(address, 1, true).Append("] ");
    if (name.symbol) out.Append(name.symbol);
    if (name.module) {
        out.Append(" module: ");
        name.AppendModule(out);
    }
    out.Append("\r\n");
}

void AppendCaptureError(FixedText& out, int code) noexcept {
    out.Append("Cannot get thread context: ").Append(SystemMessageText(static_cast<uint32_t>(code)));
    out.Append(" (").AppendUnsigned(static_cast<uint32_t>(code)).Append(")");
}

}  // namespace

void AppendStackLines(FixedText& out, const uint64_t* frames, int count, int error, bool demangle) noexcept {
    if (count < 0) {
        AppendCaptureError(out, error);
        out.Append("\r\n");
        return;
    }
    for (int i = 0; i < count; ++i) AppendStackLine(out, frames[i], demangle);
}

void DumpThreadStack(StringBuilder& out, const void* signalContext, uint32_t threadId) {
    uint64_t frames[kMaxStackFrames];
    int error = 0;
    int n = signalContext ? CaptureSignalFrames(signalContext, frames, kMaxStackFrames)
                          : CaptureThreadFrames(threadId, frames, kMaxStackFrames, &error);
    // The calling thread's own dump starts at the caller.
    const int first = !signalContext && (threadId == 0 || threadId == KernelThreadId()) && n > 0 ? 1 : 0;
    if (n > 0) n -= first;
    std::vector<char, HeapAllocator<char>> buffer(kMaxStackFrames * 256);
    FixedText text(buffer.data(), buffer.size());
    AppendStackLines(text, frames + first, n, error, true);
    out.AppendBuffer(text.c_str(), static_cast<int32_t>(text.Length()));
}

// ---------------------------------------------------------------------------------------------

CallStack::CallStack() { Capture(0); }

__attribute__((noinline)) void CallStack::Capture(uint32_t threadId) {
    frames_.clear();
    errorText_.Clear();
    uint64_t frames[kMaxStackFrames];
    int error = 0;
    const int n = CaptureThreadFrames(threadId, frames, kMaxStackFrames, &error);
    if (n < 0) {
        char buffer[512];
        FixedText text(buffer, sizeof buffer);
        AppendCaptureError(text, error);
        errorText_.Assign(text.c_str(), static_cast<uint32_t>(text.Length()));
        return;
    }
    // The calling thread's frames start here, inside the capture: that frame is left out.
    const bool own = threadId == 0 || threadId == KernelThreadId();
    const int first = own && n > 0 ? 1 : 0;
    frames_.assign(frames + first, frames + n);
}

void CallStack::Print(int skip, StringBuilder& out, const char* prefix) const {
    if (frames_.empty()) {
        if (!errorText_.IsEmpty()) out.Append("CallStackError: ").Append(errorText_);
        return;
    }
    if (exceptionAddress_ != 0) {
        out.Append("\n exception in: ");
        AppendPrintedFrame(out, exceptionAddress_, " module:");
    }
    for (size_t i = skip > 0 ? static_cast<size_t>(skip) : 0; i < frames_.size(); ++i) {
        out.AppendChar('\n');
        if (prefix) out.Append(prefix);
        AppendPrintedFrame(out, frames_[i], " module: ");
    }
}

int CallStack::FindFrame(uint64_t returnAddress) const noexcept {
    for (size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i] == returnAddress) return static_cast<int>(i);
    return -1;
}

}  // namespace adt
