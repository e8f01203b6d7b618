/*
 * Hands out one shared request per node id, found by a linear search; Init must run before the
 * first new request.
 */
#include "rtl/core/nodes/node_info_storage.h"

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

void TNodeInfoStorage::Init(IKivoraKernel* kernel) {
    tree_ = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    KIV_ASSERT(tree_);
}

ComPtr<IAssyncNodeInfo> TNodeInfoStorage::GetNodeInfo(double nodeId) {
    for (const ComPtr<IAssyncNodeInfo>& request : requests_)
        if (request->NodeID() == nodeId) return request;
    KIV_ASSERT(tree_);
    ComPtr<IAssyncNodeInfo> request = tree_->GetNodeInfoAssync(nodeId, 0);
    // Stored before returning, so the next call with this id finds it.
    requests_.push_back(request);
    return request;
}

}  // namespace kiv
