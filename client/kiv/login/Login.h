// The login's settings in the settings store: the two key paths chosen by the login profile (the
// kernel hands them to the rest of the program too), the last login, the values the login
// dialog starts with, and the saved proxy passwords.
//
// A saved proxy password is always written as a protected blob (platform/secret). An older
// value in the scrambled form (a value without the blob's magic) is still read; a value with the
// magic that does not unprotect reads as no password, with a warning that names the value: it
// must not be unscrambled into a wrong password for the proxy. GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/secret/SecretString.h"

namespace kiv {

// The client's key under the current user's root; the machine-wide root holds the scrambling
// key of older saved passwords there too.
inline constexpr std::string_view kLoginBaseKey = "Software\\Norvane\\Quorvel\\5.x";
// The machine-wide value that holds the key of the scrambled form (12 upper-case hexadecimal
// digits); the program's own key when it is missing or empty.
inline constexpr std::string_view kProxyScrambleKeyValue = "ProxyScrambleKey";
inline constexpr std::string_view kDefaultProxyScrambleKey = "5E0A7C93B41D";

struct TLastLogin {
    std::string userName, serverName, databaseName;
};

// The profile's key (base "\profiles\" profile) when the profile variable is set; else, for
// loading, base "\profiles\default" when that key exists, otherwise the base key, and for
// storing base "\profiles\default".
void InitLoginRegistryPaths();
const std::string& LoginLoadRegPath();
const std::string& LoginStoreRegPath();

// The first "Server" n (n from 0 to 100) that is not "<embedded>" while the embedded agent is
// unavailable, with its "User" n and "Database" n.
void LoadLastLogin();
const TLastLogin& LastLogin();

// The first non-empty of the variable, the last login (and for the user the history) and the
// section's default.
void GetDefaultServerName(std::string& name);
void GetDefaultDatabaseName(std::string& name);
void GetDefaultUserName(const std::string& server, const std::string& database, std::string& user);
// The variable, else the value "HttpProxy", "HttpProxyLogin" or "HttpProxyPasswd" of the load
// path; the password as text (from its code page 1251 bytes).
void GetProxyServer(std::string& value);
void GetProxyLogin(std::string& value);
void GetProxyPassword(platform::SecretString& value);

// A saved proxy password (code page 1251 bytes) of the load path; empty when none can be read.
platform::SecretString ReadProxyPassword(std::string_view valueName);
// Writes the password to the store path protected, or empty data for an empty password or one
// that cannot be protected (a warning says so; the password is then not saved).
void WriteProxyPassword(std::string_view valueName, const platform::SecretString& password);

// The key of the scrambled form: the machine-wide setting, else the program's own.
std::string ProxyScrambleKey();

// The unit's end: forgets the paths and the last login.
void ReleaseLoginSettings();

}  // namespace kiv
