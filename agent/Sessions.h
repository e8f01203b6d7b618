// The server sessions of kva. A login makes a session (id, item 97) with a secret login value
// (item 30); a later connection that presents both, for the same user, resumes that session.
// Sessions outlive their connections until the session is ended (item 72) or a limit drops them.
// The limits are per user, so one user's logins never push out another user's sessions: beyond
// its limit a user loses its own oldest session without a connection. The total limit, far
// above a user's, drops the oldest idle session of any user. The sessions can be kept outside
// (OnMade, OnEnd) and restored, so that a client resumes its session after kva restarts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace kva {

struct SessionInfo {
    double id = 0;
    uint32_t loginValue = 0;
    double userId = 0;
    bool resumed = false;
};

class SessionRegistry {
public:
    explicit SessionRegistry(size_t perUser = 10000, size_t total = 100000) : perUser_(perUser), total_(total) {}

    // The session the presented id and value name when it belongs to the user, else a new one.
    // The connection holds the session until Leave.
    SessionInfo Login(double presentedId, uint32_t presentedValue, double userId);
    void Leave(double id);
    // Ends the session for good: it can no longer be resumed.
    void End(double id);
    // Ends it as End does, and remembers that an administrator ended it, so that its client is
    // refused when it presents it again (the most recent kMaxRemembered such sessions).
    void EndByAdministrator(double id);
    bool EndedByAdministrator(double id);
    // Whether the session is kept (live or waiting to be resumed).
    bool Exists(double id);
    static constexpr size_t kMaxRemembered = 100000;
    size_t Count();
    // Told the id of every session that ends, by End or by being dropped; set before serving.
    void OnEnd(std::function<void(double)> ended) { ended_ = std::move(ended); }
    // Told every new session, so that it can be kept beyond the process; set before serving.
    void OnMade(std::function<void(const SessionInfo&)> made) { made_ = std::move(made); }
    // Sessions kept from before, without a connection; before serving.
    void Restore(const std::vector<SessionInfo>& sessions);

private:
    struct Entry {
        uint32_t loginValue;
        double userId;
        int connections;
        uint64_t lastUse;
    };
    // The oldest session without a connection, of userId when it is given.
    void DropOldest(const double* userId);
    void Erase(std::map<double, Entry>::iterator at);

    std::mutex mutex_;
    std::map<double, Entry> sessions_;
    std::map<double, size_t> perUserCount_;
    std::set<double> endedByAdministrator_;
    size_t perUser_;
    size_t total_;
    double nextId_ = 0;
    uint64_t clock_ = 0;
    std::function<void(double)> ended_;
    std::function<void(const SessionInfo&)> made_;
};

}  // namespace kva
