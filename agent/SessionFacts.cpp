#include "agent/SessionFacts.h"

namespace kva {

void SessionFacts::SetEffectiveUser(double session, double user) {
    std::lock_guard lock(mutex_);
    sessions_[session].effectiveUser = user;
}

double SessionFacts::EffectiveUser(double session) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(session);
    return found == sessions_.end() ? 0 : found->second.effectiveUser;
}

void SessionFacts::Revoke(double session, double role) {
    std::lock_guard lock(mutex_);
    sessions_[session].revoked.insert(role);
}

bool SessionFacts::Revoked(double session, double role) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(session);
    return found != sessions_.end() && found->second.revoked.count(role) != 0;
}

void SessionFacts::CheckFailed(double session) {
    std::lock_guard lock(mutex_);
    std::deque<std::chrono::steady_clock::time_point>& failed = sessions_[session].failedChecks;
    failed.push_back(std::chrono::steady_clock::now());
    while (failed.size() > kMaxFailedChecks) failed.pop_front();
}

bool SessionFacts::MayTryCheck(double session) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(session);
    if (found == sessions_.end()) return true;
    const std::deque<std::chrono::steady_clock::time_point>& failed = found->second.failedChecks;
    return failed.size() < kMaxFailedChecks || std::chrono::steady_clock::now() - failed.front() > kFailedCheckWindow;
}

void SessionFacts::Forget(double session) {
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
}

}  // namespace kva
