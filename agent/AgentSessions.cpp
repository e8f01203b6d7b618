#include "agent/AgentSessions.h"

#include <stdexcept>

namespace kva {

int32_t AgentSessions::Open(double loginSession, double database) {
    std::lock_guard lock(mutex_);
    if (last_ == INT32_MAX) throw std::runtime_error("Номера сеансов агента исчерпаны");
    sessions_[++last_] = Entry{loginSession, database};
    return last_;
}

bool AgentSessions::Holds(int32_t number, double loginSession) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(number);
    return found != sessions_.end() && found->second.loginSession == loginSession;
}

bool AgentSessions::Close(int32_t number, double loginSession) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(number);
    if (found == sessions_.end() || found->second.loginSession != loginSession) return false;
    sessions_.erase(found);
    return true;
}

void AgentSessions::EndAll(double loginSession) {
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.loginSession == loginSession; });
}

size_t AgentSessions::Count() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace kva
