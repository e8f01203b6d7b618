// The personal agent sessions kva hands out (request 24): each belongs to the login session that
// opened it and lives until that session closes it (25), ends its server transaction (51 or 52),
// or ends itself. A number is never handed out twice, and another login's number is unknown to a
// session: it can neither close nor use it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace kva {

class AgentSessions {
public:
    // A new personal session of the login session on the database; its number (above 0).
    int32_t Open(double loginSession, double database);
    // Whether the login session holds the personal session.
    bool Holds(int32_t number, double loginSession);
    // Closes the login session's personal session; false when it has none of that number.
    bool Close(int32_t number, double loginSession);
    // Every personal session of the login session goes (its transaction or the session ended).
    void EndAll(double loginSession);
    size_t Count();

private:
    struct Entry {
        double loginSession;
        double database;
    };
    std::mutex mutex_;
    std::map<int32_t, Entry> sessions_;
    int32_t last_ = 0;
};

}  // namespace kva
