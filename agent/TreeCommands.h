// The requests of the metadata tree and of node contents: they read their tagged bodies with
// every size checked, ask the tree store for the authenticated user, write node records, and
// push change notifications to the other sessions. agent/PROTOCOL.md describes each code.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// nil when code is none of the tree's.
const Command* FindTreeCommand(uint32_t code) noexcept;

}  // namespace kva
