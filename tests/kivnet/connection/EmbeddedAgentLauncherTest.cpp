// The embedded agent: the launcher's argument vector and its refusals, the real kva started,
// shared by two uses and stopped, stand-ins that never report a port, die at once or ignore the
// stop line, an agent whose client process ends without stopping it, and a session opened for
// "<embedded>" that logs in and runs an echo. After every test no child process of the test is
// left (running or unreaped).
#include "kivnet/connection/EmbeddedAgentLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../support/ChildProcesses.h"
#include "../../support/OrphanedProcess.h"
#include "../../support/TestPaths.h"
#include "../ConnectionTestSupport.h"
#include "../RequestTestSupport.h"
#include "../SessionTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/session/Session.h"
#include "rtl/intf/net/AgentDatabase.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

namespace fs = std::filesystem;
using kivnet::EmbeddedAgentLauncher;
using kivnet::EmbeddedAgentSettings;

// What an exception of the launcher says: its text (main text, then the detailing).
std::string TextOf(const std::exception& e) {
    // The bar marks where the main text ends, which lets a test pin that border, as in "file is
    // not a database|". The middle text is not included; the test that needs it catches the
    // exception itself.
    if (const auto* d = dynamic_cast<const adt::DetailedException*>(&e)) {
        return std::string(d->MainText().c_str()) + "|" + d->ExtraText().c_str();
    }
    return e.what();
}

// Gives each test a temporary folder of its own with a program folder, a database folder and room
// for the logs, and settings that point the launcher there. The program folder starts without an
// agent, so a test picks RealAgent, StandIn or neither before it starts one.
class EmbeddedAgentTest : public kivtest::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "kiv-embedded-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so the folder's name is
        // taken from the pattern after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::create_directories(folder_ + "/program/agent");
        fs::create_directories(folder_ + "/db");
        // The client's log base lies in the test's folder; the agent's log is expected beside it
        // as kva.log, where KvaLog reads it.
        adt::LibraryLogWriter().SetBase((folder_ + "/client").c_str());
        settings_.programFolder = folder_ + "/program";
        settings_.commandLine = {"--agent.args", "--test-commands"};
        settings_.commandLineGiven = true;
        settings_.databaseFolder = folder_ + "/db";
    }
    void TearDown() override {
        // Runs after each test, so a launcher that kills an agent but does not reap it fails here
        // even when the test's own checks passed.
        EXPECT_EQ(kivtest::ChildProcesses(), std::vector<pid_t>{}) << "a child process is left behind";
        fs::remove_all(folder_);
        RequestTest::TearDown();
    }
    // The program folder's agent: the real kva, or a shell script standing in for it.
    void RealAgent() { fs::create_symlink((kivtest::ProgramDir() + "/kva"), folder_ + "/program/agent/kva"); }
    // Do not combine this with RealAgent in one test: writing through that symlink would overwrite
    // the real kva. Calling it again replaces the previous script, which the table tests rely on.
    void StandIn(const std::string& script) {
        const std::string path = folder_ + "/program/agent/kva";
        // The temporary stream closes the file at the end of this statement. The script must not
        // be open for writing when it is executed.
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        // A file made by a stream has no execute permission, so it is added here.
        chmod(path.c_str(), 0700);
    }
    // The exception text of a start that must fail.
    std::string FailedStart(EmbeddedAgentLauncher& launcher, const std::string& database) {
        try {
            launcher.Start(database);
        } catch (const std::exception& e) {
            return TextOf(e);
        }
        // A start that succeeds is recorded as a failure, and the empty text then fails the
        // caller's comparison as well.
        ADD_FAILURE() << "started";
        return {};
    }
    std::string KvaLog() const {
        // A log that does not exist reads as an empty string, so a search in it fails with a plain
        // message.
        std::ifstream in(folder_ + "/kva.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;
    EmbeddedAgentSettings settings_;
};

TEST_F(EmbeddedAgentTest, TheAgentGetsAnArgumentVectorAndUnsafeDatabaseNamesAreRefused) {
    RealAgent();
    EmbeddedAgentLauncher launcher(settings_);
    // Arguments builds the vector without starting anything, so the order of the words can be
    // checked without a process.
    const std::vector<std::string> args = launcher.Arguments("own");
    // The word from "--agent.args" stands after the launcher's own options, and the pair with this
    // process's id comes last. Later checks rely on these places: index 3 is the database path,
    // and the last two entries are cut off.
    const std::vector<std::string> expected = {folder_ + "/program/agent/kva",
                                               "--embedded",
                                               "--login",
                                               folder_ + "/db/own" + std::string(kiv::kAgentDatabaseSuffix),
                                               "--log",
                                               folder_ + "/kva.log",
                                               "--test-commands",
                                               "--am-proc",
                                               std::to_string(getpid())};
    EXPECT_EQ(args, expected);

    struct Case {
        const char* name;
        const char* text;
    };
    // An empty name has a message of its own. Both kinds of slash and both kinds of quote are
    // refused, so a name cannot lead out of the database folder.
    for (const Case& c : {Case{"", "Не задано имя файла БД"}, Case{"../own", "Недопустимое имя файла БД"},
                          Case{"a/b", "Недопустимое имя файла БД"}, Case{"a\\b", "Недопустимое имя файла БД"},
                          Case{"a\"b", "Недопустимое имя файла БД"}, Case{"a'b", "Недопустимое имя файла БД"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(FailedStart(launcher, c.name).find(c.text), std::string::npos);
        EXPECT_EQ(launcher.Pid(), 0) << "nothing is started";
    }

    // The complete database argument and extra words each reach the agent as arguments of their
    // own; a relative database folder is taken beside the program.
    settings_.commandLine = {"--agent.db", "/x/my base.db; rm -rf /", "--agent.args", " --a  --b "};
    launcher.SetSettings(settings_);
    // This name would be refused by the checks above, but with "--agent.db" given it plays no
    // part. The given value arrives whole, with its blanks and semicolon, and gets neither a
    // folder nor a suffix.
    std::vector<std::string> given = launcher.Arguments("ignored/..");
    // Leaves out the executable and the closing process id pair. The extra words " --a  --b " give
    // two arguments: leading, doubled and trailing blanks produce no empty ones.
    EXPECT_EQ(std::vector<std::string>(given.begin() + 1, given.end() - 2),
              (std::vector<std::string>{"--embedded", "--login", "/x/my base.db; rm -rf /", "--log",
                                        folder_ + "/kva.log", "--a", "--b"}));
    // The folder on the command line wins over settings_.databaseFolder. Taken from
    // folder_/program, "../data" becomes folder_/data.
    settings_.commandLine = {"--db.folder", "../data"};
    launcher.SetSettings(settings_);
    given = launcher.Arguments("own");
    EXPECT_EQ(given[3], folder_ + "/data/own" + std::string(kiv::kAgentDatabaseSuffix));
}

// A host that gives only the parameter "database.dir".
class DatabaseFolderHost final : public kiv::IHostInfo {
public:
    explicit DatabaseFolderHost(std::string folder) : folder_(std::move(folder)) {}
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    // The host lives on the test's stack, so the counts mean nothing and releasing it frees
    // nothing.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    int32_t NeedLogout() noexcept override { return 0; }
    void ProfilerEnter(const char*) noexcept override {}
    void ProfilerLeave() noexcept override {}
    void SetCurrentThreadName(const char*) noexcept override {}
    uint32_t GetNodeName(double, char*, uint32_t) noexcept override { return 0; }
    uint32_t GetParamValue(const char* name, char* buffer, uint32_t size) noexcept override {
        // Zero stands for both an unknown parameter and a buffer that is too small. Otherwise the
        // result is the number of bytes copied, with no terminating zero written.
        if (std::string(name) != "database.dir" || size < folder_.size()) return 0;
        std::memcpy(buffer, folder_.data(), folder_.size());
        return static_cast<uint32_t>(folder_.size());
    }

private:
    std::string folder_;
};

TEST_F(EmbeddedAgentTest, TheHostsDatabaseFolderMustHoldTheDatabase) {
    RealAgent();
    fs::create_directories(folder_ + "/host");
    DatabaseFolderHost host(folder_ + "/host");
    // The host's folder takes precedence over settings_.databaseFolder, which still names
    // folder_/db.
    adt::SetHostInfo(&host);
    EmbeddedAgentLauncher launcher(settings_);
    // With a folder from the host, a missing database is an error. With the folder from the
    // settings it is not: the test of shared use below starts without a file and finds one
    // afterwards.
    EXPECT_EQ(FailedStart(launcher, "own"), "Не найден файл БД: own");
    // An empty file is enough, since this test checks the path and never runs kva on it.
    std::ofstream(folder_ + "/host/own" + std::string(kiv::kAgentDatabaseSuffix)) << "";
    EXPECT_EQ(launcher.Arguments("own")[3], folder_ + "/host/own" + std::string(kiv::kAgentDatabaseSuffix));
    // The pointer is process-wide and the host is a local, so it must be withdrawn before the
    // function returns. An ASSERT added above would leave early and skip this.
    adt::SetHostInfo(nullptr);
}

TEST_F(EmbeddedAgentTest, WithoutTheAgentExecutableTheErrorNamesWhereItWasLookedFor) {
    EmbeddedAgentLauncher launcher(settings_);
    // The path named is a "server" folder beside the program folder, not the program/agent folder
    // that RealAgent fills. The text has no bar, so this is not a DetailedException, unlike the
    // failures of an agent that did start.
    EXPECT_EQ(FailedStart(launcher, "own"), "не найден исполняемый файл агента: " + folder_ + "/server/kva");
}

TEST_F(EmbeddedAgentTest, OneAgentServesEveryUseAndTheLastUseStopsIt) {
    RealAgent();
    EmbeddedAgentLauncher launcher(settings_);
    const uint16_t port = launcher.Start("own");
    ASSERT_NE(port, 0);
    const pid_t pid = launcher.Pid();
    EXPECT_TRUE(fs::exists(folder_ + "/db/own" + std::string(kiv::kAgentDatabaseSuffix)));
    // While an agent runs, another database name does not start a second one or switch the first:
    // the caller gets the same port, and the use count goes from 1 to 2.
    EXPECT_EQ(launcher.Start("other"), port);
    EXPECT_EQ(launcher.Pid(), pid);
    EXPECT_EQ(launcher.Uses(), 2u);
    EXPECT_NE(log->All().find("встроенный агент уже запущен"), std::string::npos);

    // Each Stop gives back one use. The first takes the count from 2 to 1 and leaves the process
    // alone; the second reaches 0 and ends it.
    launcher.Stop();
    EXPECT_TRUE(launcher.Running()) << "the other use keeps it";
    launcher.Stop();
    EXPECT_FALSE(launcher.Running());
    EXPECT_NE(log->All().find("...встроенный агент остановлен"), std::string::npos) << log->All();
    // Together with kva's own log line below, this shows that the agent left by the stop request
    // and was not killed at the time limit.
    EXPECT_EQ(log->All().find("встроенный агент убит"), std::string::npos);
    EXPECT_NE(KvaLog().find("the client asked kva to stop"), std::string::npos) << KvaLog();
    launcher.Stop();  // no use left: nothing happens
    // The surplus Stop must not take the unsigned count below zero.
    EXPECT_EQ(launcher.Uses(), 0u);
}

TEST_F(EmbeddedAgentTest, TheAgentStopsWhenItsClientProcessEndsWithoutStoppingIt) {
    RealAgent();
    // The launcher runs in a separate client process, which hands back the agent's process id and,
    // as text, the port it got.
    kivtest::OrphanedProcess agent([this](std::string& text) {
        auto* launcher = new EmbeddedAgentLauncher(settings_);  // never stopped: the client ends by _exit
        text = std::to_string(launcher->Start("own"));
        return launcher->Pid();
    });
    ASSERT_GT(agent.Pid(), 0) << agent.Text();
    // The agent must still be running while its client lives; otherwise the end seen below would
    // prove nothing about the client's exit.
    EXPECT_FALSE(agent.EndsWithin(0));
    agent.EndParent();
    // Allows up to 20 seconds, since the agent has to notice the loss by itself.
    EXPECT_TRUE(agent.EndsWithin(20000));
    // Its command pipe ends with the client too; either way it takes the clean way out.
    EXPECT_NE(KvaLog().find("INFO stopping: "), std::string::npos) << KvaLog();
    EXPECT_NE(KvaLog().find("INFO stopped\n"), std::string::npos) << KvaLog();
}

TEST_F(EmbeddedAgentTest, AnAgentThatNeverReportsItsPortIsKilledAfterTheLimit) {
    // exec makes the sleep take over the shell's process, so the kill hits the sleep itself.
    // Without it the shell would die and the sleep would run on for ten minutes.
    StandIn("echo 'preparing'\nexec sleep 600");
    // The message quotes this limit, so the 300 here and in the expected text have to change
    // together.
    settings_.portLineMs = 300;
    EmbeddedAgentLauncher launcher(settings_);
    const std::string text = FailedStart(launcher, "own");
    // rfind with position 0 is a test for a prefix. The printed line follows the bar, so output
    // that is not a port line ends up in the extra text.
    EXPECT_EQ(text.rfind("встроенный агент не сообщил порт за 300 мс и остановлен|preparing\n", 0), 0u) << text;
    EXPECT_FALSE(launcher.Running());
}

// The first case covers a carriage return, which is dropped, and a last line without a newline,
// which still counts as the reason. In the second the last line is blank, so the reason is the
// line before it; the "kva: " mark goes from the reason but stays in the printed lines. The third
// prints nothing, so the message has no colon and only the exit status follows. Output and error
// output arrive as one sequence.
TEST_F(EmbeddedAgentTest, AnAgentThatEndsFirstGivesItsReasonFirstThenTheLinesItPrinted) {
    // The agent's last line is its reason, kva's "kva: " mark dropped; the lines after the
    // message are what it printed and its exit status; the command line comes last.
    const struct {
        const char* script;
        const char* text;
        const char* printed;
    } cases[] = {
        {"printf 'first line\\r\\n'\necho 'kva: file is not a database' >&2\nprintf 'unfinished'\nexit 3",
         "встроенный агент неожиданно завершился: unfinished",
         "first line\nkva: file is not a database\nunfinished\nкод завершения 3"},
        {"echo 'kva: file is not a database' >&2\necho ' '\nexit 3",
         "встроенный агент неожиданно завершился: file is not a database",
         "kva: file is not a database\n \nкод завершения 3"},
        {"exit 4", "встроенный агент неожиданно завершился", "код завершения 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        StandIn(c.script);
        EmbeddedAgentLauncher launcher(settings_);
        try {
            launcher.Start("own");
            ADD_FAILURE() << "started";
        } catch (const adt::DetailedException& e) {
            // The three parts are checked separately here: reason, printed lines with the exit
            // status, and command line.
            EXPECT_EQ(std::string(e.MainText().c_str()), c.text);
            EXPECT_EQ(std::string(e.MiddleText().c_str()), c.printed);
            const std::string command = e.ExtraText().c_str();
            EXPECT_NE(command.find("--embedded"), std::string::npos) << command;
        }
        // The next start tries again.
        EXPECT_NE(FailedStart(launcher, "own").find("неожиданно завершился"), std::string::npos);
    }
}

TEST_F(EmbeddedAgentTest, ADamagedDatabaseIsNamedAsTheReasonOfTheRealAgent) {
    RealAgent();
    std::ofstream(folder_ + "/db/own" + std::string(kiv::kAgentDatabaseSuffix))
        << std::string(200, 'x');  // longer than an SQLite header, and none
    EmbeddedAgentLauncher launcher(settings_);
    const std::string text = FailedStart(launcher, "own");
    // The bar directly after the reason pins that the main text ends there, with nothing of the
    // command line in it.
    EXPECT_EQ(text.rfind("встроенный агент неожиданно завершился: file is not a database|", 0), 0u) << text;
}

TEST_F(EmbeddedAgentTest, AnAgentThatIgnoresTheStopLineIsKilled) {
    // The first line is what a start waits for: the number after "client-port:" becomes the port
    // that Start returns. The sleep then never reads its input, so the stop line has no effect on
    // it.
    StandIn("echo 'client-port:4242'\nexec sleep 600");
    // Shortens the wait before the kill, which Stop would otherwise sit through in full.
    settings_.stopMs = 200;
    EmbeddedAgentLauncher launcher(settings_);
    EXPECT_EQ(launcher.Start("own"), 4242);
    launcher.Stop();
    EXPECT_FALSE(launcher.Running());
    // The text is compared up to the duration, so the check does not depend on the limit set
    // above.
    EXPECT_NE(log->All().find("встроенный агент убит, т.к. не успел завершиться за "), std::string::npos) << log->All();
}

// Sessions through the process's own launcher.
class EmbeddedSessionTest : public EmbeddedAgentTest {
protected:
    void SetUp() override {
        EmbeddedAgentTest::SetUp();
        RealAgent();
        // Sessions do not take a launcher; they reach the process-wide one, so that is where this
        // test's folders have to be set.
        kivnet::EmbeddedAgent().SetSettings(settings_);
    }
    void TearDown() override {
        // Sessions still open are closed before the base looks for child processes, because
        // closing the last one is what stops the agent.
        for (kivnet::Session* s : sessions_) {
            s->Close();
            s->Release();
        }
        // Closing a session clears this process-wide flag, and the next test would inherit it
        // cleared.
        kivnet::SetRequestsAccepted(true);
        EmbeddedAgentTest::TearDown();
    }
    kivnet::Session& Open(const std::string& database = "own") {
        kiv::TSessionParams params;
        params.sessionType = kiv::SessionType_Net;
        auto* session = new kivnet::Session(params, kivtest::RoadTimings());
        // The session is listed before it is opened, so TearDown closes and releases it even if a
        // later step fails the test.
        sessions_.push_back(session);
        kivtest::OpenParams open;
        open.server = "<embedded>";
        // For the embedded server the agent's name is the name of the database file, without
        // folder or suffix.
        open.agent = database;
        open.user = "anyone";
        open.password = "";
        session->Open(open.Get());
        return *session;
    }
    static bool Connected(kivnet::Session& session) {
        // Polls for state 1 for at most 2000 steps of 5 ms, about 10 seconds, and then reads the
        // state once more for the answer.
        for (int i = 0; i < 2000 && session.GetConnectionState() != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return session.GetConnectionState() == 1;
    }
    void CloseSession(size_t index) {
        sessions_[index]->Close();
        sessions_[index]->Release();
        // The entry is removed so that TearDown does not release the session twice. Later sessions
        // move down one place, and references to the closed one must not be used any more.
        sessions_.erase(sessions_.begin() + static_cast<long>(index));
    }

    std::vector<kivnet::Session*> sessions_;
};

TEST_F(EmbeddedSessionTest, ASessionForTheEmbeddedServerStartsTheAgentLogsInAndEchoes) {
    kivnet::Session& first = Open();
    ASSERT_TRUE(Connected(first)) << log->All();
    EXPECT_EQ(kivtest::Echo(first, "встроенный"), "встроенный");
    const pid_t agent = kivnet::EmbeddedAgent().Pid();
    // Fatal, since two zero process ids would make the comparison below pass without an agent.
    ASSERT_NE(agent, 0);

    // A second session shares the agent; closing the first leaves it to the second.
    kivnet::Session& second = Open();
    ASSERT_TRUE(Connected(second)) << log->All();
    EXPECT_EQ(kivnet::EmbeddedAgent().Pid(), agent);
    CloseSession(0);
    EXPECT_TRUE(kivnet::EmbeddedAgent().Running());
    // A session's close also clears the process-wide connection-allowed flag; the agent and the
    // second session's login are still there.
    kivnet::SetRequestsAccepted(true);
    EXPECT_EQ(kivtest::Echo(second, "ещё работает"), "ещё работает");
    // The second session has moved to index 0 by now. It is the last use, and the agent must be
    // gone as soon as its close returns.
    CloseSession(0);
    EXPECT_FALSE(kivnet::EmbeddedAgent().Running());
    EXPECT_NE(log->All().find("...встроенный агент остановлен"), std::string::npos);
}

TEST_F(EmbeddedSessionTest, TheAgentsReasonIsTheConnectionsMessageAndItsCommandLineADetail) {
    const struct {
        const char* contents;
        const char* message;
    } cases[] = {
        // An empty file is a database without users: the agent serves it and refuses the login.
        {"", "В базе данных нет пользователя"},
        {"not a database, and longer than the header of one: 0123456789abcdef0123456789abcdef",
         "встроенный агент неожиданно завершился: file is not a database\n\n@@@\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Replaces the file left by the previous case. That case has closed its session by then,
        // so no agent is running on the old contents.
        std::ofstream(folder_ + "/db/own" + std::string(kiv::kAgentDatabaseSuffix)) << c.contents;
        kivnet::Session& session = Open();
        // Waits up to about 10 seconds for state 2, the failed connection. Both failures come
        // after the agent was launched, so they may arrive later than the open.
        for (int i = 0; i < 2000 && session.GetConnectionState() != 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int32_t state = -1;
        char text[4096];
        session.GetErrorMessage(state, text, sizeof text);
        EXPECT_EQ(state, 2);
        // In the second case the expected prefix runs on through the "@@@" line, which proves that
        // the reason stands alone before the details begin.
        EXPECT_EQ(std::string(text).rfind(c.message, 0), 0u) << text;
        // Ends the use of the agent; a running one would be shared with the next case and the new
        // file would never be looked at.
        CloseSession(0);
        kivnet::SetRequestsAccepted(true);
    }
}

TEST_F(EmbeddedSessionTest, AnAgentThatCannotStartIsTheConnectionsError) {
    kivnet::Session& session = Open("../escape");
    // There is no polling here: the name is refused before any process starts, and the error is
    // expected to be there as soon as the open returns.
    int32_t state = -1;
    char text[512];
    session.GetErrorMessage(state, text, sizeof text);
    EXPECT_EQ(state, 2);
    EXPECT_NE(std::string(text).find("Недопустимое имя файла БД"), std::string::npos) << text;
    EXPECT_EQ(kivnet::EmbeddedAgent().Pid(), 0);
}

}  // namespace
