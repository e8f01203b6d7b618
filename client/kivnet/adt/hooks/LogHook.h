// Where the base library's own diagnostics go. The base library sits below the log writer, so it
// writes through these hooks; the log writer sets them when the library starts. Until then every
// line goes to standard error, so nothing is lost in tools and tests that have no log writer.
#pragma once

#include <string_view>

namespace adt {

// Levels as the log writer numbers them.
enum LogLevel : int {
    kLogDebug = 0,
    kLogInfo = 1,
    kLogWarn = 2,
    kLogError = 3,
    kLogDdl = 4,
    kLogDanger = 5,
    kLogSecurity = 6,
};

// One line of the library log: the writer adds the time, the process, the thread and the level.
using LogWriteHook = void (*)(int level, std::string_view text) noexcept;

// The crash path: called from inside the crash handler, on whatever thread crashed, possibly on its
// alternate signal stack and while other threads hold locks or the heap. The hook writes the lines
// still queued in memory and then the crash text, taking no lock it cannot get at once and
// allocating nothing. It must return.
using CrashWriteHook = void (*)(std::string_view text) noexcept;

struct LogHooks {
    LogWriteHook write = nullptr;      // every level, to the daily log (and its side files)
    LogWriteHook errorFile = nullptr;  // the error file only, not the daily log
    CrashWriteHook crash = nullptr;
};

// Null members fall back to standard error.
void SetLogHooks(const LogHooks& hooks) noexcept;

void LogWrite(int level, std::string_view text) noexcept;
void LogWriteErrorFile(int level, std::string_view text) noexcept;
void LogWriteCrash(std::string_view text) noexcept;

}  // namespace adt
