// The metadata locks kva keeps: a node (or one item inside it) locked by one session at a time.
// A lock belongs to the session, not to its connection, so a client that reconnects and resumes
// its session takes its locks again; when the session ends its locks go with it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kva {

struct LockHolder {
    double sessionId = 0;
    double userId = 0;
    std::string userName;  // UTF-8
};

class MetadataLocks {
public:
    // Takes (or takes again) the lock for holder; the other session's holder when it has it.
    std::optional<LockHolder> Take(double node, double item, const LockHolder& holder);
    // Releases the lock of the session; the other session's holder when it has it.
    std::optional<LockHolder> Release(double node, double item, double sessionId);
    void ReleaseSession(double sessionId);
    size_t Count();

private:
    std::mutex mutex_;
    std::map<std::pair<double, double>, LockHolder> locks_;
};

}  // namespace kva
