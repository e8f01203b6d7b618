// "--help" prints the usage text on standard output and ends with exit code 0 before anything
// starts: no log of a start, no login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivProcess.h"

namespace {

using kiv::test::KivProcess;
using kiv::test::TKivRun;

TEST(KivHelp, PrintsTheUsageAndDoesNotStart) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;  // a line of the text
        std::string absent;
    };
    const Case cases[] = {
        {{"--help"}, "--server  <сервер_приложений>     Задает сервер для подключения.\n", "[application]"},
        {{"--help", "ini"}, "name=<сервер_приложений>     Задает сервер для подключения.\n", "--server  "},
    };
    KivProcess kiv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        const TKivRun run = kiv.Run(c.arguments, "");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(c.absent), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\r'), std::string::npos);
        EXPECT_EQ(run.log.find("mainStage:21"), std::string::npos) << run.log;
    }
}

}  // namespace
