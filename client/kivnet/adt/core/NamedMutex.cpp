#include "kivnet/adt/core/NamedMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <iterator>

#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/hooks/Ticks.h"

namespace adt {
// ---------------------------------------------------------------------------------------------

CriticalSection::CriticalSection() noexcept {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex_); }

void CriticalSection::Entered() noexcept {
    if (depth_++ == 0) owner_.store(CurrentThreadId(), std::memory_order_relaxed);
}

bool CriticalSection::TryEnter() noexcept {
    if (pthread_mutex_trylock(&mutex_) != 0) return false;
    Entered();
    return true;
}

void CriticalSection::Enter() noexcept {
    pthread_mutex_lock(&mutex_);
    Entered();
}

bool CriticalSection::EnterWithin(uint32_t ms) noexcept {
    const timespec deadline = MonotonicDeadline(ms);
    if (!LockUntil(mutex_, deadline)) return false;
    Entered();
    return true;
}

void CriticalSection::Leave() noexcept {
    if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
}

// ---------------------------------------------------------------------------------------------

void NamedMutex::Enter(const char* label) {
    if (section_.TryEnter()) {
        entries_.store(entries_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        lastLabel_.store(label, std::memory_order_relaxed);
        return;
    }
    const uint64_t start = GetTickCount();
    const char* holderLabel = lastLabel_.load(std::memory_order_relaxed);
    const uint32_t entriesBefore = entries_.load(std::memory_order_relaxed);
    const uint32_t owner = section_.OwningThread();

    Thread* thread = Thread::Current();
    if (thread) thread->MarkWaitingForLock(name_);
    section_.Enter();
    const char* releaserLabel = lastLabel_.load(std::memory_order_relaxed);
    lastLabel_.store(label, std::memory_order_relaxed);
    if (thread) thread->MarkRunning();

    const uint64_t elapsed = GetTickCount() - start;
    contended_.store(contended_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    totalWait_.store(totalWait_.load(std::memory_order_relaxed) + static_cast<uint32_t>(elapsed),
                     std::memory_order_relaxed);
    const uint32_t entriesNow = entries_.load(std::memory_order_relaxed);
    entries_.store(entriesNow + 1, std::memory_order_relaxed);

    if (elapsed > Limits().dangerMutexMs.load(std::memory_order_relaxed)) {
        // On the stack: a report must not fail for want of memory while the lock is held.
        char buffer[1024];
        FixedText text(buffer, sizeof buffer);
        text.Append("danger mutex ").Append(name_).Append(" lock: ").Append(label);
        text.Append(" waiting:").AppendUnsigned(elapsed).Append(" owner thread:").AppendUnsigned(owner);
        text.Append(" lockerB: ").Append(holderLabel);
        text.Append(" lockerA: ").Append(releaserLabel);
        text.Append(" cnt: ").AppendUnsigned(entriesNow - entriesBefore);
        LogWriteErrorFile(kLogWarn, text.View());
    }
}

MutexLock::MutexLock(NamedMutex& mutex, const char* label) : section_(&mutex.Section()) { mutex.Enter(label); }

// ---------------------------------------------------------------------------------------------

namespace {

// The addresses whose wake-up calls wait for the end of this thread's outermost DeferredWakes.
struct Deferred {
    int32_t depth = 0;
    uint32_t count = 0;
    const std::atomic<uint32_t>* words[8] = {};
};
thread_local Deferred t_deferred;

void WakeAll(const std::atomic<uint32_t>* word) noexcept {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void WakeOrDefer(const std::atomic<uint32_t>* word) noexcept {
    Deferred& d = t_deferred;
    if (d.depth == 0) {
        WakeAll(word);
        return;
    }
    for (uint32_t i = 0; i < d.count; ++i)
        if (d.words[i] == word) return;
    if (d.count == std::size(d.words)) {
        WakeAll(word);  // more events than a state change signals: no deferral for the rest
        return;
    }
    d.words[d.count++] = word;
}

}  // namespace

DeferredWakes::DeferredWakes() noexcept { ++t_deferred.depth; }

DeferredWakes::~DeferredWakes() {
    Deferred& d = t_deferred;
    if (--d.depth > 0) return;
    for (uint32_t i = 0; i < d.count; ++i) WakeAll(d.words[i]);
    d.count = 0;
}

void Event::Signal() noexcept {
    pending_.store(true, std::memory_order_release);
    Set();
}

void Event::Set() noexcept { Raise(false); }

// Each wake costs the signalling thread and the woken one a switch: news wakes only those who
// asked for it.
void Event::SignalNews() noexcept {
    pending_.store(true, std::memory_order_release);
    Raise(true);
}

void Event::Raise(bool news) noexcept {
    set_.store(true, std::memory_order_seq_cst);
    signals_.fetch_add(1, std::memory_order_seq_cst);
    // After the count: a waiter that counted itself in before sees the count move or is woken.
    const int32_t sleepers =
        news ? newsWaiters_.load(std::memory_order_seq_cst) : waiters_.load(std::memory_order_seq_cst);
    if (sleepers > 0) WakeOrDefer(&signals_);
}

void Event::Reset() noexcept { set_.store(false, std::memory_order_seq_cst); }

void Event::Sleep(uint32_t seen, const timespec& deadline) noexcept {
    // An absolute CLOCK_MONOTONIC deadline; returns at once when the count moved already.
    syscall(SYS_futex, &signals_, FUTEX_WAIT_BITSET_PRIVATE, seen, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

namespace {

bool Passed(const timespec& deadline) noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Counts a waiter in for its sleep (before it reads the count it sleeps on) and out after.
class Sleeper {
public:
    Sleeper(std::atomic<int32_t>& waiters, std::atomic<int32_t>* newsWaiters) noexcept
        : waiters_(waiters), newsWaiters_(newsWaiters) {
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        if (newsWaiters_) newsWaiters_->fetch_add(1, std::memory_order_seq_cst);
    }
    ~Sleeper() {
        waiters_.fetch_sub(1, std::memory_order_seq_cst);
        if (newsWaiters_) newsWaiters_->fetch_sub(1, std::memory_order_seq_cst);
    }

private:
    std::atomic<int32_t>& waiters_;
    std::atomic<int32_t>* newsWaiters_;
};

}  // namespace

bool Event::WaitFor(uint32_t ms) noexcept {
    if (set_.load(std::memory_order_seq_cst) || ms == 0) return set_.load(std::memory_order_seq_cst);
    const timespec deadline = MonotonicDeadline(ms);
    Sleeper sleeper(waiters_, &newsWaiters_);
    for (;;) {
        const uint32_t seen = signals_.load(std::memory_order_seq_cst);
        if (set_.load(std::memory_order_seq_cst) || Passed(deadline)) break;
        Sleep(seen, deadline);
    }
    return set_.load(std::memory_order_seq_cst);
}

bool Event::WaitForSignalAfter(uint32_t seen, uint32_t ms, bool wantsNews) noexcept {
    if (ms > 0 && signals_.load(std::memory_order_seq_cst) == seen) {
        const timespec deadline = MonotonicDeadline(ms);
        Sleeper sleeper(waiters_, wantsNews ? &newsWaiters_ : nullptr);
        while (signals_.load(std::memory_order_seq_cst) == seen && !Passed(deadline)) Sleep(seen, deadline);
    }
    return signals_.load(std::memory_order_acquire) != seen;
}

// ---------------------------------------------------------------------------------------------

void EventWait::Wait(uint32_t ms) {
    Thread* thread = Thread::Current();
    for (;;) {
        uint32_t slice = Limits().sliceMs.load(std::memory_order_relaxed);
        if (slice == 0) slice = 1;
        if (ms < slice) slice = ms;
        // Two threads may wait on one event, and the first one woken resets it: the sleep counts
        // the settings instead of looking at the state, so the reset hides nothing from the other.
        // The count is read while the mutex is still held, right after the caller's own test.
        const uint32_t seen = event_.Signals();
        mutex_.Leave();
        event_.ClearPending();
        bool signalled = event_.WaitFor(0) || event_.WaitForSignalAfter(seen, slice);
        if (signalled)
            event_.Reset();
        else
            signalled = event_.Pending();
        mutex_.Enter(label_);
        if (thread) thread->CheckTerminate();
        if (signalled) return;
        ms -= slice;
        if (ms == 0) return;
    }
}

}  // namespace adt
