// The dump asked of a running client by SIGUSR1: the program logged in to kva and serving its
// event loop writes one dump into its log and its requests into a request file, and goes on running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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
    log = KivProcess::AwaitOwnLog(pid, "RQL file: ", std::chrono::seconds(60));
    EXPECT_EQ(kiv::test::Count(log, "+++++++ gui call stack +++++++"), 1u) << log;
    EXPECT_EQ(kiv::test::Count(log, "+++++++ requests +++++++"), 1u) << log;
    EXPECT_EQ(log.find("mtd dump"), std::string::npos) << "SIGUSR1 asks for the plain dump";
    // The requests also go into a request file beside the log: a ZIP archive of its own.
    const size_t named = log.find("RQL file: ");
    ASSERT_NE(named, std::string::npos) << log;
    const size_t from = named + 10;
    const std::string rql = log.substr(from, log.find_first_of("\r\n", from) - from);
    std::ifstream file(rql, std::ios::binary);
    char magic[2] = {};
    EXPECT_TRUE(file.read(magic, 2) && magic[0] == 'P' && magic[1] == 'K') << rql;
    std::remove(rql.c_str());

    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the client goes on running";
    // Asked to end, it ends in order.
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
