#include "kiv/startup/ClientLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/posix/PosixCalls.h"
#include "rtl/tools/Bugs.h"

extern char** environ;

namespace kiv {

namespace {

bool Excluded(const std::string& argument) {
    for (const char* option : {"--update", "--rootpath", "--login", "--server", "--db", "--user", "--password",
                               "--checkupdate", "--launch_node_by_id"})
        if (argument == option) return true;
    return false;
}

[[noreturn]] void StartFailed(const std::string& program, int error) {
    throw Exception("Не удалось запустить " + program + ": " + std::strerror(error));
}

// Wipes a text so that the password does not stay in freed memory.
void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

std::vector<std::string> RunNodeArguments(double runNodeID) {
    char id[64];
    std::snprintf(id, sizeof id, "%.0f", runNodeID);
    return {"--nologonscript", "1", "--launch_node_by_id", id};
}

std::string OwnProgramPath() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) throw Exception(std::string("Не удалось определить путь программы: ") + std::strerror(errno));
    path.resize(static_cast<size_t>(n));
    return path;
}

std::vector<std::string> ClientArguments(const std::vector<std::string>& own, const std::vector<std::string>& extra,
                                         const TClientConnection& connection) {
    std::vector<std::string> args;
    for (size_t i = 0; i < own.size(); ++i) {
        if (!Excluded(own[i])) {
            args.push_back(own[i]);
            continue;
        }
        if (i + 1 < own.size() && own[i + 1].rfind('-', 0) != 0) ++i;
    }
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(),
                {"--login", "--server", connection.server, "--db", connection.database, "--user", connection.user});
    if (connection.hasPassword) args.push_back("--password-stdin");
    return args;
}

void StartClientProcess(const std::string& program, const std::vector<std::string>& args, std::string* password) {
    int channel[2] = {-1, -1};
    if (password && pipe2(channel, O_CLOEXEC) != 0) StartFailed(program, errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (password)
        posix_spawn_file_actions_adddup2(&actions, channel[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing of this process beyond the three standard streams reaches the new one.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (password) close(channel[0]);
    if (rc != 0) {
        if (password) {
            close(channel[1]);
            Wipe(*password);
        }
        StartFailed(program, rc);
    }
    if (password) {
        std::string line = *password + "\n";
        Wipe(*password);
        // A new process that is already gone must not take this one with it by SIGPIPE; when it
        // closed its input it asks for the password itself.
        platform::WriteAllToPipe(channel[1], line.data(), line.size());
        Wipe(line);
        close(channel[1]);
    }
    // The new instance lives on its own; a thread of ours collects its exit.
    std::thread([pid] {
        int status = 0;
        platform::RetryOnEintr([&] { return waitpid(pid, &status, 0); });
    }).detach();
}

}  // namespace kiv
