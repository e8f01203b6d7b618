/*
 * Counts down a time limit on a separate thread and ends the process when it runs out. The
 * constructor starts the thread, which sleeps in one-second ticks; Terminate wakes it early and
 * the destructor joins it. The environment is shared under a mutex and copied once as the thread
 * begins, so later changes do not reach a running watchdog.
 */
#include "kiv/startup/Killer.h"

#include <unistd.h>

#include <chrono>

#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr int32_t kTickMs = 1000;

std::mutex gEnvironmentMutex;
TKillerEnvironment gEnvironment;
std::atomic<bool> gKillTimeoutSet{false};

TKillerEnvironment Environment() {
    std::lock_guard<std::mutex> lock(gEnvironmentMutex);
    return gEnvironment;
}

}  // namespace

void SetKillerEnvironment(TKillerEnvironment environment) {
    std::lock_guard<std::mutex> lock(gEnvironmentMutex);
    gEnvironment = std::move(environment);
}

// Minutes to milliseconds: 35791 gives 2147460000, which still fits int32_t, while 35792 would
// overflow.
TKillerThread::TKillerThread(int32_t ATimeout) : FTimeout(ATimeout * 60000) {
    thread_ = std::thread([this] { Execute(); });
}

TKillerThread::~TKillerThread() {
    Terminate();
    WaitFor();
}

void TKillerThread::Terminate() {
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // waiter's check of the flag and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        terminated_.store(true);
    }
    wake_.notify_all();
}

void TKillerThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TKillerThread::Execute() {
    const TKillerEnvironment env = Environment();
    // The body runs before the first test, so a limit of 0 still allows one tick; 1 minute ends
    // after 60 ticks.
    do {
        if (env.sleep) {
            env.sleep(kTickMs, terminated_);
        } else {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return terminated_.load(); });
        }
        FTimeout -= kTickMs;
        if (!terminated_.load() && FTimeout < 1) {
            // Every log line is written through to the file before Put returns, so the line
            // survives the exit that runs no finalisers.
            Put(TLogLevel::INFO, "Terminating process due to hang up.");
            if (env.terminate) {
                env.terminate(255);
                // A replaced terminate may return, and the thread must then end without reaching
                // _exit.
                return;
            }
            _exit(255);
        }
    } while (!terminated_.load());
}

bool IsKillTimeoutSet() { return gKillTimeoutSet.load(); }

void SetKillTimeoutFlag() { gKillTimeoutSet.store(true); }

}  // namespace kiv
