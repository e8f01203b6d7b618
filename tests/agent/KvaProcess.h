// Starts the kva executable for a test: a demo database made by kva itself in a temporary folder,
// then kva serving it on a free loopback port; stopped (and the folder removed) when the object
// goes. No kva process outlives it: a kva that ignores SIGTERM is killed, and one whose test
// process ends without stopping it (an abort, a crash) stops as its parent is gone.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/TestPaths.h"
#include "rtl/intf/net/AgentDatabase.h"

extern char** environ;

namespace kva::test {

inline std::string KvaPath() { return kivtest::ProgramDir() + "/kva"; }

inline constexpr char kAdminPassword[] = "Пароль-админа 1";
inline constexpr char kUserPassword[] = "user secret";
// The users the agreement demo (--demo-agreement) adds, with their passwords in the order kva
// reads them after the two above.
inline constexpr std::pair<const char*, const char*> kAgreementUsers[] = {
    {"lawyer", "юрист пароль"}, {"accountant", "acc-Secret 7"}, {"chief", "шеф 2026"}};

// A demo user's password (the administrator's for any other name).
inline std::string DemoPassword(const std::string& user) {
    if (user == "user") return kUserPassword;
    for (const auto& [name, password] : kAgreementUsers)
        if (user == name) return password;
    return kAdminPassword;
}

// Runs argv with text on its standard input; its exit status, or -1. With output, its standard
// output is collected there.
inline int RunWithInput(const std::vector<std::string>& args, const std::string& input, std::string* output = nullptr) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    int out[2] = {-1, -1};
    if (output && pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (output) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (spawned == 0 && !input.empty()) {
        [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
    }
    close(in[1]);
    if (output) {
        close(out[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output->append(buffer, static_cast<size_t>(n));
        close(out[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class KvaProcess {
public:
    struct Settings {
        bool testCommands = true;
        std::vector<std::string> environment;  // NAME=VALUE, in place of this process's NAME
        std::vector<std::string> arguments;    // added to kva's command line
    };

    KvaProcess() : KvaProcess(Settings{}) {}
    // demoArguments are added to the command line that makes the demo database.
    explicit KvaProcess(const Settings& settings, const std::vector<std::string>& demoArguments = {}) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kva-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        db_ = folder_ + "/demo" + std::string(kiv::kAgentDatabaseSuffix);
        log_ = folder_ + "/kva.log";
        std::vector<std::string> demo{KvaPath(), "--init-demo", db_};
        demo.insert(demo.end(), demoArguments.begin(), demoArguments.end());
        std::string passwords = std::string(kAdminPassword) + "\n" + kUserPassword + "\n";
        if (std::find(demoArguments.begin(), demoArguments.end(), "--demo-agreement") != demoArguments.end())
            for (const auto& [name, password] : kAgreementUsers) passwords += std::string(password) + "\n";
        if (RunWithInput(demo, passwords, &demoOutput_) != 0) {
            throw std::runtime_error("kva --init-demo failed");
        }
        Start(settings);
    }
    KvaProcess(const KvaProcess&) = delete;
    KvaProcess& operator=(const KvaProcess&) = delete;
    ~KvaProcess() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Database() const { return db_; }
    // The number of the line "name:N" that making the demo printed, or 0.
    double DemoValue(const std::string& name) const {
        const std::string key = "\n" + name + ":";
        const std::string text = "\n" + demoOutput_;
        const size_t at = text.find(key);
        return at == std::string::npos ? 0 : std::strtod(text.c_str() + at + key.size(), nullptr);
    }
    std::string Log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Whether kva still runs (it has not crashed or ended).
    bool Alive() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = status;
            pid_ = -1;
            return false;
        }
        return true;
    }
    // A figure of /proc/<pid>/status in KiB ("VmRSS", "VmHWM").
    long StatusKib(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
        return -1;
    }
    // SIGTERM, then up to 20 s for a clean exit; the exit status (-1 when it had to be killed).
    int Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    status = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            exitStatus_ = status;
            pid_ = -1;
        }
        if (exitStatus_ == -1 || !WIFEXITED(exitStatus_)) return -1;
        return WEXITSTATUS(exitStatus_);
    }

    // Ends kva at once, as a crash would (no clean shutdown).
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, &exitStatus_, 0);
        pid_ = -1;
    }
    // Starts kva again on the same port and database.
    void Restart() {
        Stop();
        Start(Settings{}, port_);
    }

private:
    void Start(const Settings& settings, uint16_t port = 0) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args = {KvaPath(), "--db", db_, "--port", std::to_string(port), "--log", log_};
        // A test that ends without stopping kva (an abort, a crash) takes it along.
        args.insert(args.end(), {"--parent-pid", std::to_string(getpid())});
        if (settings.testCommands) args.push_back("--test-commands");
        // Suites log in with wrong passwords on purpose, all from one address: the growing delay
        // after failed logins stays short for them (a suite of its own gives kva its own).
        args.insert(args.end(), {"--login-delay-ms", "1,20"});
        args.insert(args.end(), settings.arguments.begin(), settings.arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The settings' variables replace this process's of the same name.
        std::vector<std::string> env = settings.environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& mine : settings.environment) replaced = replaced || mine.rfind(name, 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            throw std::runtime_error("kva could not be started");
        }
        // The port line, within 30 s.
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        const size_t at = line.find("client-port:");
        if (at == std::string::npos) {
            Stop();
            throw std::runtime_error("kva gave no port: " + line);
        }
        port_ = static_cast<uint16_t>(std::strtoul(line.c_str() + at + 12, nullptr, 10));
    }

    std::string folder_;
    std::string db_;
    std::string log_;
    std::string demoOutput_;  // what making the demo printed
    pid_t pid_ = -1;
    int exitStatus_ = 0;
    uint16_t port_ = 0;
};

}  // namespace kva::test
