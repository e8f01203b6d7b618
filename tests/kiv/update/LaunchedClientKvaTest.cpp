// A new client started as the metabase module starts one: the line of BuildClientCommandLine, the
// password through the pipe. The started program logs in to kva with it, and its command line, as
// every local user can read it in /proc, holds no password.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../agent/KvaProcess.h"
#include "../../rtl/tools/TempLog.h"
#include "../../support/TestPaths.h"
#include "kiv/startup/ClientLauncher.h"
#include "kiv/startup/cvar.h"
#include "kiv/update/ClientCommandLine.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// The child's surroundings in a folder of the test; the test's own are put back afterwards.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::string& folder) {
        for (const char* sub : {"home", "config", "cache", "state", "runtime", "tmp"})
            fs::create_directory(folder + sub);
        fs::permissions(folder + "runtime", fs::perms::owner_all);
        Set("HOME", folder + "home");
        Set("XDG_CONFIG_HOME", folder + "config");
        Set("XDG_CACHE_HOME", folder + "cache");
        Set("XDG_STATE_HOME", folder + "state");
        Set("XDG_RUNTIME_DIR", folder + "runtime");
        Set("TMPDIR", folder + "tmp");
        Set("QT_QPA_PLATFORM", "offscreen");
    }
    ~ChildEnvironment() {
        for (const auto& [name, value] : saved_)
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
    }

private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = getenv(name.c_str());
        saved_[name] = {old != nullptr, old ? old : ""};
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

std::vector<std::string> CommandLineOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> parts;
    for (std::string part; std::getline(in, part, '\0');) parts.push_back(part);
    return parts;
}

// Neither reaped nor a zombie.
bool Alive(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

// Waits up to a minute (a sanitized program starts slowly) for what the condition checks.
template <class F>
bool WaitFor(F condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

TEST(LaunchedClientKva, LogsInWithThePipesPasswordWhichNoCommandLineShows) {
    kva::test::KvaProcess::Settings settings;
    settings.arguments = {"--log-requests"};
    kva::test::KvaProcess kva(settings);
    test::TempLog log;
    // The installation's program as the running one is named: kiv beside the network library.
    fs::create_symlink((kivtest::ProgramDir() + "/kiv"), log.Dir() + "bin/kiv");
    TLogEnvironment environment = log.Environment();
    environment.programPath = log.Dir() + "bin/kiv";
    SetLogEnvironment(environment);
    ChildEnvironment child(log.Dir());

    TakeCommandLine(0, nullptr);
    server.name.strVal = "127.0.0.1:" + std::to_string(kva.Port());
    database.name.strVal = "demo";
    database.user.strVal = "admin";
    const std::string secret = kva::test::kAdminPassword;
    const TClientCommandLine line = BuildClientCommandLine({"--nologonscript", "1"});
    EXPECT_EQ(line.text.find(secret), std::string::npos);

    std::string password = secret;
    const int pid = StartClientWithPasswordPipe(line.program, line.arguments, password);
    ASSERT_GT(pid, 0);
    // Whatever the test finds, the client it started ends with it.
    struct TEndChild {
        int pid;
        ~TEndChild() { kill(pid, SIGKILL); }
    } endChild{pid};
    EXPECT_TRUE(password.empty());
    const bool loggedIn =
        WaitFor([&] { return kva.Log().find("user 'admin' logged in") != std::string::npos || !Alive(pid); });
    const std::vector<std::string> seen = CommandLineOf(pid);
    EXPECT_TRUE(loggedIn && kva.Log().find("user 'admin' logged in") != std::string::npos) << kva.Log();
    ASSERT_FALSE(seen.empty()) << "the new client ended early";
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), line.arguments);
    for (const std::string& part : seen) EXPECT_EQ(part.find(secret), std::string::npos) << part;

    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists("/proc/" + std::to_string(pid)); })) << "the child was reaped";
    server.name.strVal.clear();
    database.name.strVal.clear();
    database.user.strVal.clear();
}

}  // namespace
}  // namespace kiv
