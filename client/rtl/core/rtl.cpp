#include "rtl/core/rtl.h"

namespace kiv {
namespace {
// Only its address matters: it names this copy of the library.
const char stamp = 0;
}  // namespace

uint32_t KivoraRtlVersion() noexcept { return kKivoraRtlVersion; }

uint32_t KivoraRtlCooke() noexcept {
    // The address folded to 32 bits; the two halves of a 64-bit address both take part.
    auto address = reinterpret_cast<uintptr_t>(&stamp);
    return static_cast<uint32_t>(address ^ (static_cast<uint64_t>(address) >> 32));
}

TVersionInformation RtlVersionInformation() noexcept { return {KivoraRtlVersion(), KivoraRtlCooke(), 0, 0}; }

}  // namespace kiv
