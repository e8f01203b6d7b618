// The round trips or wakes a benchmark times one by one, on the same clock for our code and its
// twin, reported as their median and 99th percentile in microseconds beside Google Benchmark's
// mean.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivbench {

using Clock = std::chrono::steady_clock;

// Nanoseconds on the clock, for a time taken on one thread and compared on another.
inline int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class Latencies {
public:
    explicit Latencies(size_t expected = 0) { us_.reserve(expected); }

    // The time from start to now.
    void Since(Clock::time_point start) {
        us_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    void AddNs(int64_t ns) { us_.push_back(static_cast<double>(ns) / 1000.0); }

    // The counters prefix + "median_us" and prefix + "p99_us"; none when nothing was timed.
    void Report(benchmark::State& state, const std::string& prefix = "") {
        if (us_.empty()) return;
        std::sort(us_.begin(), us_.end());
        state.counters[prefix + "median_us"] = us_[us_.size() / 2];
        state.counters[prefix + "p99_us"] = us_[std::min(us_.size() - 1, us_.size() * 99 / 100)];
    }

private:
    std::vector<double> us_;
};

}  // namespace kivbench
