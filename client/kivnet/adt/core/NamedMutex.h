// The locks of the network library. Every lock is an adt::NamedMutex: a recursive critical section
// entered under a label naming the taker ("RequestQueue::ConsiderRequest"), which keeps counts of
// entries and waits. A wait of more than Limits().dangerMutexMs is reported as a "danger mutex"
// line in the error file with the labels of the holder, which is how lock problems are found.
// adt::Event and adt::EventWait let a thread wait for a signal with its mutex released, in slices
// of at most Limits().sliceMs between which a library thread looks at its stop request.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace adt {

// A recursive mutex that knows its owner. Not copyable.
class CriticalSection {
public:
    CriticalSection() noexcept;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection();

    // Also succeeds when the caller holds it already.
    bool TryEnter() noexcept;
    void Enter() noexcept;
    // Gives up after ms milliseconds (the crash path, which must not hang on a lock).
    bool EnterWithin(uint32_t ms) noexcept;
    void Leave() noexcept;

    // The kernel thread id of the holder, 0 when free.
    uint32_t OwningThread() const noexcept { return owner_.load(std::memory_order_relaxed); }

private:
    void Entered() noexcept;

    pthread_mutex_t mutex_;
    std::atomic<uint32_t> owner_{0};
    uint32_t depth_ = 0;  // changed by the holder only
};

class NamedMutex {
public:
    // name: a static text ("SysLog"), or null for mutexes inside other objects.
    explicit NamedMutex(const char* name = nullptr) noexcept : name_(name) {}
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Enters under label, a static text; reports a long wait (never fails because of it).
    void Enter(const char* label);
    void Leave() noexcept { section_.Leave(); }

    const char* Name() const noexcept { return name_; }
    const char* LastLabel() const noexcept { return lastLabel_.load(std::memory_order_relaxed); }
    uint32_t Entries() const noexcept { return entries_.load(std::memory_order_relaxed); }
    uint32_t ContendedEntries() const noexcept { return contended_.load(std::memory_order_relaxed); }
    uint32_t TotalWaitMs() const noexcept { return totalWait_.load(std::memory_order_relaxed); }
    CriticalSection& Section() noexcept { return section_; }

private:
    CriticalSection section_;
    std::atomic<uint32_t> entries_{0};
    std::atomic<uint32_t> contended_{0};
    std::atomic<uint32_t> totalWait_{0};
    std::atomic<const char*> lastLabel_{nullptr};
    const char* name_;
};

// Holds a named mutex for a block.
class MutexLock {
public:
    MutexLock(NamedMutex& mutex, const char* label);
    // A variable holding a pointer to the mutex (one made later than the code that names it).
    MutexLock(NamedMutex* const& holder, const char* label) : MutexLock(*holder, label) {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock() { section_->Leave(); }

private:
    CriticalSection* section_;
};

// A signal for one waiter. The signaller changes what the waiter tests under the mutex that the
// waiter waits with, and signals then; the event stays set until the waiter resets it, and the
// pending flag covers a signal given between the waiter's release of the mutex and the start of
// its wait. The signal count is the word the waiters sleep on (a futex): a signal is one counted
// step and, only when someone sleeps, one wake-up call, which touches none of the event's memory
// (see DeferredWakes).
class Event {
public:
    Event() noexcept = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Marks the signal pending and sets the event.
    void Signal() noexcept;
    // Signal for news that only some waiters want: it is counted and sets the event as Signal
    // does, but wakes no waiter that asked to sleep through news.
    void SignalNews() noexcept;
    void Set() noexcept;
    void Reset() noexcept;
    // True when the event is set within ms milliseconds; it stays set.
    bool WaitFor(uint32_t ms) noexcept;
    // How often the event was set so far; read before testing what a setting announces.
    uint32_t Signals() const noexcept { return signals_.load(std::memory_order_acquire); }
    // True when the event is set again, after the count seen, within ms milliseconds. Resets by
    // other waiters hide nothing from such a wait. A wait that does not want news sleeps through
    // SignalNews (its count still moves, so the caller's next test sees it).
    bool WaitForSignalAfter(uint32_t seen, uint32_t ms, bool wantsNews = true) noexcept;

    bool Pending() const noexcept { return pending_.load(std::memory_order_acquire); }
    void ClearPending() noexcept { pending_.store(false, std::memory_order_release); }

private:
    void Raise(bool news) noexcept;
    // Sleeps while the count is seen, until the CLOCK_MONOTONIC deadline; may return early.
    void Sleep(uint32_t seen, const timespec& deadline) noexcept;

    std::atomic<bool> set_{false};
    std::atomic<bool> pending_{false};
    std::atomic<uint32_t> signals_{0};
    // The sleeping waiters, and those of them that want news.
    std::atomic<int32_t> waiters_{0};
    std::atomic<int32_t> newsWaiters_{0};
};

// While one lives on a thread, the wake-up calls of the events that the thread signals wait for
// the end of the outermost one; the signals themselves count at once (a waiter that comes later
// does not sleep). The scope is opened before the locks of a state change, so that a woken waiter
// does not find them held and sleep again at once. The call made at the end names only an address:
// an event freed meanwhile (its waiter saw the count and went on) costs at most a spurious wake-up
// of whatever sleeps there now, which every sleeper on such a word allows for.
class DeferredWakes {
public:
    DeferredWakes() noexcept;
    DeferredWakes(const DeferredWakes&) = delete;
    DeferredWakes& operator=(const DeferredWakes&) = delete;
    ~DeferredWakes();
};

// Holds mutex (entered under label) for a block and waits for event with the mutex released.
class EventWait {
public:
    EventWait(Event& event, NamedMutex& mutex, const char* label)
        : lock_(mutex, label), event_(event), mutex_(mutex), label_(label) {}

    // Waits up to ms milliseconds for the event, in slices; between slices the mutex is entered
    // again and a library thread's stop request is checked (ThreadDeath). The mutex is held again
    // whenever Wait returns or throws; the caller tests its own condition afterwards.
    void Wait(uint32_t ms);

private:
    MutexLock lock_;
    Event& event_;
    NamedMutex& mutex_;
    const char* label_;
};

}  // namespace adt
