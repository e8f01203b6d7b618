// Plain cursor rows (31): the rows of one table in the order asked for, with or without their
// records, in result parts; agent/PROTOCOL.md gives every tag.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// nil when code is none of these.
const Command* FindCursorCommand(uint32_t code) noexcept;

}  // namespace kva
