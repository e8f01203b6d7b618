// The program's interactive start against kva: the stored start content is asked for first
// (request 116), then the start node named on the command line is confirmed by number (request 1);
// the program's own modules have no command 1 for a folder, and a start node named on the command
// line raises what it cannot run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "KivProcess.h"

namespace {

using kiv::test::KivProcess;

TEST(KivStartContent, StoredContentFirstThenTheNumberedStartNodeAndItsCommand) {
    kva::test::KvaProcess kva(kva::test::KvaProcess::Settings{true, {}, {"--log-requests"}});
    KivProcess kiv;
    const pid_t pid = kiv.Start({"--login", "--server", "127.0.0.1:" + std::to_string(kva.Port()), "--db", "demo",
                                 "--user", "admin", "--start_node", "105", "--start_action", "1"},
                                kva::test::kAdminPassword);
    ASSERT_GT(pid, 0);
    const std::string own = KivProcess::AwaitOwnLog(pid, "Команда 1 не найдена", std::chrono::seconds(120));
    EXPECT_NE(own.find("Exception: Команда 1 не найдена"), std::string::npos) << own;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);

    const std::string log = kva.Log();
    const size_t content = log.find("request 116 node 30");
    ASSERT_NE(content, std::string::npos) << log;
    const size_t confirmed = log.find("request 1 node 105", content);
    EXPECT_NE(confirmed, std::string::npos) << log;
    // A number that request 1 confirms needs no identifier lookup.
    EXPECT_EQ(log.find("request 18 ", content), std::string::npos) << log;
}

}  // namespace
