#include "kiv/login/Login.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoginSettingsFixture.h"
#include "kiv/login/LoginHistory.h"
#include "kiv/login/Obfuscator.h"
#include "kiv/startup/cvar.h"
#include "platform/secret/DataProtection.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using platform::SecretString;
using test::kBase;
using test::kDefaultProfile;
using LoginSettings = test::LoginSettingsFixture;

TEST_F(LoginSettings, PathsByProfile) {
    struct Case {
        std::vector<std::string> args;
        bool defaultKey;
        std::string load, store;
    };
    const Case cases[] = {
        {{"--profile", "work"}, true, kBase + "\\profiles\\work", kBase + "\\profiles\\work"},
        {{}, true, kDefaultProfile, kDefaultProfile},
        {{}, false, kBase, kDefaultProfile},
    };
    for (const Case& c : cases) {
        test::TempConfig config;
        if (c.defaultKey) StringToRegistry(kDefaultProfile, "Server0", "s");
        Arguments(c.args);
        EXPECT_EQ(LoginLoadRegPath(), c.load) << c.args.size() << c.defaultKey;
        EXPECT_EQ(LoginStoreRegPath(), c.store) << c.args.size() << c.defaultKey;
    }
}

TEST_F(LoginSettings, FirstOkWritesUnderTheDefaultProfileWhichTheNextStartReads) {
    StringToRegistry(kBase, "Server0", "from-base");
    StringToRegistry(kBase, "User0", "u");
    LoadLastLogin();
    EXPECT_EQ(LastLogin().serverName, "from-base");
    RememberLogin(Info("new", "srv", "db"));
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "Server0"), "srv");
    Arguments({});  // the next start
    EXPECT_EQ(LoginLoadRegPath(), kDefaultProfile);
    LoadLastLogin();
    EXPECT_EQ(LastLogin().serverName, "srv");
}

TEST_F(LoginSettings, FixtureStoreWithAndWithoutTheEmbeddedAgent) {
    UseFixtureStore();
    SetAgentFolder(false);
    LoadLastLogin();
    EXPECT_EQ(LastLogin().serverName, "srv1.example");
    EXPECT_EQ(LastLogin().userName, "Иванов");
    EXPECT_EQ(LastLogin().databaseName, "sales");
    SetAgentFolder(true);
    LoadLastLogin();
    EXPECT_EQ(LastLogin().serverName, "<embedded>");
    EXPECT_EQ(LastLogin().userName, "local");
    EXPECT_EQ(LastLogin().databaseName, "demo");

    LoadLoginHistory();
    const TLoginHistory& h = LoginHistory();
    EXPECT_EQ(h[0].serverName, "<embedded>");  // the history keeps the entry
    EXPECT_EQ(h[23].userName, "user23");
    struct Proxy {
        int n;
        bool useProxy, useProxyAuth;
        std::string login, password;
    };
    const Proxy proxies[] = {
        {0, false, false, "", ""},
        {1, true, true, "plogin1", StringToAnsi("Пароль-1")},  // protected
        {2, true, true, "plogin2", "old-secret-13"},           // scrambled, 13 bytes
        {3, true, true, "plogin3", ""},                        // protected, damaged: none
        {4, false, false, "", ""},                             // a login without a proxy is not read
    };
    for (const Proxy& p : proxies) {
        EXPECT_EQ(h[p.n].useProxy, p.useProxy) << p.n;
        EXPECT_EQ(h[p.n].useProxyAuth, p.useProxyAuth) << p.n;
        EXPECT_EQ(h[p.n].proxyLogin, p.login) << p.n;
        EXPECT_EQ(h[p.n].proxyPassword.View(), p.password) << p.n;
        EXPECT_EQ(h[p.n].savePassword, !p.password.empty()) << p.n;
    }
    // The damaged value is named, its bytes are not shown.
    const std::string log = LogText();
    EXPECT_NE(log.find("\"HttpProxyPasswd3\""), std::string::npos) << log;
    EXPECT_EQ(log.find("lost-secret"), std::string::npos);
    EXPECT_EQ(log.find("4B565042"), std::string::npos);

    // Users of the entries in order, then the names of the list, without repeats, at most 24.
    const std::vector<std::string>& names = UserNameHistory();
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names[0], "local");
    EXPECT_EQ(names[1], "Иванов");
    EXPECT_EQ(names[23], "user23");
    EXPECT_EQ(SortedUserNames().substr(0, 13), "local\nuser10\n");
    EXPECT_EQ(AuthorizedKey(), "my-key");

    platform::SecretString password;
    GetProxyPassword(password);
    EXPECT_EQ(password.View(), "главный");
}

// Every default the dialog starts with, in one line: server, database, the user for the
// history's server and database, the user for another server, proxy, proxy login, proxy password.
std::string Defaults() {
    std::string serverName, databaseName, historyUser, otherUser, proxy, login;
    GetDefaultServerName(serverName);
    GetDefaultDatabaseName(databaseName);
    GetDefaultUserName("hist-srv", "hist-db", historyUser);
    GetDefaultUserName("other", "hist-db", otherUser);
    GetProxyServer(proxy);
    GetProxyLogin(login);
    SecretString password;
    GetProxyPassword(password);
    return serverName + " " + databaseName + " " + historyUser + " " + otherUser + " " + proxy + " " + login + " " +
           std::string(password.View());
}

TEST_F(LoginSettings, DefaultsInTheirOrder) {
    struct Case {
        bool remembered;  // the store holds a last login, a history entry and proxy values
        bool variables;   // the variables are set
        const char* expected;
    };
    const Case cases[] = {
        {false, false, "dflt-srv dflt-db dflt-user dflt-user   "},
        {true, false, "last-srv last-db hist-user last-user stored-proxy stored-login stored-pass"},
        {true, true, "var-srv var-db var-user var-user var-proxy var-login var-pass"},
    };
    for (const Case& c : cases) {
        test::TempConfig config;
        Arguments({});
        if (c.remembered) {
            const char* values[][2] = {{"Server0", "last-srv"},       {"User0", "last-user"},
                                       {"Database0", "last-db"},      {"Server1", "hist-srv"},
                                       {"User1", "hist-user"},        {"Database1", "hist-db"},
                                       {"HttpProxy", "stored-proxy"}, {"HttpProxyLogin", "stored-login"}};
            for (auto& [name, value] : values) StringToRegistry(kBase, name, value);
            std::vector<uint8_t> blob;
            std::string error;
            ASSERT_TRUE(platform::Protect("stored-pass", blob, error)) << error;
            DataToRegistry(kBase, "HttpProxyPasswd", blob.data(), blob.size());
        }
        LoadLastLogin();
        server.default_name.strVal = "dflt-srv";
        database.default_name.strVal = "dflt-db";
        database.default_user.strVal = "dflt-user";
        if (c.variables) {
            server.name.strVal = "var-srv";
            database.name.strVal = "var-db";
            database.user.strVal = "var-user";
            http_proxy.strVal = "var-proxy";
            http_proxy_login.strVal = "var-login";
            http_proxy_passwd.strVal = "var-pass";
        }
        EXPECT_EQ(Defaults(), c.expected);
    }
}

TEST_F(LoginSettings, TheTwentyFifthLoginAndNamePushOutTheOldest) {
    for (int n = 0; n < 25; ++n) RememberLogin(Info("u" + std::to_string(n), "s" + std::to_string(n), "d"));
    EXPECT_EQ(LoginHistory()[0].userName, "u24");
    EXPECT_EQ(LoginHistory()[23].userName, "u1");
    EXPECT_EQ(UserNameHistory().size(), 24u);
    EXPECT_EQ(UserNameHistory().front(), "u24");
    EXPECT_EQ(UserNameHistory().back(), "u1");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "User23"), "u1");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "UserName23"), "u1");

    // A known login moves to the front; FindLoginInfo ignores case.
    TLoginInfo again = Info("U5", "S5", "D");
    EXPECT_EQ(FindLoginInfo(again), 19);
    RememberLogin(again);
    EXPECT_EQ(LoginHistory()[0].userName, "U5");
    EXPECT_EQ(LoginHistory()[1].userName, "u24");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "User0"), "U5");
    EXPECT_EQ(FindLoginInfo(Info("nobody", "s5", "d")), -1);
}

TEST_F(LoginSettings, TheSameLoginAgainRewritesOnlySlotZero) {
    RememberLogin(Info("a", "s", "d"));
    RememberLogin(Info("b", "s", "d"));
    StringToRegistry(kDefaultProfile, "User1", "marker");
    TLoginInfo info = Info("b", "s", "d");
    info.useProxy = true;
    info.proxyName = "p:1";
    RememberLogin(info);
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "HttpProxy0"), "p:1");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "User1"), "marker");
}

TEST_F(LoginSettings, UserFromTheCommandLineLeavesTheHistoryAlone) {
    Arguments({"--user", "cli"});
    RememberLogin(Info("a", "s", "d"));
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "User0"), "");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "UserName0"), "");
    // Apart from slot 0 when the login is entry 0.
    RememberLogin(Info("a", "s", "d"));
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "User0"), "a");
}

TEST_F(LoginSettings, SavingClosesGapsAndClearingDeletes) {
    for (const char* u : {"a", "b", "c"}) RememberLogin(Info(u, std::string("s") + u, "d"));
    // Entries c, b, a; the server history cleared in memory, then two new logins.
    ClearServerHistory();
    EXPECT_FALSE(HasValue("Server0"));
    EXPECT_FALSE(HasValue("Database2"));
    EXPECT_TRUE(HasValue("User0"));
    RememberLogin(Info("x", "sx", "d"));
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "User0"), "x");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "Server0"), "sx");
    EXPECT_FALSE(HasValue("Server1"));  // slots above keep their state

    ClearUserHistory();
    EXPECT_TRUE(UserNameHistory().empty());
    EXPECT_TRUE(SortedUserNames().empty());
    for (int n = 0; n < 3; ++n) EXPECT_FALSE(HasValue("User" + std::to_string(n)));
    EXPECT_TRUE(HasValue("UserName0"));  // the list's values stay

    // Gaps: entries with an empty user are not written, the rest move up.
    ReleaseLoginHistory();
    InitLoginRegistryPaths();
    StringToRegistry(kDefaultProfile, "User0", "p");
    StringToRegistry(kDefaultProfile, "User1", "");
    StringToRegistry(kDefaultProfile, "User2", "q");
    StringToRegistry(kDefaultProfile, "Server2", "sq");
    LoadLoginHistory();
    SaveLoginHistory();
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "User1"), "q");
    EXPECT_EQ(StringFromRegistry(kDefaultProfile, "Server1"), "sq");
}

TEST_F(LoginSettings, ProxyPasswordsAreStoredProtectedOnly) {
    TLoginInfo info = Info("u", "s", "d");
    info.useProxy = info.useProxyAuth = info.savePassword = true;
    info.proxyName = "proxy:3128";
    info.proxyLogin = "pl";
    info.proxyPassword = StringToAnsi("Секрет-пароль");
    RememberLogin(info);
    const std::string text = StoreText();
    auto hex = [](const std::string& bytes) {
        std::string r;
        for (unsigned char c : bytes) r += "0123456789ABCDEF"[c >> 4], r += "0123456789ABCDEF"[c & 15];
        return r;
    };
    for (const std::string& form : {StringToAnsi("Секрет-пароль"), std::string("Секрет-пароль")}) {
        EXPECT_EQ(text.find(form), std::string::npos);
        EXPECT_EQ(text.find(hex(form)), std::string::npos);
    }
    EXPECT_TRUE(platform::IsProtectedBlob(BytesFromRegistry(kDefaultProfile, "HttpProxyPasswd0")));
    ReleaseLoginHistory();
    Arguments({});
    LoadLoginHistory();
    EXPECT_EQ(LoginHistory()[0].proxyPassword, info.proxyPassword);

    // Not to be saved, or no proxy login: empty data.
    info.savePassword = false;
    RememberLogin(info);
    EXPECT_TRUE(BytesFromRegistry(kDefaultProfile, "HttpProxyPasswd0").empty());
    EXPECT_TRUE(HasValue("HttpProxyPasswd0"));
}

TEST_F(LoginSettings, AnUnsafeKeyFileMeansNoSavedPassword) {
    TLoginInfo info = Info("u", "s", "d");
    info.useProxy = info.useProxyAuth = info.savePassword = true;
    info.proxyName = "proxy:3128";
    info.proxyLogin = "pl";
    info.proxyPassword = "pw";
    RememberLogin(info);
    chmod(platform::ProtectionKeyFile().c_str(), 0644);
    ReleaseLoginHistory();
    LoadLoginHistory();
    EXPECT_TRUE(LoginHistory()[0].proxyPassword.Empty());
    EXPECT_FALSE(LoginHistory()[0].savePassword);
    // Saving again cannot protect it: empty data and a warning.
    RememberLogin(info);
    EXPECT_TRUE(BytesFromRegistry(kDefaultProfile, "HttpProxyPasswd0").empty());
    EXPECT_NE(LogText().find("cannot be saved (the protection key file"), std::string::npos) << LogText();
    EXPECT_EQ(LogText().find("pw)"), std::string::npos);
}

TEST_F(LoginSettings, ScrambledFormUsesTheMachineWideKey) {
    std::string scrambled;
    ScrambleString("legacy", "ABCDEF012345", scrambled);
    DataToRegistry(kBase, "HttpProxyPasswd", scrambled.data(), scrambled.size());
    SecretString password;
    GetProxyPassword(password);
    EXPECT_NE(password.View(), "legacy");  // the program's own key differs
    // The machine-wide file beside this program, written here as an administrator would.
    const std::string machineFile = platform::RegistryFile(platform::RegRoot::LocalMachine);
    ASSERT_FALSE(fs::exists(machineFile));
    struct Remove {
        std::string file;
        ~Remove() {
            fs::remove(file);
            fs::remove(file + ".lock");
        }
    } remove{machineFile};
    platform::RegistryStore machine(machineFile);
    ASSERT_TRUE(machine.SetValue(kBase, std::string(kProxyScrambleKeyValue),
                                 {platform::RegType::String, {'A', 0, 'B', 0, 'C', 0, 'D', 0, 'E', 0, 'F', 0, '0', 0,
                                                              '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, 0,   0}}));
    EXPECT_EQ(ProxyScrambleKey(), "ABCDEF012345");
    GetProxyPassword(password);
    EXPECT_EQ(password.View(), "legacy");
}

}  // namespace
}  // namespace kiv
