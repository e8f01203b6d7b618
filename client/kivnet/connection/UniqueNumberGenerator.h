// The one process-wide generator of increasing double identifiers for new rows, records and
// objects. It works from a local clock-based base (bases are multiples of 100, strictly increasing
// within a day, and a block never reaches the next base), or, once a connection has announced an
// identifier template, from blocks that the server hands out (request 118).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kivnet {

// What the generator needs of the connection. Connected and ConnectionAllowed read flags and must
// never wait; RequestIdBase sends command 118 without a body, waits for the reply and answers its
// bytes, or raises adt::Exception with the request's message when it fails.
class IdBaseChannel {
public:
    virtual bool Connected() = 0;
    virtual bool ConnectionAllowed() = 0;
    virtual std::string RequestIdBase() = 0;

protected:
    ~IdBaseChannel() = default;

private:
    friend class UniqueNumberGenerator;
    // The channel added before this one: it serves when this one is removed.
    IdBaseChannel* older_ = nullptr;
};

// The reply of request 118: item 1 the base (double), item 2 the block size (exactly 4 bytes, else
// the reader's size error); other items skipped; a missing item stays 0.
struct IdBaseReply {
    double base = 0;
    uint32_t blockSize = 0;
};
IdBaseReply ReadIdBaseReply(std::string_view bytes);

// The local time as the local base uses it.
struct LocalClockReading {
    int32_t dayNumber = 0;  // days since 1899-12-30
    int32_t msOfDay = 0;
};

// The generator's clock, salt source and wait, apart so that tests choose them.
class UniqueIdClock {
public:
    virtual LocalClockReading LocalNow() = 0;
    // A per-process value (a fast counter's low bits plus the thread id); the salt is it mod 1009.
    virtual uint32_t SaltSeed() = 0;
    // The wait between two looks at a connection that is not there yet (36 ms).
    virtual void Pause() = 0;

protected:
    ~UniqueIdClock() = default;
};

class UniqueNumberGenerator {
public:
    // The system's clock; the clock given must outlive the generator.
    UniqueNumberGenerator();
    explicit UniqueNumberGenerator(UniqueIdClock& clock) noexcept : clock_(&clock) {}

    // The next identifier; 0 when the server's block is used up and connecting is no longer
    // allowed. A failed request 118 raises its exception. The generator's lock is not held while
    // request 118 runs (the connect sequence takes the same lock); callers that come meanwhile
    // wait for that one request instead of sending their own.
    double Next();

    // At the start of every connection attempt: local bases of 99 again.
    void ResetTemplate();
    // The template of the server prelude: blocks of blockSize (99 for 0) from the server; a base
    // of 0 fetches a base on the next call, any other is the current base.
    void SetServerTemplate(double base, uint32_t blockSize);
    // Where server bases come from: the channel added last of those not removed; with none, a
    // used-up block waits as when unconnected. Removing a channel waits until a request 118 that
    // runs on it has ended, so that the channel can go once this returns.
    void AddChannel(IdBaseChannel& channel);
    void RemoveChannel(IdBaseChannel& channel);

private:
    double LocalBase();

    UniqueIdClock* clock_;
    std::mutex mutex_;
    std::condition_variable fetched_;
    int32_t counter_ = 99;
    int32_t blockSize_ = 99;
    double base_ = 0;
    bool serverTemplate_ = false;
    bool fetching_ = false;
    uint64_t templateEpoch_ = 0;
    int32_t lastDay_ = 0;
    int32_t lastMs_ = 0;
    int32_t salt_ = 0;
    IdBaseChannel* channel_ = nullptr;
    // The channel request 118 runs on while fetching_.
    IdBaseChannel* fetchingFrom_ = nullptr;
};

// The process-wide generator and its next identifier.
UniqueNumberGenerator& UniqueNumbers();
double GenerateUniqueNumberIdentifier();

}  // namespace kivnet
