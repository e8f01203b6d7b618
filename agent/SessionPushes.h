// The live logged-in connections of kva, so that a change made on one reaches the others and a
// message of one session reaches the others: each connection joins with who it is, its way of
// queueing an item and its way of being ended, and leaves when it ends. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kva {

// Who a connection is, as the other sessions see it.
struct PushPeer {
    double session = 0;
    uint32_t clientNumber = 0;  // the login value its login answer carried
    double userNode = 0;        // the id its client knows its user by (item 29)
    int64_t login = 0;          // the users table's number
    std::string loginName;      // UTF-8
};

class SessionPushes {
public:
    // Queues an item for the connection's own writer; never waits on a socket.
    using Writer = std::function<void(uint8_t tag, std::string_view data)>;
    // Has the connection tell its client that its session ended (item 72) and close; never waits.
    using Ender = std::function<void()>;

    struct Member {
        uint64_t key = 0;
        PushPeer peer;
    };

    // A key for Leave and the pushes.
    uint64_t Join(PushPeer peer, Writer write, Ender end = {});
    void Leave(uint64_t key);
    // Hands the item to every live connection but the one of key. The writers run under the
    // registry's lock, so a connection cannot leave while its writer runs: they only queue the
    // item, never wait on a socket.
    void PushToOtherSessions(uint64_t key, uint8_t tag, std::string_view data);
    // The live connections, in session order (a session's connections by their joining).
    std::vector<Member> Members();
    // Hands the item to the connections of keys that are still live; how many were.
    size_t PushTo(const std::vector<uint64_t>& keys, uint8_t tag, std::string_view data);
    // Ends every live connection of the session; how many there were.
    size_t EndConnections(double session);

private:
    struct Live {
        PushPeer peer;
        Writer write;
        Ender end;
    };
    std::mutex mutex_;
    std::map<uint64_t, Live> live_;
    uint64_t next_ = 0;
};

}  // namespace kva
