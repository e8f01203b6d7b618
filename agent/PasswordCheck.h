// The salted challenge-response of a password, as kva runs it in the login and in the
// authentication request: the challenge for a name and the check of the client's response
// against the stored key (SHA-256 form). A name without a user gets a salt that stays the same
// for that name, so that the challenge does not tell who exists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "agent/Database.h"
#include "kivnet/auth/PasswordHash.h"

namespace kva {

// n bytes of the cryptographic random source; raises std::runtime_error when it has none.
std::string RandomBytes(size_t n);

kivnet::PasswordChallenge MakePasswordChallenge(const std::optional<UserRecord>& user, const std::string& name);
bool PasswordResponseMatches(const std::optional<UserRecord>& user, const kivnet::PasswordChallenge& challenge,
                             const std::string& response);

}  // namespace kva
