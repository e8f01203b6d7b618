// The hang watchdog of a batch run: a thread that ends the process with exit code 255 when the run
// takes longer than its time, without running finalisers (a hung run would hang them too).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kiv {

// The longest watchdog time whose milliseconds fit the signed 32-bit counter (596 hours).
inline constexpr int32_t kMaxKillTimeoutMinutes = 35791;

// What the watchdog takes from its surroundings; tests replace it. Empty members take the defaults.
struct TKillerEnvironment {
    // One tick's sleep, ended early when stop is set (default: a condition wait of that long).
    std::function<void(int32_t ms, const std::atomic<bool>& stop)> sleep;
    // Ends the process (default: _exit).
    std::function<void(int code)> terminate;
};
void SetKillerEnvironment(TKillerEnvironment environment);

class TKillerThread {
public:
    // Starts at once with ATimeout minutes (0 to kMaxKillTimeoutMinutes).
    explicit TKillerThread(int32_t ATimeout);
    // Stops and joins the thread.
    ~TKillerThread();
    TKillerThread(const TKillerThread&) = delete;
    TKillerThread& operator=(const TKillerThread&) = delete;

    // Tells the thread to stop; it ends within one tick.
    void Terminate();
    // Waits until the thread has ended.
    void WaitFor();

private:
    void Execute();

    int32_t FTimeout;
    std::atomic<bool> terminated_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

// Set by the batch run once "--killtimeout" started the watchdog; stays set for the process.
bool IsKillTimeoutSet();
void SetKillTimeoutFlag();

}  // namespace kiv
