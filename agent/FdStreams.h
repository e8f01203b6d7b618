// The base library's byte streams over a socket descriptor, through the platform's call layer. A
// read that times out or fails raises adt::IOException; a write to a peer that has gone, or one
// that times out, raises it too (the process ignores SIGPIPE).
#pragma once

#include <chrono>
#include <optional>

#include "kivnet/adt/streams/Streams.h"

namespace kva {

class FdInputStream : public adt::InputStream {
public:
    explicit FdInputStream(int fd) noexcept : fd_(fd) {}
    // 0 at the end of the stream.
    uint32_t Read(void* dest, uint32_t n) override;
    // Reads after the deadline fail as timed out, however the bytes trickle in; none: no limit.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) noexcept { deadline_ = deadline; }

private:
    int fd_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

class FdOutputStream : public adt::OutputStream {
public:
    explicit FdOutputStream(int fd) noexcept : fd_(fd) {}
    void Write(const void* data, uint32_t n) override;
    void WriteItems(const adt::WriteItem* pieces, uint32_t count) override;
    // The bytes written so far (the socket took them: some may still wait in its send buffer).
    uint64_t Written() const noexcept { return written_; }

private:
    int fd_;
    uint64_t written_ = 0;
};

}  // namespace kva
