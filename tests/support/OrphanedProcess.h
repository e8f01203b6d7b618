// A process whose parent ends without stopping it, as a crashed parent would: a fork of this test
// starts it (start gives its pid, and a text for the test), hands both over and, when the test
// lets go, ends with _exit, nothing cleaned up, leaving the process to the system. The test holds
// a process descriptor of it from before its parent ends, so it sees the process end although the
// process is no child of its own; one that still runs when the object goes is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace kivtest {

// Whether the process of the descriptor ends within ms (it is not reaped).
inline bool EndsWithin(int pidFd, int ms) {
    pollfd p{pidFd, POLLIN, 0};
    return pidFd >= 0 && poll(&p, 1, ms) == 1;
}

class OrphanedProcess {
public:
    // start runs in the fork: the started process's pid (<= 0: none), text what the test is told.
    explicit OrphanedProcess(const std::function<pid_t(std::string& text)>& start) {
        int report[2], hold[2];
        if (pipe2(report, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        parent_ = fork();
        if (parent_ < 0) throw std::runtime_error("no fork");
        if (parent_ == 0) {
            close(report[0]);
            close(hold[1]);
            std::string text;
            pid_t pid = -1;
            try {
                pid = start(text);
            } catch (const std::exception& e) {
                text = e.what();
            }
            const std::string message = std::to_string(pid) + "\n" + text;
            for (size_t at = 0; at < message.size();) {
                const ssize_t n = write(report[1], message.data() + at, message.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            close(report[1]);
            char c = 0;
            while (read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(report[1]);
        close(hold[0]);
        hold_ = hold[1];
        // The report, within 60 s.
        std::string message;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (char buffer[512];;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{report[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
            const ssize_t n = read(report[0], buffer, sizeof buffer);
            if (n <= 0) break;
            message.append(buffer, static_cast<size_t>(n));
        }
        close(report[0]);
        const size_t end = message.find('\n');
        if (end == std::string::npos) {
            kill(parent_, SIGKILL);
            EndParent();
            throw std::runtime_error("the parent did not report");
        }
        pid_ = static_cast<pid_t>(std::strtol(message.c_str(), nullptr, 10));
        text_ = message.substr(end + 1);
        // The parent still waits, so the pid is still the started process's.
        if (pid_ > 0) pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    }
    OrphanedProcess(const OrphanedProcess&) = delete;
    OrphanedProcess& operator=(const OrphanedProcess&) = delete;
    ~OrphanedProcess() {
        EndParent();
        if (pidFd_ < 0) return;
        if (!EndsWithin(0)) syscall(SYS_pidfd_send_signal, pidFd_, SIGKILL, nullptr, 0);
        close(pidFd_);
    }

    pid_t Pid() const { return pid_; }
    pid_t ParentPid() const { return parent_; }
    const std::string& Text() const { return text_; }
    // Lets the parent end (by _exit) and reaps it.
    void EndParent() {
        if (hold_ < 0) return;
        close(hold_);
        hold_ = -1;
        waitpid(parent_, nullptr, 0);
    }
    bool EndsWithin(int ms) const { return kivtest::EndsWithin(pidFd_, ms); }

private:
    pid_t parent_ = -1;
    int hold_ = -1;
    pid_t pid_ = -1;
    int pidFd_ = -1;
    std::string text_;
};

}  // namespace kivtest
