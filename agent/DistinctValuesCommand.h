// Direct value reads (34): the distinct values of the field a path ends at, or the values of
// several fields, under the client's filter. Every table and column comes from the metadata by
// its id and every value is bound; agent/PROTOCOL.md gives the body, the conditions and the reply.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// The most records one reply holds; the total (option 3) still counts them all.
inline constexpr uint32_t kMaxDirectValues = 100000;

// nil when code is not 34.
const Command* FindDistinctValuesCommand(uint32_t code) noexcept;

}  // namespace kva
