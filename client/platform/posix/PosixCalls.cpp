#include "platform/posix/PosixCalls.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kiv::platform {
namespace {

int OpenFlags(int flags, Links links) { return flags | O_CLOEXEC | (links == Links::NoFollow ? O_NOFOLLOW : 0); }

}  // namespace

UniqueFd OpenFile(const char* path, int flags, mode_t mode, Links links) {
    return UniqueFd(RetryOnEintr([&] { return ::open(path, OpenFlags(flags, links), mode); }));
}

UniqueFd OpenFileAt(int folder, const char* name, int flags, mode_t mode, Links links) {
    return UniqueFd(RetryOnEintr([&] { return ::openat(folder, name, OpenFlags(flags, links), mode); }));
}

UniqueFd OpenSocket(int domain, int type, int protocol) {
    return UniqueFd(::socket(domain, type | SOCK_CLOEXEC, protocol));
}

UniqueFd AcceptSocket(int listener, sockaddr* address, socklen_t* length) {
    return UniqueFd(RetryOnEintr([&] { return ::accept4(listener, address, length, SOCK_CLOEXEC); }));
}

bool OpenPipe(UniqueFd ends[2]) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ends[0].Reset(fds[0]);
    ends[1].Reset(fds[1]);
    return true;
}

ssize_t ReadSome(int fd, void* data, std::size_t size) {
    return RetryOnEintr([&] { return ::read(fd, data, size); });
}

ssize_t WriteSome(int fd, const void* data, std::size_t size) {
    return RetryOnEintr([&] { return ::write(fd, data, size); });
}

ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset) {
    return RetryOnEintr([&] { return ::pread(fd, data, size, offset); });
}

namespace {

// Repeats one transfer over the rest of a buffer until all of it is moved; the count moved (short
// only when a call moved nothing, which for a read is the end of the file), or -1.
template <class Transfer>
ssize_t TransferAll(std::size_t size, Transfer transfer) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(done, size - done);
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// A write that moved nothing cannot go on; it fails as an I/O error.
bool AllWritten(ssize_t moved, std::size_t size) {
    if (moved >= 0 && static_cast<std::size_t>(moved) < size) errno = EIO;
    return moved >= 0 && static_cast<std::size_t>(moved) == size;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    return AllWritten(
        TransferAll(size, [&](std::size_t done, std::size_t left) { return WriteSome(fd, p + done, left); }), size);
}

bool WriteAllToPipe(int fd, const void* data, std::size_t size) {
    // SIGPIPE is sent to the writing thread: blocked there for the write, and a pending one is
    // taken off before the mask goes back.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const bool written = WriteAll(fd, data, size);
    const int error = errno;
    if (!written && error == EPIPE && !sigismember(&old, SIGPIPE)) {
        const timespec now{0, 0};
        RetryOnEintr([&] { return sigtimedwait(&pipe, nullptr, &now); });
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return written;
}

ssize_t ReadFull(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    return TransferAll(size, [&](std::size_t done, std::size_t left) { return ReadSome(fd, p + done, left); });
}

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
    const char* p = static_cast<const char*>(data);
    return AllWritten(TransferAll(size,
                                  [&](std::size_t done, std::size_t left) {
                                      return RetryOnEintr([&] {
                                          return ::pwrite(fd, p + done, left, offset + static_cast<off_t>(done));
                                      });
                                  }),
                      size);
}

ssize_t ReadFullAt(int fd, void* data, std::size_t size, off_t offset) {
    char* p = static_cast<char*>(data);
    return TransferAll(size, [&](std::size_t done, std::size_t left) {
        return ReadAt(fd, p + done, left, offset + static_cast<off_t>(done));
    });
}

int Poll(struct pollfd* fds, unsigned long count, int timeoutMs) {
    // A retried wait only waits for what is left of the time, so signals cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int result = ::poll(fds, count, timeoutMs);
        if (result != -1 || errno != EINTR) return result;
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}

int Lock(int fd, int operation) {
    return RetryOnEintr([&] { return ::flock(fd, operation); });
}

int LockWithin(int fd, int operation, int timeoutMs) {
    // flock has no time limit of its own: the lock is tried without waiting until the time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int result = Lock(fd, operation | LOCK_NB);
        if (result == 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int Truncate(int fd, off_t length) {
    return RetryOnEintr([&] { return ::ftruncate(fd, length); });
}

int Sync(int fd) {
    return RetryOnEintr([&] { return ::fsync(fd); });
}

}  // namespace kiv::platform
