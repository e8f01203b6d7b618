// The names of the server commands in wait texts and request log lines.
#pragma once

#include <cstdint>

namespace adt {
class StringBuilder;
}

namespace kivnet {

// The name of a command code ("rqGetNodeInfo"), or nil for a code without one.
const char* CommandName(uint32_t code) noexcept;
// The name, or the code as an unsigned decimal number.
void AppendCommandName(adt::StringBuilder& out, uint32_t code);

}  // namespace kivnet
