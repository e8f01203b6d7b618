// Start-up values of the node-properties frame.
#pragma once

#include <cstdint>

namespace kiv {

// The first server version (4.12.135, packed as major << 24 | minor << 16 | release) that takes
// a node's audit-registration flag (tag 56) in the frame's save request.
extern const uint32_t MinPropsTag56Version;

}  // namespace kiv
