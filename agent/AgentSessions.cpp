/*
 * Keeps the table of personal sessions by number and the open transaction of each, under one
 * mutex. Requests look a session up by number and owning login, which also renews its idle time; a
 * watch thread drops transactions left unused. Transactions are shared pointers, so one removed
 * from the table lives on until its last user lets go. The watch thread sleeps on a mutex of its
 * own, which is not held while the table is worked on.
 */
#include "agent/AgentSessions.h"

#include <stdexcept>

#include "agent/AgentLog.h"

namespace kva {

AgentSessions::~AgentSessions() {
    {
        std::lock_guard lock(watchMutex_);
        // Set under the mutex, or the watch thread could test the flag, miss the wake-up and sleep
        // one more step.
        watchStop_ = true;
    }
    watchWake_.notify_all();
    if (watch_.joinable()) watch_.join();
}

int32_t AgentSessions::Open(double loginSession, double database) {
    std::lock_guard lock(mutex_);
    // Tested before the increment: INT32_MAX itself is still handed out, and the next call throws
    // instead of wrapping round.
    if (last_ == INT32_MAX) throw std::runtime_error("Номера сеансов агента исчерпаны");
    sessions_[++last_] = Entry{loginSession, database, nullptr, Clock::now()};
    return last_;
}

bool AgentSessions::Holds(int32_t number, double loginSession) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(number);
    if (found == sessions_.end() || found->second.loginSession != loginSession) return false;
    found->second.lastUse = Clock::now();
    return true;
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
        // Copied before the entry is erased, so the transaction reaches the caller still open.
        if (entry.second.transaction) open.push_back(entry.second.transaction);
        return true;
    });
    return open;
}

std::shared_ptr<PersonalTransaction> AgentSessions::OpenTransaction(int32_t number, double loginSession) {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(number);
    if (found == sessions_.end() || found->second.loginSession != loginSession) return nullptr;
    found->second.lastUse = Clock::now();
    return found->second.transaction;
}

std::shared_ptr<PersonalTransaction> AgentSessions::Transaction(
    int32_t number, double loginSession, const std::function<std::unique_ptr<SideConnection>()>& begin) {
    if (!Holds(number, loginSession)) return nullptr;
    if (auto open = OpenTransaction(number, loginSession)) return open;
    // Declared before the lock below, so a transaction that is not stored is released only after
    // the mutex is unlocked.
    auto made = std::make_shared<PersonalTransaction>();
    made->side = begin();
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(number);
    // Closed meanwhile: the new transaction goes (rolled back) with the pointer.
    if (found == sessions_.end() || found->second.loginSession != loginSession) return nullptr;
    // Two requests may both have run begin for the same session; the first one stored stays and
    // both get it, while the later one is dropped.
    if (!found->second.transaction) found->second.transaction = made;
    found->second.lastUse = Clock::now();
    return found->second.transaction;
}

std::vector<int32_t> AgentSessions::RollBackIdle(Clock::time_point now, Clock::duration limit) {
    std::vector<int32_t> numbers;
    std::vector<std::shared_ptr<PersonalTransaction>> dropped;
    {
        std::lock_guard lock(mutex_);
        for (auto& [number, entry] : sessions_) {
            // Idle for exactly the limit already counts: with 30 s, a last use 30 s ago is rolled
            // back, 29 s ago is kept.
            if (!entry.transaction || now - entry.lastUse < limit) continue;
            numbers.push_back(number);
            dropped.push_back(std::move(entry.transaction));
            entry.transaction.reset();
        }
    }
    // Rolled back here, outside the lock, unless a commit still runs through it: then as it ends.
    dropped.clear();
    return numbers;
}

void AgentSessions::WatchIdle(Clock::duration limit, AgentLog& log) {
    // A limit of 2 s is checked every 500 ms, one of 60 s every second. The log must outlive this
    // object, and a second call is not allowed: assigning over a running std::thread terminates
    // the process.
    const Clock::duration step = std::min<Clock::duration>(limit / 4, std::chrono::seconds(1));
    watch_ = std::thread([this, limit, step, &log] {
        std::unique_lock lock(watchMutex_);
        while (!watchWake_.wait_for(lock, step, [this] { return watchStop_; })) {
            // Released during the rollback, so the destructor can set the stop flag meanwhile; the
            // predicate sees it before the next wait.
            lock.unlock();
            for (const int32_t number : RollBackIdle(Clock::now(), limit))
                log.Write(AgentLog::kWarn, "the open transaction of personal session " + std::to_string(number) +
                                               " was idle too long: rolled back");
            lock.lock();
        }
    });
}

void AgentSessions::FailNextCommit(double loginSession) {
    std::lock_guard lock(mutex_);
    failNextCommit_.insert(loginSession);
}

bool AgentSessions::TakeCommitFailure(double loginSession) {
    std::lock_guard lock(mutex_);
    // Erasing makes the switch work once; setting it twice before a commit still fails only one.
    return failNextCommit_.erase(loginSession) > 0;
}

void AgentSessions::HoldNextCommitReply(double loginSession, ReplyHold hold) {
    std::lock_guard lock(mutex_);
    // A later hold replaces one not yet taken.
    replyHolds_[loginSession] = hold;
}

AgentSessions::ReplyHold AgentSessions::TakeCommitReplyHold(double loginSession) {
    std::lock_guard lock(mutex_);
    const auto found = replyHolds_.find(loginSession);
    if (found == replyHolds_.end()) return {};
    const ReplyHold hold = found->second;
    replyHolds_.erase(found);
    return hold;
}

size_t AgentSessions::Count() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace kva
