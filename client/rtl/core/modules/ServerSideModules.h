// The memory limit of a server-side module (a server-side script or table node), read from the
// node's tagged content.
#pragma once

#include <cstdint>
#include <vector>

namespace kiv {

// The first item of tag 13 as an integer; 0 when there is none.
int32_t GetServerSideModuleMemoryLimitFromContent(const std::vector<uint8_t>& content);
// For node types 47 and 48 only, from the content in the session's node storage; 0 for other
// types (nothing is asked), without a kernel or session, or when the content cannot be read.
int32_t GetServerSideModuleMemoryLimitFromNode(double nodeId, int32_t nodeType);

}  // namespace kiv
