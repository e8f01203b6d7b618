// The live logged-in connections of kva, so that a change made on one reaches the others: each
// connection joins with its way of writing an item and leaves when it ends. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kva {

class SessionPushes {
public:
    using Writer = std::function<void(uint8_t tag, std::string_view data)>;

    // A key for Leave and PushToOtherSessions.
    uint64_t Join(Writer write);
    void Leave(uint64_t key);
    // Hands the item to every live connection but the one of key. The writers run under the
    // registry's lock, so a connection cannot leave while its writer runs: they only queue the
    // item, never wait on a socket.
    void PushToOtherSessions(uint64_t key, uint8_t tag, std::string_view data);

private:
    std::mutex mutex_;
    std::map<uint64_t, Writer> live_;
    uint64_t next_ = 0;
};

}  // namespace kva
