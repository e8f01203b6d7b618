#include "kiv/startup/ClientLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/posix/PosixCalls.h"
#include "platform/text/CodePages.h"

extern char** environ;

namespace kiv {

namespace {

[[noreturn]] void StartFailed(const std::string& program, int error) {
    throw EProcessStartFailed("Не удалось запустить " + program + ": " + std::strerror(error), error);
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

bool TProcessEnd::Ended() {
    std::lock_guard lock(mutex_);
    return done_;
}

bool TProcessEnd::WaitFor(int ms) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
}

int TProcessEnd::Status() {
    std::lock_guard lock(mutex_);
    return status_;
}

int TProcessEnd::Error() {
    std::lock_guard lock(mutex_);
    return error_;
}

void TProcessEnd::SetEnded(int status, int error) {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        status_ = status;
        error_ = error;
    }
    ended_.notify_all();
}

// Only the child's standard input is inherited of the pipe: both ends are close-on-exec in this
// process, and the parent closes them.
std::shared_ptr<TProcessEnd> StartProcess(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& folder, std::string* input) {
    int channel[2] = {-1, -1};
    if (input && pipe2(channel, O_CLOEXEC) != 0) {
        Wipe(*input);
        StartFailed(program, errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, channel[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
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
    if (input) close(channel[0]);
    if (rc != 0) {
        if (input) {
            close(channel[1]);
            Wipe(*input);
        }
        StartFailed(program, rc);
    }
    if (input) {
        // A new process that is already gone must not take this one with it by SIGPIPE; when it
        // closed its input it asks for the password itself.
        platform::WriteAllToPipe(channel[1], input->data(), input->size());
        Wipe(*input);
        close(channel[1]);
    }
    // The new process lives on its own; a thread of ours collects its exit.
    auto end = std::make_shared<TProcessEnd>(pid);
    std::thread([end] {
        int status = 0;
        const pid_t collected = platform::RetryOnEintr([&] { return waitpid(end->Pid(), &status, 0); });
        end->SetEnded(status, collected < 0 ? errno : 0);
    }).detach();
    return end;
}

void StartClientProcess(const std::string& program, const std::vector<std::string>& args, std::string* password) {
    if (!password) {
        StartProcess(program, args, {}, nullptr);
        return;
    }
    std::string line = *password + "\n";
    Wipe(*password);
    StartProcess(program, args, {}, &line);
}

int StartClientWithPasswordPipe(const std::string& program, const std::vector<std::string>& args,
                                std::string& password) {
    const std::u16string wide = platform::Utf8ToUtf16(password);
    Wipe(password);
    std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
    volatile char16_t* w = const_cast<char16_t*>(wide.data());
    for (size_t i = 0; i < wide.size(); ++i) w[i] = 0;
    return StartProcess(program, args, {}, &bytes)->Pid();
}

}  // namespace kiv
