/*
 * Guards one map, keyed by session id, with a mutex that is never held beyond a single call.
 * Writers create a session's entry on first use, while readers treat a missing entry as the
 * defaults. Forget drops the entry, so it belongs after the session's last write, since a later
 * one would create it anew.
 */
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
    // With failures at 0, 10, 20, 30 and 40 s, a check at 60 s is refused and one at 61 s may be
    // tried; if that fails, 0 s drops out of the queue and the wait runs past 70 s.
    return failed.size() < kMaxFailedChecks || std::chrono::steady_clock::now() - failed.front() > kFailedCheckWindow;
}

void SessionFacts::NoteLoad(double session, double owner, double table) {
    // The negated form also turns away NaN, which would break the map's ordering.
    if (!(owner > 0)) return;  // the table reader names none (-1.0)
    std::lock_guard lock(mutex_);
    std::map<double, std::set<double>>& loads = sessions_[session].loads;
    auto found = loads.find(owner);
    if (found == loads.end()) {
        // A full map turns new owners away silently; owners already in it can still gain tables.
        if (loads.size() >= kMaxOwners) return;
        found = loads.emplace(owner, std::set<double>()).first;
    }
    if (found->second.size() < kMaxOwnerTables) found->second.insert(table);
}

std::vector<double> SessionFacts::LoadedTables(double session, double owner) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(session);
    if (found == sessions_.end()) return {};
    auto tables = found->second.loads.find(owner);
    if (tables == found->second.loads.end()) return {};
    return {tables->second.begin(), tables->second.end()};
}

void SessionFacts::Forget(double session) {
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
}

}  // namespace kva
