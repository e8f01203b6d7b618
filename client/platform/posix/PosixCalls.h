// The one place where system calls on descriptors are made: interrupted calls are retried here and
// nowhere else, every descriptor is made close-on-exec so that no child process inherits it by
// accident, and descriptors come back in a UniqueFd. A failure keeps the call's errno.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

#include "platform/posix/UniqueFd.h"

struct pollfd;

namespace kiv::platform {

// Calls f until it answers anything but -1 with errno EINTR.
template <class F>
auto RetryOnEintr(F f) -> decltype(f()) {
    decltype(f()) result;
    do result = f();
    while (result == -1 && errno == EINTR);
    return result;
}

// Whether a name may be a link. A name inside a folder that someone else might write is opened
// with NoFollow, so that a planted link cannot redirect the write.
enum class Links { Follow, NoFollow };

// open(2) with O_CLOEXEC always added (and O_NOFOLLOW for Links::NoFollow).
UniqueFd OpenFile(const char* path, int flags, mode_t mode = 0600, Links links = Links::NoFollow);
// openat(2) relative to a folder descriptor, with the same additions.
UniqueFd OpenFileAt(int folder, const char* name, int flags, mode_t mode = 0600, Links links = Links::NoFollow);

// socket(2), accept4(2) and pipe2(2) with close-on-exec.
UniqueFd OpenSocket(int domain, int type, int protocol);
UniqueFd AcceptSocket(int listener, sockaddr* address, socklen_t* length);
// Both ends, [0] for reading and [1] for writing; false when the pipe cannot be made.
bool OpenPipe(UniqueFd ends[2]);

// One read(2)/write(2)/pread(2); the count moved, or -1.
ssize_t ReadSome(int fd, void* data, std::size_t size);
ssize_t WriteSome(int fd, const void* data, std::size_t size);
ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset);

// Writes every byte, going on after short writes; false (errno set) when a write fails.
bool WriteAll(int fd, const void* data, std::size_t size);
// WriteAll to a pipe whose reader may be gone: that fails with EPIPE instead of raising SIGPIPE,
// whatever the process does with that signal.
bool WriteAllToPipe(int fd, const void* data, std::size_t size);
// Reads until size bytes are in or the end comes; the count read (less than size only at the
// end), or -1.
ssize_t ReadFull(int fd, void* data, std::size_t size);
// The same at a file offset (pwrite(2)/pread(2)), leaving the file position alone.
bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset);
ssize_t ReadFullAt(int fd, void* data, std::size_t size, off_t offset);

// poll(2); an interrupted wait goes on for the rest of its time (a negative time waits for ever).
int Poll(struct pollfd* fds, unsigned long count, int timeoutMs);
int Lock(int fd, int operation);  // flock(2)
// flock(2) that waits at most timeoutMs for a lock someone else holds (0: one try). -1 with
// EWOULDBLOCK when the time is up, so that a holder that hangs cannot stop the caller for good.
int LockWithin(int fd, int operation, int timeoutMs);
int Truncate(int fd, off_t length);  // ftruncate(2)
int Sync(int fd);                    // fsync(2)

}  // namespace kiv::platform
