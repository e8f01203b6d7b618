// The object behind INodeSelector: how every part of the program lets the user pick a node of the
// metadata tree. It keeps the picker's settings between runs (types that may be picked, the start,
// root and home nodes, whether the pick is the place of a new node) and keeps the window of its
// last run after it closed, so that the choice can be read from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kiv/tree/dialogs/SelectNodeDlg.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TNodeSelector final : public TImplements<TInterfacedObject, INodeSelector> {
public:
    // treeSelectedNodeID: the node selected in the tree window, 0 when none is.
    TNodeSelector(IKivoraKernel* kernel, PIntfRec intfRec, double treeSelectedNodeID);

    bool Init(const std::vector<int32_t>& Filter, double ANodeID, bool forCreating) override;
    bool Execute() override;
    double NodeID() override { return FNodeID; }
    std::string NodePath() override { return FNodePath; }
    void GetNodeInfo(TKivNodeInfo& NodeInfo) override;
    std::string NodeName() override;
    void SetRootNode(double rootNodeID) override { m_root_node_id = rootNodeID; }
    std::string UserTypedNodeName() override;
    void SetHomeNode(double NodeID) override { m_home_node_id = NodeID; }

private:
    PIntfRec FIntfRec;
    std::unique_ptr<TSelectNodeDialog> SNDlg;
    double FNodeID = 0;
    std::string FNodePath;
    bool FInited = false;
    std::vector<int32_t> FFilter;
    ComPtr<IKivoraKernel> fKernel;
    double m_root_node_id = 0;
    double m_home_node_id = 0;
    double f_TreeSelectedNodeID;
    bool f_ForCreating = false;
};

}  // namespace kiv
