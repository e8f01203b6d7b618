#include "platform/posix/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace kiv::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
}

int UniqueFd::Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) {
        const int saved = errno;
        // Never retried on EINTR: on Linux the descriptor is gone whatever close answers, and a
        // second close could hit a descriptor another thread has just been given.
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

}  // namespace kiv::platform
