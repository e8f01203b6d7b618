// What the login dialog remembers between runs, in the login's settings (see Login.h): a history
// of up to 24 recent logins with their proxy settings (index 0 the most recent), a list of up to
// 24 user names (most recent first) with a sorted copy for the user combo box, and the name of the
// authorisation key. Loaded once per process; GUI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/secret/SecretString.h"

namespace kiv {

inline constexpr int kLoginHistorySize = 24;

struct TLoginInfo {
    std::string userName;  // empty: the entry is free
    std::string serverName;
    std::string databaseName;
    bool useProxy = false;
    std::string proxyName;
    bool useProxyAuth = false;
    std::string proxyLogin;
    platform::SecretString proxyPassword;  // code page 1251
    bool savePassword = false;
};

using TLoginHistory = std::array<TLoginInfo, kLoginHistorySize>;

// Only the first call of a process (or the first after ReleaseLoginHistory) reads the store.
void LoadLoginHistory();
const TLoginHistory& LoginHistory();
const std::vector<std::string>& UserNameHistory();
// The user-name list sorted, one name a line.
const std::string& SortedUserNames();
const std::string& AuthorizedKey();
void SetAuthorizedKey(const std::string& key);

// Records a successful choice of the login dialog.
void RememberLogin(const TLoginInfo& info);
// The first entry with the same user, server and database, compared without regard to case; -1.
int FindLoginInfo(const TLoginInfo& info);
// The user of the first entry with exactly this server and database; empty when none.
void FindHistoryUser(const std::string& serverName, const std::string& databaseName, std::string& user);
// Nothing for an empty name or one already listed. append: at the end while fewer than 24 are
// listed; otherwise at the top, the oldest going when there are more than 24.
void AddUserNameToHistory(const std::string& name, bool append);
// Writes the entries that have a user to the slots 0, 1, … and the user-name list; nothing when
// the user name did not come from its built-in default (the ini file or the command line).
void SaveLoginHistory();
void SaveLoginHistoryEntry(int index, int slot);
// 0 < index < 24: the entry moves to the front, the ones before it one down.
void MoveHistoryEntryToFront(int index);

// The dialog's two clearing commands, in memory and in the store.
void ClearServerHistory();
void ClearUserHistory();

// The unit's end: forgets everything loaded, so that the next LoadLoginHistory reads again.
void ReleaseLoginHistory();

}  // namespace kiv
