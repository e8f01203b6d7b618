#include "agent/SessionPushes.h"

#include <algorithm>

namespace kva {

uint64_t SessionPushes::Join(PushPeer peer, Writer write, Ender end) {
    std::lock_guard lock(mutex_);
    live_[++next_] = Live{std::move(peer), std::move(write), std::move(end)};
    return next_;
}

void SessionPushes::Leave(uint64_t key) {
    std::lock_guard lock(mutex_);
    live_.erase(key);
}

void SessionPushes::PushToOtherSessions(uint64_t key, uint8_t tag, std::string_view data) {
    std::lock_guard lock(mutex_);
    for (auto& [other, live] : live_) {
        if (other != key) live.write(tag, data);
    }
}

std::vector<SessionPushes::Member> SessionPushes::Members() {
    std::vector<Member> out;
    {
        std::lock_guard lock(mutex_);
        out.reserve(live_.size());
        for (const auto& [key, live] : live_) out.push_back({key, live.peer});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Member& a, const Member& b) { return a.peer.session < b.peer.session; });
    return out;
}

size_t SessionPushes::PushTo(const std::vector<uint64_t>& keys, uint8_t tag, std::string_view data) {
    std::lock_guard lock(mutex_);
    size_t reached = 0;
    for (const uint64_t key : keys) {
        auto found = live_.find(key);
        if (found == live_.end()) continue;
        found->second.write(tag, data);
        ++reached;
    }
    return reached;
}

size_t SessionPushes::EndConnections(double session) {
    std::lock_guard lock(mutex_);
    size_t ended = 0;
    for (auto& [key, live] : live_) {
        if (live.peer.session != session || !live.end) continue;
        live.end();
        ++ended;
    }
    return ended;
}

}  // namespace kva
