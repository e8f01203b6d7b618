/*
 * Reads and writes a descriptor, turning failures into adt::IOException with the errno text; a
 * read can also be bound by a deadline.
 */
#include "agent/FdStreams.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "platform/posix/PosixCalls.h"

namespace kva {
namespace {

[[noreturn]] void Fail(const char* what) {
    const std::string text = std::string(what) + ": " + std::strerror(errno);
    throw adt::IOException(text.c_str());
}

}  // namespace

uint32_t FdInputStream::Read(void* dest, uint32_t n) {
    if (deadline_) {
        using namespace std::chrono;
        const auto left = duration_cast<milliseconds>(*deadline_ - steady_clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        // A deadline already past counts as a timeout without polling. A long wait is cut to what
        // poll's int can hold.
        const int ready =
            left > 0 ? kiv::platform::Poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX))) : 0;
        if (ready == 0) {
            // Poll sets no errno when its time runs out, and Fail builds its text from errno.
            errno = ETIMEDOUT;
            Fail("read timed out");
        }
        if (ready < 0) Fail("read failed");
    }
    const ssize_t got = kiv::platform::ReadSome(fd_, dest, n);
    if (got < 0) Fail(errno == EAGAIN || errno == EWOULDBLOCK ? "read timed out" : "read failed");
    return static_cast<uint32_t>(got);
}

void FdOutputStream::Write(const void* data, uint32_t n) {
    if (!kiv::platform::WriteAll(fd_, data, n))
        Fail(errno == EAGAIN || errno == EWOULDBLOCK ? "write timed out" : "write failed");
    // Reached only when the whole piece was written; a failed write adds nothing to the count.
    written_ += n;
}

void FdOutputStream::WriteItems(const adt::WriteItem* pieces, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Write(pieces[i].data, pieces[i].length);
}

}  // namespace kva
