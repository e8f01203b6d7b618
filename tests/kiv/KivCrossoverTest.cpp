// Two clients of one user in one runtime folder, against kva: a start with "--crossover" hands its
// node over to the running client of the same program and server and ends, the running one shows
// the node; with another server text nobody takes it. Two equal command lines: the second takes an
// identity of its own, the first keeps the default.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "KivProcess.h"

namespace {

using kiv::test::KivProcess;

class KivCrossover : public ::testing::Test {
protected:
    void TearDown() override {
        for (pid_t pid : running) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    std::vector<std::string> Login() const {
        return {"--login", "--server", server, "--db", "demo", "--user", "admin"};
    }
    // A client started with the arguments and up to its interactive run.
    pid_t StartClient(const std::vector<std::string>& args) {
        const pid_t pid = kiv.Start(args, kva::test::kAdminPassword);
        EXPECT_GT(pid, 0);
        running.push_back(pid);
        const std::string own = KivProcess::AwaitOwnLog(pid, "mainStage:210", std::chrono::seconds(120));
        EXPECT_NE(own.find("mainStage:210"), std::string::npos) << own;
        return pid;
    }

    kva::test::KvaProcess kva{kva::test::KvaProcess::Settings{true, {}, {"--log-requests"}}};
    KivProcess kiv;
    const std::string server = "127.0.0.1:" + std::to_string(kva.Port());
    std::vector<pid_t> running;
};

TEST_F(KivCrossover, TheRunningClientShowsTheHandedOverNode) {
    const pid_t first = StartClient(Login());
    const size_t before = kva.Log().size();

    const kiv::test::TKivRun handed = kiv.Run({"--crossover", "--server", server, "--crossnode", "107"}, "");
    EXPECT_EQ(handed.exitCode, 0);
    EXPECT_NE(handed.log.find("crossover handle "), std::string::npos) << handed.log;
    // The handing process never got as far as a kernel of its own.
    EXPECT_EQ(handed.log.find("mainStage:110"), std::string::npos) << handed.log;
    const std::string shown = kva.Log().substr(before);
    EXPECT_NE(shown.find("node 107"), std::string::npos) << shown;
    EXPECT_EQ(KivProcess::OwnLog(first).find("crossover: refused"), std::string::npos);
}

TEST_F(KivCrossover, AnotherServerTextStartsOnItsOwn) {
    StartClient(Login());
    // Another server text: the start goes on (and here ends at the help page instead of a login).
    const kiv::test::TKivRun alone = kiv.Run({"--crossover", "--server", "LOCALHOST", "--crossnode", "107", "-?"}, "");
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_EQ(alone.log.find("crossover handle "), std::string::npos) << alone.log;
    EXPECT_NE(alone.log.find("mainStage:50"), std::string::npos) << alone.log;
}

TEST_F(KivCrossover, TheSecondOfTwoEqualCommandLinesTakesAnIdentityOfItsOwn) {
    const pid_t first = StartClient(Login());
    const pid_t second = StartClient(Login());
    const std::string secondLog = KivProcess::OwnLog(second);
    char identity[128];
    std::snprintf(identity, sizeof identity,
                  "SetCurrentProcessExplicitAppUserModelID = Norvane.Quorvel.Client.Uniq%08X",
                  static_cast<unsigned>(second));
    EXPECT_NE(secondLog.find("there is other process(es) with same commandline and default AppUserModelID"),
              std::string::npos)
        << secondLog;
    EXPECT_NE(secondLog.find(identity), std::string::npos) << secondLog;
    EXPECT_EQ(KivProcess::OwnLog(first).find("SetCurrentProcessExplicitAppUserModelID"), std::string::npos);
    // One character more: the default identity again.
    std::vector<std::string> other = Login();
    other.push_back("--verbose");
    const pid_t third = StartClient(other);
    EXPECT_EQ(KivProcess::OwnLog(third).find("SetCurrentProcessExplicitAppUserModelID"), std::string::npos);
}

}  // namespace
