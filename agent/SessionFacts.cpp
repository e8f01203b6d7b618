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

void SessionFacts::Forget(double session) {
    std::lock_guard lock(mutex_);
    sessions_.erase(session);
}

}  // namespace kva
