// The external-application component: its stored form, the argument vectors it starts, and real
// starts of a recording helper (its argv, working folder and standard input).
#include "kiv/tree/components/ExternApplication.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/ScopedEnv.h"
#include "FormHostDouble.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::TArgumentsDouble;

// Prints bytes as lower-case pairs with single blanks between them, so 11 and 4 give "0b 04". A
// failed comparison then shows a readable stream.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Lists the tags in stream order and skips their values. GetBytes has to be called for each tag to
// move the reader to the next one; a zero tag ends the stream.
std::vector<TBinTag> Tags(const std::vector<uint8_t>& bytes) {
    TMemoryTaggedReader reader(bytes);
    std::vector<TBinTag> tags;
    while (TBinTag tag = reader.NextTag()) {
        tags.push_back(tag);
        reader.GetBytes();
    }
    return tags;
}

// Returns the bare property stream, without the component header that StoreComponent deals with.
std::vector<uint8_t> Stored(TFcExternApplication& app) {
    TMemoryTaggedWriter writer;
    app.Store(writer);
    return writer.ToByteArray();
}

// Reads as tag, length, value: 0b 04 01 00 00 00 is tag 11 with a four-byte little-endian 1, and
// 0f 04 ff ff ff ff is tag 15 with -1. Empty strings leave no record, so tags 1 to 5, 12 and 13 do
// not appear.
constexpr const char* kDefaultStream =
    "0b 04 01 00 00 00 10 01 00 0e 08 00 00 00 00 00 00 00 00 0f 04 ff ff ff ff 07 01 01 0a 01 01";

TEST(ExternApplicationForm, ANewComponentStoresItsDefaultsAndReadsThemBack) {
    testing::App();
    TDtExternApplication app;
    EXPECT_EQ(Hex(Stored(app)), kDefaultStream);
    TMemoryTaggedWriter form;
    TagComponentHeader header;
    // The id travels in the header and not in the stream: header.id must be 7, while the bytes
    // compared below hold nothing but the defaults.
    app.m_id = 7;
    app.StoreComponent(header, form);
    EXPECT_EQ(header.type_id, kExternApplicationType);
    EXPECT_EQ(header.id, 7);
    // 28 00 is tag 40 with length 0. ca 1f is tag 202 with length 31, the byte count of the
    // default stream (6+3+10+6+3+3), so a change to the defaults changes this prefix as well.
    EXPECT_EQ(Hex(form.ToByteArray()), std::string("28 00 ca 1f ") + kDefaultStream)
        << "the empty tag 40, then the properties nested under 202";

    TRtExternApplication loaded;
    // These values differ from the stored ones, so the checks after loading prove that the stream
    // overwrote them.
    loaded.app_type = eatExternal;
    loaded.kiv_node_action = 5;
    TMemoryTaggedReader reader(form.ToByteArray());
    loaded.LoadStoredComponent(reader);
    EXPECT_EQ(loaded.app_type, eatKivora);
    EXPECT_EQ(loaded.kiv_node_action, -1);
    EXPECT_TRUE(loaded.kiv_user_from_con);
    EXPECT_TRUE(loaded.kiv_show_login);
}

TEST(ExternApplicationForm, EveryPropertyIsStoredInItsOrderAndTheUserOnlyWithoutTheCurrentUser) {
    testing::App();
    TDtExternApplication app;
    app.app_type = eatExternal;
    app.app_name = "/usr/bin/программа";
    app.app_param = "-a 'b c'";
    app.app_folder = "/tmp";
    app.kiv_server = "host";
    app.kiv_database = "base";
    app.kiv_ini_file = "a.ini";
    app.kiv_use_self_db = true;
    app.kiv_node_id = 1234567;
    app.kiv_node_action = 119;
    app.kiv_user = "user";
    app.kiv_password = "secret";
    app.description = "Описание";
    // The tags are not in numeric order: 12 follows 5, and 16, 14 and 15 come before 7. The
    // vectors are compared element by element, so moving a property in Store breaks this check.
    EXPECT_EQ(Tags(Stored(app)), (std::vector<TBinTag>{11, 1, 2, 3, 4, 5, 12, 16, 14, 15, 7, 10, 13}))
        << "with the current user, tags 8 and 9 stay out";
    app.kiv_user_from_con = false;
    const std::vector<uint8_t> bytes = Stored(app);
    EXPECT_EQ(Tags(bytes), (std::vector<TBinTag>{11, 1, 2, 3, 4, 5, 12, 16, 14, 15, 7, 8, 9, 10, 13}));

    TDtExternApplication back;
    TMemoryTaggedReader reader(bytes);
    back.Load(reader);
    EXPECT_EQ(back.app_name, "/usr/bin/программа") << "1251 bytes inside, UTF-8 outside";
    EXPECT_EQ(back.kiv_node_id, 1234567);
    EXPECT_EQ(back.kiv_password, "secret");
    EXPECT_EQ(back.description, "Описание");
    // Storing the loaded object again must give identical bytes, which covers the properties not
    // compared one by one above.
    EXPECT_EQ(Stored(back), bytes);
    EXPECT_TRUE(back.property("Password").toString().isEmpty()) << "scripts read the password as empty";
    TRtExternApplication runtime;
    TMemoryTaggedReader again(bytes);
    runtime.Load(again);
    // The description has tag 13 and comes last at design time. Without it the run-time stream
    // ends with tag 10.
    EXPECT_EQ(Tags(Stored(runtime)).back(), 10) << "the run-time object keeps no description";
}

TEST(ExternApplicationForm, TheInspectorHidesByTypeAndNeverShowsTheStoredLogin) {
    testing::App();
    TDtExternApplication app;
    // Bit 0 of the option flags is what hides a property. The options are fresh for each call, so
    // nothing carries over from the name asked before.
    const auto hidden = [&app](const char* name) {
        TPropOptions options;
        app.GetPropOptions(name, options);
        return (options.flags & 1) != 0;
    };
    // With the current user switched off the component would use a stored login, and User and
    // Password must be hidden even then.
    app.kiv_user_from_con = false;
    for (const char* name : {"Server", "Database", "CurrentUser", "UseSelfDB", "NodeID", "NodeAction", "ShowLogin"})
        EXPECT_FALSE(hidden(name)) << name;
    EXPECT_TRUE(hidden("Application"));
    for (const char* name : {"User", "Password", "IniFile"}) EXPECT_TRUE(hidden(name)) << name;
    app.app_type = eatExternal;
    EXPECT_FALSE(hidden("Application"));
    EXPECT_TRUE(hidden("Server"));
    EXPECT_FALSE(hidden("CommandLine"));
    TPropOptions self;
    // An empty property name asks about the component itself, here for its image.
    app.GetPropOptions("", self);
    EXPECT_EQ(self.image_index, 44);

    EXPECT_EQ(app.GetObjectName(), "Внешнее приложение");
    // The component has a single action, and the id asked for does not choose it: 99 here and 5
    // below both lead to the action with id 1.
    auto* action = qobject_cast<TDtExternApplicationAction*>(app.GetActionByID(99));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetObjectName(), "Внешнее приложение[Запуск]");
    app.m_id = 12;
    const TagAction tag = action->GetActionTag();
    EXPECT_EQ(tag.component_id, 12);
    EXPECT_EQ(tag.namespace_, 2);
    EXPECT_EQ(tag.action_id, 1);
    TActionInfo info;
    app.GetActionInfo(5, info);
    EXPECT_EQ(info.name, "Запуск");
    EXPECT_EQ(info.image_index, 19);
    EXPECT_EQ(info.id, 1);
}

TEST(ExternApplicationForm, TheFactoryLoadsItsTypeAndRefusesAnother) {
    testing::App();
    TDtExternApplication stored;
    stored.kiv_server = "s";
    TMemoryTaggedWriter form;
    TagComponentHeader header;
    stored.m_id = 3;
    stored.StoreComponent(header, form);
    TMemoryTaggedReader reader(form.ToByteArray());
    TCreationEnv env;
    env.header = header;
    env.reader = &reader;
    ComPtr<IComponentFactory> factory(new TFcExternApplicationClassFactory(nullptr));
    // The unique_ptr takes over the object the factory returns, so the test deletes it. The id
    // comes from the header and the properties from the reader, which is why env needs both.
    std::unique_ptr<QObject> runtime(factory->LoadRuntimeComponent(env));
    auto* rt = qobject_cast<TRtExternApplication*>(runtime.get());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->m_id, 3);
    EXPECT_EQ(rt->kiv_server, "s");
    env.header.type_id = 602;
    EXPECT_THROW(factory->CreateDesignComponent(env), std::exception) << "another type is an assertion failure";
}

// ---------------------------------------------------------------------------------------------

TEST(ExternCommandLine, WordsFollowTheShellsQuotingWithoutExpansion) {
    // Quotes and backslashes group words and then vanish, while $, backquotes and * stay literal
    // because no shell is involved. In the last line the quoted text remains one word, so the
    // --user inside it does not become an option of its own.
    struct Case {
        const char* line;
        Args words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"-a  b", {"-a", "b"}},
        {"'a b' \"c d\" e\\ f", {"a b", "c d", "e f"}},
        {"$HOME `id` $(id) *", {"$HOME", "`id`", "$(id)", "*"}},
        {"--server \"x --user y\"", {"--server", "x --user y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    try {
        SplitCommandLine("a 'b");
        // Reached when nothing was thrown. A line with an open quote must be refused as a whole
        // and not split as far as it goes; the message quotes the full line and the extra text
        // gives the reason.
        ADD_FAILURE() << "an open quote is refused";
    } catch (const DetailedException& e) {
        EXPECT_EQ(e.Text(), "Невозможно запустить приложение \"a 'b\"");
        EXPECT_FALSE(e.ExtraText().empty());
    }
}

// A fixed description of the running client. Its values are distinct, so an argument list shows
// which of them were passed on. ExternStart reuses it with another program path.
TOwnClient Own() {
    TOwnClient own;
    own.program = "/opt/kiv/kiv";
    own.server = "own-host";
    own.database = "own-db";
    own.user = "ivanov";
    own.password = "pw";
    own.winUser = 0;
    own.activeDirectory = 1;
    return own;
}

// Each case changes a default component and compares the whole list, order included. Own user,
// password, database and server are passed on while the component uses the current user. With that
// off, the list carries just the component's own values and --win_user.
TEST(ExternCommandLine, TheSecondClientsArgumentsByTarget) {
    struct Case {
        const char* name;
        void (*set)(TFcExternApplication&);
        Args args;
        bool password;
    } cases[] = {
        {"own connection, values of this client",
         [](TFcExternApplication&) {},
         {"--user", "ivanov", "--password-stdin", "--win_user", "0", "--active-directory", "1", "--db", "own-db",
          "--server", "own-host"},
         true},
        {"server given, this client's database",
         [](TFcExternApplication& a) { a.kiv_server = "own-host"; },
         {"--server", "own-host", "--user", "ivanov", "--password-stdin", "--win_user", "0", "--active-directory", "1",
          "--db", "own-db"},
         true},
        {"another server: no password, no --login",
         [](TFcExternApplication& a) {
             // Differs from own-host in the first letter's case alone. The names are compared
             // exactly, so this counts as another server and the password stays behind.
             a.kiv_server = "Own-host";
             // Without the dialog the client's own server gets --login, as the next case shows.
             // Here the option must be missing, since no password goes along.
             a.kiv_show_login = false;
         },
         {"--server", "Own-host", "--user", "ivanov", "--win_user", "0", "--active-directory", "1", "--db", "own-db"},
         false},
        {"own server without the dialog",
         [](TFcExternApplication& a) { a.kiv_show_login = false; },
         {"--login", "--user", "ivanov", "--password-stdin", "--win_user", "0", "--active-directory", "1", "--db",
          "own-db", "--server", "own-host"},
         true},
        {"stored user and password, ini, extra words, start node",
         [](TFcExternApplication& a) {
             a.kiv_user_from_con = false;
             a.kiv_user = "petrov";
             a.kiv_password = "x";
             a.kiv_ini_file = "my file.ini";
             a.kiv_database = "other";
             // These words are split with the same quoting rules, so '1' arrives as 1. They stand
             // after the login options and before the start node.
             a.app_param = "--nologonscript '1'";
             // A start node needs this flag and a nonzero id. The two cases below each lack one of
             // them, and --start_node, --start_action and --sap all stay out.
             a.kiv_use_self_db = true;
             a.kiv_node_id = 1234567;
             a.kiv_node_action = 119;
         },
         {"--ini", "my file.ini", "--db", "other", "--user", "petrov", "--password-stdin", "--win_user", "0",
          "--nologonscript", "1", "--start_node", "1234567", "--start_action", "119", "--sap", "268435456"},
         true},
        {"own database, start node without UseSelfDB",
         [](TFcExternApplication& a) {
             a.kiv_use_self_db = false;
             a.kiv_node_id = 5;
             // The current user is off and no user is stored, so neither --user nor
             // --password-stdin is given.
             a.kiv_user_from_con = false;
         },
         {"--win_user", "0"},
         false},
        {"UseSelfDB with node 0",
         [](TFcExternApplication& a) {
             a.kiv_use_self_db = true;
             a.kiv_user_from_con = false;
         },
         {"--win_user", "0"},
         false},
    };
    for (const Case& c : cases) {
        TFcExternApplication app;
        c.set(app);
        // A new launch per case, so no argument or flag can be left from the case before.
        TExternLaunch launch;
        ASSERT_TRUE(BuildExternLaunch(app, Own(), launch)) << c.name;
        EXPECT_EQ(launch.program, "/opt/kiv/kiv") << c.name;
        EXPECT_EQ(launch.args, c.args) << c.name;
        // The flag tells the starter to write the password, and --password-stdin tells the second
        // client to read it. The two must agree, which is why each case states both.
        EXPECT_EQ(launch.passwordOnStdin, c.password) << c.name;
        EXPECT_FALSE(launch.outside) << c.name;
    }
}

TEST(ExternCommandLine, AnOutsideProgramGetsItsWordsAndFolderAndABlankOneStartsNothing) {
    TFcExternApplication app;
    app.app_type = eatExternal;
    TExternLaunch launch;
    EXPECT_FALSE(BuildExternLaunch(app, Own(), launch)) << "neither program nor command line";
    // Blanks alone count as nothing: the command line yields no word and there is no program, so
    // the build returns false without an error.
    app.app_param = "  ";
    EXPECT_FALSE(BuildExternLaunch(app, Own(), launch));
    app.app_name = " /bin/echo ";
    // Quotes in the middle of a word join it, so --x="c d" becomes the single word --x=c d.
    app.app_param = "'a b' --x=\"c d\"";
    app.app_folder = "/tmp";
    ASSERT_TRUE(BuildExternLaunch(app, Own(), launch));
    EXPECT_EQ(launch.program, "/bin/echo");
    EXPECT_EQ(launch.args, (Args{"a b", "--x=c d"}));
    EXPECT_EQ(launch.folder, "/tmp");
    EXPECT_TRUE(launch.outside);
    EXPECT_FALSE(launch.passwordOnStdin);
    // Text() is the printable form. It puts quotes around words with a blank in them, and it
    // quotes the whole word, so the result differs from what was typed.
    EXPECT_EQ(launch.Text(), "/bin/echo \"a b\" \"--x=c d\"");
    app.app_name.clear();
    ASSERT_TRUE(BuildExternLaunch(app, Own(), launch));
    EXPECT_EQ(launch.program, "a b") << "without a program the first word names it";
}

// ---------------------------------------------------------------------------------------------

class ExternStart : public ::testing::Test {
protected:
    // Prepares a private folder, a recording helper and the two hooks StartApplication goes
    // through. The application comes first, and the helper must exist before a launch can name it.
    void SetUp() override {
        testing::App();
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/kivextern-XXXXXX";
        dir_ = std::string(mkdtemp(pattern)) + "/";
        // Settings looked up under XDG_CONFIG_HOME land in the temporary folder, so they disappear
        // with it and do not reach the next test.
        config_ = std::make_unique<kivtest::ScopedEnv>("XDG_CONFIG_HOME", dir_ + "config");
        // The blank in the name is deliberate: a start that split the path into words would not
        // find the file.
        helper_ = dir_ + "rec helper.sh";
        // The script writes one argument per line, then its working folder, then its input up to
        // end of file. It therefore ends once its standard input is closed, and a starter that
        // kept the pipe open would hang the wait.
        std::ofstream(helper_) << "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                      dir_ +
                                      "args\"\n"
                                      "pwd > \"" +
                                      dir_ +
                                      "pwd\"\n"
                                      "cat > \"" +
                                      dir_ + "stdin\"\n";
        chmod(helper_.c_str(), 0700);
        // Stands in for the question to the user: it notes program and node as path@node and gives
        // the answer the test has set.
        SetExternProgramQuestion([this](const std::string& program, double node) {
            asked.push_back(program + "@" + std::to_string(static_cast<long long>(node)));
            return answer;
        });
        // Makes the recording helper the own program, so starting a second client runs the script
        // and its arguments can be read back.
        SetOwnClientSource([this] {
            TOwnClient own = Own();
            own.program = helper_;
            return own;
        });
    }
    // Both hooks capture this, so they have to be removed before the fixture is destroyed. The
    // environment is restored before the folder it points into is deleted.
    void TearDown() override {
        SetExternProgramQuestion({});
        SetOwnClientSource({});
        config_.reset();
        fs::remove_all(dir_);
    }
    // Returns an empty list for a file that does not exist, which lets tests poll for a file a
    // started program has yet to write.
    Args Lines(const std::string& name) const {
        std::ifstream in(dir_ + name);
        Args lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Reads the file unchanged, line ends included, so a check can tell "pw\n" from "pw". A
    // missing file gives an empty string too.
    std::string Bytes(const std::string& name) const {
        std::ifstream in(dir_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A script call that waits up to a minute for the helper: it has written everything then.
    TArgumentsDouble Run(TFcExternApplication& app, double node = 0) {
        TArgumentsDouble args({TArgumentsDouble::Integer(60)});
        // With an argument object a failure comes back in its error and details. With nullptr in
        // that place StartApplication throws DetailedException instead.
        StartApplication(app, &args, node);
        return args;
    }

    std::string dir_, helper_;
    std::unique_ptr<kivtest::ScopedEnv> config_;
    std::vector<std::string> asked;
    bool answer = true;
};

TEST_F(ExternStart, AnOutsideProgramGetsItsArgumentsAsWrittenInItsFolderAfterOneQuestion) {
    TRtExternApplication app;
    app.app_type = eatExternal;
    app.app_name = helper_;
    // The words must reach the program untouched: a shell would replace $HOME and take the
    // semicolon as the end of a command.
    app.app_param = "'a b' \"c 'd'\" $HOME; --server x";
    app.app_folder = dir_;
    TArgumentsDouble args = Run(app, 42);
    EXPECT_EQ(args.error, "");
    EXPECT_EQ(args.boolResult, 1) << "the wait saw the end";
    EXPECT_EQ(Lines("args"), (Args{"a b", "c 'd'", "$HOME;", "--server", "x"}));
    // Compares resolved paths, because pwd may print the folder without the trailing slash or
    // through a symbolic link.
    EXPECT_EQ(fs::canonical(Lines("pwd").at(0)), fs::canonical(dir_));
    EXPECT_EQ(Bytes("stdin"), "") << "an outside program gets no password";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], helper_ + "@42");

    // Removed so that the file's return proves a second start, and not just that no question was
    // put.
    fs::remove(dir_ + "args");
    Run(app, 42);
    EXPECT_EQ(asked.size(), 1u) << "the answer is kept for the program and node";
    EXPECT_TRUE(fs::exists(dir_ + "args"));
    Run(app, 43);
    EXPECT_EQ(asked.size(), 2u) << "another node asks again";
}

TEST_F(ExternStart, ADeclinedOrUncheckedProgramDoesNotStart) {
    TRtExternApplication app;
    app.app_type = eatExternal;
    app.app_name = helper_;
    answer = false;
    TArgumentsDouble declined = Run(app, 1);
    EXPECT_EQ(declined.error, "");
    // A refusal by the user is not an error: the error text stays empty, and boolResult is -1
    // instead of the 1 a finished program gives.
    EXPECT_EQ(declined.boolResult, -1);
    EXPECT_FALSE(fs::exists(dir_ + "args"));
    answer = true;
    // Asks again for the same program and node, and this time runs. That run also writes the args
    // file that the table below uses as a file without the execute bit.
    Run(app, 1);
    EXPECT_EQ(asked.size(), 2u) << "a refusal is not remembered";

    // The shown text follows the quoting of launch texts: the bare name has a blank and gets
    // quotes, while the paths in the temporary folder have none and appear as they are.
    struct Case {
        std::string program;
        const char* reason;
        std::string shown;
    } cases[] = {
        {"rec helper.sh", "Программа должна быть задана полным путём к исполняемому файлу", "\"rec helper.sh\""},
        {dir_ + "args", "Файл не является исполняемой программой", dir_ + "args"},
        {dir_, "Файл не является исполняемой программой", dir_},
        {dir_ + "missing", "No such file or directory", dir_ + "missing"},
    };
    for (const Case& c : cases) {
        app.app_name = c.program;
        TArgumentsDouble args = Run(app, 1);
        EXPECT_EQ(args.error, "Невозможно запустить приложение \"" + c.shown + "\"") << c.program;
        EXPECT_EQ(args.details, c.reason) << c.program;
        try {
            // The same failure without an argument object, so the reason has to arrive in the
            // exception's extra text.
            StartApplication(app, nullptr, 1);
            ADD_FAILURE() << "the action raises";
        } catch (const DetailedException& e) {
            EXPECT_EQ(e.ExtraText(), c.reason);
        }
    }
    // The count is still 2 from the steps before the table: the program is checked before the user
    // is asked, so an unusable path never leads to a question.
    EXPECT_EQ(asked.size(), 2u) << "nothing unchecked is asked about";
}

TEST_F(ExternStart, TheSecondClientGetsThePasswordOnItsInputOnlyOnItsOwnServer) {
    TRtExternApplication app;
    // A default component starts the second client, here the helper. Its password is followed by a
    // line end and then the end of input.
    Run(app);
    EXPECT_EQ(Lines("args"), (Args{"--user", "ivanov", "--password-stdin", "--win_user", "0", "--active-directory", "1",
                                   "--db", "own-db", "--server", "own-host"}));
    EXPECT_EQ(Bytes("stdin"), "pw\n");
    EXPECT_TRUE(asked.empty()) << "this program is not asked about";

    app.kiv_server = "elsewhere";
    app.kiv_show_login = false;
    Run(app);
    EXPECT_EQ(Lines("args"), (Args{"--server", "elsewhere", "--user", "ivanov", "--win_user", "0", "--active-directory",
                                   "1", "--db", "own-db"}));
    // The helper truncates its files on each run, so an empty stdin file here is the result of
    // this start and not a remainder of the first.
    EXPECT_EQ(Bytes("stdin"), "") << "another server asks for its own login";
}

TEST_F(ExternStart, TheScriptWaitEndsWithTheProgramOrTheTimeAndANegativeOneDoesNotWait) {
    const std::string sleeper = dir_ + "sleeper.sh";
    // The shell writes its process id and then becomes sleep through exec, which keeps the id.
    // Killing the number from the file thus ends the sleeping program itself and leaves no child
    // behind.
    std::ofstream(sleeper) << "#!/bin/sh\necho $$ > \"" + dir_ + "pid\"\nexec sleep 30\n";
    chmod(sleeper.c_str(), 0700);
    TRtExternApplication app;
    app.app_type = eatExternal;
    app.app_name = sleeper;
    // One second is far shorter than the 30-second sleep, so the wait has to end by time.
    TArgumentsDouble once({TArgumentsDouble::Integer(1)});
    StartApplication(app, &once, 9);
    EXPECT_EQ(once.error, "Программа не завершилась за указанное время");
    EXPECT_EQ(once.boolResult, -1);
    // The wait may run out before the script has written its id, so the file is polled up to 3000
    // times 10 ms, about 30 seconds.
    for (int i = 0; i < 3000 && Lines("pid").empty(); ++i) usleep(10000);
    ASSERT_FALSE(Lines("pid").empty()) << "the program keeps running";
    const pid_t pid = std::stoi(Lines("pid")[0]);
    // Signal 0 delivers nothing and just tests that the process exists: running out of time must
    // not end the program.
    EXPECT_EQ(kill(pid, 0), 0);
    kill(pid, SIGKILL);

    // Without this the loop below would find the first program's id at once, and the second one
    // would never be killed.
    fs::remove(dir_ + "pid");
    TArgumentsDouble negative({TArgumentsDouble::Integer(-5)});
    StartApplication(app, &negative, 9);
    EXPECT_EQ(negative.error, "") << "no wait";
    // -1 with an empty error: not waiting is no failure, but the end was not seen either.
    EXPECT_EQ(negative.boolResult, -1);
    for (int i = 0; i < 3000 && Lines("pid").empty(); ++i) usleep(10000);
    ASSERT_FALSE(Lines("pid").empty());
    kill(std::stoi(Lines("pid")[0]), SIGKILL);
}

// The wait judges the end, not the program: an end by a signal is an end. An end nobody can
// collect (this process ignores SIGCHLD, so the system reaps the program itself) is the wait's
// failure with the system's reason, never a success.
TEST_F(ExternStart, AProgramKilledBySignalHasEndedAndAnEndThatCannotBeCollectedIsTheWaitsError) {
    const std::string killed = dir_ + "killed.sh";
    // The script kills itself, so it ends by a signal and has no exit code. The wait must still
    // report 1.
    std::ofstream(killed) << "#!/bin/sh\nkill -KILL $$\n";
    chmod(killed.c_str(), 0700);
    TRtExternApplication app;
    app.app_type = eatExternal;
    app.app_name = killed;
    TArgumentsDouble bySignal = Run(app, 9);
    EXPECT_EQ(bySignal.error, "");
    EXPECT_EQ(bySignal.boolResult, 1);

    app.app_name = helper_;
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // While SIGCHLD is ignored the system discards a child's status, and waiting for it fails with
    // ECHILD.
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    TArgumentsDouble uncollected = Run(app, 9);
    // Restored before the checks, so a failed expectation cannot leave SIGCHLD ignored for the
    // tests that follow in this process.
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(uncollected.error, "В процессе выполнения программы произошла ошибка");
    EXPECT_EQ(uncollected.details, std::strerror(ECHILD));
    EXPECT_EQ(uncollected.boolResult, -1);
    // The helper is started here for the first time in this test, so its pwd file shows that the
    // start worked and that it was the wait that failed.
    EXPECT_FALSE(Lines("pwd").empty()) << "the program itself ran";
}

}  // namespace
}  // namespace kiv
