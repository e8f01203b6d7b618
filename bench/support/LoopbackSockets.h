// The twins' bare loopback TCP: a connected pair of sockets and a read of a whole message.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "../../tests/support/LoopbackPorts.h"

namespace kivbench {

struct SocketPair {
    int client = -1;
    int server = -1;
};

// Both ends of one loopback connection, without delayed small writes (as kva's and the client's
// sockets are).
inline SocketPair ConnectedLoopbackPair() {
    uint16_t port = 0;
    const int listener = kivtest::BoundLoopbackSocket(port);
    listen(listener, 1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int server = accept(listener, nullptr, nullptr);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    close(listener);
    return {client, server};
}

// size bytes from fd into p; false when the connection ends or fails first.
inline bool ReadAll(int fd, char* p, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, p, size);
        if (got <= 0) return false;
        p += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace kivbench
