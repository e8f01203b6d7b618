/*
 * Builds locks and waits on pthreads: a recursive section that records its owner, a named lock
 * that measures contention, an event, and a wait that gives up a named lock while it sleeps.
 * NamedMutex enters through CriticalSection and updates its statistics while holding it. Event
 * keeps a flag, a signal count and a pending mark, so that waiters with different needs can share
 * it. EventWait joins the two sides in a loop: leave the lock, wait a slice, enter again, check
 * for termination.
 */
#include "kivnet/adt/NamedMutex.h"

#include <cerrno>

#include "kivnet/adt/FixedText.h"
#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/Thread.h"
#include "kivnet/adt/Ticks.h"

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

// Runs with the mutex held, so depth_ needs no atomic; owner_ is one because a thread still
// waiting for the lock asks for it. Two nested entries bring depth_ to 2, with owner_ written on
// the first only.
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
    // The owner is cleared before the unlock. Afterwards another thread may already have stored
    // its own id, which a late clear would wipe out.
    if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
}

// ---------------------------------------------------------------------------------------------

void NamedMutex::Enter(const char* label) {
    // The path without contention reads no clock. A nested entry by the holder succeeds here too,
    // so it counts as an entry but not as contention.
    if (section_.TryEnter()) {
        // A separate load and store lose no update, because entries_ is written only by the thread
        // that holds the section.
        entries_.store(entries_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        lastLabel_.store(label, std::memory_order_relaxed);
        return;
    }
    const uint64_t start = GetTickCount();
    // These three are read without the lock and serve the report only: the holder may change
    // between one line and the next.
    const char* holderLabel = lastLabel_.load(std::memory_order_relaxed);
    const uint32_t entriesBefore = entries_.load(std::memory_order_relaxed);
    const uint32_t owner = section_.OwningThread();

    Thread* thread = Thread::Current();
    if (thread) thread->MarkWaitingForLock(name_);
    section_.Enter();
    // Read before this entry overwrites it: the label of the last entry made before this one. It
    // differs from holderLabel when others got in during the wait.
    const char* releaserLabel = lastLabel_.load(std::memory_order_relaxed);
    lastLabel_.store(label, std::memory_order_relaxed);
    if (thread) thread->MarkRunning();

    const uint64_t elapsed = GetTickCount() - start;
    contended_.store(contended_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    totalWait_.store(totalWait_.load(std::memory_order_relaxed) + static_cast<uint32_t>(elapsed),
                     std::memory_order_relaxed);
    // The difference to entriesBefore is the number of entries made during the wait: 40 before and
    // 43 now are reported as cnt 3. Unsigned subtraction keeps this right across a wrap.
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

Event::Event() noexcept {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

Event::~Event() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void Event::Signal() noexcept {
    pending_.store(true, std::memory_order_release);
    Set();
}

// The waiters are woken after the mutex is left: woken under it, each would go back to sleep on
// the mutex at once and need a second wake. The owner of an event keeps it alive while anyone may
// signal it (a request is freed only under the queue lock, with no reference left), so the
// broadcast after the unlock still finds it.
void Event::Set() noexcept {
    pthread_mutex_lock(&mutex_);
    set_ = true;
    signals_.fetch_add(1, std::memory_order_acq_rel);
    pthread_mutex_unlock(&mutex_);
    pthread_cond_broadcast(&cond_);
}

// Updates the flag and the count each time but wakes threads only when a news waiter is
// registered. Waiters register under the mutex before they test the state, so each is either
// counted here or sees the new state itself. One that waits without wantsNews may sleep on until
// Set or its deadline, and then still finds the count changed.
void Event::SignalNews() noexcept {
    pending_.store(true, std::memory_order_release);
    pthread_mutex_lock(&mutex_);
    set_ = true;
    signals_.fetch_add(1, std::memory_order_acq_rel);
    // Each wake costs the signalling thread and the woken one a switch: only those who asked.
    const bool wake = newsWaiters_ > 0;
    pthread_mutex_unlock(&mutex_);
    if (wake) pthread_cond_broadcast(&cond_);
}

void Event::Reset() noexcept {
    pthread_mutex_lock(&mutex_);
    set_ = false;
    pthread_mutex_unlock(&mutex_);
}

// Leaves the flag set; resetting it is up to the caller. The flag is read once more after the
// loop, so a signal that arrives together with the timeout is still answered as true.
bool Event::WaitFor(uint32_t ms) noexcept {
    const timespec deadline = MonotonicDeadline(ms);
    pthread_mutex_lock(&mutex_);
    ++newsWaiters_;
    while (!set_ && pthread_cond_timedwait(&cond_, &mutex_, &deadline) != ETIMEDOUT) {
    }
    --newsWaiters_;
    const bool set = set_;
    pthread_mutex_unlock(&mutex_);
    return set;
}

bool Event::WaitForSignalAfter(uint32_t seen, uint32_t ms, bool wantsNews) noexcept {
    pthread_mutex_lock(&mutex_);
    if (ms > 0 && signals_.load(std::memory_order_acquire) == seen) {
        const timespec deadline = MonotonicDeadline(ms);
        if (wantsNews) ++newsWaiters_;
        while (signals_.load(std::memory_order_acquire) == seen &&
               pthread_cond_timedwait(&cond_, &mutex_, &deadline) != ETIMEDOUT) {
        }
        if (wantsNews) --newsWaiters_;
    }
    const bool signalled = signals_.load(std::memory_order_acquire) != seen;
    pthread_mutex_unlock(&mutex_);
    return signalled;
}

// ---------------------------------------------------------------------------------------------

void EventWait::Wait(uint32_t ms) {
    // The caller must hold mutex_ exactly one level deep: Leave undoes a single entry, and a
    // deeper hold would keep the lock closed to the signalling thread during the wait.
    Thread* thread = Thread::Current();
    for (;;) {
        // The limit is read anew each round. With ms 250 and a slice of 100 the waits are 100, 100
        // and 50. A slice of 0 becomes 1, since subtracting 0 would never end the loop; an ms of 0
        // looks once and returns.
        uint32_t slice = Limits().sliceMs.load(std::memory_order_relaxed);
        if (slice == 0) slice = 1;
        if (ms < slice) slice = ms;
        mutex_.Leave();
        // A signal that arrives just before this clear is not lost, because it also sets the flag
        // that WaitFor tests first.
        event_.ClearPending();
        bool signalled = event_.WaitFor(slice);
        // After a timeout the pending mark is asked as well: another waiter may have reset the
        // flag before this thread saw it.
        if (signalled)
            event_.Reset();
        else
            signalled = event_.Pending();
        mutex_.Enter(label_);
        // Checked after the lock is entered again, so that if it throws, the caller's lock is held
        // just as on a normal return.
        if (thread) thread->CheckTerminate();
        if (signalled) return;
        ms -= slice;
        if (ms == 0) return;
    }
}

}  // namespace adt
