// When kva stops serving: a stop signal comes, the process it serves for is gone, or (embedded) its
// client writes the line "q" on the command pipe (kva's standard input) or the pipe ends. A thread
// of its own watches all of them and then makes StopFd readable, which is what the server's loop
// waits on, so every way out is the same clean shutdown as SIGTERM's; the reason goes to kva's log.
//
// The process is watched by its process descriptor, which becomes readable when the whole process
// has ended. A parent-death signal (PR_SET_PDEATHSIG) would not do: it comes when the *thread* that
// started kva ends, and the client's embedded launcher may start kva on a connect thread, a test on
// any thread of its own, long before their process ends. For a parent the descriptor is opened
// first and kva's parent looked at after it: a parent already gone has left kva to another one,
// and then kva stops at once (the descriptor might be of a new process with the old number).
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

#include "platform/posix/UniqueFd.h"

namespace kva {

class AgentLog;

class ShutdownWatch {
public:
    // The process whose end stops kva: the embedded agent's client, or the parent of a kva served
    // for a process that started it.
    struct Watched {
        pid_t pid = 0;  // 0: none
        bool parent = false;
    };
    // commandFd: read by lines, -1: none; signalFd: a signalfd.
    ShutdownWatch(int commandFd, Watched process, int signalFd, AgentLog& log);
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;
    ~ShutdownWatch();

    int StopFd() const noexcept { return stop_.Get(); }

private:
    void Run();
    // Whether the watched process is gone, asked without its descriptor.
    bool Gone() const;
    // Whether the command text holds a line that asks kva to stop.
    static bool HasStopLine(const std::string& text);

    int commandFd_;
    Watched process_;
    int signalFd_;
    AgentLog& log_;
    kiv::platform::UniqueFd pidFd_;  // of the watched process, when the system has them
    kiv::platform::UniqueFd stop_;   // eventfd
    kiv::platform::UniqueFd quit_;   // eventfd: the destructor ends the thread
    std::thread thread_;
};

}  // namespace kva
