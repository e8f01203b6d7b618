// The millisecond clock and the waiting limits of the library's locks and threads. Both can be
// replaced, so that tests run the one-, two- and five-second limits in milliseconds and decide
// exactly how long a wait took.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace adt {

// A monotonic millisecond count.
using TickSource = uint64_t (*)() noexcept;

uint64_t GetTickCount() noexcept;
// Null restores the system's monotonic clock.
void SetTickSource(TickSource source) noexcept;

struct WaitLimits {
    // Longest single blocking wait of a library thread between two looks at its stop request.
    std::atomic<uint32_t> sliceMs{500};
    // A named lock taken after more than this is reported as a "danger mutex".
    std::atomic<uint32_t> dangerMutexMs{1000};
    // A wait for the list of running threads longer than this dumps all threads.
    std::atomic<uint32_t> threadsLockMs{2000};
    // How long Stop waits for a thread to end before it reports the thread as stuck.
    std::atomic<uint32_t> stopWaitMs{5000};
    // How long a thread is given to hand over its own call stack when another thread asks.
    std::atomic<uint32_t> stackCaptureMs{1000};
    // The crash handler ends the process after this many seconds even if its dump hangs.
    std::atomic<uint32_t> crashDumpSeconds{10};
};

// CLOCK_MONOTONIC now plus ms, for the system's timed waits (which do not use the tick source).
timespec MonotonicDeadline(uint32_t ms) noexcept;
// Locks mutex unless the CLOCK_MONOTONIC deadline passes first; false then.
bool LockUntil(pthread_mutex_t& mutex, const timespec& deadline) noexcept;

// The library-wide limits; tests lower them.
WaitLimits& Limits() noexcept;

}  // namespace adt
