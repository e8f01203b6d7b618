/*
 * Appends events to one fixed, zero-terminated buffer and copies it out, each under the same
 * mutex.
 */
#include "kivnet/diagnostics/EventLog.h"

#include <cstring>

#include "kivnet/adt/memory/StaticObjects.h"

namespace kivnet {
namespace {

adt::StaticObject<EventLog> g_events(adt::StaticOrder::SessionMonitorLog);

}  // namespace

EventLog& ConnectionEvents() { return *g_events; }

void EventLog::Add(const char* text) noexcept {
    adt::MutexLock lock(lock_, "EventLog::Add");
    if (text) {
        size_t n = std::strlen(text);
        // The length never exceeds kCapacity, so the subtraction cannot wrap. At length 32760 a
        // text of 20 characters keeps 8, and no line break follows.
        if (n > kCapacity - length_) n = kCapacity - length_;
        std::memcpy(text_ + length_, text, n);
        length_ += static_cast<uint32_t>(n);
    }
    if (length_ < kCapacity) text_[length_++] = '\n';
    text_[length_] = '\0';
    ++count_;
}

void EventLog::GetLog(char* buffer, int32_t size) noexcept {
    adt::MutexLock lock(lock_, "EventLog::GetLog");
    if (!buffer || size <= 0) return;
    uint32_t n = length_;
    // One byte is kept for the zero: 10 characters into a buffer of 10 give 9.
    if (n >= static_cast<uint32_t>(size)) n = static_cast<uint32_t>(size - 1);
    std::memcpy(buffer, text_, n);
    buffer[n] = '\0';
}

void EventLog::Clear() noexcept {
    adt::MutexLock lock(lock_, "EventLog::Clear");
    length_ = 0;
    text_[0] = '\0';
}

}  // namespace kivnet
