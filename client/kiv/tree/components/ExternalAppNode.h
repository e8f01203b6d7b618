// The external-application node (type 44) of the metadata tree: its content is the property
// stream of the external-application component. Running it (command 119) starts what the content
// describes; editing it (command 5) opens its editor.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

inline constexpr int32_t kExternalAppNodeType = nodetype::kExternalApplication;

// The node's content through the session's node storage, with its change number; a failed read
// raises the server's error.
std::vector<uint8_t> ReadExternalAppContent(IKivoraKernel* kernel, double nodeId, int64_t& stamp);

// Reads the content (a content without an application type runs an outside program), registers
// the run in the node's audit (code 3) and starts it without waiting. The outside program is
// confirmed per node.
void RunExternalAppNode(IKivoraKernel* kernel, const TNodeDescriptor& params);
// The modal editor of the node's content.
void EditExternalAppNode(IKivoraKernel* kernel, const TNodeDescriptor& params);

}  // namespace kiv
