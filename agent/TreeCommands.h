// The requests of the metadata tree and of node contents: they read their tagged bodies with
// every size checked, ask the tree store for the authenticated user, write node records, and
// push change notifications to the other sessions. agent/PROTOCOL.md describes each code.
#pragma once

#include <cstdint>

#include "agent/Commands.h"

namespace kva {

// The test command that lists a node's kept contents (only with --test-commands).
constexpr uint32_t kContentVersions = 60014;

// nil when code is none of the tree's (test commands only with testCommands).
const Command* FindTreeCommand(uint32_t code, bool testCommands) noexcept;

}  // namespace kva
