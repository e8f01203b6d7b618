/*
 * Appends timestamped lines to a stdio stream, or to stderr while no file has been opened. One
 * mutex covers both the swap of the stream and the writing of a line, so threads do not mix their
 * lines and a reopened log does not close the stream under a writer.
 */
#include "agent/AgentLog.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "platform/posix/PosixCalls.h"

namespace kva {

AgentLog::~AgentLog() {
    if (file_) std::fclose(file_);
}

bool AgentLog::Open(const std::string& path) {
    kiv::platform::UniqueFd fd = kiv::platform::OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!fd) return false;
    std::FILE* file = fdopen(fd.Get(), "a");
    if (!file) return false;
    // The stream owns the descriptor from here; without the release it would be closed twice.
    fd.Release();
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = file;
    return true;
}

void AgentLog::Write(Level level, std::string_view text) {
    static constexpr const char* kNames[] = {"INFO", "WARN", "ERR"};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Texts from clients (user names, error texts) cannot start a line of their own.
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    std::lock_guard lock(mutex_);
    std::FILE* out = file_ ? file_ : stderr;
    // Milliseconds are cut, not rounded: 987654321 ns prints as 987.
    std::fprintf(out, "%s.%03ld [%ld] %s %s\n", stamp, now.tv_nsec / 1000000, static_cast<long>(syscall(SYS_gettid)),
                 kNames[level], line.c_str());
    std::fflush(out);
}

}  // namespace kva
