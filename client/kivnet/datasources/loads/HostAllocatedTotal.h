// The host memory manager's count of allocated bytes, which the loads of rows weigh against their
// limits; tests give another source.
#pragma once

#include <cstdint>
#include <functional>

namespace kivnet {

// The host gives the total cut to 32 bits; 0 without a manager.
uint32_t HostAllocatedTotal();
// Another source of the total (none: the manager's again).
void SetHostAllocatedTotalSource(std::function<uint32_t()> source);

}  // namespace kivnet
