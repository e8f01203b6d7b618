// Whether another thread of the test program sleeps in the kernel, read from /proc. A test that
// must let something go only once another thread is blocked on it (a lock, a pipe, a sleep
// between retries) waits for that block itself instead of a pause it hopes is long enough.
#pragma once

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace kivtest {

// The kernel's id of the calling thread, as /proc/self/task names it.
inline uint32_t KernelThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// Whether the thread with this kernel id sleeps in the kernel right now (state S: a blocking call,
// a lock that it waits for, a timed sleep).
inline bool IsAsleep(uint32_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold blanks and parentheses itself: the state follows the last ')'.
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Waits until the thread with this kernel id is asleep; false when it is not within the limit, or
// when over() answers true first (the thread got past the point where it would have slept).
template <class Over>
bool WaitUntilAsleep(uint32_t tid, Over over, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (IsAsleep(tid)) return true;
        if (over()) return false;
        sched_yield();
    }
    return false;
}

inline bool WaitUntilAsleep(uint32_t tid) {
    return WaitUntilAsleep(tid, [] { return false; });
}

}  // namespace kivtest
