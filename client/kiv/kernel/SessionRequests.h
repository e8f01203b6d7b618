// A node's content read through the node storage, its failure raised. One request through a
// synchronous executor is the runtime library's ExecuteSyncRequest (rtl/tools/network/kivnet.h).
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

// The content of a node through the node storage; without one (a session that has none yet)
// straight from the server. Raises the read's error.
std::vector<uint8_t> ReadNodeContent(IKivoraSession* session, INodesStorage* storage, double nodeId);

}  // namespace kiv
