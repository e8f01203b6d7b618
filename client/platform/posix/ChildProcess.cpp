/*
 * Starts one child at a time and follows it through pid_, which is positive from a successful
 * Start until the child is reaped. Running, WaitEnd and Kill rely on Reap, the one place that
 * stores the wait status and resets pid_. Start overwrites pid_, so an earlier child has to be
 * reaped first, and Status describes an ending only after that reaping.
 */
#include "platform/posix/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/posix/PosixCalls.h"

extern char** environ;

namespace kiv::platform {

namespace {

// A process descriptor of pid, readable once it ends; invalid where the system has none.
UniqueFd ProcessFd(pid_t pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

}  // namespace

ChildProcess::~ChildProcess() {
    if (Running()) Kill();
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& args, const std::string& folder,
                         int input, int output) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // dup2 clears close-on-exec on the copies only: every other descriptor stays the parent's.
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives exec, so the child would otherwise keep blocking whatever the calling
    // thread blocks. The mask takes effect only with the flag set below.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        // posix_spawn returns its error number instead of setting errno.
        errno = result;
        return false;
    }
    pid_ = pid;
    status_ = 0;
    return true;
}

bool ChildProcess::Reap(int options) {
    int status = 0;
    const pid_t done = RetryOnEintr([&] { return ::waitpid(pid_, &status, options); });
    // With WNOHANG, waitpid returns 0 while the child runs, and pid_ has to stay for the next
    // look.
    if (done != pid_) return false;
    status_ = status;
    // After reaping, the system may give the number to another process; the reset keeps Kill from
    // signalling that one.
    pid_ = -1;
    return true;
}

bool ChildProcess::Running() { return pid_ > 0 && !Reap(WNOHANG); }

bool ChildProcess::WaitEnd(int ms) {
    if (!Running()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    UniqueFd process = ProcessFd(pid_);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (process) {
            pollfd p{process.Get(), POLLIN, 0};
            // The result is not needed: whatever ends the wait, Running decides below, and the
            // time left is worked out again from the fixed deadline.
            Poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        } else if (left > 0) {
            // Without process descriptors the end is looked for in slices.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 100)));
        }
        // Looked at before the deadline, so a child that ends during the last wait still counts as
        // ended.
        if (!Running()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

void ChildProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait without WNOHANG is for a child that is
    // already on its way out.
    Reap(0);
}

}  // namespace kiv::platform
