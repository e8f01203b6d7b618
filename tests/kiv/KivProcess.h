// Runs the program kiv as a headless batch start would: its home, XDG folders and temporary folder
// in a folder of its own, the offscreen platform, and the password through a pipe (UTF-16, as the
// program reads a piped password). What it did is its exit code and the lines of its log that its
// own process wrote (the log folder beside the program is shared by every run).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../agent/KvaProcess.h"
#include "../support/TestPaths.h"

namespace kiv::test {

struct TKivRun {
    int exitCode = -1;
    std::string log;  // the program's own log lines
    std::string out;  // what it wrote to its standard output
};

inline std::string Utf16Le(const std::string& utf8) {
    std::u16string wide;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        size_t n = 1;
        if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        wide.push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

class KivProcess {
public:
    KivProcess() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv-run-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        for (const char* sub : {"home", "config", "cache", "state", "runtime", "tmp"})
            std::filesystem::create_directory(folder_ / sub);
        std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all);
    }
    KivProcess(const KivProcess&) = delete;
    KivProcess& operator=(const KivProcess&) = delete;
    ~KivProcess() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::filesystem::path& Folder() const { return folder_; }
    // The program to run (an installation's copy); the build's own by default.
    void SetProgram(std::string program) { program_ = std::move(program); }

    // "--batch --login" against kva's demo database as admin.
    static std::vector<std::string> BatchLogin(const kva::test::KvaProcess& kva) {
        return {"--batch", "--login", "--server", "127.0.0.1:" + std::to_string(kva.Port()),
                "--db",    "demo",    "--user",   "admin"};
    }

    // Runs kiv to its end; tmp replaces the temporary folder when not empty.
    TKivRun Run(const std::vector<std::string>& arguments, const std::string& password, std::string tmp = {}) const {
        const pid_t pid = Start(arguments, password, std::move(tmp));
        TKivRun run;
        if (pid <= 0) return run;
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        {
            std::ifstream out(Folder() / "stdout", std::ios::binary);
            run.out.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
        }
        run.log = OwnLog(pid, (std::filesystem::path(program_).parent_path() / "log/kiv.log").string());
        return run;
    }

    // Starts kiv and leaves it running; its process id, -1 when it could not be started.
    pid_t Start(const std::vector<std::string>& arguments, const std::string& password, std::string tmp = {}) const {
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
            if (!replaced) env.push_back(entry);
        }
        std::vector<std::string> args = {program_};
        args.insert(args.end(), arguments.begin(), arguments.end());

        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        const std::string outFile = (folder_ / "stdout").string();
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
        return spawned == 0 ? pid : -1;
    }

    // Waits until the process's own log lines hold text, at most timeout; its lines then.
    static std::string AwaitOwnLog(pid_t pid, const std::string& text, std::chrono::seconds timeout,
                                   const std::string& logFile = kivtest::ProgramDir() + "/log/kiv.log") {
        const auto until = std::chrono::steady_clock::now() + timeout;
        std::string log;
        for (;;) {
            log = OwnLog(pid, logFile);
            if (log.find(text) != std::string::npos || std::chrono::steady_clock::now() > until) return log;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The lines of the program's log that process pid wrote.
    static std::string OwnLog(pid_t pid, const std::string& logFile = kivtest::ProgramDir() + "/log/kiv.log") {
        std::string own;
        std::ifstream log(logFile);
        // The program's own lines pad the process id to four places, the network library's do not.
        const std::string id = std::to_string(pid);
        const std::string padded = std::string(id.size() < 4 ? 4 - id.size() : 0, ' ') + id;
        for (std::string line; std::getline(log, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (const std::string& mine : {"[" + id, "[" + padded})
                if (line.find(mine + ",") != std::string::npos || line.find(mine + "]") != std::string::npos) {
                    own += line + "\n";
                    break;
                }
        }
        return own;
    }

private:
    std::filesystem::path folder_;
    std::string program_ = kivtest::ProgramDir() + "/kiv";
};

}  // namespace kiv::test
