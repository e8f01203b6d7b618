// Blob values of table rows: 33 (the value for the raw 24-byte identity), 100 and 528 (tag 3 the
// identity, 4 a limit, 1 and 2 the size and Adler-32 of the client's copy; a status byte first)
// and 525 (the value's length). agent/PROTOCOL.md describes each code.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// nil when code is none of these.
const Command* FindBlobCommand(uint32_t code) noexcept;

}  // namespace kva
