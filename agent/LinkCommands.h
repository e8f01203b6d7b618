// The links of a record (45, 46, 48): the rows of other tables whose reference fields hold it, and
// the row links that name it as their master. agent/PROTOCOL.md gives the bodies and the order.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// nil when code is none of these.
const Command* FindLinkCommand(uint32_t code) noexcept;

}  // namespace kva
