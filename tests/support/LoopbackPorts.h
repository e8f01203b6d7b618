// Loopback ports for the tests that start their own peers: a free one, whether one answers, and
// one whose listener lets no further connection in.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace kivtest {

// A TCP socket bound to a free loopback port (not listening); its port in port.
inline int BoundLoopbackSocket(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return fd;
}

// Whether something listens on the loopback port.
inline bool LoopbackPortAnswers(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return up;
}

// Whether the accept queue of the listening socket is full. Linux keeps up to backlog + 1
// handshaken connections there and drops the handshakes that come while it is full, so a connect
// to the port then gets no answer at all. For a listener the system reports the queue's length as
// tcpi_unacked and the backlog as tcpi_sacked.
inline bool AcceptQueueFull(int listener) {
    tcp_info info{};
    socklen_t n = sizeof info;
    return getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &n) == 0 && info.tcpi_unacked > info.tcpi_sacked;
}

// Connects to the listener on the loopback port until its accept queue is full; the connections
// go into fillers (the caller closes them). Each one is waited for until it is in the queue before
// the next starts: a handshake that began while an earlier one was still open would be dropped
// half-way and leave the queue short. Answers whether the queue filled; its 10 s bound matters
// only when it does not.
inline bool FillAcceptQueue(int listener, uint16_t port, std::vector<int>& fillers) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return static_cast<int>(ms.count() > 0 ? ms.count() : 0);
    };
    while (!AcceptQueueFull(listener) && left() > 0) {
        tcp_info before{};
        socklen_t n = sizeof before;
        if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &before, &n) != 0) return false;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        fillers.push_back(fd);
        connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        // The client's side completes first; the listener queues the connection when the last
        // step of the handshake reaches it, a moment later.
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, left()) != 1 || (p.revents & (POLLERR | POLLHUP))) return false;
        for (;;) {
            tcp_info now{};
            n = sizeof now;
            if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &now, &n) != 0) return false;
            if (now.tcpi_unacked > before.tcpi_unacked || left() == 0) break;
            sched_yield();
        }
    }
    return AcceptQueueFull(listener);
}

}  // namespace kivtest
