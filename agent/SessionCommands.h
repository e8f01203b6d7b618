// The commands by which a client's session asks about the server or changes itself: the server
// properties (519), the upload of the client's logs (532), the effective user (559) and the
// roles the session gives up (130). agent/PROTOCOL.md describes each one.
#pragma once

#include <cstdint>
#include <string>

#include "agent/Commands.h"

namespace kva {

// nil for a code that is not one of them.
const Command* FindSessionCommand(uint32_t code) noexcept;

// The bytes of the server-properties reply.
std::string ServerPropertiesBytes();

}  // namespace kva
