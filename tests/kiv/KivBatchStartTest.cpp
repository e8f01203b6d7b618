// The program started headless against kva, as a batch run would be: kva serves its demo database
// on loopback, the program runs with its home, XDG folders and temporary folder in a test folder,
// and the password comes through a pipe. What the program did is read from its exit code, its log
// lines (those of its own process id) and kva's log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../agent/KvaProcess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TRun {
    int exitCode = -1;
    std::string log;  // the program's log lines
};

std::string Utf16Le(const std::string& utf8) {
    std::u16string wide;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        wide.push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

class KivBatchStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kiv-batch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        for (const char* sub : {"home", "config", "cache", "state", "runtime", "tmp"})
            fs::create_directory(folder_ / sub);
        fs::permissions(folder_ / "runtime", fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Runs kiv with the arguments, the password (UTF-16 through the pipe) and TMPDIR.
    TRun Start(const std::vector<std::string>& arguments, const std::string& password, std::string tmp = {}) {
        if (tmp.empty()) tmp = (folder_ / "tmp").string();
        std::vector<std::string> env = {
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + (folder_ / "home").string(),
            "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
            "XDG_CACHE_HOME=" + (folder_ / "cache").string(),
            "XDG_STATE_HOME=" + (folder_ / "state").string(),
            "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
            "TMPDIR=" + tmp,
        };
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& mine : env) replaced = replaced || mine.rfind(name, 0) == 0;
            if (!replaced && name != "QT_QPA_PLATFORM=") env.push_back(entry);
        }
        std::vector<std::string> args = {KIV_BINARY_DIR "/bin/kiv"};
        args.insert(args.end(), arguments.begin(), arguments.end());

        int in[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        const std::string bytes = Utf16Le(password);
        if (spawned == 0 && !bytes.empty()) {
            [[maybe_unused]] ssize_t n = write(in[1], bytes.data(), bytes.size());
        }
        close(in[1]);
        TRun run;
        if (spawned != 0) return run;
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The log folder beside the program is shared by every run: only this process's lines.
        std::ifstream log(KIV_BINARY_DIR "/bin/log/kiv.log");
        const std::string mine = "[" + std::to_string(pid);
        for (std::string line; std::getline(log, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find(mine + ",") != std::string::npos || line.find(mine + "]") != std::string::npos)
                run.log += line + "\n";
        }
        return run;
    }

    std::vector<std::string> Login(const kva::test::KvaProcess& kva) const {
        return {"--batch", "--login", "--server", "127.0.0.1:" + std::to_string(kva.Port()),
                "--db",    "demo",    "--user",   "admin"};
    }

    fs::path folder_;
};

// Whether the texts stand in the log in this order.
::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = log.find(t, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << t << "\" missing or out of order";
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(KivBatchStart, LogsInRunsTheStagesAndEndsCleanly) {
    kva::test::KvaProcess::Settings settings;
    settings.logRequests = true;
    kva::test::KvaProcess kva(settings);
    const TRun run = Start(Login(kva), kva::test::kAdminPassword);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("Запуск 5.2.1205"), std::string::npos) << run.log;
    std::vector<std::string> stages;
    for (int s : {21, 25, 26, 30, 40, 50, 70, 80, 100, 110, 120, 130, 160, 165, 170, 180, 300})
        stages.push_back("mainStage:" + std::to_string(s) + "\n");
    stages.push_back("FinalizeKivoraKernel");
    stages.push_back("mainStage:310\n");
    stages.push_back("main exit");
    EXPECT_TRUE(InOrder(run.log, stages)) << run.log;
    EXPECT_EQ(run.log.find("exception mainStage"), std::string::npos) << run.log;
    EXPECT_TRUE(InOrder(kva.Log(), {"user 'admin' logged in", "request 5 node 12", "request 1 node 13",
                                    "request 10 node 13", "closed"}))
        << kva.Log();
}

TEST_F(KivBatchStart, AFailedStartEndsWithExitCodeOne) {
    kva::test::KvaProcess kva;
    kva::test::KvaProcess stopped;
    const std::vector<std::string> down = Login(stopped);
    stopped.Stop();
    std::vector<std::string> backup = Login(kva);
    backup.insert(backup.end(), {"--backup", "demo.bak", "--with-db", "12,15,x,3.0"});
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string password;
        std::string tmp;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"wrong password", Login(kva), "не тот пароль", {}, {"Login failed", "Kernel is not initialized exit"}},
        {"kva down", down, kva::test::kAdminPassword, {}, {"Login failed", "Kernel is not initialized exit"}},
        {"no temporary folder",
         Login(kva),
         kva::test::kAdminPassword,
         (folder_ / "missing").string(),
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
        const TRun run = Start(c.arguments, c.password, c.tmp);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(InOrder(run.log, c.lines)) << run.log;
        EXPECT_EQ(run.log.find("main exit"), std::string::npos) << run.log;
    }
    EXPECT_EQ(kva.Log().find("Пароль"), std::string::npos) << "no password reaches kva's log";
}

}  // namespace
