// The threads of the network library. Every thread the library starts derives from adt::Thread:
// the base runs the body in a frame that catches every exception, keeps the list of running
// library threads (so diagnostics can name them and dump their stacks), and offers a cooperative
// stop: a stop flag tested at check-points and between the slices of every wait. A thread that
// does not end in time is reported with its call stack and left running; threads are never
// killed. The list is guarded by one lock whose slow waits dump all threads to the log.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kivnet/adt/memory/Heap.h"
#include "kivnet/adt/core/NamedMutex.h"

namespace adt {

class StringBuilder;
class FixedText;

// The kernel id of the calling thread.
uint32_t CurrentThreadId() noexcept;

// Told at every check-point of the thread it is attached to.
class CheckPointListener {
public:
    virtual void Notify() = 0;
    CheckPointListener* next = nullptr;

protected:
    ~CheckPointListener() = default;
};

// Run first thing on every library thread (the crash handler's preparation of the thread).
using ThreadStartHook = void (*)() noexcept;
void SetThreadStartHook(ThreadStartHook hook) noexcept;

class Thread : public HeapObject {
public:
    enum State : int32_t { kNew = 0, kStarting = 1, kRunning = 2, kWaitingForLock = 3, kFinished = 4 };

    Thread() noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // A thread object outlives the code running on it. Deleting one whose system thread still runs
    // first stops it (unless a stop was asked already); should it still run after that, the object,
    // derived parts included, is parked and freed by the thread itself when its body has returned.
    // Either way the object leaves the running list and every snapshot has let go of it before its
    // destruction begins.
    static void operator delete(Thread* thread, std::destroying_delete_t) noexcept;
    using HeapObject::operator delete;
    // An object not made by new (a member, a local) cannot be parked: should its system thread still
    // run, the destructor logs that and waits for it.
    virtual ~Thread();

    // " id: <id> type: <type> op: <operation>".
    virtual void GetDescription(StringBuilder& out) const;
    // Count the check-point; throw ThreadDeath when a stop was requested; else tell the listeners.
    virtual void CheckTerminate();

    // Starts the system thread when the thread is new. Failure raises LastError.
    void Start();
    // Asks the thread to end and waits Limits().stopWaitMs for it; a thread still running then is
    // logged with its stack ("abnormal thread termination") and left running.
    void Stop();
    // Sleeps ms milliseconds in slices of at most Limits().sliceMs, calling CheckTerminate before
    // each; 0 still checks once and yields.
    void Sleep(uint32_t ms);
    // text followed by the description, at the error level.
    void LogError(const char* text) const;

    void AddCheckPointListener(CheckPointListener* listener) noexcept;
    void RemoveCheckPointListener(CheckPointListener* listener) noexcept;

    // The library thread running this code, or null.
    static Thread* Current() noexcept;
    // The operation code that thread dumps show for the calling library thread (none: nothing).
    static void SetCallerOperation(int32_t operation) noexcept {
        if (Thread* thread = Current()) thread->SetCurrentOperation(operation);
    }
    // Removes the thread from the running list (done by the thread itself when it ends).
    void Unregister() noexcept;

    State GetState() const noexcept { return state_.load(std::memory_order_acquire); }
    bool StopRequested() const noexcept { return stopRequested_.load(std::memory_order_acquire); }
    bool Initialised() const noexcept { return initialised_; }
    bool AbnormalEnd() const noexcept { return abnormalEnd_; }
    uint32_t ThreadId() const noexcept { return threadId_.load(std::memory_order_acquire); }
    pthread_t Handle() const noexcept { return handle_; }
    uint32_t CheckPoints() const noexcept { return checkPoints_.load(std::memory_order_relaxed); }
    const char* AwaitedLock() const noexcept { return awaitedLock_.load(std::memory_order_relaxed); }
    int32_t CurrentOperation() const noexcept { return currentOperation_.load(std::memory_order_relaxed); }
    int32_t Type() const noexcept { return type_; }

    // The named locks mark a thread that waits for them (state 3, the lock's name) and back.
    void MarkWaitingForLock(const char* lockName) noexcept;
    void MarkRunning() noexcept;

    // The crash handler's part, allocating nothing: the calling (faulting) thread's stack at the
    // fault, after "thread terminated by system exception" and with its description when it is a
    // library thread; then "crash thread dump\n" and every other running library thread with its
    // description and stack.
    static void AppendCrashDump(FixedText& out, const void* signalContext) noexcept;

protected:
    virtual void ThreadInit() {}
    virtual void ThreadBody() = 0;
    virtual void ThreadFinalize() {}

    void SetCurrentOperation(int32_t operation) noexcept {
        currentOperation_.store(operation, std::memory_order_relaxed);
    }
    void SetType(int32_t type) noexcept { type_ = type; }

private:
    friend class ThreadListSnapshot;

    // Who frees a heap thread: its owner, or, once parked, the thread itself.
    enum Ownership : int32_t { kOwned, kParked, kEnded };

    static void* ThreadProc(void* self);
    // Unregisters, waits for the snapshots to let go, then destroys and frees the whole object.
    static void Destroy(Thread* thread) noexcept;
    // " id: ... type: ... op: ..." of the base fields, without allocating.
    void AppendBaseDescription(FixedText& out) const noexcept;
    void Run();
    void RunFinalize();
    void Register() noexcept;

    std::atomic<int32_t> currentOperation_{0};
    int32_t type_ = 0;
    std::atomic<bool> stopRequested_{false};
    bool initialised_ = false;
    bool abnormalEnd_ = false;
    std::atomic<State> state_{kNew};
    pthread_t handle_{};
    bool hasHandle_ = false;
    std::atomic<uint32_t> threadId_{0};
    std::atomic<uint32_t> checkPoints_{0};
    Thread* next_ = nullptr;
    bool registered_ = false;
    CheckPointListener* listeners_ = nullptr;
    std::atomic<const char*> awaitedLock_{nullptr};
    std::atomic<int32_t> pins_{0};
    std::atomic<Ownership> ownership_{kOwned};
    Event finished_;
};

// The running threads at one moment, each pinned while the snapshot lives. Each thread's
// description is taken when the snapshot is, under the lock of the running list, which a thread
// object's destruction takes first: a snapshot makes no virtual call on an object being destroyed.
class ThreadListSnapshot {
public:
    ThreadListSnapshot();
    ThreadListSnapshot(const ThreadListSnapshot&) = delete;
    ThreadListSnapshot& operator=(const ThreadListSnapshot&) = delete;
    ~ThreadListSnapshot();

    size_t Count() const noexcept { return threads_.size(); }
    // For the thread's plain fields (id, type, operation, handle); its description is Description.
    Thread* operator[](size_t i) const noexcept { return threads_[i]; }
    // What GetDescription wrote when the snapshot was taken.
    std::string_view Description(size_t i) const noexcept { return descriptions_[i]; }

private:
    using Text = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;
    std::vector<Thread*, HeapAllocator<Thread*>> threads_;
    std::vector<Text, HeapAllocator<Text>> descriptions_;
};

// Holds the lock of the running-thread list; a wait longer than Limits().threadsLockMs logs the
// wait, the owner and a dump of all running threads.
class ThreadsLock {
public:
    ThreadsLock();
    ThreadsLock(const ThreadsLock&) = delete;
    ThreadsLock& operator=(const ThreadsLock&) = delete;
    ~ThreadsLock();
};

}  // namespace adt
