// Catches the base library's log lines for a test: while a LogCapture lives, every line goes into
// it instead of standard error.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kivnet/adt/LogHook.h"

namespace kivtest {

struct LoggedLine {
    int level;
    bool errorFileOnly;
    std::string text;
};

class LogCapture {
public:
    LogCapture() {
        Instance() = this;
        adt::SetLogHooks({&Write, &WriteErrorFile, nullptr});
    }
    ~LogCapture() {
        adt::SetLogHooks({});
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
    static void Add(int level, bool errorFileOnly, std::string_view text) noexcept {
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
