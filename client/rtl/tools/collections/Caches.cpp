/*
 * Gives the cache its default clock: steady-clock milliseconds cut to 32 bits, which wrap.
 */
#include "rtl/tools/collections/Caches.h"

#include <chrono>

namespace kiv {

uint32_t GetTickCount() noexcept {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

}  // namespace kiv
