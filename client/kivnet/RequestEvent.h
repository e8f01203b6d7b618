// The event every request owns: set at each state change, each server-progress item and each
// result part. Waiters either wait for it to be set (and reset it: the host's wait window and
// the asynchronous executor) or wait for its next signal after one they have seen (the request's
// own wait), so a reset by one waiter never hides a signal from another.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace kivnet {

class RequestEvent {
public:
    RequestEvent() noexcept;
    RequestEvent(const RequestEvent&) = delete;
    RequestEvent& operator=(const RequestEvent&) = delete;
    ~RequestEvent();

    // Sets the event and counts the signal.
    void Signal() noexcept;
    // Signals so far; read before testing what the signal announces.
    uint32_t Signals() const noexcept { return signals_.load(std::memory_order_acquire); }
    // Waits at most ms for a signal after the given count; true when one came.
    bool WaitAfter(uint32_t seen, uint32_t ms) noexcept;
    // Waits at most ms for the event to be set; when it is, resets it and answers true.
    bool WaitAndReset(uint32_t ms) noexcept;

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    bool set_ = false;
    std::atomic<uint32_t> signals_{0};
};

}  // namespace kivnet
