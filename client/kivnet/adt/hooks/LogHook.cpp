/*
 * Sends log lines and crash text through three atomic function pointers, which start out as
 * writers to standard error. LogWrite, LogWriteErrorFile and LogWriteCrash load their pointer at
 * each call, so a new hook takes effect from the next call on.
 */
#include "kivnet/adt/hooks/LogHook.h"

#include <unistd.h>

#include <atomic>

namespace adt {
namespace {

// write(2) only: the crash path may use it, and it takes no lock of the C library.
void WriteAll(std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        // Stopping at zero or an error keeps an unusable standard error from looping here forever;
        // a short write goes on with the rest.
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void StderrLine(int, std::string_view text) noexcept {
    WriteAll(text);
    WriteAll("\n");
}

void StderrCrash(std::string_view text) noexcept { WriteAll(text); }

std::atomic<LogWriteHook> g_write{&StderrLine};
std::atomic<LogWriteHook> g_errorFile{&StderrLine};
std::atomic<CrashWriteHook> g_crash{&StderrCrash};

}  // namespace

void SetLogHooks(const LogHooks& hooks) noexcept {
    // Each store is atomic by itself, so a thread logging meanwhile can meet one new hook and one
    // old.
    g_write.store(hooks.write ? hooks.write : &StderrLine);
    g_errorFile.store(hooks.errorFile ? hooks.errorFile : &StderrLine);
    g_crash.store(hooks.crash ? hooks.crash : &StderrCrash);
}

void LogWrite(int level, std::string_view text) noexcept { g_write.load()(level, text); }
void LogWriteErrorFile(int level, std::string_view text) noexcept { g_errorFile.load()(level, text); }
void LogWriteCrash(std::string_view text) noexcept { g_crash.load()(text); }

}  // namespace adt
