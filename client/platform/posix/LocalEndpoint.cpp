#include "platform/posix/LocalEndpoint.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/posix/PosixCalls.h"

namespace kiv::platform {

namespace {

using Clock = std::chrono::steady_clock;

bool Address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerOf(int fd, ucred& peer) {
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
}

int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for events; false with ETIMEDOUT at the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd wait{fd, events, 0};
        const int ready = Poll(&wait, 1, Remaining(deadline));
        if (ready > 0) return true;
        if (ready < 0) return false;
        if (Remaining(deadline) == 0) {
            errno = ETIMEDOUT;
            return false;
        }
    }
}

bool NonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool ReadExactly(int fd, char* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t got = ReadSome(fd, data, size);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) {
            errno = ECONNRESET;
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(fd, POLLIN, deadline)) return false;
    }
    return true;
}

}  // namespace

UniqueFd ListenLocal(const std::string& path) {
    sockaddr_un address;
    if (!Address(path, address)) return {};
    UniqueFd listener = OpenSocket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (!listener) return {};
    // Only a socket is replaced: any other file of that name is not ours to remove.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
    if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    if (listen(listener.Get(), 16) != 0) {
        const int error = errno;
        unlink(path.c_str());
        errno = error;
        return {};
    }
    return listener;
}

TAcceptResult AcceptLocal(int listener, uid_t owner, TLocalPeer& peer) {
    peer = {};
    UniqueFd fd = AcceptSocket(listener, nullptr, nullptr);
    if (!fd) return TAcceptResult::None;
    ucred cred{};
    const bool known = PeerOf(fd.Get(), cred);
    peer.pid = cred.pid;
    peer.uid = known ? cred.uid : static_cast<uid_t>(-1);
    if (!known || cred.uid != owner || !NonBlocking(fd.Get())) return TAcceptResult::Refused;
    peer.fd = std::move(fd);
    return TAcceptResult::Accepted;
}

UniqueFd ConnectLocal(const std::string& path, uid_t owner, int timeoutMs) {
    sockaddr_un address;
    if (!Address(path, address)) return {};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        UniqueFd fd = OpenSocket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (!fd) return {};
        if (RetryOnEintr(
                [&] { return connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address); }) == 0) {
            ucred cred{};
            if (!PeerOf(fd.Get(), cred)) return {};
            if (cred.uid != owner) {
                errno = EACCES;
                return {};
            }
            return fd;
        }
        // A full backlog: the listener is busy; try again until the deadline.
        if (errno != EAGAIN) return {};
        if (Remaining(deadline) == 0) {
            errno = ETIMEDOUT;
            return {};
        }
        Poll(nullptr, 0, std::min(10, Remaining(deadline)));
    }
}

bool SendLocalMessage(int fd, const std::string& body, int timeoutMs) {
    if (body.size() > kMaxLocalMessage) {
        errno = EMSGSIZE;
        return false;
    }
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((body.size() >> (8 * i)) & 0xff);
    frame += body;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* data = frame.data();
    std::size_t left = frame.size();
    while (left > 0) {
        // MSG_NOSIGNAL: a peer gone before the message must not end this process with SIGPIPE.
        const ssize_t sent = RetryOnEintr([&] { return send(fd, data, left, MSG_NOSIGNAL | MSG_DONTWAIT); });
        if (sent > 0) {
            data += sent;
            left -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(fd, POLLOUT, deadline)) return false;
    }
    return true;
}

bool ReceiveLocalMessage(int fd, std::string& body, int timeoutMs) {
    body.clear();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char header[4];
    if (!ReadExactly(fd, reinterpret_cast<char*>(header), sizeof header, deadline)) return false;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(header[i]) << (8 * i);
    if (size > kMaxLocalMessage) {
        errno = EMSGSIZE;
        return false;
    }
    body.resize(size);
    return ReadExactly(fd, body.data(), size, deadline);
}

std::vector<std::string> ListLocalEndpoints(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    UniqueFd dir = OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (!dir) return names;
    DIR* list = fdopendir(dir.Get());
    if (!list) return names;
    dir.Release();  // closedir closes it
    while (const dirent* entry = readdir(list)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        if (fstatat(dirfd(list), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
            names.push_back(name);
    }
    closedir(list);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kiv::platform
