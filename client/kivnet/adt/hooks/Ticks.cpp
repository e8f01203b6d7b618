/*
 * Supplies the millisecond count, the deadlines and the timed lock that waiting code builds on.
 * GetTickCount goes through the replaceable source, while MonotonicDeadline and LockUntil both use
 * CLOCK_MONOTONIC directly, so a deadline from the one fits the other.
 */
#include "kivnet/adt/hooks/Ticks.h"

namespace adt {
namespace {

uint64_t MonotonicMs() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

std::atomic<TickSource> g_source{&MonotonicMs};

}  // namespace

uint64_t GetTickCount() noexcept { return g_source.load(std::memory_order_relaxed)(); }

void SetTickSource(TickSource source) noexcept { g_source.store(source ? source : &MonotonicMs); }

bool LockUntil(pthread_mutex_t& mutex, const timespec& deadline) noexcept {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not know pthread_mutex_clocklock and would take the lock as never taken:
    // its build tries in steps of a millisecond instead.
    for (;;) {
        // Trying before looking at the clock means a free mutex is taken even when the deadline
        // has already passed.
        if (pthread_mutex_trylock(&mutex) == 0) return true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            return false;
        const timespec step{0, 1000000L};
        nanosleep(&step, nullptr);
    }
#else
    return pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline) == 0;
#endif
}

timespec MonotonicDeadline(uint32_t ms) noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // tv_nsec must stay below one second. With 700000000 ns on the clock, 1500 ms gives
    // 1200000000, which becomes one more second and 200000000.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

WaitLimits& Limits() noexcept {
    static WaitLimits limits;
    return limits;
}

}  // namespace adt
