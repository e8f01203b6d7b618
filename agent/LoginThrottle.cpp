/*
 * Counts failed logins per account name and per address, and computes from them how long the next
 * answer should wait. Before only reports the delay; the waiting is left to the caller, who then
 * reports the outcome through Failed or Passed. One mutex guards both maps and the delays, and
 * Count and Add expect it to be held.
 */
#include "agent/LoginThrottle.h"

#include <algorithm>

namespace kva {
namespace {

// Records kept per map at most: a flood of made-up names must not grow kva without bound.
constexpr size_t kMostRecords = 100000;

}  // namespace

void LoginThrottle::SetDelays(std::chrono::milliseconds base, std::chrono::milliseconds longest) {
    std::lock_guard lock(mutex_);
    base_ = base;
    longest_ = longest;
}

uint32_t LoginThrottle::Count(std::map<std::string, Record>& records, const std::string& key, Clock::time_point now) {
    auto found = records.find(key);
    if (found == records.end()) return 0;
    if (now - found->second.last > kForgotten) {
        records.erase(found);
        return 0;
    }
    return found->second.failures;
}

void LoginThrottle::Add(std::map<std::string, Record>& records, const std::string& key, Clock::time_point now) {
    // Room is made only for a new key; a known one adds no record.
    if (records.size() >= kMostRecords && !records.count(key)) {
        std::erase_if(records, [&](const auto& entry) { return now - entry.second.last > kForgotten; });
        // Still full: the record quiet longest goes.
        if (records.size() >= kMostRecords) {
            records.erase(std::min_element(records.begin(), records.end(),
                                           [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
        }
    }
    Record& r = records[key];
    // Add does not go through Count, so an expired record can still be here and starts again from
    // zero.
    if (r.failures > 0 && now - r.last > kForgotten) r.failures = 0;
    r.failures = std::min<uint32_t>(r.failures + 1, 64);
    r.last = now;
}

LoginThrottle::Hold LoginThrottle::Before(const std::string& name, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Hold hold;
    // The worse of the two counts decides, so changing the name does not shed the address's
    // failures.
    hold.failures = std::max(Count(names_, name, now), Count(addresses_, address, now));
    if (hold.failures == 0) return hold;
    // base × 2^(failures − 1), at most the longest delay.
    std::chrono::milliseconds delay = base_;
    // With base 1000 and longest 60000, seven failures double six times to 64000, cut to 60000
    // below. Stopping at the longest delay also keeps the product from overflowing.
    for (uint32_t i = 1; i < hold.failures && delay < longest_; ++i) delay *= 2;
    hold.delay = std::min(delay, longest_);
    return hold;
}

void LoginThrottle::Failed(const std::string& name, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Add(names_, name, now);
    Add(addresses_, address, now);
}

void LoginThrottle::Passed(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.erase(name);
}

}  // namespace kva
