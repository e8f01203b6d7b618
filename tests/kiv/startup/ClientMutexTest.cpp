// The client-running mutex across processes: this program runs itself again as a second client.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kiv/login/LoginConnect.h"
#include "kiv/startup/cvar.h"

extern char** environ;

namespace kiv {
namespace {

namespace fs = std::filesystem;

// The second client: 0 when it saw the first and turned the update off.
const int secondClient = [] {
    if (!std::getenv("KIV_SECOND_CLIENT")) return 0;
    application.auto_update.int_val = 1;
    CreateClientMutex();
    _exit(AnotherClientRunning() && application.auto_update.int_val == 0 && application.auto_update.strVal == "0" ? 0
                                                                                                                  : 1);
}();

TEST(ClientMutex, NameOfTheProgramAndTheHashOfItsPath) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/opt/kiv/Kiv", "Kiv284012177"},
        {"\"/opt/kiv/Kiv\"", "Kiv284012177"},  // quotes go
        {"/OPT/KIV/Kiv", "Kiv284012177"},      // the case of the path does not count
        {"/opt/Клиент/kiv", "kiv2585293017"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientMutexName(c.path), c.name) << c.path;
}

TEST(ClientMutex, ASecondClientOfTheInstallationTurnsTheUpdateOff) {
    char pattern[] = "/tmp/kiv-mutex-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    application.auto_update.int_val = 1;
    CreateClientMutex();
    EXPECT_FALSE(AnotherClientRunning());
    EXPECT_EQ(application.auto_update.int_val, 1);

    const std::string self = fs::read_symlink("/proc/self/exe");
    std::vector<std::string> env = {"KIV_SECOND_CLIENT=1", "XDG_RUNTIME_DIR=" + dir};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = self;
    char* argv[] = {arg0.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kiv
