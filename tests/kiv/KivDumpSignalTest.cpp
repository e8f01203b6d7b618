// The dump asked of a running client by SIGUSR1: the program logged in to kva and serving its
// event loop writes one dump into its log, and goes on running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../rtl/tools/TempLog.h"
#include "KivProcess.h"

namespace {

using kiv::test::KivProcess;

TEST(KivDumpSignal, ARunningClientWritesOneDumpAndGoesOn) {
    kva::test::KvaProcess kva;
    KivProcess kiv;
    const std::vector<std::string> login = {
        "--login", "--server", "127.0.0.1:" + std::to_string(kva.Port()), "--db", "demo", "--user", "admin"};
    const pid_t pid = kiv.Start(login, kva::test::kAdminPassword);
    ASSERT_GT(pid, 0);
    std::string log = KivProcess::AwaitOwnLog(pid, "mainStage:210", std::chrono::seconds(120));
    ASSERT_NE(log.find("mainStage:210"), std::string::npos) << "the client runs its event loop\n" << log;

    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    log = KivProcess::AwaitOwnLog(pid, "the request file (.rql) is not written", std::chrono::seconds(60));
    EXPECT_EQ(kiv::test::Count(log, "+++++++ gui call stack +++++++"), 1u) << log;
    EXPECT_EQ(kiv::test::Count(log, "+++++++ requests +++++++"), 1u) << log;
    EXPECT_EQ(log.find("mtd dump"), std::string::npos) << "SIGUSR1 asks for the plain dump";
    EXPECT_NE(log.find("the request file (.rql) is not written"), std::string::npos) << log;

    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the client goes on running";
    // Asked to end, it ends in order.
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
