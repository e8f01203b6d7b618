#include "rtl/tools/sync/UriExists.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace kiv {

namespace {

std::mutex providerMutex;
TPathAttributes provider;

}  // namespace

std::optional<mode_t> PathAttributes(const std::string& path) {
    TPathAttributes p;
    {
        std::lock_guard<std::mutex> lock(providerMutex);
        p = provider;
    }
    if (p) return p(path);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode;
}

void SetPathAttributesProvider(TPathAttributes p) {
    std::lock_guard<std::mutex> lock(providerMutex);
    provider = std::move(p);
}

std::shared_ptr<TTimedProbe> TTimedProbe::Start(std::function<bool()> question) {
    auto probe = std::make_shared<TTimedProbe>();
    std::thread([probe, question = std::move(question)] {
        bool answer = question();
        std::lock_guard<std::mutex> lock(probe->mutex_);
        probe->answer_ = answer;
        probe->finished_ = true;
        probe->done_.notify_all();
    }).detach();
    return probe;
}

bool TTimedProbe::Wait(int timeoutMs, bool& timedOut) {
    std::unique_lock<std::mutex> lock(mutex_);
    timedOut = !done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
    return !timedOut && answer_;
}

bool TTimedProbe::Finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

bool isUriExists(const std::string& path, int timeoutMs) {
    auto probe = TTimedProbe::Start([path] {
        std::optional<mode_t> mode = PathAttributes(path);
        return mode && S_ISDIR(*mode);
    });
    bool timedOut;
    return probe->Wait(timeoutMs, timedOut);
}

void SanitizeLastVisitedMRU() {}

}  // namespace kiv
