/*
 * Supplies the login's starting values: server, database, user and proxy settings.
 * InitLoginRegistryPaths must run first, as it chooses the registry keys for reading and writing;
 * LoadLastLogin then fills lastLogin, which the default-name functions rank below the explicit
 * program variables and above the built-in defaults. These paths and the last login are shared by
 * the whole file until ReleaseLoginSettings clears them. Proxy passwords have their own path, with
 * protection on writing and two stored forms accepted on reading.
 */
#include "kiv/login/Login.h"

#include <vector>

#include "kiv/login/LoginHistory.h"
#include "kiv/login/Obfuscator.h"
#include "kiv/startup/KivStandalone.h"
#include "kiv/startup/cvar.h"
#include "platform/secret/DataProtection.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

std::string loadPath, storePath;
TLastLogin lastLogin;

constexpr std::string_view kEmbeddedServer = "<embedded>";
constexpr int kLastLoginScan = 100;

// Returns a reference to one of the strings passed in, so they must outlive its use; the static
// empty string serves when all are empty. For "", "a", "b" the result is "a".
const std::string& FirstNonEmpty(std::initializer_list<const std::string*> values) {
    static const std::string none;
    for (const std::string* v : values)
        if (!v->empty()) return *v;
    return none;
}

}  // namespace

void InitLoginRegistryPaths() {
    const std::string base(kLoginBaseKey);
    const std::string& profile = application.profile.strVal;
    if (!profile.empty()) {
        loadPath = storePath = base + "\\profiles\\" + profile;
        return;
    }
    // Without a profile, writes go to the default profile, but reads stay at the base key until
    // that profile's key exists. With the profile "test" both paths end in \profiles\test from the
    // start.
    storePath = base + "\\profiles\\default";
    loadPath = RegKeyExists(HKEY_CURRENT_USER, storePath) ? storePath : base;
}

const std::string& LoginLoadRegPath() { return loadPath; }
const std::string& LoginStoreRegPath() { return storePath; }

void LoadLastLogin() {
    lastLogin = {};
    // Tries the numbers 0 to 100 and skips only embedded servers that lack the agent folder. If
    // Server0 is such an entry and Server1 is "srv", then User1 and Database1 are taken. An empty
    // server name also ends the search, with the user and database of the same number. If all are
    // skipped, lastLogin stays empty.
    for (int n = 0; n <= kLastLoginScan; ++n) {
        const std::string suffix = std::to_string(n);
        std::string serverName = StringFromRegistry(loadPath, "Server" + suffix);
        if (serverName == kEmbeddedServer && !IsAgentFolderPresent()) continue;
        lastLogin.serverName = std::move(serverName);
        lastLogin.userName = StringFromRegistry(loadPath, "User" + suffix);
        lastLogin.databaseName = StringFromRegistry(loadPath, "Database" + suffix);
        return;
    }
}

const TLastLogin& LastLogin() { return lastLogin; }

void GetDefaultServerName(std::string& name) {
    name = FirstNonEmpty({&server.name.strVal, &lastLogin.serverName, &server.default_name.strVal});
}

void GetDefaultDatabaseName(std::string& name) {
    name = FirstNonEmpty({&database.name.strVal, &lastLogin.databaseName, &database.default_name.strVal});
}

void GetDefaultUserName(const std::string& serverName, const std::string& databaseName, std::string& user) {
    std::string historyUser;
    // The history is searched only when no user is set explicitly, as that one would win anyway.
    if (database.user.strVal.empty()) FindHistoryUser(serverName, databaseName, historyUser);
    user = FirstNonEmpty({&database.user.strVal, &historyUser, &lastLogin.userName, &database.default_user.strVal});
}

void GetProxyServer(std::string& value) {
    value = !http_proxy.strVal.empty() ? http_proxy.strVal : StringFromRegistry(loadPath, "HttpProxy");
}

void GetProxyLogin(std::string& value) {
    value = !http_proxy_login.strVal.empty() ? http_proxy_login.strVal : StringFromRegistry(loadPath, "HttpProxyLogin");
}

void GetProxyPassword(platform::SecretString& value) {
    if (!http_proxy_passwd.strVal.empty()) {
        value.Assign(http_proxy_passwd.strVal);
        return;
    }
    // The stored password is in the system code page and is converted here, unlike the program
    // variable above. The converted text is a plain copy, hence the wipe after the assignment.
    platform::SecretString bytes = ReadProxyPassword("HttpProxyPasswd");
    std::string text = AnsiToString(bytes.View());
    value.Assign(text);
    platform::WipeBytes(text.data(), text.size());
}

platform::SecretString ReadProxyPassword(std::string_view valueName) {
    std::vector<uint8_t> bytes = BytesFromRegistry(loadPath, valueName);
    platform::SecretString password;
    if (bytes.empty()) return password;
    // The bytes themselves tell the form: what is not a protected blob is taken as scrambled. A
    // blob that cannot be opened is logged and does not stop the login settings from loading.
    if (platform::IsProtectedBlob(bytes)) {
        std::string error;
        if (!platform::Unprotect(bytes, password, error))
            Put(TLogLevel::WARN, "login settings: the proxy password \"" + std::string(valueName) + "\" of " +
                                     loadPath + " cannot be read (" + error + "); it is taken as none");
    } else {
        std::string plain;
        UnscrambleString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                         ProxyScrambleKey(), plain);
        password.Assign(plain);
        platform::WipeBytes(plain.data(), plain.size());
    }
    platform::WipeBytes(bytes.data(), bytes.size());
    return password;
}

// An empty password skips protection and is written with size 0; empty data reads back as no
// password. The bytes are stored without conversion, so the caller passes them in the system code
// page that GetProxyPassword expects. The target is storePath, which can differ from the path
// being read.
void WriteProxyPassword(std::string_view valueName, const platform::SecretString& password) {
    std::vector<uint8_t> blob;
    if (!password.Empty()) {
        std::string error;
        if (!platform::Protect(password.View(), blob, error))
            Put(TLogLevel::WARN, "login settings: the proxy password \"" + std::string(valueName) +
                                     "\" cannot be saved (" + error + ")");
    }
    DataToRegistry(storePath, valueName, blob.data(), blob.size());
}

// A non-empty machine-wide value takes precedence over the built-in key, whatever the profile.
std::string ProxyScrambleKey() {
    std::string key = StringFromRegistry(kLoginBaseKey, kProxyScrambleKeyValue, HKEY_LOCAL_MACHINE);
    return key.empty() ? std::string(kDefaultProxyScrambleKey) : key;
}

void ReleaseLoginSettings() {
    loadPath.clear();
    storePath.clear();
    lastLogin = {};
}

}  // namespace kiv
