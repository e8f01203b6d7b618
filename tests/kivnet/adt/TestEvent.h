// A one-way signal between threads of a test: one thread sets it, another waits for it with a
// bound. A test waits for what must have happened instead of sleeping for a time it hopes is
// long enough; a wait that runs out is a failure, never a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kivtest {

class TestEvent {
public:
    void Set() {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    // True once set; false when limit passes first.
    bool WaitFor(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return set_; });
    }
    bool IsSet() {
        std::lock_guard<std::mutex> lock(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace kivtest
