/*
 * Runs the library's threads from start to destruction and keeps a list of the running ones for
 * diagnostics. Start creates the system thread; ThreadProc then registers the object, runs its
 * init, body and finalisation, unregisters it and marks it finished. Stopping is cooperative: Stop
 * sets a flag, and CheckTerminate throws ThreadDeath on the thread itself. Deleting a Thread and
 * the end of its ThreadProc settle through ownership_ which side frees the object. Snapshots pin
 * the listed threads, and destruction waits until the pins are gone.
 */
#include "kivnet/adt/core/Thread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <string_view>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CallStack.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/hooks/Ticks.h"
#include "platform/posix/PosixCalls.h"

namespace adt {
namespace {

uint32_t KernelThreadId() noexcept { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// 0 means that the kernel has not been asked yet.
thread_local uint32_t t_threadId = 0;
// Set by ThreadProc around Run and RunFinalize; null on threads that this class did not start.
thread_local Thread* t_current = nullptr;

// A forked child's only thread has a new id.
const bool g_forkResetsId = [] {
    pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });
    return true;
}();

std::atomic<ThreadStartHook> g_startHook{nullptr};

// The running list and its lock, made once on first use.
Thread* g_head = nullptr;
CriticalSection& ThreadsSection() noexcept {
    // Threads that are still starting or ending while the process exits take it: it is never
    // destroyed.
    static CriticalSection* const section = new CriticalSection;
    return *section;
}

void Log(int level, const StringBuilder& text) noexcept {
    LogWrite(level, std::string_view(text.c_str(), text.Length()));
}

// A diagnostic that cannot be built (no memory) is dropped; it must never end a thread's cleanup.
template <class F>
void Diagnose(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

// An exception that ended a body or a finalisation: its text and stack, at the error level.
void LogException(const std::exception& e) noexcept {
    Diagnose([&] {
        StringBuilder text;
        AppendExceptionText(e, text);
        Log(kLogError, text);
    });
}

void SleepMs(uint32_t ms) noexcept {
    // 2500 ms becomes 2 s and 500000000 ns; tv_nsec must stay below one second.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted sleep goes on for what is left of it.
    kiv::platform::RetryOnEintr([&] { return nanosleep(&ts, &ts); });
}

void WaitForPins(const std::atomic<int32_t>& pins) noexcept {
    while (pins.load() != 0) SleepMs(1);
}

}  // namespace

uint32_t CurrentThreadId() noexcept {
    if (t_threadId == 0) t_threadId = KernelThreadId();
    return t_threadId;
}

void SetThreadStartHook(ThreadStartHook hook) noexcept { g_startHook.store(hook); }

// ---------------------------------------------------------------------------------------------

ThreadsLock::ThreadsLock() {
    CriticalSection& section = ThreadsSection();
    if (section.TryEnter()) return;
    const uint64_t start = GetTickCount();
    // Read before the wait, as afterwards the owner is this thread. It can be 0 when the holder
    // has just left.
    const uint32_t owner = section.OwningThread();
    section.Enter();
    const uint64_t elapsed = GetTickCount() - start;
    if (elapsed <= Limits().threadsLockMs.load(std::memory_order_relaxed)) return;
    Diagnose([&] {
        StringBuilder line;
        line.Append("Running thread mutex locked time:").AppendUInt64(elapsed);
        Log(kLogWarn, line);
        line.Clear();
        line.Append("threads mutex OwningThread:").AppendUInt64(owner);
        Log(kLogWarn, line);
        StringBuilder dump;
        dump.Append("crash thread dump\n");
        // The snapshot enters the threads lock again, which works because the section is
        // recursive.
        ThreadListSnapshot snapshot;
        for (size_t i = 0; i < snapshot.Count(); ++i) {
            dump.Append("    handle:").AppendUInt64(static_cast<unsigned long long>(snapshot[i]->Handle()));
            const std::string_view description = snapshot.Description(i);
            dump.AppendBuffer(description.data(), static_cast<int32_t>(description.size()));
            dump.AppendChar('\n');
        }
        Log(kLogError, dump);
    });
}

ThreadsLock::~ThreadsLock() { ThreadsSection().Leave(); }

ThreadListSnapshot::ThreadListSnapshot() {
    ThreadsLock lock;
    threads_.reserve(64);
    for (Thread* t = g_head; t; t = t->next_) {
        threads_.push_back(t);
        // Pinned under the list lock: Destroy unregisters under the same lock before it waits for
        // the pins, so a thread found here stays valid after the lock is released.
        t->pins_.fetch_add(1);
        StringBuilder description;
        t->GetDescription(description);
        descriptions_.emplace_back(description.c_str(), description.Length());
    }
}

// Needs the threads lock to drop the pins, so nobody may delete a pinned Thread while holding that
// lock: the deleter would wait for pins that cannot be dropped.
ThreadListSnapshot::~ThreadListSnapshot() {
    ThreadsLock lock;
    for (Thread* t : threads_) t->pins_.fetch_sub(1);
}

// ---------------------------------------------------------------------------------------------

Thread::Thread() noexcept = default;

Thread::~Thread() {
    if (hasHandle_) {
        // A thread marked finished is on its way out (it sets its event last) and is joined at once.
        if (GetState() != kFinished && !finished_.WaitFor(0)) {
            Diagnose([&] {
                StringBuilder text;
                text.Append("thread object destroyed while its thread still runs; waiting for it\r\n");
                DumpThreadStack(text, nullptr, ThreadId());
                LogError(text.c_str());
            });
        }
        // Also waits out the last steps of ThreadProc, which still touch finished_ after the state
        // says kFinished.
        pthread_join(handle_, nullptr);
    }
    // A snapshot taken by a diagnostic may still point here.
    WaitForPins(pins_);
}

// A destroying delete runs before any destructor, so the object can outlive the delete expression.
// A thread that deletes its own object, or one that Stop could not end in time, goes on running
// and is freed by ThreadProc.
void Thread::operator delete(Thread* thread, std::destroying_delete_t) noexcept {
    if (thread->hasHandle_) {
        if (thread->GetState() != kFinished && !thread->StopRequested() && Current() != thread) thread->Stop();
        Ownership owned = kOwned;
        // Both sides change ownership_ atomically and so exactly one frees the object. If this
        // exchange wins, ThreadProc later finds kParked and destroys it; if ThreadProc has already
        // stored kEnded, the exchange fails and the deleter destroys it.
        if (thread->ownership_.compare_exchange_strong(owned, kParked, std::memory_order_acq_rel)) return;
    }
    Destroy(thread);
}

void Thread::Destroy(Thread* thread) noexcept {
    thread->Unregister();
    // Unregistered, the thread cannot be pinned again: once the pins are gone nobody else can
    // reach it while its derived parts are destroyed.
    WaitForPins(thread->pins_);
    // The start of the most derived object, which is what must be freed. It is taken before the
    // destructor runs, while the dynamic type is still known.
    void* whole = dynamic_cast<void*>(thread);
    thread->~Thread();
    HeapHookFree(whole);
}

void Thread::GetDescription(StringBuilder& out) const {
    out.Append(" id: ")
        .AppendUnsigned(ThreadId())
        .Append(" type: ")
        .AppendInt(type_)
        .Append(" op: ")
        .AppendInt(CurrentOperation());
}

// To be called on the thread that is to stop, since the exception unwinds the caller. After a stop
// request the listeners are no longer notified.
void Thread::CheckTerminate() {
    checkPoints_.fetch_add(1, std::memory_order_relaxed);
    if (StopRequested()) throw ThreadDeath();
    // A listener must stay on the list during its own Notify, because its next is read afterwards.
    for (CheckPointListener* l = listeners_; l; l = l->next) l->Notify();
}

// The list has no lock, so adding, removing and check-points belong on one thread. It links the
// caller's objects, which must live until they are removed.
void Thread::AddCheckPointListener(CheckPointListener* listener) noexcept {
    listener->next = listeners_;
    listeners_ = listener;
}

void Thread::RemoveCheckPointListener(CheckPointListener* listener) noexcept {
    for (CheckPointListener** p = &listeners_; *p; p = &(*p)->next) {
        if (*p == listener) {
            *p = listener->next;
            listener->next = nullptr;
            return;
        }
    }
}

void Thread::Start() {
    State expected = kNew;
    // Only the first Start gets past this. kStarting is stored before pthread_create because the
    // new thread may store kRunning before that call returns.
    if (!state_.compare_exchange_strong(expected, kStarting)) return;
    const int rc = pthread_create(&handle_, nullptr, &Thread::ThreadProc, this);
    if (rc != 0) {
        // Back to kNew, so that Start can be tried again. pthread_create returns its error code,
        // which is passed on as rc.
        state_.store(kNew);
        throw LastError(static_cast<uint32_t>(rc), "pthread_create");
    }
    hasHandle_ = true;
}

void Thread::Stop() {
    // For a thread not started yet the request is not even recorded: a later Start runs it
    // normally.
    if (!hasHandle_ || GetState() == kFinished) return;
    // A thread that has not yet reached the test in ThreadProc skips Run altogether.
    stopRequested_.store(true, std::memory_order_release);
    // A thread that stops itself ends at its next check-point.
    if (Current() == this) return;
    if (finished_.WaitFor(Limits().stopWaitMs.load(std::memory_order_relaxed))) return;
    // Killing it could leave locks held and memory half changed: it is reported and left to end.
    Diagnose([&] {
        StringBuilder text;
        text.Append("abnormal thread termination\r\n");
        DumpThreadStack(text, nullptr, ThreadId());
        LogError(text.c_str());
        LogError("not stopped in time, left running");
    });
}

// Sleeps in slices with a check-point before each: 250 ms with a slice of 100 sleeps 100, 100 and
// 50. A stop request is thus noticed within about one slice. Sleep(0) passes one check-point and
// yields.
void Thread::Sleep(uint32_t ms) {
    for (;;) {
        CheckTerminate();
        uint32_t slice = Limits().sliceMs.load(std::memory_order_relaxed);
        // A setting of 0 would otherwise end a longer sleep at once through the yield branch.
        if (slice == 0) slice = 1;
        if (ms < slice) slice = ms;
        if (slice == 0) {
            sched_yield();
            return;
        }
        SleepMs(slice);
        ms -= slice;
        if (ms == 0) return;
    }
}

// Can throw when memory runs out, which is why the calls in cleanup and exception handlers sit
// inside Diagnose.
void Thread::LogError(const char* text) const {
    StringBuilder line;
    line.Append(text);
    GetDescription(line);
    Log(kLogError, line);
}

Thread* Thread::Current() noexcept { return t_current; }

void Thread::Register() noexcept {
    ThreadsLock lock;
    next_ = g_head;
    g_head = this;
    registered_ = true;
}

void Thread::Unregister() noexcept {
    ThreadsLock lock;
    // ThreadProc unregisters at its end and Destroy does so again; the second call finds the flag
    // cleared.
    if (!registered_) return;
    for (Thread** p = &g_head; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
    next_ = nullptr;
    registered_ = false;
}

// Called by NamedMutex::Enter before it blocks. The name is stored before the state, so a reader
// that sees the new state can see the name too; only the pointer is kept, so the text must outlast
// the wait.
void Thread::MarkWaitingForLock(const char* lockName) noexcept {
    awaitedLock_.store(lockName, std::memory_order_relaxed);
    state_.store(kWaitingForLock, std::memory_order_release);
}

void Thread::MarkRunning() noexcept {
    state_.store(kRunning, std::memory_order_release);
    awaitedLock_.store(nullptr, std::memory_order_relaxed);
}

void* Thread::ThreadProc(void* self) {
    auto* thread = static_cast<Thread*>(self);
    thread->threadId_.store(CurrentThreadId(), std::memory_order_release);
    if (!thread->StopRequested()) {
        t_current = thread;
        thread->Run();
        // Runs only when ThreadInit returned, but then also after a body that ended by ThreadDeath
        // or another exception.
        if (thread->initialised_) thread->RunFinalize();
        thread->Unregister();
        // Cleared before kFinished is stored: a contended NamedMutex::Enter marks the current
        // Thread waiting and then running, which would overwrite the final state.
        t_current = nullptr;
    }
    thread->state_.store(kFinished, std::memory_order_release);
    if (thread->ownership_.exchange(kEnded, std::memory_order_acq_rel) == kParked) {
        // Its owner let go while it ran: nobody will join it, and the object is this thread's to free.
        pthread_detach(pthread_self());
        // Keeps ~Thread from joining the very thread it runs on.
        thread->hasHandle_ = false;
        Destroy(thread);
        return nullptr;
    }
    // The last touch of the object: its owner may destroy it from here on.
    thread->finished_.Set();
    return nullptr;
}

void Thread::Run() {
    Register();
    // The hook runs on the new thread, already registered, and outside the try block, so it must
    // not throw.
    if (ThreadStartHook hook = g_startHook.load()) hook();
    state_.store(kRunning, std::memory_order_release);
    try {
        ThreadInit();
        initialised_ = true;
        ThreadBody();
    } catch (const ThreadDeath&) {
    } catch (const std::exception& e) {
        LogException(e);
    } catch (...) {
        Diagnose([&] { LogError("thread terminated by unknown exception"); });
    }
}

// ThreadDeath has no quiet handler here as it has in Run: a finalisation that passes a check-point
// after a stop request is cut short and logged.
void Thread::RunFinalize() {
    try {
        ThreadFinalize();
    } catch (const std::exception& e) {
        LogException(e);
    } catch (...) {
        abnormalEnd_ = true;
        Diagnose([&] { LogError("unknown exception in thread finalize"); });
    }
}

// ---------------------------------------------------------------------------------------------

void Thread::AppendCrashDump(FixedText& out, const void* signalContext) noexcept {
    // A thread that crashed while holding the list must not hang its own dump.
    CriticalSection& section = ThreadsSection();
    // When the wait runs out the dump goes on without the lock, and locked keeps the end from
    // leaving a section that was not entered.
    const bool locked = section.EnterWithin(Limits().stackCaptureMs.load());
    const uint32_t self = KernelThreadId();
    const Thread* crashed = nullptr;
    for (const Thread* t = g_head; t; t = t->next_)
        if (t->ThreadId() == self) crashed = t;

    // One array on the stack serves all the threads in turn; each capture overwrites the one
    // before, after its lines are written.
    uint64_t frames[kMaxStackFrames];
    if (crashed)
        out.Append("thread terminated by system exception\r\n");
    else
        out.Append("thread ").AppendUnsigned(self).Append(" (not a library thread)\r\n");
    AppendStackLines(out, frames, CaptureSignalFrames(signalContext, frames, kMaxStackFrames), 0, false);
    if (crashed) {
        crashed->AppendBaseDescription(out);
        out.Append("\r\n");
    }

    out.Append("crash thread dump\n");
    for (const Thread* t = g_head; t; t = t->next_) {
        // Its stack and description already stand at the top of the dump.
        if (t == crashed) continue;
        out.Append("    handle:").AppendUnsigned(static_cast<uint64_t>(t->handle_));
        t->AppendBaseDescription(out);
        out.Append("\n");
        int error = 0;
        const int n = CaptureThreadFrames(t->ThreadId(), frames, kMaxStackFrames, &error);
        AppendStackLines(out, frames, n, error, false);
    }
    if (locked) section.Leave();
}

// Writes the same fields as GetDescription, but into the caller's FixedText instead of a
// StringBuilder that grows on the heap, for use while a crash is handled.
void Thread::AppendBaseDescription(FixedText& out) const noexcept {
    out.Append(" id: ")
        .AppendUnsigned(ThreadId())
        .Append(" type: ")
        .AppendSigned(type_)
        .Append(" op: ")
        .AppendSigned(CurrentOperation());
}

}  // namespace adt
