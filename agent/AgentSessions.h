// The personal agent sessions kva hands out (request 24): each belongs to the login session that
// opened it and lives until that session closes it (25), ends its server transaction (51 or 52),
// or ends itself. A number is never handed out twice, and another login's number is unknown to a
// session: it can neither close nor use it. A personal session's changes wait in a transaction of
// its own until its server transaction is committed (51); any other end rolls them back, and so
// does the idle limit: an open transaction no request used for that long was abandoned (its client
// died or forgot it) and would keep every other writer of the database waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/Database.h"

namespace kva {

// The open transaction of a personal session on a connection of its own, and the replication
// entries of its changes by table, pushed to the others once it commits.
struct PersonalTransaction {
    std::unique_ptr<SideConnection> side;
    std::map<double, std::string> pending;  // under side->mutex
};

class AgentLog;

class AgentSessions {
public:
    using Clock = std::chrono::steady_clock;

    AgentSessions() = default;
    AgentSessions(const AgentSessions&) = delete;
    AgentSessions& operator=(const AgentSessions&) = delete;
    // Stops the idle watch.
    ~AgentSessions();

    // A new personal session of the login session on the database; its number (above 0).
    int32_t Open(double loginSession, double database);
    // Whether the login session holds the personal session.
    bool Holds(int32_t number, double loginSession);
    // Closes the login session's personal session; false when it has none of that number.
    bool Close(int32_t number, double loginSession);
    // Every personal session of the login session goes (its transaction or the session ended);
    // their open transactions, for the caller to commit (dropped ones roll back).
    std::vector<std::shared_ptr<PersonalTransaction>> EndAll(double loginSession);
    size_t Count();

    // The open transaction of a personal session the login session holds; nil when none is open.
    std::shared_ptr<PersonalTransaction> OpenTransaction(int32_t number, double loginSession);
    // The same, begun with begin() when none is open yet; nil when the session is not the login
    // session's. begin runs outside the sessions' lock (it may wait for the database).
    std::shared_ptr<PersonalTransaction> Transaction(int32_t number, double loginSession,
                                                     const std::function<std::unique_ptr<SideConnection>()>& begin);

    // Rolls back every open transaction that no request used since before now - limit (its
    // session stays); the numbers of their sessions.
    std::vector<int32_t> RollBackIdle(Clock::time_point now, Clock::duration limit);
    // A thread that runs RollBackIdle about every limit / 4 (at most every second) and logs each
    // rollback; ends with the object.
    void WatchIdle(Clock::duration limit, AgentLog& log);

    // Test switches of a login session (--test-commands): its next 51 fails, rolled back, with
    // kFailedCommitText; its next commit (32) holds its reply back after it was applied, or
    // drops it with the connection.
    static constexpr const char* kFailedCommitText = "Тестовый отказ фиксации транзакции";
    struct ReplyHold {
        uint32_t ms = 0;
        bool drop = false;
    };
    void FailNextCommit(double loginSession);
    bool TakeCommitFailure(double loginSession);
    void HoldNextCommitReply(double loginSession, ReplyHold hold);
    ReplyHold TakeCommitReplyHold(double loginSession);

private:
    struct Entry {
        double loginSession;
        double database;
        std::shared_ptr<PersonalTransaction> transaction;
        Clock::time_point lastUse;
    };
    std::mutex mutex_;
    std::map<int32_t, Entry> sessions_;
    int32_t last_ = 0;
    std::set<double> failNextCommit_;
    std::map<double, ReplyHold> replyHolds_;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    std::thread watch_;
};

}  // namespace kva
