// The messenger's requests and the kernel's global messages: the connected clients (73), a
// message to every other session (72) or to chosen ones (75), and a kernel message for the other
// sessions (104). A pushed message names its sender as kva knows the sending session, never as the
// request's body would have it. agent/PROTOCOL.md describes each one.
#pragma once

#include <cstdint>
#include <string>

#include "agent/Commands.h"

namespace kva {

struct PushPeer;

// nil for a code that is not one of them.
const Command* FindMessagingCommand(uint32_t code) noexcept;

// The pushed message (the data of item 63) that carries text from the sender.
std::string MessengerItem(const PushPeer& sender, const std::string& text);

}  // namespace kva
