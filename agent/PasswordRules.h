// The password rules of a database: kept as the content of the server settings node 2 (item 2 the
// minimum length, item 4 a set with bit 0 "must differ" and bit 1 "complex", item 9 the realm in
// Windows-1251), which clients read, and announced in the server prelude (item 92's 38, 39, 40).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kva {

struct PasswordRules {
    int32_t limit = 0;  // minimum length; 0: none
    bool differ = false;
    bool complex = false;
    std::string realm;  // Windows-1251; empty: none

    bool operator==(const PasswordRules&) const = default;
};

std::string EncodePasswordRules(const PasswordRules& rules);
// Unknown items are skipped; a content that is no tagged stream holds no rules.
PasswordRules DecodePasswordRules(std::string_view content);
// The salt of every password key under a realm: its first 16 bytes, padded with blanks.
std::string RealmSalt(const std::string& realm);
// "LIMIT,SET" or "LIMIT,SET,REALM" (the realm UTF-8); false with the reason in error.
bool ParsePasswordRules(const std::string& spec, PasswordRules& rules, std::string& error);

}  // namespace kva
