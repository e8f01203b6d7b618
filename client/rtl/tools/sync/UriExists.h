// Tests of the file system that cannot hang their caller: the question goes to a worker thread,
// and the caller waits for the answer only so long. A path on a server that does not answer
// would otherwise block the GUI thread for as long as the system keeps trying.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kiv {

// The mode of what a path names, links followed; nullopt when it names nothing. The system's
// stat(2) unless replaced (a test puts a path that never answers in its place).
using TPathAttributes = std::function<std::optional<mode_t>(const std::string& path)>;
std::optional<mode_t> PathAttributes(const std::string& path);
void SetPathAttributesProvider(TPathAttributes provider);

// One question asked on its own thread. The thread keeps the probe alive until it ends, so a
// caller that stopped waiting may simply drop its reference.
class TTimedProbe {
public:
    static std::shared_ptr<TTimedProbe> Start(std::function<bool()> question);

    // Waits at most timeoutMs for the answer; false when it did not come in time (timedOut set)
    // or was no.
    bool Wait(int timeoutMs, bool& timedOut);
    bool Finished();

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool answer_ = false;
};

// True when the path names an existing folder and the system said so within timeoutMs.
bool isUriExists(const std::string& path, int timeoutMs = 300);

// The dialogs' list of last folders needs no repair here: the file dialogs of this desktop keep no
// such list for the program, so this does nothing. The dialogs call it before they are shown.
void SanitizeLastVisitedMRU();

}  // namespace kiv
