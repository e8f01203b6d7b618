#include "kiv/startup/UrlActivation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../rtl/tools/TempLog.h"
#include "../StartDoubles.h"
#include "kiv/startup/cvar.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::TempLog;

// Turns the parameters into standard pairs, which compare with == and which gtest can print. Order
// and repeated names are kept, so both are checked too.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<TActivationParam>& params) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : params) out.emplace_back(p.name, p.value);
    return out;
}

TEST(ActivationLink, Parsing) {
    using Items = std::vector<std::pair<std::string, std::string>>;
    // A bad port doesn't spoil the link: "h:65536", "h:x", "h:-1" and "h:12x" are accepted with
    // host "h" and port 0, just like a link without a port. The scheme matches in any case, while
    // the host keeps its spelling. "windowkey" goes to its own field and not to the parameters, so
    // the second link has two parameters although it carries four.
    const struct {
        const char* link;
        bool ok;
        std::string host;
        uint16_t port;
        std::vector<std::string> path;
        Items params;
        std::string windowKey;
    } cases[] = {
        {"quorvel://srv", true, "srv", 0, {}, {}, ""},
        {"QuorVel://Srv:8080/x/12345?a=1&b=2&windowkey=w&no_ad=1",
         true,
         "Srv",
         8080,
         {"x", "12345"},
         {{"a", "1"}, {"b", "2"}},
         "w"},
        {"quorvel://h:0", true, "h", 0, {}, {}, ""},
        {"quorvel://h:65535", true, "h", 65535, {}, {}, ""},
        {"quorvel://h:65536", true, "h", 0, {}, {}, ""},
        {"quorvel://h:x", true, "h", 0, {}, {}, ""},
        {"quorvel://h:-1", true, "h", 0, {}, {}, ""},
        {"quorvel://h:12x", true, "h", 0, {}, {}, ""},
        // "?" is cut first, then "/", then ":".
        {"quorvel://h/p:1?x=/y:z", true, "h", 0, {"p:1"}, {{"x", "/y:z"}}, ""},
        {"quorvel://h:7?q", true, "h", 7, {}, {{"q", ""}}, ""},
        {"quorvel://h//a///b/", true, "h", 0, {"a", "b"}, {}, ""},
        // No "=": an empty value; an empty name is dropped; "no_ad" in any case is dropped; the last
        // window key wins; nothing is percent-decoded.
        {"quorvel://h?flag&=v&NO_AD=2&windowkey=1&windowkey=2&x=%20&&y=a=b",
         true,
         "h",
         0,
         {},
         {{"flag", ""}, {"x", "%20"}, {"y", "a=b"}},
         "2"},
        {"quorvel://", true, "", 0, {}, {}, ""},
        {"quorvel:/h", false, "", 0, {}, {}, ""},
        {"http://h/1/2", false, "", 0, {}, {}, ""},
        {"", false, "", 0, {}, {}, ""},
    };
    for (const auto& c : cases) {
        TActivationURL url;
        // The stale host shows that parsing clears the result first, even for a link it then
        // refuses.
        url.host = "stale";
        EXPECT_EQ(ParseActivationURL(c.link, url), c.ok) << c.link;
        EXPECT_EQ(url.host, c.host) << c.link;
        EXPECT_EQ(url.port, c.port) << c.link;
        EXPECT_EQ(url.path, c.path) << c.link;
        EXPECT_EQ(Pairs(url.params), c.params) << c.link;
        EXPECT_EQ(url.windowKey, c.windowKey) << c.link;
    }
}

TEST(ActivationLink, TrueWords) {
    // The whole word has to match, so "11" and "TRUE1" are false. The Latin words count in any
    // case, but the Russian one only in capitals.
    const std::map<std::string, bool> words = {
        {"ДА", true}, {"да", false}, {"Да", false}, {"TRUE", true}, {"true", true}, {"True", true}, {"t", true},
        {"T", true},  {"1", true},   {"0", false},  {"yes", false}, {"", false},    {"11", false},  {"TRUE1", false}};
    for (const auto& [word, truth] : words) EXPECT_EQ(IsActivationTrue(word), truth) << word;
}

TEST(ActivationLink, Descriptor) {
    // The node is the second path segment, and later ones are ignored, so "/x/7/more" gives 7.
    // With fewer than two segments the window key and the parameters are dropped as well. A second
    // segment that is no number gives node 0 but keeps the parameters.
    const struct {
        const char* link;
        double nodeId;
        std::string windowKey;
        size_t params;
    } cases[] = {
        {"quorvel://h/x/12345?a=1&windowkey=w", 12345, "w", 1},
        {"quorvel://h/12345?a=1&windowkey=w", 0, "", 0},  // one segment: nothing to activate
        {"quorvel://h/x/abc?a=1", 0, "", 1},
        {"quorvel://h/x/7/more", 7, "", 0},
    };
    for (const auto& c : cases) {
        TActivationURL url;
        ASSERT_TRUE(ParseActivationURL(c.link, url));
        TActivationDesc desc;
        // The descriptor is filled from scratch, so a caption left from earlier use must be gone.
        desc.caption = "stale";
        MakeActivationDesc(url, desc);
        EXPECT_EQ(desc.nodeId, c.nodeId) << c.link;
        EXPECT_EQ(desc.windowKey, c.windowKey) << c.link;
        EXPECT_EQ(desc.params.size(), c.params) << c.link;
        EXPECT_EQ(desc.caption, "") << c.link;
    }
}

// Shared by two tests that refer to clients and rules by position. The clients are Other at 0, KIV
// at 1 and kiv at 2; the rules are prod, other, own, bare and Pinned:81 at 0 to 4. Inserting or
// moving a section shifts these numbers and the expected tables with them.
const char kSettings[] =
    "[common]\n"
    "user = first\n"
    "password = secret1\n"
    "autoUpdate = да\n"
    "[COMMON]\n"
    "user = shared\n"
    "sso = ДА\n"
    "confirmUpdate = True\n"
    "[client]\n"
    "name = Other\n"
    "cmd = other-client\n"
    "[client]\n"
    "name = KIV\n"
    "cmd = kiv\n"
    "[client]\n"
    "name = kiv\n"
    "cmd = kiv2\n"
    "[redirect]\n"
    "alias = prod\n"
    "host = prod.example:9000\n"
    "agent = main\n"
    "client = kiv\n"
    "[redirect]\n"
    "alias = other\n"
    "host = o.example\n"
    "client = Other\n"
    "[redirect]\n"
    "alias = own\n"
    "host = s.example\n"
    "client = self\n"
    "sso = 0\n"
    "https = t\n"
    "[redirect]\n"
    "alias = bare\n"
    "host = n.example\n"
    "[Redirect]\n"
    "alias = Pinned:81\n"
    "host = p.example\n"
    "client = KIV\n"
    "user = alone\n"
    "password = \n"
    "[unrelated]\n"
    "user = nobody\n";

TEST(ActivationSettingsText, SectionsAndClients) {
    TActivationSettings s;
    LoadActivationSettingsText(kSettings, s);
    // The second "common" section overrides the first key by key; the password's presence is the
    // second section's alone.
    EXPECT_EQ(s.user, "shared");
    EXPECT_EQ(s.password, "secret1");
    EXPECT_FALSE(s.hasPassword);
    EXPECT_TRUE(s.sso);
    // The file says "да" in small letters, which is not one of the true words; the "ДА" given for
    // sso is.
    EXPECT_FALSE(s.autoUpdate);
    EXPECT_TRUE(s.confirmUpdate);
    EXPECT_FALSE(s.https);
    ASSERT_EQ(s.clients.size(), 3u);
    // A client with a name other than kiv is stored as "self" with its command kept. That is why
    // the rule with "client = self" finds it at index 0, while the rule with "client = Other"
    // finds nothing.
    EXPECT_EQ(s.clients[0].name, "self");
    EXPECT_EQ(s.clients[0].command, "other-client");
    EXPECT_EQ(s.clients[0].app, aaSelf);
    EXPECT_EQ(s.clients[1].app, aaKiv);
    EXPECT_EQ(s.clients[2].app, aaKiv);
    ASSERT_EQ(s.rules.size(), 5u);
    // The client is an index into s.clients, or -1 for none. "kiv" stands for two entries in the
    // file, at 1 and 2, and the rules get the first. The fourth rule has no client line and so
    // gets -1 too.
    const struct {
        int32_t client;
        TActivationApp app;
    } rules[] = {{1, aaKiv}, {-1, aaSelf}, {0, aaSelf}, {-1, aaSelf}, {1, aaKiv}};
    for (size_t i = 0; i < s.rules.size(); ++i) {
        EXPECT_EQ(s.rules[i].client, rules[i].client) << i;
        EXPECT_EQ(s.rules[i].app, rules[i].app) << i;
    }
    // The rule's password line is empty but present, and presence is what counts here.
    EXPECT_TRUE(s.rules[4].hasPassword);
    EXPECT_EQ(s.rules[2].sso, abFalse);
    EXPECT_EQ(s.rules[2].https, abTrue);
    // abNone means that the rule doesn't mention the key, which is different from abFalse: only
    // then does the value of the common section apply.
    EXPECT_EQ(s.rules[0].sso, abNone);
}

TEST(ActivationSettingsText, KivRuleWithoutAKivClientIsNeverUsed) {
    TActivationSettings s;
    LoadActivationSettingsText("[redirect]\nalias = a\nhost = h\nclient = kiv\n", s);
    ASSERT_EQ(s.rules.size(), 1u);
    EXPECT_EQ(s.rules[0].app, aaKiv);
    EXPECT_EQ(s.rules[0].client, -1);
    // The alias matches, but a rule whose client index is -1 is passed over.
    EXPECT_EQ(FindRedirect(s, "a"), nullptr);
}

TEST(ActivationSettingsText, Redirects) {
    TActivationSettings s;
    LoadActivationSettingsText(kSettings, s);
    // The first rule leaves out user, sso and https and takes them from the common section:
    // "shared", true and false. The "own" rule sets both flags itself and so reverses them.
    // Aliases match in any case and include the port: "pinned:81" finds "Pinned:81", but "prod:5"
    // doesn't find "prod".
    const struct {
        const char* link;
        std::string host, agent, user;
        bool hasPassword;
        TActivationBool sso, https;
        int32_t client;
    } cases[] = {
        {"quorvel://PROD/x/1", "prod.example:9000", "main", "shared", false, abTrue, abFalse, 1},
        {"quorvel://own", "s.example", "", "shared", false, abFalse, abTrue, 0},
        {"quorvel://pinned:81", "p.example", "", "alone", true, abTrue, abFalse, 1},
        // No rule, or a rule without client: the link's own host and port, and none of the file's
        // credentials or single sign-on.
        {"quorvel://other", "other", "", "", false, abFalse, abFalse, -1},
        {"quorvel://bare", "bare", "", "", false, abFalse, abFalse, -1},
        {"quorvel://prod:5", "prod:5", "", "", false, abFalse, abFalse, -1},
        {"quorvel://", "", "", "", false, abFalse, abFalse, -1},
    };
    for (const auto& c : cases) {
        TActivationURL url;
        ASSERT_TRUE(ParseActivationURL(c.link, url));
        TActivationRedirect r;
        ResolveActivationRedirect(url, s, r);
        EXPECT_EQ(r.host, c.host) << c.link;
        EXPECT_EQ(r.agent, c.agent) << c.link;
        EXPECT_EQ(r.user, c.user) << c.link;
        EXPECT_EQ(r.hasPassword, c.hasPassword) << c.link;
        EXPECT_EQ(r.sso, c.sso) << c.link;
        EXPECT_EQ(r.https, c.https) << c.link;
        EXPECT_EQ(r.client, c.client) << c.link;
    }
}

// The configuration variables a link may change, put back after each test.
class ApplyLink : public ::testing::Test {
protected:
    void SetUp() override { test::TakeArguments({}); }
    void TearDown() override {
        // Links write straight into these global variables, so they are put back from the copies
        // taken when the fixture was constructed, before the test body could change them.
        application = savedApplication_;
        server = savedServer_;
        database = savedDatabase_;
        ResetActivation();
        test::TakeArguments({});
    }
    static TActivationSettings Settings(const std::string& text) {
        TActivationSettings s;
        LoadActivationSettingsText(text, s);
        return s;
    }
    std::string Log() const { return TempLog::Read(log_.LogFolder() + "Kiv.log"); }

    TempLog log_;
    TApplicationVars savedApplication_ = application;
    TServerVars savedServer_ = server;
    TDatabaseVars savedDatabase_ = database;
};

// The sso rule names no user or password of its own, while the pw rule has both. Both passwords
// begin with "s3cret", so one search of the log covers them.
const char kRules[] =
    "[common]\nuser = boss\npassword = s3cret-common\nautoUpdate = 1\n"
    "[client]\nname = kiv\n"
    "[redirect]\nalias = sso\nhost = sso.example\nagent = db1\nclient = kiv\nsso = true\n"
    "[redirect]\nalias = pw\nhost = pw.example:5001\nagent = db2\nclient = kiv\nuser = clerk\npassword = "
    "s3cret-rule\n";

TEST_F(ApplyLink, SingleSignOnRule) {
    TActivationDesc desc;
    ASSERT_TRUE(ApplyActivationURL("quorvel://sso/x/42?a=1", Settings(kRules), desc));
    EXPECT_EQ(server.name.strVal, "sso.example");
    // vsConsole marks the value as given on the command line, so a link counts as much as an
    // explicit argument.
    EXPECT_EQ(server.name.state, vsConsole);
    EXPECT_EQ(database.name.strVal, "db1");
    EXPECT_EQ(server.win_user.int_val, 1);
    EXPECT_EQ(database.login.int_val, 1);
    // The common section has a password, but single sign-on doesn't need it, so the variable keeps
    // its old value.
    EXPECT_EQ(database.password.strVal, savedDatabase_.password.strVal);
    EXPECT_EQ(application.auto_update.int_val, 1);
    // The rules' common section doesn't mention confirmUpdate, which therefore comes out as 0.
    EXPECT_EQ(application.confirm_update.int_val, 0);
    EXPECT_EQ(desc.nodeId, 42);
    EXPECT_EQ(Pairs(desc.params), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
}

TEST_F(ApplyLink, PasswordRuleLogsInWithoutAskingAndLogsNoPassword) {
    TActivationDesc desc;
    ASSERT_TRUE(ApplyActivationURL("quorvel://PW", Settings(kRules), desc));
    EXPECT_EQ(server.name.strVal, "pw.example:5001");
    EXPECT_EQ(database.name.strVal, "db2");
    EXPECT_EQ(database.user.strVal, "clerk");
    EXPECT_EQ(database.user.state, vsConsole);
    EXPECT_EQ(database.password.strVal, "s3cret-rule");
    EXPECT_EQ(database.login.int_val, 1);
    EXPECT_EQ(server.win_user.int_val, savedServer_.win_user.int_val);
    EXPECT_EQ(desc.nodeId, 0);
    const std::string log = Log();
    // The host has to be in the log first; if nothing had been logged at all, the absence of the
    // password would prove nothing.
    EXPECT_NE(log.find("pw.example:5001"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

TEST_F(ApplyLink, HostNoRuleNamesAsksForTheLogin) {
    TActivationDesc desc;
    ASSERT_TRUE(ApplyActivationURL("quorvel://evil.example:4000/x/9", Settings(kRules), desc));
    EXPECT_EQ(server.name.strVal, "evil.example:4000");
    EXPECT_EQ(database.name.strVal, "");
    // The empty name is also marked as given, so the link really sets it and doesn't just leave
    // the variable untouched.
    EXPECT_EQ(database.name.state, vsConsole);
    // The common section holds a user and a password, but they are not handed to a host that only
    // the link names. User, password and both login flags stay as they were.
    EXPECT_EQ(database.user.strVal, savedDatabase_.user.strVal);
    EXPECT_EQ(database.password.strVal, savedDatabase_.password.strVal);
    EXPECT_EQ(database.login.int_val, savedDatabase_.login.int_val);
    EXPECT_EQ(server.win_user.int_val, savedServer_.win_user.int_val);
    EXPECT_EQ(desc.nodeId, 9);
}

TEST_F(ApplyLink, RefusedLinksChangeNothing) {
    // The first link parses without error but has an empty host, so applying is stricter than
    // parsing. The second lacks a slash and the third has another scheme; parsing already refuses
    // those.
    for (const char* link : {"quorvel://", "quorvel:/sso", "https://sso/x/1"}) {
        TActivationDesc desc;
        EXPECT_FALSE(ApplyActivationURL(link, Settings(kRules), desc)) << link;
        EXPECT_EQ(server.name.strVal, savedServer_.name.strVal) << link;
        EXPECT_EQ(server.name.state, savedServer_.name.state) << link;
    }
}

TEST_F(ApplyLink, ActivationIdFromTheCommandLine) {
    // 18446744073709551615 is the largest unsigned 64-bit number and still gives an id; one more
    // overflows and gives none. Zero, text and a missing argument give none either, and the link
    // is applied all the same.
    const struct {
        std::vector<std::string> args;
        std::string id;
    } cases[] = {
        {{"--activation-crc", "18446744073709551615"}, "Norvel.Quorvel.Client.WithCmdlineHash.18446744073709551615"},
        {{"--activation-crc", "12"}, "Norvel.Quorvel.Client.WithCmdlineHash.12"},
        {{"--activation-crc", "0"}, ""},
        {{"--activation-crc", "x1"}, ""},
        {{"--activation-crc", "18446744073709551616"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        // Clears the id of the previous case, which would otherwise show up in the cases that
        // expect none.
        ResetActivation();
        test::TakeArguments(c.args);
        TActivationDesc desc;
        ASSERT_TRUE(ApplyActivationURL("quorvel://h", Settings(""), desc));
        EXPECT_EQ(ActivationId(), c.id);
        EXPECT_EQ(IsOwnActivationId(c.id), !c.id.empty());
        EXPECT_FALSE(IsOwnActivationId(c.id + "0"));
    }
    // An empty id never counts as this process's own, not even after the last case, where the
    // process has no id itself.
    EXPECT_FALSE(IsOwnActivationId(""));
}

TEST_F(ApplyLink, StartLinkFillsTheStartDescriptor) {
    // The link is found behind other arguments, so it needn't come first.
    test::TakeArguments({"--db", "x", "quorvel://h:5/a/77?k=v"});
    ASSERT_TRUE(TryActivateFromLink());
    EXPECT_EQ(StartActivationDesc().nodeId, 77);
    EXPECT_EQ(server.name.strVal, "h:5");
    test::TakeArguments({"--db", "x"});
    EXPECT_FALSE(TryActivateFromLink());
}

// The launch file in a private configuration folder.
class LaunchFile : public ::testing::Test {
protected:
    // The private folder keeps the user's own settings file out of the test. The old value is
    // saved so that TearDown can put it back.
    void SetUp() override {
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) saved_ = v;
        setenv("XDG_CONFIG_HOME", (log_.Dir() + "conf").c_str(), 1);
    }
    void TearDown() override {
        // An unset variable and an empty one are both saved as an empty string, and both end up
        // unset.
        if (saved_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    }
    // The temporary stream closes the file before the mode is set. Each mode used below leaves the
    // owner the right to write, so the next case can overwrite the same file.
    void Write(const std::string& text, fs::perms mode) {
        fs::create_directories(log_.Dir() + "conf/quorvel");
        std::ofstream(Path(), std::ios::binary) << text;
        fs::permissions(Path(), mode);
    }
    std::string Path() const { return log_.Dir() + "conf/quorvel/activation.ini"; }
    std::string Log() const { return TempLog::Read(log_.LogFolder() + "Kiv.log"); }

    TempLog log_;
    std::string saved_;
};

TEST_F(LaunchFile, Place) {
    EXPECT_EQ(ActivationSettingsPath(), Path());
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // The fallback is checked only when HOME holds an absolute path; with another environment this
    // part is passed over.
    if (home && *home == '/') {
        EXPECT_EQ(ActivationSettingsPath(), std::string(home) + "/.config/quorvel/activation.ini");
    }
}

TEST_F(LaunchFile, ModesDecideWhetherItIsRead) {
    using P = fs::perms;
    // The modes are 0600, 0644, 0620 and 0606. Read permission for others brings a warning but the
    // file is still used. Write permission for the group or for others keeps it from being read,
    // since someone else could then choose the server and the credentials.
    const struct {
        P mode;
        bool read;
        const char* warning;
    } cases[] = {
        {P::owner_read | P::owner_write, true, nullptr},
        {P::owner_read | P::owner_write | P::group_read | P::others_read, true, "others may read"},
        {P::owner_read | P::owner_write | P::group_write, false, "others may write"},
        {P::owner_read | P::owner_write | P::others_write | P::others_read, false, "others may write"},
    };
    for (const auto& c : cases) {
        Write("[common]\nuser = u\npassword = s3cret-file\n", c.mode);
        // The log grows over the cases, so only the part added by this one is searched for its
        // warning. The password is searched for in the whole log.
        const size_t before = Log().size();
        TActivationSettings s;
        LoadActivationSettings(s);
        EXPECT_EQ(s.user, c.read ? "u" : "");
        EXPECT_EQ(s.hasPassword, c.read);
        const std::string added = Log().substr(before);
        if (c.warning) {
            EXPECT_NE(added.find(c.warning), std::string::npos) << added;
        } else {
            EXPECT_EQ(added.find("WARN"), std::string::npos) << added;
        }
        EXPECT_EQ(Log().find("s3cret"), std::string::npos);
    }
}

TEST_F(LaunchFile, MissingFileLeavesTheSettingsEmpty) {
    TActivationSettings s;
    // A missing file is no error, but loading still empties the settings, so the earlier user must
    // not survive.
    s.user = "stale";
    LoadActivationSettings(s);
    EXPECT_EQ(s.user, "");
    EXPECT_TRUE(s.rules.empty());
}

TEST(RunningClient, ActivatesOnlyItsOwnLinksOfKnownNodes) {
    test::TakeArguments({"--activation-crc", "5"});
    TActivationDesc start;
    // Applying a link is what makes the activation id from the argument, so this has to come
    // before the id is read.
    ASSERT_TRUE(ApplyActivationURL("quorvel://h", TActivationSettings{}, start));
    const std::string id = ActivationId();

    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<test::TKnownNodes> tree(new test::TKnownNodes);
    // Node 10 has type 11, which the module text below declares. Node 20 has type 30, which it
    // doesn't, and node 99 is not in the tree. So only node 10 can be opened.
    tree->types = {{10, 11}, {20, 30}};
    ComPtr<test::TRecordingModule> forms(new test::TRecordingModule);
    test::FitStartNeighbours(*kernel, tree.Get(), forms.Get(), "[module]\nname = testmod\n[node_type]\nid = 11\n");

    const struct {
        std::string id;
        const char* link;
        bool activated;
    } cases[] = {
        {id, "quorvel://h/x/10", true},  {id + "1", "quorvel://h/x/10", false},  // not this process's id
        {"", "quorvel://h/x/10", false}, {id, "quorvel://h/10", false},          // no node in the link
        {id, "quorvel://h/x/99", false},                                         // an unknown node
        {id, "quorvel://h/x/20", false},                                         // a type no module declares
        {id, "mailto://h/x/10", false},
    };
    for (const auto& c : cases) {
        // The module's list grows over the cases, so each one is measured by how much it adds: one
        // entry when activated and none otherwise.
        const size_t before = forms->activated.size();
        EXPECT_EQ(ActivateURLInRunningClient(kernel.Get(), c.id, c.link), c.activated) << c.link << " " << c.id;
        EXPECT_EQ(forms->activated.size(), before + (c.activated ? 1 : 0)) << c.link;
    }
    EXPECT_EQ(forms->activated, std::vector<double>{10});
    // This test has no fixture to tidy up, so it clears the id and the command line itself.
    ResetActivation();
    test::TakeArguments({});
}

}  // namespace
}  // namespace kiv
