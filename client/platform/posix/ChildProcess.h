// A child process in place of the system's process objects: started with posix_spawn from an
// argument vector (never through a shell, so no argument is read as a command), with its
// standard input and output (and error) taken from descriptors the caller gives and nothing else
// inherited; watched and reaped by its owner. A child that is still running when its owner goes
// is killed and reaped, so that none outlives it unseen or stays a zombie.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kiv::platform {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts path with args (args[0] included) in folder (empty: this process's), the child's
    // descriptor 0 from input and 1 and 2 from output, with the default signal mask. false with
    // errno when it could not be started.
    bool Start(const std::string& path, const std::vector<std::string>& args, const std::string& folder, int input,
               int output);
    pid_t Pid() const noexcept { return pid_; }
    // Whether the child has been started and not reaped; one that has ended is reaped here.
    bool Running();
    // Waits up to ms for the child to end (it is reaped then); true when it has ended.
    bool WaitEnd(int ms);
    // SIGKILL, then reaped.
    void Kill();
    // The wait status of the reaped child.
    int Status() const noexcept { return status_; }

private:
    bool Reap(int options);

    pid_t pid_ = -1;
    int status_ = 0;
};

}  // namespace kiv::platform
