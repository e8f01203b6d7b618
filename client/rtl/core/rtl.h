// The runtime library's version and the build stamp of the loaded library, which every
// deliverable puts into its TVersionInformation for the version handshake.
#pragma once

#include <cstdint>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

constexpr uint32_t kKivoraRtlVersion = 50000;

uint32_t KivoraRtlVersion() noexcept;
// A value unique to this loaded runtime library: every deliverable that uses the same loaded
// library gets the same value, one using another copy a different one.
uint32_t KivoraRtlCooke() noexcept;
// {KivoraRtlVersion, KivoraRtlCooke, 0, 0}.
TVersionInformation RtlVersionInformation() noexcept;

}  // namespace kiv
