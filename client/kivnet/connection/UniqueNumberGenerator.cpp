/*
 * Next counts upwards through a block above base_ and refills it when it is used up, from the
 * clock in LocalBase or, under a server template, by a request to the newest channel. mutex_
 * guards the shared state but is released during that request. Meanwhile fetching_ holds other
 * callers back on fetched_, and templateEpoch_ shows whether the template was replaced before the
 * reply came.
 */
#include "kivnet/connection/UniqueNumberGenerator.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {
namespace {

// Local bases lie at least 100 apart within a day, so base + 1 to base + 99 stay below the next
// base.
constexpr int32_t kDefaultBlock = 99;
constexpr int32_t kDayOf2000 = 36526;
constexpr int32_t kDayCycle = 121545;
constexpr int32_t kSaltModulus = 1009;

class SystemClock final : public UniqueIdClock {
public:
    LocalClockReading LocalNow() override;
    uint32_t SaltSeed() override;
    void Pause() override { std::this_thread::sleep_for(std::chrono::milliseconds(36)); }
};

LocalClockReading SystemClock::LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    adt::DateTimeParts parts;
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    LocalClockReading out;
    out.dayNumber = parts.GetDayNumber();
    out.msOfDay =
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int32_t>(now.tv_nsec / 1000000);
    return out;
}

uint32_t SystemClock::SaltSeed() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto counter = static_cast<uint32_t>(now.tv_sec * 1000000000ull + static_cast<uint64_t>(now.tv_nsec));
    return counter + static_cast<uint32_t>(syscall(SYS_gettid));
}

int32_t BlockOf(uint32_t size) {
    if (size == 0) return kDefaultBlock;
    // counter + 1 must stay representable.
    return size >= INT32_MAX ? INT32_MAX - 1 : static_cast<int32_t>(size);
}

}  // namespace

IdBaseReply ReadIdBaseReply(std::string_view bytes) {
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    IdBaseReply out;
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 1) {
            uint8_t raw[8];
            reader.ReadFixed(raw, sizeof raw);
            std::memcpy(&out.base, raw, sizeof raw);
        } else if (tag == 2) {
            out.blockSize = static_cast<uint32_t>(reader.ReadInt(2));
        }
    }
    return out;
}

UniqueNumberGenerator::UniqueNumberGenerator() {
    static SystemClock system;
    clock_ = &system;
}

// Needs mutex_ held by the caller, since it updates salt_, lastDay_ and lastMs_.
double UniqueNumberGenerator::LocalBase() {
    const LocalClockReading now = clock_->LocalNow();
    const int32_t day = (now.dayNumber - kDayOf2000) % kDayCycle;
    // 0 stands for a salt not drawn yet, so a seed divisible by 1009 is simply drawn again next
    // time.
    if (salt_ == 0) salt_ = static_cast<int32_t>(clock_->SaltSeed() % kSaltModulus);
    int32_t ms = now.msOfDay - salt_;
    // Two bases in the same millisecond, or a clock set back within the day, must not repeat:
    // after 5000 a reading of 4990 gives 5001.
    if (day == lastDay_ && lastMs_ >= ms) ms = lastMs_ + 1;
    lastDay_ = day;
    lastMs_ = ms;
    // Computed in double because the milliseconds exceed 32 bits: day 9000 with ms 5 gives
    // 777600000005, times 100 is 77760000000500.
    return (static_cast<double>(day) * 24 * 3600 * 1000 + ms) * 100;
}

double UniqueNumberGenerator::Next() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!serverTemplate_) {
            if (++counter_ > blockSize_) {
                base_ = LocalBase();
                counter_ = 1;
            }
            return base_ + counter_;
        }
        if (counter_ + 1 <= blockSize_) {
            ++counter_;
            return base_ + counter_;
        }
        if (fetching_) {
            // After waking, the loop looks at everything again, as the template or the block may
            // have changed or the request may have failed.
            fetched_.wait(lock);
            continue;
        }
        IdBaseChannel* channel = channel_;
        if (channel && channel->Connected()) {
            fetching_ = true;
            fetchingFrom_ = channel;
            const uint64_t epoch = templateEpoch_;
            lock.unlock();
            IdBaseReply reply;
            std::exception_ptr failure;
            // The exception is held until fetching_ is cleared and the waiters are woken; leaving
            // earlier would block later callers for good.
            try {
                reply = ReadIdBaseReply(channel->RequestIdBase());
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            fetching_ = false;
            fetchingFrom_ = nullptr;
            fetched_.notify_all();
            if (failure) std::rethrow_exception(failure);
            // A template that came in meanwhile wins over the base fetched for the old one.
            if (epoch != templateEpoch_) continue;
            // A reply without a size keeps the current block size instead of falling back to 99.
            if (reply.blockSize > 0) blockSize_ = BlockOf(reply.blockSize);
            base_ = reply.base;
            counter_ = 1;
            return base_ + 1;
        }
        lock.unlock();
        if (!channel || !channel->ConnectionAllowed()) return 0;
        // Sleeps with the mutex released, so that a new template or channel can arrive before the
        // next round.
        clock_->Pause();
        lock.lock();
    }
}

void UniqueNumberGenerator::ResetTemplate() {
    std::lock_guard lock(mutex_);
    blockSize_ = kDefaultBlock;
    serverTemplate_ = false;
    ++templateEpoch_;
}

void UniqueNumberGenerator::SetServerTemplate(double base, uint32_t blockSize) {
    std::lock_guard lock(mutex_);
    blockSize_ = BlockOf(blockSize);
    serverTemplate_ = true;
    ++templateEpoch_;
    if (base == 0) {
        // Marks the block as used up, which makes the next call to Next fetch a base.
        counter_ = blockSize_;
    } else {
        base_ = base;
        counter_ = 1;
    }
}

void UniqueNumberGenerator::AddChannel(IdBaseChannel& channel) {
    std::lock_guard lock(mutex_);
    channel.older_ = channel_;
    channel_ = &channel;
}

void UniqueNumberGenerator::RemoveChannel(IdBaseChannel& channel) {
    std::unique_lock lock(mutex_);
    // Walks the links rather than the channels, so the newest one is unlinked like any other.
    for (IdBaseChannel** at = &channel_; *at; at = &(*at)->older_) {
        if (*at == &channel) {
            *at = channel.older_;
            break;
        }
    }
    channel.older_ = nullptr;
    // The channel is already unlinked, so no new request can start on it during the wait. Calling
    // this from within the channel's own RequestIdBase would wait for itself forever.
    fetched_.wait(lock, [&] { return fetchingFrom_ != &channel; });
}

UniqueNumberGenerator& UniqueNumbers() {
    static UniqueNumberGenerator generator;
    return generator;
}

double GenerateUniqueNumberIdentifier() { return UniqueNumbers().Next(); }

}  // namespace kivnet
