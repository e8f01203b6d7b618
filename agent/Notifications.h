// The notifications kva keeps for users and groups: each is a payload in the client's layout of
// topics and their notifications, posted by an administrator for a user node or a group node, and
// pushed once to every session of the target (a session of a member, for a group): to the live
// ones when it is posted, and to every later one when it logs in. Thread-safe through the database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kva {

class Database;
class TreeStore;

class Notifications {
public:
    static constexpr size_t kMaxPayload = 64u << 10;

    Notifications(Database& db, TreeStore& tree);  // makes its tables when missing

    // Why the payload is not in the client's layout (empty when it is). The client reads it as
    // topics (1 starts one) with their notifications (5, a nested stream that 1 starts); an item
    // before the first topic or notification, a value of another size, a truncated item or a
    // payload without a notification would be lost or misread there.
    static std::string CheckPayload(const std::string& payload);
    // The pushed message (the data of item 63) that carries a payload: {13: payload}.
    static std::string PushedItem(const std::string& payload);

    // Keeps a checked payload for the target node; its id.
    int64_t Post(double target, const std::string& payload);
    // Whether the session still lacked the notification; it has it from now on.
    bool MarkDelivered(int64_t id, double session);
    // The pushed messages of the notifications for the user (its node and its groups) that the
    // session has not had, oldest first; the session has them from now on.
    std::vector<std::string> TakeUndelivered(double session, double userNode);
    // The targets a user node belongs to: itself and its groups.
    std::vector<double> TargetsOf(double userNode);
    // What was delivered to an ended session.
    void ForgetSession(double session);

private:
    Database& db_;
    TreeStore& tree_;
};

}  // namespace kva
