// The requests of user accounts: the settings of a user or group as both storage generations of
// the client load them (115, the user items of 1, the constant values of 15 and 14, 122 by entry
// id), the check of a login before a store (539), and the user items of a store (4). Every nested
// block of a request is read with its own bounded reader; agent/PROTOCOL.md describes each item.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/Commands.h"

namespace kva {

struct Account;
struct Principal;
struct PasswordRules;
class UserAccounts;

// nil when code is none of the user accounts'.
const Command* FindUserCommand(uint32_t code) noexcept;

// The user items of a store body (4), read and checked whole before anything is stored: a
// malformed item or block throws TreeError.
class UserStore {
public:
    explicit UserStore(const std::string& body);
    bool Empty() const { return tags_.empty(); }
    // Applies the items to the node's account, in one transaction with whatever the caller runs
    // in it; throws TreeError when who may not store them.
    void Apply(UserAccounts& accounts, const Principal& who, int64_t node, const PasswordRules& rules) const;

private:
    std::set<uint8_t> tags_;
    std::optional<bool> locked_;
    std::optional<std::string> salt_, key_;  // the new login key (115, 116)
    std::vector<std::function<void(Account&)>> steps_;
};

// The items that a user-type node's record in 1 carries for who beyond the node record (the
// settings as generation 1 reads them); empty when who may not read them.
std::string UserRecordItems(UserAccounts& accounts, const Principal& who, int64_t node);

}  // namespace kva
