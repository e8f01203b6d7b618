// The process-wide log of connection events (a received "pong", a reconnect, a cache fault): a
// bounded text that the host's session monitor shows. What does not fit is dropped; the log never
// grows past its buffer.
#pragma once

#include <cstdint>

#include "kivnet/adt/core/NamedMutex.h"

namespace kivnet {

class EventLog {
public:
    static constexpr uint32_t kCapacity = 32768;

    EventLog() noexcept : lock_("EventLog") {}
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Appends the text, cut so that the log holds at most kCapacity characters, then "\n" while
    // the log is shorter than that; counts every call, nil included.
    void Add(const char* text) noexcept;
    // The whole log when it is shorter than size, else size - 1 characters and a zero.
    void GetLog(char* buffer, int32_t size) noexcept;
    // Empties the log; the count stays.
    void Clear() noexcept;
    int32_t Count() const noexcept { return count_; }
    uint32_t Length() const noexcept { return length_; }

private:
    adt::NamedMutex lock_;
    uint32_t length_ = 0;
    int32_t count_ = 0;
    char text_[kCapacity + 2] = {};
};

EventLog& ConnectionEvents();

}  // namespace kivnet
