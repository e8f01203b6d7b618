// Failed logins slow the next tries of the same account name and of the same client address: a
// guesser gets a growing delay before each answer (the base after one failure, then twice as long
// after each further one, at most the longest delay), while nobody is locked out for good: the
// delay is all, the right password still gets in after it, a passed login clears its name's
// failures, and failures fade after a quiet quarter of an hour.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kva {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultBase{1000};
    static constexpr std::chrono::milliseconds kLongest{60000};
    static constexpr std::chrono::minutes kForgotten{15};

    void SetDelays(std::chrono::milliseconds base, std::chrono::milliseconds longest);

    // What a login of name from address waits before its answer, and the failures it follows.
    struct Hold {
        std::chrono::milliseconds delay{0};
        uint32_t failures = 0;
    };
    Hold Before(const std::string& name, const std::string& address, Clock::time_point now = Clock::now());
    void Failed(const std::string& name, const std::string& address, Clock::time_point now = Clock::now());
    // A passed login clears its name's failures; its address's stay until they fade.
    void Passed(const std::string& name);

private:
    struct Record {
        uint32_t failures = 0;
        Clock::time_point last;
    };
    uint32_t Count(std::map<std::string, Record>& records, const std::string& key, Clock::time_point now);
    void Add(std::map<std::string, Record>& records, const std::string& key, Clock::time_point now);

    std::mutex mutex_;
    std::chrono::milliseconds base_ = kDefaultBase, longest_ = kLongest;
    std::map<std::string, Record> names_, addresses_;
};

}  // namespace kva
