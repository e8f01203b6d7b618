// A process a test starts and stops itself: its standard output is read line by line with a
// deadline, its standard input written, and it is ended by its own id (never by name).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kivtest {

class TSpawnedProcess {
public:
    TSpawnedProcess() = default;
    TSpawnedProcess(const TSpawnedProcess&) = delete;
    TSpawnedProcess& operator=(const TSpawnedProcess&) = delete;
    ~TSpawnedProcess() { Stop(); }

    // Starts argv[0] (searched on PATH) with the variables of env ("NAME=value") added; false when
    // it could not be started.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        // Everything the child needs is made before the fork: the test process has threads.
        std::vector<std::string> vars(env);
        for (char** e = environ; *e; ++e) {
            const std::string var(*e);
            const std::string name = var.substr(0, var.find('=') + 1);
            bool replaced = false;
            for (const std::string& added : env) replaced = replaced || added.rfind(name, 0) == 0;
            if (!replaced) vars.push_back(var);
        }
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
        envp.push_back(nullptr);
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        if (pipe2(in, O_CLOEXEC) != 0) return false;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // The child ends with the test: one that crashes must not leave a server holding the
            // test's output open (the test runner would wait for it).
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(out[1], 1);
            dup2(in[0], 0);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        out_ = out[0];
        in_ = in[1];
        return true;
    }

    // The next line of its output without the line end; false at the end of the output or when
    // none came within the time.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (out_ < 0 || atEnd_) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, int(std::max<long long>(left.count(), 0))) <= 0) return false;
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                atEnd_ = true;
                return false;
            }
            buffer_.append(chunk, size_t(n));
        }
    }

    bool WriteLine(const std::string& line) {
        const std::string data = line + "\n";
        return in_ >= 0 && write(in_, data.data(), data.size()) == ssize_t(data.size());
    }

    // Waits for the end of its output, then for the process; its exit status, -1 when it was
    // killed or did not end its output in time.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::string ignored;
        while (ReadLine(ignored, timeout)) {
        }
        return Reap();
    }
    // Once its output has ended: waits for the process and gives its exit status (-1 when it
    // was killed or its output goes on).
    int Reap() {
        if (pid_ <= 0 || !atEnd_) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Ends the process (by its id) and reaps it.
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_ >= 0) close(out_);
        if (in_ >= 0) close(in_);
        out_ = in_ = -1;
    }

    pid_t Pid() const { return pid_; }
    // Its output, for a caller that waits on it in an event loop.
    int OutputFd() const { return out_; }
    // True once its output has ended.
    bool AtEnd() const { return atEnd_; }

private:
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    std::string buffer_;
    bool atEnd_ = false;
};

// A folder of its own under the system's temporary folder, removed with what it holds.
class TTempFolder {
public:
    TTempFolder() {
        char pattern[] = "/tmp/kivtest-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TTempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace kivtest
