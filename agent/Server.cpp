/*
 * Accepts IPv4 connections on the thread that calls Run and hands each admitted one to a new
 * thread. Listen must succeed first, as Run polls the listener it leaves behind. An accepted
 * socket passes the owner check if that is configured, then the connection limit and the prelude
 * budget. The client list is shared with the connection threads under one mutex, and Reap joins
 * the threads taken out of it.
 */
#include "agent/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "agent/AgentLog.h"
#include "agent/PeerCheck.h"
#include "platform/posix/PosixCalls.h"

namespace kva {

// Destroying a joinable std::thread terminates the process, so whatever is left in the list is
// joined first. After Run it is already empty.
Server::~Server() { Reap(true); }

bool Server::OwnUsersPeer(int fd, const sockaddr_in& peer) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    bool known = false;
    uid_t owner = 0;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        // The owner is looked up by both ends of the connection, so the local address is needed
        // too. If either step fails, known stays false and the peer is refused just like a foreign
        // uid.
        if (const std::optional<uid_t> uid = LoopbackPeerUid(peer, local)) {
            known = true;
            owner = *uid;
        }
    }
    if (known && owner == ::getuid()) return true;
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    context_.log.Write(
        AgentLog::kWarn,
        std::string("connection from ") + text + ":" + std::to_string(ntohs(peer.sin_port)) + " refused: " +
            (known ? "it belongs to uid " + std::to_string(owner) : std::string("its owner is unknown")) +
            ", kva serves only uid " + std::to_string(::getuid()));
    return false;
}

bool Server::Listen(const std::string& address, uint16_t port, std::string& error) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    kiv::platform::UniqueFd fd = kiv::platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    if (!fd || setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd.Get(), reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || listen(fd.Get(), 256) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t length = sizeof in;
    // With port 0 the kernel picks the port at bind, so the real one is read back for Port().
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&in), &length);
    port_ = ntohs(in.sin_port);
    listener_ = std::move(fd);
    return true;
}

void Server::Run(int stopFd) {
    for (;;) {
        pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (kiv::platform::Poll(fds, 2, -1) < 0) break;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        kiv::platform::UniqueFd fd =
            kiv::platform::AcceptSocket(listener_.Get(), reinterpret_cast<sockaddr*>(&peer), &length);
        if (!fd) continue;
        if (!context_.config.peerUser.empty() && !OwnUsersPeer(fd.Get(), peer)) continue;
        const int on = 1;
        setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        const std::string name = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
        // Finished threads must leave the list before it is counted, or they would use up places
        // under the maximum. Reap locks the mutex itself, so it has to run before the lock below.
        Reap(false);
        std::lock_guard lock(mutex_);
        // Each connection costs a thread: beyond the maximum a new one is refused at once.
        if (clients_.size() >= context_.config.maxConnections) {
            context_.log.Write(AgentLog::kWarn, "connection from " + name + " refused: already " +
                                                    std::to_string(clients_.size()) + " connections");
            continue;
        }
        std::optional<PreludeBudget::Place> place = preludes_.Enter(text);
        if (!place) {
            context_.log.Write(AgentLog::kWarn, "connection from " + name +
                                                    " refused: too many connections that have not logged in (" +
                                                    std::to_string(context_.config.maxPreludes) + " in all, " +
                                                    std::to_string(context_.config.maxPreludesPerAddress) +
                                                    " from one address)");
            continue;
        }
        // A std::list never moves its elements, so the thread's reference to this one holds while
        // others come and go, and even after Reap splices it out.
        Client& client = clients_.emplace_back();
        client.fd = fd.Get();
        client.thread = std::thread([this, &client, name, fd = std::move(fd), place = std::move(*place)]() mutable {
            ServeConnection(std::move(fd), name, context_, std::move(place));
            std::lock_guard done(mutex_);
            client.done = true;
            client.fd = -1;
        });
    }
    listener_.Reset();
    {
        std::lock_guard lock(mutex_);
        for (Client& c : clients_) {
            // shutdown makes a read blocked in a connection thread return, while the descriptor
            // stays with that thread. Without it the joins below could wait as long as a client
            // stays idle.
            if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
        }
    }
    Reap(true);
}

void Server::Reap(bool all) {
    std::list<Client> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            auto next = std::next(it);
            if (all || it->done) finished.splice(finished.end(), clients_, it);
            it = next;
        }
    }
    // Joined without the mutex: a finishing thread needs it to set done, so joining under the lock
    // would deadlock.
    for (Client& c : finished) c.thread.join();
}

}  // namespace kva
