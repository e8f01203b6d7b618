// Linked into the suites of the ThreadSanitizer build only. That sanitizer's run time (GCC 12)
// does not see pthread_mutex_clocklock, so it takes a mutex locked that way for unlocked and
// reports its unlock, and the ordering the lock gives is lost to the race detector. This
// definition takes the place of the C library's in the test programs and locks through
// pthread_mutex_timedlock, which the sanitizer does see, with the deadline moved from the
// requested clock to the real-time one.
#include <errno.h>
#include <pthread.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline) {
    if (clock == CLOCK_REALTIME) return pthread_mutex_timedlock(mutex, deadline);
    timespec now{};
    timespec real{};
    if (clock_gettime(clock, &now) != 0 || clock_gettime(CLOCK_REALTIME, &real) != 0) return EINVAL;
    long long ns = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * 1000000000LL +
                   (deadline->tv_nsec - now.tv_nsec) + real.tv_nsec;
    timespec converted{};
    converted.tv_sec = real.tv_sec + static_cast<time_t>(ns / 1000000000LL);
    ns %= 1000000000LL;
    if (ns < 0) {
        ns += 1000000000LL;
        --converted.tv_sec;
    }
    converted.tv_nsec = static_cast<long>(ns);
    return pthread_mutex_timedlock(mutex, &converted);
}
