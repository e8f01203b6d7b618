// One server request through a synchronous executor of the session, its failure raised.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/kivnet_intf.h"

namespace kiv {

// The whole reply of the request with that code and header node and no parameters. Raises the
// request's error, or when the session gives no executor.
std::vector<uint8_t> ExecuteSyncRequest(IKivoraSession* session, uint32_t code, double nodeId,
                                        const std::vector<uint8_t>& body = {});
// The content of a node through the node storage; without one (a session that has none yet)
// straight from the server. Raises the read's error.
std::vector<uint8_t> ReadNodeContent(IKivoraSession* session, INodesStorage* storage, double nodeId);

}  // namespace kiv
