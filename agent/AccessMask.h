// Request 82: the access mask a list of access entries would give the asking user, by kva's own
// rule for the entries of one node (the rule of a node's mask, tag 18): the entries of the user's
// node and of its groups add their allowed bits, then their denied bits are taken away; an
// administrator has every bit.
#pragma once

#include <cstdint>
#include <string_view>

#include "agent/TreeStore.h"

namespace kva {

class RequestContext;

// The most entries one request may hold.
inline constexpr size_t kMaxMaskEntries = 65536;

// entries: raw 16-byte records {user double, allowed u32, denied u32}. Throws TreeError when the
// size is no multiple of 16 or the list is longer than kMaxMaskEntries.
uint32_t MaskOfEntries(const Principal& who, std::string_view entries);

// 82: body 1 the entries (empty: none); one part {2: u32 the mask}, then the end.
void AccessMaskRequest(RequestContext& request);

}  // namespace kva
