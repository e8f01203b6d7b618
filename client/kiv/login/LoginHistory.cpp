/*
 * Keeps the recent logins and user names in file-level variables and mirrors them in the registry,
 * reading from the load path and writing to the store path. LoadLoginHistory fills the variables
 * once, and the accessors hand out references to them. RememberLogin then puts a login at the top
 * of the history, lists its user name if it is new and writes the result back. Load before
 * remembering: the writers work from memory, and an empty authorizedKey deletes the stored value.
 * An empty userName marks an entry as free.
 */
#include "kiv/login/LoginHistory.h"

#include <strings.h>

#include <algorithm>
#include <cassert>

#include "kiv/login/Login.h"
#include "kiv/startup/cvar.h"
#include "rtl/tools/system/RegUtils.h"

namespace kiv {

namespace {

bool loaded = false;
TLoginHistory history;
std::vector<std::string> userNames;
std::string sortedUserNames;
std::string authorizedKey;

constexpr std::string_view kAuthKeyValue = "AuthKey";

std::string Name(const char* prefix, int n) { return prefix + std::to_string(n); }

// The sizes are compared first because strncasecmp looks at no more than a.size() bytes: "ann"
// would otherwise match "Anna". "ann" and "ANN" do match.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Sorts a copy, since the order of userNames has its own meaning. The line feed goes before every
// name but the first, so "bob" and "ann" give "ann\nbob" with nothing trailing.
void SortUserNames() {
    std::vector<std::string> sorted = userNames;
    std::sort(sorted.begin(), sorted.end());
    sortedUserNames.clear();
    for (size_t i = 0; i < sorted.size(); ++i) sortedUserNames += (i ? "\n" : "") + sorted[i];
}

}  // namespace

void LoadLoginHistory() {
    if (loaded) return;
    loaded = true;
    const std::string& path = LoginLoadRegPath();
    authorizedKey = StringFromRegistry(path, kAuthKeyValue);
    for (int n = 0; n < kLoginHistorySize; ++n) {
        TLoginInfo& entry = history[n];
        entry = {};
        entry.serverName = StringFromRegistry(path, Name("Server", n));
        entry.userName = StringFromRegistry(path, Name("User", n));
        entry.databaseName = StringFromRegistry(path, Name("Database", n));
        entry.proxyName = StringFromRegistry(path, Name("HttpProxy", n));
        // The flags are not stored but derived. SaveLoginHistoryEntry writes an empty proxy name
        // for a proxy that is not used, so an empty name reads back as no proxy; login and
        // password work the same way below.
        entry.useProxy = !entry.proxyName.empty();
        if (!entry.userName.empty()) AddUserNameToHistory(entry.userName, true);
        if (entry.useProxy) {
            entry.proxyLogin = StringFromRegistry(path, Name("HttpProxyLogin", n));
            if (!entry.proxyLogin.empty()) entry.proxyPassword = ReadProxyPassword(Name("HttpProxyPasswd", n));
        }
        entry.useProxyAuth = !entry.proxyLogin.empty();
        entry.savePassword = !entry.proxyPassword.Empty();
    }
    // The users of the logins were listed first, in slot order. These names only fill the places
    // left up to 24, and duplicates are passed over.
    for (int n = 0; n < kLoginHistorySize; ++n)
        AddUserNameToHistory(StringFromRegistry(path, Name("UserName", n)), true);
    SortUserNames();
}

const TLoginHistory& LoginHistory() { return history; }
const std::vector<std::string>& UserNameHistory() { return userNames; }
const std::string& SortedUserNames() { return sortedUserNames; }
const std::string& AuthorizedKey() { return authorizedKey; }
void SetAuthorizedKey(const std::string& key) { authorizedKey = key; }

// Names are compared exactly here, unlike in FindLoginInfo, so "Ann" and "ann" are listed
// separately. A name already listed keeps its place, even when it is added at the top.
void AddUserNameToHistory(const std::string& name, bool append) {
    if (name.empty() || std::find(userNames.begin(), userNames.end(), name) != userNames.end()) return;
    if (append) {
        if (userNames.size() < kLoginHistorySize) userNames.push_back(name);
        return;
    }
    userNames.insert(userNames.begin(), name);
    if (userNames.size() > kLoginHistorySize) userNames.pop_back();
}

int FindLoginInfo(const TLoginInfo& info) {
    for (int i = 0; i < kLoginHistorySize; ++i) {
        const TLoginInfo& e = history[i];
        if (SameText(e.userName, info.userName) && SameText(e.serverName, info.serverName) &&
            SameText(e.databaseName, info.databaseName))
            return i;
    }
    return -1;
}

void FindHistoryUser(const std::string& serverName, const std::string& databaseName, std::string& user) {
    LoadLoginHistory();
    user.clear();
    for (const TLoginInfo& e : history)
        if (e.serverName == serverName && e.databaseName == databaseName) {
            user = e.userName;
            return;
        }
}

void MoveHistoryEntryToFront(int index) {
    assert(index > 0 && index < kLoginHistorySize);
    // Only the range up to index turns: with index 2, A B C D becomes C A B D.
    std::rotate(history.begin(), history.begin() + index, history.begin() + index + 1);
}

void RememberLogin(const TLoginInfo& info) {
    const std::string& path = LoginStoreRegPath();
    if (!authorizedKey.empty())
        StringToRegistry(path, kAuthKeyValue, authorizedKey);
    else
        DeleteValue(path, kAuthKeyValue);
    AddUserNameToHistory(info.userName, false);
    const int i = FindLoginInfo(info);
    // The search ignored case, so the overwrite takes over this login's spelling as well as its
    // proxy settings.
    if (i >= 0) history[i] = info;
    // The entry is already in front and no other entry moves, so rewriting slot 0 is enough.
    if (i == 0) {
        SaveLoginHistoryEntry(0, 0);
        return;
    }
    if (i > 0) {
        MoveHistoryEntryToFront(i);
    } else {
        // Brings the last entry to the front to be overwritten: the oldest login drops out, or a
        // free entry is used, and the others move one down.
        MoveHistoryEntryToFront(kLoginHistorySize - 1);
        history[0] = info;
    }
    SaveLoginHistory();
}

void SaveLoginHistory() {
    if (database.user.state != vsDefault) return;
    int slot = 0;
    // Free entries leave no gap in the store: users in entries 0, 2 and 5 go to slots 0, 1 and 2.
    for (int i = 0; i < kLoginHistorySize; ++i)
        if (!history[i].userName.empty()) SaveLoginHistoryEntry(i, slot++);
    for (size_t n = 0; n < userNames.size(); ++n)
        if (!userNames[n].empty())
            StringToRegistry(LoginStoreRegPath(), Name("UserName", static_cast<int>(n)), userNames[n]);
}

void SaveLoginHistoryEntry(int index, int slot) {
    const std::string& path = LoginStoreRegPath();
    const TLoginInfo& e = history[index];
    // With a static empty secret both arms of the conditional below are const lvalues of one type,
    // so choosing between them copies no password.
    static const platform::SecretString none;
    const bool auth = e.useProxy && e.useProxyAuth;
    StringToRegistry(path, Name("HttpProxy", slot), e.useProxy ? e.proxyName : std::string());
    StringToRegistry(path, Name("HttpProxyLogin", slot), auth ? e.proxyLogin : std::string());
    WriteProxyPassword(Name("HttpProxyPasswd", slot), auth && e.savePassword ? e.proxyPassword : none);
    StringToRegistry(path, Name("Server", slot), e.serverName);
    StringToRegistry(path, Name("User", slot), e.userName);
    StringToRegistry(path, Name("Database", slot), e.databaseName);
}

void ClearServerHistory() {
    // Emptying the user name is what frees an entry: SaveLoginHistory passes over it from then on.
    for (TLoginInfo& e : history) e.userName.clear();
    for (int n = 0; n < kLoginHistorySize; ++n) {
        DeleteValue(LoginStoreRegPath(), Name("Server", n));
        DeleteValue(LoginStoreRegPath(), Name("Database", n));
    }
}

void ClearUserHistory() {
    userNames.clear();
    sortedUserNames.clear();
    for (int n = 0; n < kLoginHistorySize; ++n) DeleteValue(LoginStoreRegPath(), Name("User", n));
}

// The lists must be emptied together with the flag, because LoadLoginHistory adds to userNames
// without clearing it first.
void ReleaseLoginHistory() {
    loaded = false;
    history = {};
    userNames.clear();
    sortedUserNames.clear();
    authorizedKey.clear();
}

}  // namespace kiv
