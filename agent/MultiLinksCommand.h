// The multiple links request (47): for each master row of a body, the detail rows a cursor load
// (31) of the detail table linked to that master row by link kind 3 (tag 1 = 0) or 4 (tag 1 = 1)
// gives, with their packed records; agent/PROTOCOL.md gives every tag and bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// The most master rows one body names (the client asks for 30 at a time) and the most detail
// rows one reply holds: past them the request is refused.
inline constexpr size_t kMaxMultiLinksMasters = 100;
inline constexpr uint32_t kMaxMultiLinksRows = 100000;

// nil when code is not 47.
const Command* FindMultiLinksCommand(uint32_t code) noexcept;

}  // namespace kva
