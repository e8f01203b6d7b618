// The named data filters users keep for their grids (534), in kva's table data_filters. A filter
// belongs to the authenticated user whatever the request names; only its owner (or an
// administrator) changes, renames or deletes it; its owner node must be one the user sees; its
// name and content are bounded and the content must read as a filter before it is stored.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

inline constexpr size_t kMaxFilterNameChars = 255;
inline constexpr size_t kMaxFilterContentBytes = 1 << 20;

// nil when code is not 534.
const Command* FindSavedFiltersCommand(uint32_t code) noexcept;

}  // namespace kva
