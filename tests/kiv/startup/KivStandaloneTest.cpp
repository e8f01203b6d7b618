/*
 * Checks how a standalone client finds out that another client of the same folder already runs,
 * and how the two then talk. The instance name is made from the program folder or a data folder,
 * so clients with equal names meet and others run side by side. The first client holds a guard and
 * listens on a socket below XDG_RUNTIME_DIR; a second one asks it to raise its window and ends.
 * The fixture plays the first client in the test process and forks children for the others, then
 * serves the Qt event loop until the expected line is in the log.
 */
#include "kiv/startup/KivStandalone.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../rtl/tools/TempLog.h"
#include "platform/posix/PosixCalls.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::TempLog;

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The object is never deleted, so the tests share one application and nothing is torn down
// at exit.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "standalone-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// The folder must end in a slash, because the program name is appended as it stands: "/opt/kiv/"
// gives the program path "/opt/kiv/Kiv". The rest of the log environment stays that of the
// TempLog.
void UseProgramFolder(const TempLog& log, const std::string& folder) {
    TLogEnvironment env = log.Environment();
    env.programPath = folder + "Kiv";
    SetLogEnvironment(env);
}

TEST(StandaloneName, FolderDigestInCodePage1251) {
    TempLog log;
    struct Case {
        const char* folder;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"/opt/kiv/", "815ef15ae7c44fa1db7abe4a7cc732e1"},
        {"/opt/Клиент/", "38ead921b0c45056125f1d2c695dbbe7"},
        // Characters that code page 1251 lacks are hashed as '?': these two folders share a name.
        {"/opt/日本/", "d27153b5debc4345cc80813823f03579"},
        {"/opt/中国/", "d27153b5debc4345cc80813823f03579"},
    };
    for (const Case& c : cases) {
        UseProgramFolder(log, c.folder);
        std::string folder;
        GetExeFolder(folder);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(StandaloneInstanceName(), std::string("norvel-client-standalone-") + c.digest) << c.folder;
    }
}

TEST(StandaloneName, AgentFolderBesideTheProgram) {
    TempLog log;
    EXPECT_FALSE(IsAgentFolderPresent());
    // The temporary stream is closed at the end of this statement, so the file exists for the
    // check and can then be removed to make room for a folder of the same name.
    std::ofstream(log.Dir() + "bin/agent") << "a file, not a folder";
    EXPECT_FALSE(IsAgentFolderPresent());
    fs::remove(log.Dir() + "bin/agent");
    fs::create_directory(log.Dir() + "bin/agent");
    EXPECT_TRUE(IsAgentFolderPresent());  // no display: Shift is never held
}

// A first client in this process, over a private runtime folder; second clients in child
// processes.
class SingleInstance : public ::testing::Test {
protected:
    // The private runtime folder keeps the test away from a real client on the same machine. It is
    // set before any fork, so the children inherit it and look for the guard and the socket in the
    // same place.
    void SetUp() override {
        App();
        run_ = log_.Dir() + "run";
        fs::create_directories(run_);
        setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
        SetRaiseWindowHandler([this] {
            ++raised_;
            return raiseAnswer_;
        });
    }
    // The raise handler captures this fixture, so it has to be taken out before the fixture is
    // destroyed.
    void TearDown() override {
        ReleaseSingleInstance();
        SetRaiseWindowHandler({});
        unsetenv("XDG_RUNTIME_DIR");
    }
    // Runs body in a child process; its exit status.
    static pid_t Child(const std::function<int()>& body) {
        // The child leaves through _exit, so it neither returns into the test runner nor runs the
        // exit handlers and static destructors copied from the parent. The parent gets the process
        // id at once and collects the status later with Wait.
        const pid_t pid = fork();
        if (pid == 0) _exit(body());
        return pid;
    }
    // A child ended by a signal is reported as 128 plus the signal number, as shells do: SIGKILL,
    // number 9, gives 137 and so can't be mistaken for the small codes the bodies return.
    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A second client from folder: 0 when it found the first, 1 when it runs itself.
    int SecondClient(const std::string& folder) {
        // The program folder is changed inside the child only, so the first client in this process
        // keeps its own.
        return Wait(Child([&] {
            UseProgramFolder(log_, folder);
            return CheckSingleInstance() ? 0 : 1;
        }));
    }
    // Serves the event loop until the log holds text, at most 10 seconds.
    bool LogShows(const std::string& text) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (Log().find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::string Log() const { return TempLog::Read(log_.LogFolder() + "Kiv.log"); }
    std::string Bin() const { return log_.Dir() + "bin/"; }

    TempLog log_;
    std::string run_;
    int raised_ = 0;
    bool raiseAnswer_ = true;
};

TEST_F(SingleInstance, SecondClientOfTheFolderAsksTheFirstAndEnds) {
    // The order of the two answers matters. The log keeps growing over both passes, so the pass
    // that expects no "refused the focus" has to run before the one that writes it.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        raiseAnswer_ = answer;
        raised_ = 0;
        ASSERT_FALSE(CheckSingleInstance());
        struct stat st {};
        ASSERT_EQ(stat((run_ + "/kiv").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        const pid_t pid = Child([&] { return CheckSingleInstance() ? 0 : 1; });
        // Wait does not serve the event loop, so the second client must be able to end without it.
        // The request is looked for afterwards, while LogShows runs the loop.
        EXPECT_EQ(Wait(pid), 0) << "the second client found the first";
        EXPECT_TRUE(LogShows("raise request from process " + std::to_string(pid))) << Log();
        EXPECT_EQ(raised_, 1);
        EXPECT_EQ(Log().find("refused the focus") != std::string::npos, !answer);
        // Gives the guard up so that the next pass can become the first client again.
        ReleaseSingleInstance();
    }
}

TEST_F(SingleInstance, ClientsOfOneDataFolderAreOneToo) {
    const std::string data = log_.Dir() + "data/", other = log_.Dir() + "other/";
    ASSERT_FALSE(CheckSingleInstance(data));
    EXPECT_NE(StandaloneInstanceName(data), StandaloneInstanceName(other));
    const pid_t same = Child([&] { return CheckSingleInstance(data) ? 0 : 1; });
    EXPECT_EQ(Wait(same), 0) << "the second client of the folder found the first";
    EXPECT_TRUE(LogShows("raise request from process " + std::to_string(same))) << Log();
    EXPECT_EQ(raised_, 1);
    // The other data folder has another instance name, so its client finds nobody and returns 1
    // although the first one still holds its guard.
    EXPECT_EQ(Wait(Child([&] { return CheckSingleInstance(other) ? 0 : 1; })), 1) << "another folder runs beside it";
}

TEST_F(SingleInstance, CopyOfTheFolderRunsBesideIt) {
    fs::create_directories(log_.Dir() + "copy");
    ASSERT_FALSE(CheckSingleInstance());
    EXPECT_EQ(SecondClient(log_.Dir() + "copy/"), 1);
    EXPECT_EQ(SecondClient(Bin()), 0);
}

TEST_F(SingleInstance, CrashedFirstClientBlocksNoStart) {
    // The pipe orders the two processes: the child writes one byte once it is the first client,
    // and the read below blocks until then. Without it the second client could start before the
    // guard is taken and become the first itself.
    platform::UniqueFd ready[2];
    ASSERT_TRUE(platform::OpenPipe(ready));
    const pid_t first = Child([&] {
        if (CheckSingleInstance()) return 2;
        platform::WriteAll(ready[1].Get(), "r", 1);
        for (;;) pause();
    });
    char c = 0;
    ASSERT_EQ(platform::ReadFull(ready[0].Get(), &c, 1), 1);
    // The first client only pauses and serves no events, yet the second one still recognises it
    // and ends with 0.
    EXPECT_EQ(SecondClient(Bin()), 0) << "the first one runs";
    kill(first, SIGKILL);
    // Waiting for the killed child also makes sure that it is gone, and its lock with it, before
    // this process tries to become the first client.
    EXPECT_EQ(Wait(first), 128 + SIGKILL);
    EXPECT_FALSE(CheckSingleInstance()) << "its lock died with it";
    // The socket it left was replaced: a second client reaches this one.
    const pid_t second = Child([&] { return CheckSingleInstance() ? 0 : 1; });
    EXPECT_EQ(Wait(second), 0);
    EXPECT_TRUE(LogShows("raise request from process " + std::to_string(second))) << Log();
}

// Written by the signal handler and polled by the test, hence atomic. The value -1 means that no
// signal has come yet; the test sends 3.
std::atomic<int> gSignalValue{-1};
std::atomic<pid_t> gSignalSender{0};
void RecordSignal(int, siginfo_t* info, void*) {
    gSignalValue = info->si_value.sival_int;
    gSignalSender = info->si_pid;
}

TEST_F(SingleInstance, HelpersSignalTheRunningClientOfTheFolder) {
    struct sigaction record {
    }, saved{};
    record.sa_sigaction = &RecordSignal;
    // SA_SIGINFO selects the handler with three arguments, which is how the sent value and the
    // sender's process id reach RecordSignal.
    record.sa_flags = SA_SIGINFO;
    sigemptyset(&record.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &record, &saved), 0);
    std::string folder;
    GetExeFolder(folder);
    const auto helper = [&] { return Wait(Child([&] { return SignalRunningInstance(folder, SIGUSR2, 3) ? 0 : 1; })); };
    EXPECT_EQ(helper(), 1) << "no client runs";
    EXPECT_EQ(gSignalValue.load(), -1);

    ASSERT_FALSE(CheckSingleInstance());
    const pid_t pid = Child([&] { return SignalRunningInstance(folder, SIGUSR2, 3) ? 0 : 1; });
    EXPECT_EQ(Wait(pid), 0);
    // Delivery may lag behind the helper's exit, so this polls up to 1000 times for at most about
    // 10 milliseconds each, roughly 10 seconds in all.
    for (int i = 0; i < 1000 && gSignalValue.load() < 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(gSignalValue.load(), 3);
    EXPECT_EQ(gSignalSender.load(), pid);
    EXPECT_EQ(Wait(Child([&] { return SignalRunningInstance(log_.Dir() + "other/", SIGUSR2, 3) ? 0 : 1; })), 1)
        << "another folder's client is no one";
    ReleaseSingleInstance();
    // A child that a library of this process forked while the guard was held shares its lock until
    // that child execs (the descriptor is close-on-exec), which on a loaded machine can take a
    // while: the guard must be free soon after, and without the release it never is.
    int after = helper();
    for (int i = 0; i < 100 && after != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = helper();
    }
    EXPECT_EQ(after, 1) << "the guard was given up";
    // The old action comes back only after the last helper. A helper that still finds the lock
    // held sends SIGUSR2 again, and its default action would end the test process.
    sigaction(SIGUSR2, &saved, nullptr);
}

TEST_F(SingleInstance, PeerOfAnotherUserIsRefused) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    ASSERT_FALSE(CheckSingleInstance());
    // Open the way to the socket, as a careless setup might: the peer's uid still stops it.
    for (const std::string& folder : {log_.Dir(), run_, run_ + "/kiv"}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const std::string socket = run_ + "/kiv/" + StandaloneInstanceName() + ".sock";
    ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
    const pid_t peer = Child([&] {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. The codes 3, 4 and 5 tell which step failed: the change of user, the
        // connection or the write.
        if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
        platform::UniqueFd fd = platform::OpenSocket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 4;
        const uint32_t request[3] = {0x0401, 0, 0};
        return platform::WriteAll(fd.Get(), request, sizeof request) ? 0 : 5;
    });
    // Connecting and writing succeed for the peer, so it ends with 0. The refusal happens on the
    // listening side and shows in the log and in the raise count, which stays 0.
    EXPECT_EQ(Wait(peer), 0);
    EXPECT_TRUE(LogShows("refused a connection of process " + std::to_string(peer) + " of uid 65534")) << Log();
    EXPECT_EQ(raised_, 0);
}

}  // namespace
}  // namespace kiv
