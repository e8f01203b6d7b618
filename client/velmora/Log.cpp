/*
 * Makes one stamped line per message and appends it to the file named by the settings that
 * SetLogFile stores. The name is worked out and the file opened anew for each line, so a daily
 * file changes with the local date without any step of its own. One mutex guards the settings and
 * is held until the line is written.
 */
#include "velmora/Log.h"

#include <fcntl.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/posix/PosixCalls.h"

namespace velmora {

namespace {
std::mutex gMutex;
std::string gTemplate;
int gTail = 0;

// The caller holds gMutex. Only the sign of gTail counts here: 1 and 30 give the same daily name.
std::string FileNameLocked(const std::tm& now) {
    if (gTemplate.empty()) return {};
    if (gTail <= 0) return gTemplate + ".log";
    char date[32];
    std::snprintf(date, sizeof date, "-%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    return gTemplate + date + ".log";
}

std::tm LocalNow(int& milliseconds) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm now{};
    localtime_r(&tv.tv_sec, &now);
    milliseconds = static_cast<int>(tv.tv_usec / 1000);
    return now;
}
}  // namespace

void SetLogFile(std::string fileNameTemplate, int tail) {
    std::lock_guard lock(gMutex);
    gTemplate = std::move(fileNameTemplate);
    gTail = tail;
}

std::string LogFileName() {
    int ms = 0;
    const std::tm now = LocalNow(ms);
    std::lock_guard lock(gMutex);
    return FileNameLocked(now);
}

void Log(std::string_view text) noexcept {
    try {
        int ms = 0;
        // One reading of the clock serves both the stamp and the file name, so a line written
        // around midnight lands in the file of the day it shows.
        const std::tm now = LocalNow(ms);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d:%03d ", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, ms);
        std::string line = std::string(stamp) + "velmora: " + std::string(text) + "\n";
        std::lock_guard lock(gMutex);
        const std::string name = FileNameLocked(now);
        if (name.empty()) return;
        auto fd = kiv::platform::OpenFile(name.c_str(), O_WRONLY | O_APPEND | O_CREAT);
        if (!fd) return;
        // One write per line: the host appends to the same file.
        kiv::platform::WriteAll(fd.Get(), line.data(), line.size());
    } catch (...) {
        // A line that cannot be made is lost; nothing may leave the library.
    }
}

}  // namespace velmora
