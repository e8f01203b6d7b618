// Keeps the node-information requests asked of the metabase tree, so that each node is asked for
// once while the storage lives.
#pragma once

#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TNodeInfoStorage {
public:
    // Takes the tree of the kernel's component "metabase"; asserts that there is one.
    void Init(IKivoraKernel* kernel);
    // The stored request of that node, or a new one started and stored.
    ComPtr<IAssyncNodeInfo> GetNodeInfo(double nodeId);

private:
    ComPtr<ITreeManipulator> tree_;
    std::vector<ComPtr<IAssyncNodeInfo>> requests_;
};

}  // namespace kiv
