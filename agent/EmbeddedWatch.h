// When an embedded kva stops: its client writes the line "q" on the command pipe (kva's standard
// input), the pipe ends (the client is gone or dropped it), the client process ends, or a stop
// signal comes. A thread of its own watches all of them and then makes StopFd readable, which is
// what the server's loop waits on; the reason goes to kva's log.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

#include "platform/posix/UniqueFd.h"

namespace kva {

class AgentLog;

class EmbeddedWatch {
public:
    // commandFd: read by lines; clientPid 0: no process is watched; signalFd: a signalfd.
    EmbeddedWatch(int commandFd, pid_t clientPid, int signalFd, AgentLog& log);
    EmbeddedWatch(const EmbeddedWatch&) = delete;
    EmbeddedWatch& operator=(const EmbeddedWatch&) = delete;
    ~EmbeddedWatch();

    int StopFd() const noexcept { return stop_.Get(); }

private:
    void Run();
    // Whether the command text holds a line that asks kva to stop.
    static bool HasStopLine(const std::string& text);

    int commandFd_;
    pid_t clientPid_;
    int signalFd_;
    AgentLog& log_;
    kiv::platform::UniqueFd client_;  // pidfd of the client, when the system has them
    kiv::platform::UniqueFd stop_;    // eventfd
    kiv::platform::UniqueFd quit_;    // eventfd: the destructor ends the thread
    std::thread thread_;
};

}  // namespace kva
