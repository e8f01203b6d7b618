// Catches the base library's log lines for a test: while a LogCapture lives, every line goes into
// it instead of standard error.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"

namespace kivtest {

struct LoggedLine {
    int level;
    bool errorFileOnly;
    std::string text;
};

class LogCapture {
public:
    LogCapture() {
        {
            std::lock_guard<std::mutex> lock(Guard());
            Instance() = this;
        }
        adt::SetLogHooks({&Write, &WriteErrorFile, nullptr});
    }
    // The library's process-wide threads may log at any time, also while the capture ends: a line
    // either reaches the capture whole or, once it is gone, nothing.
    ~LogCapture() {
        adt::SetLogHooks({});
        std::lock_guard<std::mutex> lock(Guard());
        Instance() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedLine> Lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // All texts joined by line feeds.
    std::string All() const {
        std::string all;
        for (const LoggedLine& l : Lines()) all += l.text + "\n";
        return all;
    }
    size_t Count() const { return Lines().size(); }

private:
    static LogCapture*& Instance() {
        static LogCapture* instance = nullptr;
        return instance;
    }
    static std::mutex& Guard() {
        static std::mutex guard;
        return guard;
    }
    static void Add(int level, bool errorFileOnly, std::string_view text) noexcept {
        std::lock_guard<std::mutex> guard(Guard());
        if (LogCapture* self = Instance()) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->lines_.push_back({level, errorFileOnly, std::string(text)});
        }
    }
    static void Write(int level, std::string_view text) noexcept { Add(level, false, text); }
    static void WriteErrorFile(int level, std::string_view text) noexcept { Add(level, true, text); }

    mutable std::mutex mutex_;
    std::vector<LoggedLine> lines_;
};

}  // namespace kivtest
