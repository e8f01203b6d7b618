/*
 * Checks how the client's settings come together from defaults, an ini file, the settings store
 * and the command line. The in-process tests hand an Argv to TakeCommandLine, then call
 * LoadClientSettings and look at the global settings variables, so the order of those two calls
 * matters and each test must set its own command line. The password channel needs a real standard
 * input and a real process command line, so there the test binary starts itself again: main then
 * runs RunHelper, which reports through one pipe and waits on another until the parent has
 * finished looking.
 */
#include "kiv/startup/cvar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../rtl/tools/TempConfig.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/TestPaths.h"
#include "platform/posix/PosixCalls.h"
#include "rtl/tools/errors/BugReport.h"
#include "rtl/tools/system/RegUtils.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::TempConfig;
using test::TempLog;

// Arguments in memory of their own, as the process's argv would hold them.
class Argv {
public:
    explicit Argv(const std::vector<std::string>& args) {
        store_.push_back("kiv");
        for (const auto& a : args) store_.push_back(a);
        // Pointers are taken only once every string is in place: a later push_back could move the
        // strings and leave the earlier pointers dangling. One argument gives two strings and
        // three pointers, the last one null as in a real argv.
        for (auto& s : store_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(store_.size()); }
    char** Pointers() { return pointers_.data(); }
    // The bytes of argument i (1 is the first after the program) as they stand now.
    std::string Bytes(int i) const {
        // The explicit length keeps zero bytes, so a wiped six-letter value comes back as six zero
        // bytes and not as an empty text.
        return std::string(store_[static_cast<std::size_t>(i)].c_str(), store_[static_cast<std::size_t>(i)].size());
    }

private:
    std::vector<std::string> store_;
    // These point into store_, so a copied Argv would still refer to the strings of its source.
    std::vector<char*> pointers_;
};

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of the statement, so a load on the
    // next line sees the whole text. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A program folder (dir/bin/, through the log's surroundings), a current folder (dir/cwd/) and a
// private settings store, for one load.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // The old folder must be remembered before the change. Relative ini names are then
        // resolved in the test's own cwd folder.
        cwd_ = fs::current_path();
        fs::create_directories(log_.Dir() + "cwd");
        fs::current_path(log_.Dir() + "cwd");
    }
    // Leaves the test folder while log_ still exists, then takes a command line holding only the
    // program name, so that this test's options do not stay in force for the next one.
    void TearDown() override {
        fs::current_path(cwd_);
        Argv none({});
        TakeCommandLine(none.Count(), none.Pointers());
    }
    std::string Bin() const { return log_.Dir() + "bin/"; }
    std::string Cwd() const { return log_.Dir() + "cwd/"; }
    // The arguments live until the load has ended. Tests that look at the argument bytes
    // afterwards build their own Argv instead of calling this.
    void Load(const std::vector<std::string>& args) {
        Argv argv(args);
        TakeCommandLine(argv.Count(), argv.Pointers());
        LoadClientSettings();
    }

    TempLog log_;
    TempConfig config_;
    fs::path cwd_;
};

// Text, number and source are compared separately because they can disagree: start_action=-2
// leaves the text "-2" beside the number -1.
struct Expect {
    cvar_t* var;
    std::string strVal;
    int32_t intVal;
    TVarState state;
};

struct Case {
    const char* title;
    std::vector<std::string> args;
    // Files to make: path relative to the test folder (bin/..., cwd/...) and content.
    std::vector<std::pair<std::string, std::string>> files;
    // True makes bin/agent, whose mere presence lets bin/kiv.ini win over a store that is switched
    // on.
    bool agentFolder;
    // Settings store values: section, name, text; "allow_reg_ini" switches the store on.
    std::vector<std::tuple<std::string, std::string, std::string>> store;
    std::vector<Expect> expect;
};

// Each row is a whole load from a clean state, and just the variables it lists are compared. Where
// sources compete, the command line beats the ini file. The store is read only with allow_reg_ini
// on, and gives way to a named ini file or an agent folder.
TEST_F(Settings, LoadTable) {
    // Longer than the limit of 1,024 characters, so the last 476 must be missing from the loaded
    // value.
    const std::string longValue(1500, 'z');
    // Some rows turn on small differences. In the digits row, auto_update=1 equals its default and
    // so keeps vsDefault, while 99999999999 does not fit 32 bits and gives the number 0. In the
    // first store row the spaces of " regsrv " survive, though ini values are trimmed, and
    // auto_update, absent from the store, loses its default text "1" but keeps the number 1. A
    // bare --win_user gives "1" in both places, yet its state is vsDefault at the end and
    // vsConsole before another option.
    const std::vector<Case> cases = {
        {"--server last counts as absent",
         {"--server"},
         {{"bin/kiv.ini", "[server]\nname=fromini\n"}},
         true,
         {},
         {{&server.name, "fromini", 0, vsIni}, {&server.default_port, "5001", 5001, vsDefault}}},
        {"--login takes the next argument whatever it is",
         {"--login", "--user", "bob"},
         {},
         false,
         {},
         {{&database.login, "--user", 0, vsConsole}, {&database.user, "bob", 0, vsConsole}}},
        {"only digit texts become numbers; spaces and defaults are no change",
         {},
         {{"bin/kiv.ini",
           "[application]\nstart_action=-2\nauto_update=1\ntitle=  Quorvel platform  \nshow_user=\"1\"\n"
           "logtail=99999999999\n[server]\nport=7\nlow_speed=1\n"}},
         true,
         {},
         {{&application.start_action, "-2", -1, vsIni},
          {&application.auto_update, "1", 1, vsDefault},
          {&application.title, "Quorvel platform", 0, vsDefault},
          {&application.show_user, "1", 1, vsIni},
          {&application.logtail, "99999999999", 0, vsIni},
          {&server.low_speed, "1", 1, vsIni},
          {&application.confirm_update, "1", 1, vsDefault}}},
        {"the command line wins over the ini file",
         {"--app", "cmdapp", "--db", "base"},
         {{"bin/kiv.ini", "[application]\nname=iniapp\n[database]\nname=inibase\ndefault_user=u1\n"}},
         true,
         {},
         {{&application.name, "cmdapp", 0, vsConsole},
          {&database.name, "base", 0, vsConsole},
          {&database.default_user, "u1", 0, vsIni}}},
        {"ini values are cut to 1,024 characters",
         {},
         {{"bin/kiv.ini", "[application]\nprofile=" + longValue + "\n"}},
         true,
         {},
         {{&application.profile, std::string(1024, 'z'), 0, vsIni}}},
        {"settings store against a non-empty default",
         {},
         {{"bin/kiv.ini", "[server]\nname=fromini\n"}},
         false,
         {{"", "allow_reg_ini", "1"}, {"server", "name", " regsrv "}, {"database", "user", "reguser"}},
         {{&server.name, " regsrv ", 0, vsRegistry},
          {&database.user, "reguser", 0, vsRegistry},
          {&application.login_caption, "Добро пожаловать.", 0, vsRegistry},
          {&application.auto_update, "", 1, vsRegistry},
          {&application.name, "", 0, vsDefault}}},
        {"an agent folder makes the ini file win over the store",
         {},
         {{"bin/kiv.ini", "[server]\nname=fromini\n"}},
         true,
         {{"", "allow_reg_ini", "1"}, {"server", "name", "regsrv"}},
         {{&server.name, "fromini", 0, vsIni}}},
        {"a named ini file wins over the store",
         {"--ini", "other.ini"},
         {{"cwd/other.ini", "[server]\nname=named\n"}},
         false,
         {{"", "allow_reg_ini", "1"}, {"server", "name", "regsrv"}},
         {{&server.name, "named", 0, vsIni}}},
        {"without the store switch the default ini file is read",
         {},
         {{"bin/kiv.ini", "[SERVER]\nName = fromini\n"}},
         false,
         {{"", "allow_reg_ini", "0"}, {"server", "name", "regsrv"}},
         {{&server.name, "fromini", 0, vsIni}}},
        {".ini inside a folder name is taken; an argument with a minus sign never",
         {"-q.ini", "cfg.ini.d/client.conf"},
         {{"cwd/-q.ini", "[server]\nname=minus\n"}, {"cwd/cfg.ini.d/client.conf", "[server]\nname=infolder\n"}},
         false,
         {},
         {{&server.name, "infolder", 0, vsIni}}},
        {"an ini file missing where named is looked for beside the program",
         {"--ini", "/nowhere/named.ini"},
         {{"bin/named.ini", "[server]\nname=beside\n"}},
         false,
         {},
         {{&server.name, "beside", 0, vsIni}}},
        {"--batch without an ini file reads neither file nor store",
         {"--batch"},
         {{"bin/kiv.ini", "[server]\nname=fromini\n"}},
         true,
         {{"", "allow_reg_ini", "1"}, {"server", "name", "regsrv"}},
         {{&server.name, "", 0, vsDefault}, {&application.auto_update, "1", 1, vsDefault}}},
        {"--batch with --ini reads the file",
         {"--batch", "--ini", "b.ini"},
         {{"cwd/b.ini", "[server]\nname=batchini\n"}},
         false,
         {},
         {{&server.name, "batchini", 0, vsIni}}},
        {"bare --win_user last", {"--win_user"}, {}, false, {}, {{&server.win_user, "1", 1, vsDefault}}},
        {"bare --win_user before another option",
         {"--win_user", "--login"},
         {},
         false,
         {},
         {{&server.win_user, "1", 1, vsConsole}}},
        {"--win_user 0 lets --active-directory count",
         {"--win_user", "0", "--active-directory", "1"},
         {},
         false,
         {},
         {{&server.win_user, "0", 0, vsConsole}, {&server.active_directory, "1", 1, vsConsole}}},
        {"--win_user 1 leaves --active-directory as loaded",
         {"--win_user", "1", "--active-directory", "x", "--packtraffic"},
         {},
         false,
         {},
         {{&server.win_user, "1", 1, vsConsole},
          {&server.active_directory, "x", 0, vsConsole},
          {&server.packtraffic, "1", 1, vsDefault}}},
        {"nologonscript is loaded apart from the list",
         {"--nologonscript", "yes"},
         {},
         false,
         {},
         {{&application.nologonscript, "yes", 0, vsConsole}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A store for this row alone, so that entries such as allow_reg_ini do not reach the next
        // row.
        TempConfig store;
        fs::remove_all(Bin());
        fs::remove_all(Cwd());
        fs::create_directories(Bin());
        fs::create_directories(Cwd());
        // The folder just removed was the current one, so the process has to enter the new folder
        // of the same name before relative ini names can be found.
        fs::current_path(Cwd());
        for (const auto& [path, text] : c.files) Write(log_.Dir() + path, text);
        if (c.agentFolder) fs::create_directories(Bin() + "agent");
        // An empty section stands for the root key itself, which must then be written without a
        // trailing backslash. A failed write ends the whole table, since the row would otherwise
        // test a different set-up.
        for (const auto& [section, name, text] : c.store)
            ASSERT_TRUE(StringToRegistry(
                section.empty() ? "Software\\Norvane\\Quorvel\\5.x" : "Software\\Norvane\\Quorvel\\5.x\\" + section,
                name, text));
        Load(c.args);
        for (const Expect& e : c.expect) {
            SCOPED_TRACE(e.var->name);
            EXPECT_EQ(e.var->strVal, e.strVal);
            EXPECT_EQ(e.var->int_val, e.intVal);
            EXPECT_EQ(e.var->state, e.state);
        }
    }
}

// A text that is no number raises for --win_user, and for --active-directory when --win_user is
// not given. The table above holds the contrast: after --win_user 1 the same "x" is left alone.
TEST_F(Settings, SwitchWithoutNumberRaises) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--win_user", "x"}, std::vector<std::string>{"--active-directory", "x"}}) {
        Argv argv(args);
        TakeCommandLine(argv.Count(), argv.Pointers());
        EXPECT_THROW(LoadClientSettings(), EConvertError) << args[0];
    }
}

// The variables are global, so a second load without arguments must bring back the defaults:
// start_action goes from 5 to -1 and the server name from "first" to empty.
TEST_F(Settings, LoadingStartsFromTheDefaults) {
    Load({"--server", "first", "--start_action", "5"});
    EXPECT_EQ(server.name.strVal, "first");
    EXPECT_EQ(application.start_action.int_val, 5);
    Load({});
    EXPECT_EQ(server.name.strVal, "");
    EXPECT_EQ(server.name.state, vsDefault);
    EXPECT_EQ(application.start_action.int_val, -1);
}

TEST_F(Settings, DatabaseFolderBesideTheProgramAndForTheNetworkLibrary) {
    // The network library asks through this function pointer; the checks below call its target
    // directly.
    EXPECT_EQ(GetParamValue, &GetHostParamValue);
    Write(Bin() + "kiv.ini", "[database]\ndir=Базы\n");
    fs::create_directories(Bin() + "agent");
    Load({});
    const std::string folder = Bin() + "Базы";
    EXPECT_EQ(database.dir.strVal, folder);
    // The library receives the converted text, so the sizes and counts below come from these bytes
    // and not from the length of the UTF-8 folder name.
    const std::string ansi = StringToAnsi(folder);

    struct Size {
        const char* title;
        uint32_t size;
        std::string text;
    };
    // The size given includes the closing zero byte: size 5 leaves room for four characters, and
    // size 1 for none.
    const std::vector<Size> sizes = {
        {"size 1 writes the zero byte only", 1, ""},
        {"exact", static_cast<uint32_t>(ansi.size() + 1), ansi},
        {"short", 5, ansi.substr(0, 4)},
        {"roomy", static_cast<uint32_t>(ansi.size() + 10), ansi},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.title);
        // Eight extra marker bytes after the stated size show a write past the end.
        std::vector<char> buffer(s.size + 8, '#');
        // The result counts the characters copied, without the zero byte.
        EXPECT_EQ(GetHostParamValue("database.dir", buffer.data(), s.size), s.text.size());
        EXPECT_EQ(std::string(buffer.data(), s.text.size()), s.text);
        EXPECT_EQ(buffer[s.text.size()], '\0');
        for (std::size_t i = s.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << "written past size at " << i;
    }
    char buffer[8] = "#######";
    EXPECT_EQ(GetHostParamValue("database.name", buffer, sizeof buffer), 0u);
    // With size 0 there is no room even for the zero byte, so nothing may be written. The single
    // check of the markers below covers this call and the one for database.name, which also
    // returns 0.
    EXPECT_EQ(GetHostParamValue("database.dir", buffer, 0), 0u);
    EXPECT_STREQ(buffer, "#######");

    // An absolute folder stays as it is; the value the library reads is the one fixed at loading.
    Write(Bin() + "kiv.ini", "[database]\ndir=/srv/db\n");
    Load({});
    // Changing the variable after the load must not reach the library: it still gets "/srv/db",
    // seven characters.
    database.dir.strVal = "/changed/later";
    char out[64];
    ASSERT_EQ(GetHostParamValue("database.dir", out, sizeof out), 7u);
    EXPECT_STREQ(out, "/srv/db");
}

TEST_F(Settings, PasswordOnTheCommandLineIsWipedAndWarned) {
    // Counting from 1, the secrets are arguments 5 and 7 and the user's name is argument 3.
    Argv argv({"--login", "--user", "bob", "--password", "s3cret", "--http-proxy-passwd", "pr0xy"});
    TakeCommandLine(argv.Count(), argv.Pointers());
    // Looked at before LoadClientSettings, which shows that TakeCommandLine does the wiping. The
    // length stays, as each byte is overwritten in place, and the name beside it is untouched.
    EXPECT_EQ(argv.Bytes(5), std::string(6, '\0'));
    EXPECT_EQ(argv.Bytes(7), std::string(5, '\0'));
    EXPECT_EQ(argv.Bytes(3), "bob");
    // The wiped value must still be available to the program, both through this helper and for the
    // load that follows.
    std::string value;
    GetCommandLineValue("--password", "", value);
    EXPECT_EQ(value, "s3cret");
    LoadClientSettings();
    EXPECT_EQ(database.password.strVal, "s3cret");
    EXPECT_EQ(database.password.state, vsConsole);
    GetCommandLineValue("--http-proxy-passwd", "", value);
    EXPECT_EQ(value, "pr0xy");
    const std::string warn = TempLog::Read(log_.LogFolder() + "Kiv.warn");
    // The warning names the option so that the user knows what to change, but the value itself
    // must not appear in it.
    for (const char* option : {"(--password)", "(--http-proxy-passwd)"})
        EXPECT_NE(warn.find(option), std::string::npos) << warn;
    EXPECT_NE(warn.find("other local users can read"), std::string::npos) << warn;
    EXPECT_EQ(warn.find("s3cret"), std::string::npos);
    EXPECT_EQ(warn.find("pr0xy"), std::string::npos);
}

TEST_F(Settings, BugReportAddressWithAPasswordIsWarnedAndMaskedOnTheCommandLine) {
    struct Case {
        const char* address;
        const char* left;  // what the process's own command line keeps
        bool warned;
    };
    // Only a colon before the @ marks a password. In the third row the colon belongs to the port,
    // and without an @ there is nothing to mask.
    const std::vector<Case> cases = {
        {"ann:pa55@srv:5001/demo:77", "ann:****@srv:5001/demo:77", true},
        {"ann@srv/demo:77", "ann@srv/demo:77", false},
        {"srv:5001/demo:77", "srv:5001/demo:77", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The warning file grows over the rows, so its length so far is noted and only the text
        // added by this row is searched.
        const size_t before = TempLog::Read(log_.LogFolder() + "Kiv.warn").size();
        Argv argv({"--bugreport", c.address});
        TakeCommandLine(argv.Count(), argv.Pointers());
        // The mask is in place before the load, yet the load below must still deliver the full
        // address.
        EXPECT_EQ(argv.Bytes(2), c.left);
        LoadClientSettings();
        EXPECT_EQ(BugReportAddress, c.address) << "the reporter gets the whole address";
        const std::string warn = TempLog::Read(log_.LogFolder() + "Kiv.warn").substr(before);
        EXPECT_EQ(warn.find("(--bugreport") != std::string::npos, c.warned) << warn;
        // Both logs are searched from their beginning, not just the part this row added.
        for (const char* file : {"Kiv.log", "Kiv.warn"})
            EXPECT_EQ(TempLog::Read(log_.LogFolder() + file).find("pa55"), std::string::npos) << file;
    }
    // The address is global and would otherwise stay set for the tests that follow.
    BugReportAddress.clear();
}

TEST_F(Settings, AnIniPasswordOnlyFromAFileNoOneElseMayRead) {
    fs::create_directories(Bin() + "agent");
    const std::string ini = Bin() + "kiv.ini";
    Write(ini, "[database]\npassword=inisecret\n");
    const std::string warnFile = log_.LogFolder() + "Kiv.warn";
    // The last three modes each give one right to the group or to others. 0620 lets the group
    // write but not read, and is refused all the same.
    for (const mode_t mode : {0600, 0400, 0640, 0604, 0620}) {
        SCOPED_TRACE(mode);
        // Each round starts without a warning file, so a warning from an earlier mode cannot count
        // for this one.
        fs::remove(warnFile);
        ASSERT_EQ(chmod(ini.c_str(), mode), 0);
        Load({});
        // The mask keeps the bits of group and others: 0640 & 077 is 040, so that file is refused,
        // while 0400 leaves 0.
        const bool private_ = (mode & 077) == 0;
        EXPECT_EQ(database.password.strVal, private_ ? "inisecret" : "");
        const std::string warn = TempLog::Read(warnFile);
        // The warning must name the file exactly when its password was refused.
        EXPECT_EQ(warn.find(ini) != std::string::npos, !private_) << warn;
        EXPECT_EQ(warn.find("inisecret"), std::string::npos);
    }
}

TEST_F(Settings, CommandLineHelpers) {
    Argv argv({"--app", "a1", "--app", "a2", "--flag", "quorvel://Srv/node?x=1", "QUORVEL://other", "--sw", "--next",
               "--last"});
    TakeCommandLine(argv.Count(), argv.Pointers());
    struct Value {
        const char* option;
        const char* deflt;
        const char* value;
    };
    // The first of two equal options wins, an option at the very end gives an empty text and not
    // the default, and the case of the letters counts.
    for (const Value& v :
         std::vector<Value>{{"--app", "d", "a1"}, {"--last", "d", ""}, {"--none", "d", "d"}, {"--APP", "d", "d"}}) {
        std::string out;
        GetCommandLineValue(v.option, v.deflt, out);
        EXPECT_EQ(out, v.value) << v.option;
    }
    // Unlike the plain value helper, the switch helper does not take a following option as the
    // value: --sw before --next gives the text for a bare switch.
    for (const Value& v : std::vector<Value>{
             {"--sw", "", "bare"}, {"--last", "", "bare"}, {"--app", "", "a1"}, {"--none", "", "absent"}}) {
        std::string out;
        GetCommandLineSwitchValue(v.option, "absent", "bare", out);
        EXPECT_EQ(out, v.value) << v.option;
    }
    EXPECT_TRUE(HasCommandLineOption("--flag"));
    EXPECT_FALSE(HasCommandLineOption("--Flag"));
    std::string url;
    // Two arguments have the form of a URL; the first in order is returned with its letters
    // unchanged.
    ASSERT_TRUE(FindUrlArgument(url));
    EXPECT_EQ(url, "quorvel://Srv/node?x=1");
    EXPECT_FALSE(IsNonInteractiveMode());

    // Each of the three options is enough by itself, and it need not come first.
    for (const char* option : {"--batch", "--checkupdate", "--backup"}) {
        Argv mode({"x", option});
        TakeCommandLine(mode.Count(), mode.Pointers());
        EXPECT_TRUE(IsNonInteractiveMode()) << option;
        EXPECT_FALSE(FindUrlArgument(url));
    }
}

TEST_F(Settings, IniFileName) {
    struct NameCase {
        std::vector<std::string> args;
        const char* name;
    };
    // --ini wins over a fitting argument unless its value is empty. Otherwise the first fitting
    // argument counts: "Dir.INI.d/f" is taken because .ini may stand anywhere and in either case,
    // while "-x.ini" before it is passed over for its minus sign.
    const std::vector<NameCase> cases = {
        {{}, "kiv.ini"},
        {{"--ini", "my.conf", "b.ini"}, "my.conf"},
        {{"", "-x.ini", "Dir.INI.d/f", "b.ini"}, "Dir.INI.d/f"},
        {{"--ini", "", "keys.APREG"}, "keys.APREG"},
        {{"layout.zlt"}, "layout.zlt"},
        {{"plain", "--verbose"}, "kiv.ini"},
    };
    for (const NameCase& c : cases) {
        Argv argv(c.args);
        TakeCommandLine(argv.Count(), argv.Pointers());
        std::string name;
        // None of these files is made here, so the choice of the name does not depend on the file
        // being there.
        FindIniFileName(name);
        EXPECT_EQ(name, c.name);
    }
}

std::string Golden(const char* name) { return TempLog::Read(kivtest::FixturesDir() + "/kiv/" + name); }

// The texts are compared whole, so a change to any usage line needs the same change in its golden
// file.
TEST(UsageTexts, MatchTheGoldenTexts) {
    std::string text;
    CommandLineUsageText(text);
    EXPECT_EQ(text, Golden("command_line_usage.txt"));
    IniUsageText(text);
    EXPECT_EQ(text, Golden("ini_usage.txt"));
}

TEST(SectionTable, ListsInLoadingOrder) {
    ASSERT_EQ(IniSections[0].name, "application");
    ASSERT_EQ(IniSections[1].name, "server");
    ASSERT_EQ(IniSections[2].name, "database");
    // highBound is the last valid index and not the count: 14 means fifteen entries, and
    // params[14] is the last.
    EXPECT_EQ(IniSections[0].highBound, 14);
    EXPECT_EQ(IniSections[1].highBound, 7);
    EXPECT_EQ(IniSections[2].highBound, 6);
    EXPECT_EQ(IniSections[0].params[0], &application.name);
    EXPECT_EQ(IniSections[0].params[14], &application.bugreport);
    EXPECT_EQ(IniSections[1].params[7], &server.default_port);
    EXPECT_EQ(IniSections[2].params[4], &database.password);
    EXPECT_EQ(IniSections[2].params[6], &database.dir);
}

// The settings loader in a process of its own, so that its standard input and its own argument
// memory are real: the helper side runs in main below when KIV_CVAR_HELPER names a folder.
constexpr int kResultFd = 3, kGoFd = 4;

// The log surroundings are set before the command line is taken, so that what the helper logs
// lands in the test's folder.
int RunHelper(const char* dir, int argc, char** argv) {
    TLogEnvironment env;
    env.programPath = std::string(dir) + "/bin/Kiv";
    env.userLogFolder = std::string(dir) + "/user";
    SetLogEnvironment(env);
    TakeCommandLine(argc, argv);
    Startup("5.2.1205", nullptr, 0);
    LoadClientSettings();
    // Gives the parent a line to find, which proves that the logs it searches for secrets were
    // really written.
    Put(TLogLevel::INFO, "user " + database.user.strVal);
    int pending = 0;
    // Counts the input bytes still unread after the load without consuming them; -1 means the
    // question failed.
    if (ioctl(STDIN_FILENO, FIONREAD, &pending) != 0) pending = -1;
    const std::string out = database.password.strVal + "\n" + std::to_string(database.password.state) + "\n" +
                            std::to_string(pending) + "\n";
    if (!platform::WriteAll(kResultFd, out.data(), out.size())) return 1;
    // The parent reads until the end of this pipe, so it must be closed before the wait below or
    // both sides would wait.
    close(kResultFd);
    char c;
    return platform::ReadSome(kGoFd, &c, 1) < 0 ? 1 : 0;  // until the parent looked at the command line
}

// The -1 values stay when no complete result arrived, and match no expected state.
struct HelperResult {
    std::string password;
    int state = -1;
    int pending = -1;
    std::string cmdline;
};

// Starts the helper with args and stdinFd as its standard input; the result once it loaded.
HelperResult StartHelper(const std::string& dir, const std::vector<std::string>& args, int stdinFd) {
    platform::UniqueFd result[2], go[2];
    EXPECT_TRUE(platform::OpenPipe(result) && platform::OpenPipe(go));
    std::vector<std::string> store = {"kiv"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(stdinFd, STDIN_FILENO);
        dup2(result[1].Get(), kResultFd);
        dup2(go[0].Get(), kGoFd);
        // Set in the child alone, so the parent's own main is not affected by it.
        setenv("KIV_CVAR_HELPER", dir.c_str(), 1);
        // The exit codes tell a missing folder (126) from a failed start (127). _exit skips the
        // exit handlers and the buffered output copied from the parent.
        if (chdir((dir + "/cwd").c_str()) != 0) _exit(126);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    // The parent drops its copies of the child's ends; while it held the write end, the read loop
    // below could not see the end of the result.
    result[1].Reset();
    go[0].Reset();
    HelperResult r;
    std::string out;
    pollfd wait{result[0].Get(), POLLIN, 0};
    char buf[256];
    // Waits up to 20 seconds for each piece, so a helper that hangs cannot block the tests for
    // good.
    while (platform::Poll(&wait, 1, 20000) == 1) {
        const ssize_t n = platform::ReadSome(result[0].Get(), buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    // Must be read while the helper still waits: once the process has ended, its command line is
    // gone.
    r.cmdline = TempLog::Read("/proc/" + std::to_string(pid) + "/cmdline");
    go[1].Reset();
    // Without a result the helper may be stuck, and waitpid would then not return.
    if (out.empty()) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper status " << status;
    std::vector<std::string> lines;
    StrToStrings(out, "\n", lines, true);
    // The fields are found by position, so the empty first line of a run without a password has to
    // survive the splitting.
    if (lines.size() >= 3) {
        r.password = lines[0];
        r.state = std::stoi(lines[1]);
        r.pending = std::stoi(lines[2]);
    } else {
        ADD_FAILURE() << "no result from the helper: " << out;
    }
    return r;
}

// A missing folder gives an empty text, in which no secret would be found either; the caller
// therefore also checks for a line that must be there.
std::string AllFiles(const std::string& dir) {
    std::string all;
    if (!fs::exists(dir)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) all += TempLog::Read(entry.path().string());
    return all;
}

TEST(PasswordChannel, PipeInEachFormTerminalNeverCommandLineWiped) {
    TempLog dir;
    TempConfig config;
    fs::create_directories(dir.Dir() + "cwd");
    const std::u16string utf16 = u"пароль-один";
    // Raw UTF-16 in the machine's own byte order and without a byte order mark: 11 characters
    // become 22 bytes.
    const std::string utf16Bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);

    struct Run {
        const char* title;
        std::vector<std::string> args;
        enum { Pipe, Terminal } input;
        std::string bytes;  // what the standard input holds
        std::string password;
        TVarState state;
        // False also where only the first line is used: the helper has then emptied the pipe,
        // including "next line".
        bool inputLeft;  // the input is still there to read afterwards
    };
    const std::vector<Run> runs = {
        {"UTF-16 to the end after --login and a user",
         {"--login", "--user", "bob"},
         Run::Pipe,
         utf16Bytes,
         "пароль-один",
         vsConsole,
         false},
        {"first UTF-8 line with --password-stdin",
         {"--user", "bob", "--password-stdin"},
         Run::Pipe,
         "пароль-два\nnext line\n",
         "пароль-два",
         vsConsole,
         false},
        {"--password-stdin wins over the UTF-16 rule",
         {"--login", "--user", "bob", "--password-stdin"},
         Run::Pipe,
         "утф8\r\n",
         "утф8",
         vsConsole,
         false},
        {"a terminal is never read", {"--login", "--user", "bob"}, Run::Terminal, "typed-in\n", "", vsDefault, true},
        {"--password-stdin on a terminal reads nothing",
         {"--password-stdin"},
         Run::Terminal,
         "typed-too\n",
         "",
         vsDefault,
         true},
        {"no user from the command line, no pipe read", {"--login"}, Run::Pipe, utf16Bytes, "", vsDefault, true},
        {"a --password value: the pipe stays unread and the value leaves the command line",
         {"--login", "--user", "bob", "--password", "cmd-secret"},
         Run::Pipe,
         utf16Bytes,
         "cmd-secret",
         vsConsole,
         true},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.title);
        platform::UniqueFd input;
        platform::UniqueFd keep;  // the end the test holds while the helper runs
        if (run.input == Run::Pipe) {
            platform::UniqueFd ends[2];
            ASSERT_TRUE(platform::OpenPipe(ends));
            ASSERT_TRUE(platform::WriteAll(ends[1].Get(), run.bytes.data(), run.bytes.size()));
            // Only the read end outlives this block. The write end closes with it, which gives the
            // helper an end of input after the bytes already in the pipe.
            input = std::move(ends[0]);
        } else {
            int master = -1, slave = -1;
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            // The master side must stay open during the run, as closing it would hang up the
            // terminal.
            keep.Reset(master);
            input.Reset(slave);
            // Bytes written to the master arrive as typed input. The newline completes the line,
            // without which a terminal in line mode reports nothing to read.
            ASSERT_TRUE(platform::WriteAll(master, run.bytes.data(), run.bytes.size()));
        }
        const HelperResult r = StartHelper(dir.Dir(), run.args, input.Get());
        EXPECT_EQ(r.password, run.password);
        EXPECT_EQ(r.state, run.state);
        EXPECT_EQ(r.pending > 0, run.inputLeft) << r.pending;
        EXPECT_EQ(r.cmdline.find("cmd-secret"), std::string::npos);
        // Only the secret may vanish from the command line; the first option must still be
        // readable there.
        EXPECT_NE(r.cmdline.find(run.args.front()), std::string::npos) << "the rest of the command line stays";
    }
    const std::string logs = AllFiles(dir.Dir() + "bin/log") + AllFiles(dir.Dir() + "user");
    EXPECT_NE(logs.find("user bob"), std::string::npos) << "the helpers wrote their logs";
    EXPECT_NE(logs.find("other local users can read"), std::string::npos);
    // "typed" covers the input of both terminal runs. The search comes after all runs because they
    // share one log folder.
    for (const char* secret : {"пароль-один", "пароль-два", "утф8", "typed", "cmd-secret"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
    // Decided before InitGoogleTest, so that the helper works on its argument memory exactly as
    // the process received it.
    if (const char* dir = std::getenv("KIV_CVAR_HELPER")) return kiv::RunHelper(dir, argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
