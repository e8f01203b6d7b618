// kva's log: one UTF-8 line per event, to a file or to standard error. Lines name users, peers and
// requests, never a password, key, salt or response.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace kva {

class AgentLog {
public:
    enum Level { kInfo, kWarn, kError };

    AgentLog() = default;
    AgentLog(const AgentLog&) = delete;
    AgentLog& operator=(const AgentLog&) = delete;
    ~AgentLog();

    // Appends to path (made 0600 when new); false when it cannot be opened.
    bool Open(const std::string& path);
    // Control characters in text are written as '?'.
    void Write(Level level, std::string_view text);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

}  // namespace kva
