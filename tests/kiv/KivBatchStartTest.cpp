// The program started headless against kva, as a batch run would be: kva serves its demo database
// on loopback and the program logs in as admin with the password through a pipe. What the program
// did is read from its exit code, its own log lines and kva's log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivProcess.h"

namespace {

using kiv::test::KivProcess;
using kiv::test::TKivRun;

// Whether the texts stand in the log in this order.
::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& texts) {
    // Moves forward only: each search starts where the previous match ended, so other lines may
    // stand between the texts, but a text listed twice must occur twice in the log.
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = log.find(t, at);
        // The first text not found ends the check. It may still stand earlier in the log, before
        // the previous match, hence the wording of the message.
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << t << "\" missing or out of order";
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(KivBatchStart, LogsInRunsTheStagesAndEndsCleanly) {
    kva::test::KvaProcess::Settings settings;
    // The "request N node M" lines checked at the end of this test come from kva's log, so kva is
    // started with request logging on.
    settings.arguments = {"--log-requests"};
    kva::test::KvaProcess kva(settings);
    KivProcess kiv;
    const TKivRun run = kiv.Run(KivProcess::BatchLogin(kva), kva::test::kAdminPassword);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("Запуск 5.2.1205"), std::string::npos) << run.log;
    std::vector<std::string> stages;
    // The closing newline keeps a stage from matching a longer number: without it "mainStage:30"
    // would also be found in "mainStage:300". Stages not listed here may appear in between.
    for (int s : {21, 25, 26, 30, 40, 50, 70, 80, 100, 110, 120, 130, 160, 165, 170, 180, 300})
        stages.push_back("mainStage:" + std::to_string(s) + "\n");
    stages.push_back("FinalizeKivoraKernel");
    stages.push_back("mainStage:310\n");
    stages.push_back("main exit");
    EXPECT_TRUE(InOrder(run.log, stages)) << run.log;
    // InOrder skips over lines it was not asked for, so an exception logged between two stages
    // needs a check of its own.
    EXPECT_EQ(run.log.find("exception mainStage"), std::string::npos) << run.log;
    EXPECT_TRUE(InOrder(kva.Log(), {"user 'admin' logged in", "request 5 node 12", "request 1 node 13",
                                    "request 10 node 13", "closed"}))
        << kva.Log();
}

// A failed batch still exits with code 0, so the reason can be read only from the log.
TEST(KivBatchStart, ABatchRunThatCannotGoOnLogsWhyAndTheProgramEndsCleanly) {
    kva::test::KvaProcess kva;
    KivProcess kiv;
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // The first case gets as far as looking for the node. The other two fail on the time: 13 has
    // no unit, and 600h is 36000 minutes, above the limit of 35791.
    const Case cases[] = {
        {{"--launchnode", "НЕТ_ТАКОГО", "--launchaction", "export"},
         "Batch failed whith error: Node with identifier \"НЕТ_ТАКОГО\" not found"},
        {{"--killtimeout", "13", "--launchnode", "X"},
         "Batch failed whith error: Не указаны единицы измерения для времени самоубийства (Пример: --killtimeout 13h "
         "или --killtimeout 13m)."},
        {{"--killtimeout", "600h", "--launchnode", "X"},
         "Batch failed whith error: Время самоубийства должно быть от 0 до 35791 минут (596 часов): 600h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> arguments = KivProcess::BatchLogin(kva);
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const TKivRun run = kiv.Run(arguments, kva::test::kAdminPassword);
        EXPECT_EQ(run.exitCode, 0) << run.log;
        // "batch end" and "main exit" after the error line show that the failure did not cut the
        // normal shutdown short.
        EXPECT_TRUE(InOrder(run.log, {"mainStage:180", "batch start", c.line, "batch end", "main exit"})) << run.log;
    }
}

TEST(KivBatchStart, AFailedStartEndsWithExitCodeOne) {
    kva::test::KvaProcess kva;
    KivProcess kiv;
    kva::test::KvaProcess stopped;
    // Taken while this second server still runs, so that the login names a server that did exist
    // and is gone once stopped.
    const std::vector<std::string> down = KivProcess::BatchLogin(stopped);
    stopped.Stop();
    std::vector<std::string> backup = KivProcess::BatchLogin(kva);
    // The list mixes good and bad ids on purpose: the log line expected below has nodes:12,15,3,
    // so x is dropped and 3.0 is read as 3.
    backup.insert(backup.end(), {"--backup", "demo.bak", "--with-db", "12,15,x,3.0"});
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string password;
        std::string tmp;
        std::vector<std::string> lines;
    };
    // The cases fail at different depths: the first two without a kernel, the third after stage
    // 70, the backup at stage 200.
    const Case cases[] = {
        {"wrong password",
         KivProcess::BatchLogin(kva),
         "не тот пароль",
         {},
         {"Exception: Неверное имя пользователя или неправильный пароль", "Kernel is not initialized exit"}},
        {"kva down",
         down,
         kva::test::kAdminPassword,
         {},
         {"Exception: Невозможно установить соединение с сервером", "Kernel is not initialized exit"}},
        {"no temporary folder",
         KivProcess::BatchLogin(kva),
         kva::test::kAdminPassword,
         (kiv.Folder() / "missing").string(),
         {"mainStage:70", "В системе отсутствует папка для временных файлов."}},
        // The backup needs a module library's exchange manager, which is not there.
        {"backup",
         backup,
         kva::test::kAdminPassword,
         {},
         {"mainStage:200", "RunBackup: demo.bak data:0 nodes:12,15,3", "exception mainStage:200",
          "Модуль для компонента exchange_manager не описан"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TKivRun run = kiv.Run(c.arguments, c.password, c.tmp);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(InOrder(run.log, c.lines)) << run.log;
        // "main exit" marks the orderly end, which a failed start must not reach.
        EXPECT_EQ(run.log.find("main exit"), std::string::npos) << run.log;
    }
    EXPECT_EQ(kva.Log().find("Пароль"), std::string::npos) << "no password reaches kva's log";
}

}  // namespace
