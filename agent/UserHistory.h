// The history of changes to users, groups and roles (124): kva writes one row per change itself,
// in the transaction of the change, with the authenticated user as its author; nothing a client
// sends names the author or the time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/Commands.h"

namespace kva {

class Database;
struct Account;

// The kinds of change, as the client's history window names them.
namespace useroperation {
enum : int32_t {
    kRoleRemoved = 1,
    kRoleAdded = 2,
    kLocked = 3,
    kUnlocked = 4,
    kPassword = 5,
    kConstants = 6,
    kStartNode = 7,
    kPersonal = 8,
};
}

struct UserChange {
    double time = 0;  // days since 1899-12-30
    int64_t author = -1, target = 0;
    int32_t targetType = 0;
    double group = 0;  // the group or role added or removed (operations 1 and 2)
    int32_t operation = 0;
    std::string comment;  // Windows-1251
};

class UserHistory {
public:
    explicit UserHistory(Database& db);  // makes the table when missing
    // Writes one change now, under the database's lock: inside a transaction it is a part of it.
    void Record(int64_t author, int64_t target, int32_t targetType, int32_t operation, double group = 0,
                const std::string& comment = {});
    // The changes between two states of one account (groups, lock, constants, start-up settings,
    // personal data) and a new password.
    void RecordAccount(int64_t author, int64_t target, const Account& before, const Account& after, bool newPassword);
    // Changes from from (inclusive) until until (exclusive), of one target or all, in time order.
    std::vector<UserChange> Changes(double from, std::optional<double> until, std::optional<int64_t> target);

private:
    Database& db_;
};

// nil when code is not 124.
const Command* FindUserHistoryCommand(uint32_t code) noexcept;

}  // namespace kva
