#include "agent/AgentSessions.h"

#include <stdexcept>

namespace kva {

int32_t AgentSessions::Open(double loginSession, double database) {
    std::lock_guard lock(mutex_);
    if (last_ == INT32_MAX) throw std::runtime_error("Номера сеансов агента исчерпаны");
    sessions_[++last_] = Entry{loginSession, database, nullptr};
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

std::vector<std::shared_ptr<PersonalTransaction>> AgentSessions::EndAll(double loginSession) {
    std::vector<std::shared_ptr<PersonalTransaction>> open;
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const auto& entry) {
        if (entry.second.loginSession != loginSession) return false;
        if (entry.second.transaction) open.push_back(entry.second.transaction);
        return true;
    });
    return open;
}

std::shared_ptr<PersonalTransaction> AgentSessions::OpenTransaction(int32_t number, double loginSession) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(number);
    if (found == sessions_.end() || found->second.loginSession != loginSession) return nullptr;
    return found->second.transaction;
}

std::shared_ptr<PersonalTransaction> AgentSessions::Transaction(
    int32_t number, double loginSession, const std::function<std::unique_ptr<SideConnection>()>& begin) {
    if (!Holds(number, loginSession)) return nullptr;
    if (auto open = OpenTransaction(number, loginSession)) return open;
    auto made = std::make_shared<PersonalTransaction>();
    made->side = begin();
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(number);
    // Closed meanwhile: the new transaction goes (rolled back) with the pointer.
    if (found == sessions_.end() || found->second.loginSession != loginSession) return nullptr;
    if (!found->second.transaction) found->second.transaction = made;
    return found->second.transaction;
}

size_t AgentSessions::Count() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace kva
