/*
 * Keeps two records of one signal behind a mutex and a condition variable: a flag that a waiter
 * consumes and a count that is never set back. Signal changes both in one hold of the mutex and
 * wakes the waiters. WaitAfter judges by the count and WaitAndReset by the flag, and both test
 * again after each wake, so a spurious wake does not end a wait early.
 */
#include "kivnet/RequestEvent.h"

#include <cerrno>

#include "kivnet/adt/Ticks.h"

namespace kivnet {

RequestEvent::RequestEvent() noexcept {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // pthread_cond_timedwait measures its absolute deadline on this clock, so setting the wall
    // clock neither stretches nor shortens a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

RequestEvent::~RequestEvent() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void RequestEvent::Signal() noexcept {
    pthread_mutex_lock(&mutex_);
    set_ = true;
    signals_.fetch_add(1, std::memory_order_acq_rel);
    pthread_cond_broadcast(&cond_);
    pthread_mutex_unlock(&mutex_);
}

bool RequestEvent::WaitAfter(uint32_t seen, uint32_t ms) noexcept {
    pthread_mutex_lock(&mutex_);
    // With ms 0 the call only compares the counts. The test is for a difference, not for order, so
    // a count that wraps from 4294967295 to 0 still reads as a signal.
    if (ms > 0 && signals_.load(std::memory_order_acquire) == seen) {
        const timespec deadline = adt::MonotonicDeadline(ms);
        while (signals_.load(std::memory_order_acquire) == seen &&
               pthread_cond_timedwait(&cond_, &mutex_, &deadline) != ETIMEDOUT) {
        }
    }
    const bool signalled = signals_.load(std::memory_order_acquire) != seen;
    pthread_mutex_unlock(&mutex_);
    return signalled;
}

bool RequestEvent::WaitAndReset(uint32_t ms) noexcept {
    pthread_mutex_lock(&mutex_);
    if (ms > 0 && !set_) {
        const timespec deadline = adt::MonotonicDeadline(ms);
        while (!set_ && pthread_cond_timedwait(&cond_, &mutex_, &deadline) != ETIMEDOUT) {
        }
    }
    const bool set = set_;
    set_ = false;
    pthread_mutex_unlock(&mutex_);
    return set;
}

}  // namespace kivnet
