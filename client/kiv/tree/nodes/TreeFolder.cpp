/*
 * Builds node records from replies: ReadFolderNodes fills a folder from a list of them, and
 * GetNodeInfoEx fetches and completes a single one, both leaving the items to ReadNodeInfo.
 */
#include "kiv/tree/nodes/TreeFolder.h"

namespace kiv {

void TTreeFolder::GetNodeInfo(int32_t Index, TKivNodeInfo& NodeInfo) {
    KIV_ASSERT(Index >= 0 && Index < NodeCount());
    NodeInfo = nodes_[static_cast<size_t>(Index)];
}

int32_t TTreeFolder::IndexOf(const std::string& Name) {
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].Text == Name) return static_cast<int32_t>(i);
    return -1;
}

void ReadFolderNodes(const TIntfRec* rec, TTaggedReader& reader, TTreeFolder& folder) {
    // ReadNodeInfo stops at the next tag 1 or at the end, which is what carries this loop from
    // record to record.
    while (reader.CurrentTag() != 0) {
        const double id = reader.GetDouble(1);
        TKivNodeInfo* info = folder.Add();
        info->NodeID = id;
        // This is a default: tag 3 in the record replaces it.
        info->ParentID = folder.GetFolderID();
        ReadNodeInfo(rec, reader, *info);
    }
}

bool GetNodeInfoEx(TRequestExecutor& executor, const TIntfRec* rec, double NodeID, TKivNodeInfo& NodeInfo,
                   std::vector<uint8_t>& nodeInfoContent, tmOptions Options) {
    NodeInfo = TKivNodeInfo{};
    nodeInfoContent.clear();
    executor._GetNodeInfo(NodeID, nodeInfoContent, NodeInfoFlags(Options));
    if (nodeInfoContent.empty()) return false;
    TMemoryTaggedReader reader(nodeInfoContent.data(), nodeInfoContent.size());
    TBinTag tag;
    while ((tag = reader.NextTag()) != 1)
        if (tag == 0) return false;
    NodeInfo.NodeID = reader.GetDouble();
    ReadNodeInfo(rec, reader, NodeInfo);
    // Path "/A" with text "B" becomes "/A/B", and an empty path becomes "/B".
    if (InSet(Options, tmFullPathNeeded)) {
        if (NodeInfo.NodePath.empty())
            NodeInfo.NodePath = "/";
        else if (NodeInfo.NodePath.back() != '/')
            NodeInfo.NodePath += '/';
        NodeInfo.NodePath += NodeInfo.Text;
    }
    return true;
}

}  // namespace kiv
