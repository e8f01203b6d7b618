// How a data source waits for its cursor on the caller's thread: the clock it reads, the sleep
// between two passes and the host's wait cursor. Tests replace them, so that long waits take no
// time and every pass is seen.
#pragma once

#include <cstdint>
#include <functional>

namespace kivnet {

struct DataSourceWaitHooks {
    // Milliseconds, 32 bits that wrap.
    std::function<uint32_t()> now;
    // Sleeps up to ms; may return early when a cursor completed or was cleared since news (the
    // CursorStateEvent count read before the pass).
    std::function<void(uint32_t ms, uint32_t news)> sleep;
    // The host's wait cursor on and off.
    std::function<void()> cursorEnter;
    std::function<void()> cursorLeave;
};

// The hooks in effect (defaults: the request clock, sleeps in slices of at most 500 ms with the
// library thread's stop check, woken by a cursor's state change; no wait cursor).
DataSourceWaitHooks& TheDataSourceWaitHooks() noexcept;
// Back to the defaults.
void ResetDataSourceWaitHooks();

// The sleep of the wait loop after one of step ms: one more, and above 1,000 back to 200.
constexpr uint32_t NextWaitStep(uint32_t step) noexcept { return step + 1 > 1000 ? 200 : step + 1; }

// What a wait of a source logs and the limits it keeps.
struct WaitLimits {
    static constexpr uint32_t kWindowAfterMs = 100;
    static constexpr uint32_t kLongWaitMs = 10000;       // for row id 0
    static constexpr uint32_t kLongWaitForRowMs = 2000;  // for a row id
    static constexpr uint32_t kSliceMs = 500;
};

// The default sleep: slices of at most 500 ms; before each a library thread checks whether it was
// asked to stop (which throws); a cursor state change after news ends the sleep.
void SleepForCursor(uint32_t ms, uint32_t news);

}  // namespace kivnet
