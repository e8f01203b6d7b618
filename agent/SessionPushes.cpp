#include "agent/SessionPushes.h"

namespace kva {

uint64_t SessionPushes::Join(Writer write) {
    std::lock_guard lock(mutex_);
    live_[++next_] = std::move(write);
    return next_;
}

void SessionPushes::Leave(uint64_t key) {
    std::lock_guard lock(mutex_);
    live_.erase(key);
}

void SessionPushes::PushToOtherSessions(uint64_t key, uint8_t tag, std::string_view data) {
    std::lock_guard lock(mutex_);
    for (auto& [other, write] : live_) {
        if (other != key) write(tag, data);
    }
}

}  // namespace kva
