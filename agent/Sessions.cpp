#include "agent/Sessions.h"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace kva {
namespace {

uint32_t RandomLoginValue() {
    uint32_t value = 0;
    while (value == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
            throw std::runtime_error("no random bytes for a login value");
        }
    }
    return value;
}

}  // namespace

SessionInfo SessionRegistry::Login(double presentedId, uint32_t presentedValue, double userId) {
    std::lock_guard lock(mutex_);
    ++clock_;
    auto found = sessions_.find(presentedId);
    if (presentedId != 0 && found != sessions_.end() && found->second.loginValue == presentedValue &&
        found->second.userId == userId) {
        ++found->second.connections;
        found->second.lastUse = clock_;
        return {presentedId, presentedValue, userId, true};
    }
    // Ids grow with the clock, so that one of a session from before a restart is not made again.
    if (nextId_ == 0) nextId_ = static_cast<double>(std::time(nullptr)) * 1000;
    const double id = ++nextId_;
    if (perUserCount_[userId] >= perUser_) DropOldest(&userId);
    if (sessions_.size() >= total_) DropOldest(nullptr);
    const uint32_t value = RandomLoginValue();
    sessions_[id] = Entry{value, userId, 1, clock_};
    ++perUserCount_[userId];
    const SessionInfo made{id, value, userId, false};
    if (made_) made_(made);
    return made;
}

void SessionRegistry::DropOldest(const double* userId) {
    auto oldest = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (userId && it->second.userId != *userId) continue;
        if (it->second.connections == 0 && (oldest == sessions_.end() || it->second.lastUse < oldest->second.lastUse)) {
            oldest = it;
        }
    }
    if (oldest == sessions_.end()) return;
    Erase(oldest);
}

void SessionRegistry::Erase(std::map<double, Entry>::iterator at) {
    const double id = at->first;
    auto count = perUserCount_.find(at->second.userId);
    if (--count->second == 0) perUserCount_.erase(count);
    sessions_.erase(at);
    if (ended_) ended_(id);
}

void SessionRegistry::Restore(const std::vector<SessionInfo>& sessions) {
    std::lock_guard lock(mutex_);
    for (const SessionInfo& s : sessions) {
        if (!sessions_.emplace(s.id, Entry{s.loginValue, s.userId, 0, ++clock_}).second) continue;
        ++perUserCount_[s.userId];
        nextId_ = std::max(nextId_, s.id);
    }
    if (!sessions.empty()) nextId_ = std::max(nextId_, static_cast<double>(std::time(nullptr)) * 1000);
}

void SessionRegistry::Leave(double id) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(id);
    if (found != sessions_.end() && found->second.connections > 0) --found->second.connections;
}

void SessionRegistry::End(double id) {
    std::lock_guard lock(mutex_);
    if (auto found = sessions_.find(id); found != sessions_.end()) Erase(found);
}

void SessionRegistry::EndByAdministrator(double id) {
    std::lock_guard lock(mutex_);
    // Session ids grow: the oldest remembered one goes first.
    if (endedByAdministrator_.size() >= kMaxRemembered) endedByAdministrator_.erase(endedByAdministrator_.begin());
    endedByAdministrator_.insert(id);
    if (auto found = sessions_.find(id); found != sessions_.end()) Erase(found);
}

bool SessionRegistry::EndedByAdministrator(double id) {
    std::lock_guard lock(mutex_);
    return endedByAdministrator_.count(id) != 0;
}

bool SessionRegistry::Exists(double id) {
    std::lock_guard lock(mutex_);
    return sessions_.count(id) != 0;
}

size_t SessionRegistry::Count() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace kva
