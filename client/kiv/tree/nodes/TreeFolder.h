// Node records out of server replies: the direct fetch of one node's information, and the folder
// list that opening or creating a folder hands out, with the reader that fills it from a children
// reply.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/tree/nodes/RqExecutor.h"

namespace kiv {

// The records of one folder; a snapshot that never reloads. Made with new, freed by its last
// Release.
class TTreeFolder : public TImplements<TInterfacedObject, ITreeFolder> {
public:
    explicit TTreeFolder(double id) : fID(id) {}

    void GetNodeInfo(int32_t Index, TKivNodeInfo& NodeInfo) override;
    int32_t NodeCount() override { return static_cast<int32_t>(nodes_.size()); }
    double GetFolderID() override { return fID; }
    int32_t IndexOf(const std::string& Name) override;

    // Appends an empty record; its address holds until the next Add.
    TKivNodeInfo* Add() { return &nodes_.emplace_back(); }

private:
    double fID;
    std::vector<TKivNodeInfo> nodes_;
};

// Fills folder from a children reply: records, each opened by its tag 1, up to the end.
void ReadFolderNodes(const TIntfRec* rec, TTaggedReader& reader, TTreeFolder& folder);

// A synchronous fetch of a node's record: true when there is one; the raw reply into content.
using TNodeInfoFetcher =
    std::function<bool(double NodeID, TKivNodeInfo& NodeInfo, std::vector<uint8_t>& content, tmOptions Options)>;

// The node's record through request 1 of executor: true when the server answered one. The whole
// reply stays in nodeInfoContent. With tmFullPathNeeded the path is completed to the node's own.
bool GetNodeInfoEx(TRequestExecutor& executor, const TIntfRec* rec, double NodeID, TKivNodeInfo& NodeInfo,
                   std::vector<uint8_t>& nodeInfoContent, tmOptions Options);

}  // namespace kiv
