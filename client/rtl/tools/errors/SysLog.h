// The client's own log: one file per program in a "log" folder beside it, plus the companions
// ".warn" and ".err" that receive only the warnings and only the errors. Every write opens,
// appends and closes, so other programs may read, copy or delete the files meanwhile. Nothing
// here throws.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// DEBUG lines are written only while the debug level is on (SetDebugLog); they go to the main
// file alone.
enum class TLogLevel { INFO = 0, WARN = 1, ERROR = 2, DEBUG = 3 };

// Returns "/" + the connected server's version, or an empty text while there is none.
using TGetServerVersion = std::function<std::string()>;

// The memory-pressure report appended after every ERROR line; an empty text adds nothing.
using TMemoryPressureReport = std::string (*)();
void SetMemoryPressureReport(TMemoryPressureReport report) noexcept;
TMemoryPressureReport GetMemoryPressureReport() noexcept;

// Local wall-clock time as the log lines show it.
struct TLogTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// What the log takes from its surroundings; tests replace it to write little and not wait.
struct TLogEnvironment {
    std::string programPath;               // the running program; empty: the real path of this process
    std::string userLogFolder;             // used when the program's folder is not writable; empty: the
                                           // per-user state folder ($XDG_STATE_HOME/kiv/log)
    int64_t sizeLimit = 268435456;         // a file above this is cut to its tail
    int64_t keptTail = 32768;              // bytes kept by a cut
    int lockWaitMs = 1000;                 // how long a write waits for a file that another writer holds before the
                                           // line goes to the fallback file
    std::function<TLogTime()> clock;       // empty: the system clock
    std::vector<std::string> commandLine;  // empty: the arguments of this process
};

// Replaces the surroundings and forgets every name, counter and start-up value, as at process
// start. Meant for tests and for start-up code that runs before anything is logged.
void SetLogEnvironment(TLogEnvironment environment);

void Startup(std::string versionText, TGetServerVersion serverVersion, int logTail);

// The debug level: off at process start (and after SetLogEnvironment); the program turns it on
// with its "--verbose" option. While it is off, DEBUG lines cost one check and are dropped.
void SetDebugLog(bool on) noexcept;
bool DebugLogOn() noexcept;

void Put(TLogLevel level, std::string_view text) noexcept;
// printf-style formatting in the "C" locale, then Put.
void PutFmt(TLogLevel level, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));
// At level ERROR: the exception with its stack and causes; without an argument the exception
// being handled, or "PutException(nil)" when there is none.
void PutException() noexcept;
void PutException(const std::exception& e) noexcept;
void PutException(const std::exception_ptr& e) noexcept;

// Appends one stamped line to a side file; a relative name lies beside the log files.
void PutInFile(std::string_view fileName, std::string_view text) noexcept;

void SetLogFileName(std::string_view name);
std::string GetLogFileNameTemplate();
int GetLogTail();
std::string GetRealLogFileName();
// The folder of the running program, with its trailing "/".
std::string GetModulePath();
// The running program's file.
std::string GetModuleFileName();
// The command line of the process as it may be logged: nothing after "--password" and the one
// character that follows it, and every other secret masked.
std::string GetLogCommandLine();

}  // namespace kiv
