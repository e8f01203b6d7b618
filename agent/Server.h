// kva's listener: accepts on one IPv4 address and serves every connection on a thread of its own
// (see Connection.h), until the stop descriptor becomes readable. In embedded mode a connection
// of another OS user is closed at once, and beyond the maximum of connections any new one is, as
// is one beyond the budget of connections that have not logged in (in all, or from its address). Finished connection
// threads are joined as new ones come, so a long run keeps no trace of the connections it served.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "agent/Connection.h"
#include "platform/posix/UniqueFd.h"

namespace kva {

class Server {
public:
    explicit Server(ServerContext& context)
        : context_(context), preludes_(context.config.maxPreludes, context.config.maxPreludesPerAddress) {}
    ~Server();

    // false with the reason in error; port 0 takes a free port.
    bool Listen(const std::string& address, uint16_t port, std::string& error);
    uint16_t Port() const noexcept { return port_; }
    // Serves until stopFd is readable, then closes every connection and waits for their threads.
    void Run(int stopFd);

private:
    struct Client {
        std::thread thread;
        int fd;
        bool done = false;
    };
    void Reap(bool all);
    // Whether the connecting socket belongs to kva's own OS user; a stranger's is logged.
    bool OwnUsersPeer(int fd, const sockaddr_in& peer);

    ServerContext& context_;
    PreludeBudget preludes_;
    kiv::platform::UniqueFd listener_;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::list<Client> clients_;
};

}  // namespace kva
