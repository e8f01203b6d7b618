#include "rtl/tools/sync/LockFiles.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/posix/PosixCalls.h"
#include "rtl/tools/sync/DelayedEvents.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

constexpr int32_t kSweepCookie = 1;
constexpr uint32_t kSweepDelayMs = 30000;
constexpr uint32_t kLockLifetimeMs = 25000;

struct TLockFileEntry {
    std::string FPath;
    platform::UniqueFd FHandle;
    uint32_t FTimeStartLock;
};

// One for the process, made on the first call and kept until the process ends; all calls come
// from the GUI thread, the sweep too.
class TLockFileManager : public TImplements<TInterfacedObject, IEventListener> {
public:
    bool Lock(const std::string& path) {
        const auto found = Find(path);
        if (found != FLockFiles.end()) {
            found->FTimeStartLock = DelayedEventsTickCount();
            ScheduleSweep();
            return false;
        }
        platform::UniqueFd fd = platform::OpenFile(path.c_str(), O_RDWR, 0, platform::Links::Follow);
        if (!fd) return false;
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (platform::RetryOnEintr([&] { return ::fcntl(fd.Get(), F_OFD_SETLK, &whole); }) != 0) return false;
        FLockFiles.push_back({path, std::move(fd), DelayedEventsTickCount()});
        ScheduleSweep();
        return true;
    }

    void Unlock(const std::string& path) {
        const auto found = Find(path);
        if (found != FLockFiles.end()) FLockFiles.erase(found);
    }

    void HandleEvent(int32_t cookie, bool& done) override {
        if (cookie != kSweepCookie) {
            done = false;
            return;
        }
        // Look again from the first entry after each release.
        for (;;) {
            const uint32_t now = DelayedEventsTickCount();
            const auto expired = std::find_if(FLockFiles.begin(), FLockFiles.end(), [now](const TLockFileEntry& e) {
                return now - e.FTimeStartLock > kLockLifetimeMs;
            });
            if (expired == FLockFiles.end()) break;
            FLockFiles.erase(expired);
        }
        if (!FLockFiles.empty()) ScheduleSweep();
        done = true;
    }

private:
    std::vector<TLockFileEntry>::iterator Find(const std::string& path) {
        return std::find_if(FLockFiles.begin(), FLockFiles.end(),
                            [&](const TLockFileEntry& e) { return e.FPath == path; });
    }

    void ScheduleSweep() {
        RemoveDelayedEvent(this);
        SetDelayedEvent(this, kSweepCookie, kSweepDelayMs);
    }

    std::vector<TLockFileEntry> FLockFiles;  // in the order taken
};

TLockFileManager& Manager() {
    static const ComPtr<TLockFileManager> manager(new TLockFileManager());
    return *manager.Get();
}

}  // namespace

bool TryLockFileWithDelay(const std::string& path) { return Manager().Lock(path); }

void TryUnlockFileWithDelay(const std::string& path) { Manager().Unlock(path); }

}  // namespace kiv
