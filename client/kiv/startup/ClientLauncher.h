// Starting another instance of the program: the start itself without a shell, the password handed
// over on an inherited pipe (the command lines are kiv/update/ClientCommandLine's).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// A program that could not be started: the message names it and the system's reason, Code() is
// the system's error number.
class EProcessStartFailed : public Exception {
public:
    EProcessStartFailed(std::string message, int code) : Exception(std::move(message)), code_(code) {}
    const char* ClassName() const noexcept override { return "EProcessStartFailed"; }
    int Code() const noexcept { return code_; }

private:
    int code_;
};

// The extra arguments that have the new instance run a node: its id in fixed notation, no decimals.
std::vector<std::string> RunNodeArguments(double runNodeID);
// The running program's file.
std::string OwnProgramPath();

// The end of a started process, told by the thread of ours that collects it; any thread may ask.
class TProcessEnd {
public:
    explicit TProcessEnd(int pid) : pid_(pid) {}
    int Pid() const noexcept { return pid_; }
    bool Ended();
    // Waits up to ms for the end; true when the process has ended.
    bool WaitFor(int ms);
    // The wait status once ended.
    int Status();
    // 0 once the end was collected; else the system's error number of the failed collection (the
    // process was reaped elsewhere, say because SIGCHLD is ignored): its end was never seen.
    int Error();
    // Called by the collecting thread.
    void SetEnded(int status, int error);

private:
    const int pid_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    int status_ = 0;
    int error_ = 0;
};

// Starts program with args through posix_spawn in folder (empty: this process's), the environment
// of this process, standard output and error inherited, no other descriptor. With input, standard
// input is a pipe that gets input's bytes (then wiped) and is closed; without, /dev/null. The
// process lives on its own; the returned end is told when it ends. A failed start raises
// EProcessStartFailed.
std::shared_ptr<TProcessEnd> StartProcess(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& folder, std::string* input);

// Starts program with args through posix_spawn: the current folder and environment, standard
// output and error inherited, no other descriptor. With a password, standard input is a pipe into
// which the password goes in UTF-8 with a line feed, and the caller's text is wiped; without one,
// /dev/null. The child is reaped when it ends. A failed start raises EProcessStartFailed.
void StartClientProcess(const std::string& program, const std::vector<std::string>& args, std::string* password);
// The start of a new instance on the current connection: as above, but standard input is always
// the pipe, which gets the password in UTF-16 without a terminator (nothing for no password), and
// the caller's text is wiped. The new instance's command-line reading takes it from there. The
// new process's id.
int StartClientWithPasswordPipe(const std::string& program, const std::vector<std::string>& args,
                                std::string& password);

}  // namespace kiv
