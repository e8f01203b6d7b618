// The process-level requests of kva: the node search by identifier (18), the global constants'
// values (14), the access mask of an entry list (82), the client update (69) and the folder
// renewal (110). agent/PROTOCOL.md describes each code.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// nil when code is none of these.
const Command* FindProcessCommand(uint32_t code) noexcept;

}  // namespace kva
