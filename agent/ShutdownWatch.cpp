#include "agent/ShutdownWatch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "agent/AgentLog.h"
#include "platform/posix/PosixCalls.h"

namespace kva {
namespace {

// How often the process is looked at when the system has no process descriptors.
constexpr int kProcessPollMs = 1000;
// The most command text kept while no line ends (a client writes only "q").
constexpr size_t kMaxCommandText = 4096;

void Signal(int eventFd) {
    const uint64_t one = 1;
    kiv::platform::WriteAll(eventFd, &one, sizeof one);
}

}  // namespace

ShutdownWatch::ShutdownWatch(int commandFd, Watched process, int signalFd, AgentLog& log)
    : commandFd_(commandFd),
      process_(process),
      signalFd_(signalFd),
      log_(log),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      quit_(::eventfd(0, EFD_CLOEXEC)) {
    if (process_.pid > 0) pidFd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, process_.pid, 0)));
    thread_ = std::thread([this] { Run(); });
}

ShutdownWatch::~ShutdownWatch() {
    Signal(quit_.Get());
    thread_.join();
}

bool ShutdownWatch::Gone() const {
    if (process_.parent) return ::getppid() != process_.pid;
    return ::kill(process_.pid, 0) != 0 && errno == ESRCH;
}

bool ShutdownWatch::HasStopLine(const std::string& text) {
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "q") return true;
        start = end + 1;
    }
}

void ShutdownWatch::Run() {
    std::string commands;
    const bool pollsProcess = process_.pid > 0 && !pidFd_;
    const std::string gone = std::string(process_.parent ? "the parent" : "the client") + " process " +
                             std::to_string(process_.pid) + " is gone";
    // The parent is looked at after its descriptor was opened (see the header).
    std::string reason = process_.parent && Gone() ? gone : std::string();
    while (reason.empty()) {
        pollfd fds[4] = {{quit_.Get(), POLLIN, 0}, {commandFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}, {-1, POLLIN, 0}};
        fds[3].fd = pidFd_.Get();
        if (kiv::platform::Poll(fds, 4, pollsProcess ? kProcessPollMs : -1) < 0) {
            reason = "the watch failed";
            break;
        }
        if (fds[0].revents) return;
        if (fds[1].revents) {
            char buffer[256];
            const ssize_t n = kiv::platform::ReadSome(commandFd_, buffer, sizeof buffer);
            if (n <= 0) {
                reason = "the command pipe ended";
            } else {
                commands.append(buffer, static_cast<size_t>(n));
                if (HasStopLine(commands)) reason = "the client asked kva to stop";
                const size_t last = commands.rfind('\n');
                if (last != std::string::npos) commands.erase(0, last + 1);
                if (commands.size() > kMaxCommandText) commands.clear();
            }
        }
        if (fds[2].revents) reason = "a stop signal came";
        if (fds[3].revents || (pollsProcess && Gone())) reason = gone;
    }
    log_.Write(AgentLog::kInfo, "stopping: " + reason);
    Signal(stop_.Get());
}

}  // namespace kva
