/*
 * Reads tagged node content into a summary of a search, query or server-side table. The kernel
 * overload checks the node's type, loads its content through the session and passes both to the
 * content overload, which does the parsing. Returned fields are kept as raw bytes, which
 * TReturnedFieldList can decode later.
 */
#include "rtl/core/nodes/query_types.h"

#include <algorithm>
#include <memory>

#include "rtl/core/nodes/core_utils.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// Replaces the earlier items instead of adding to them. A tag of 0 ends the loop, and repeated
// identifiers are kept as they come.
void TReturnedFieldList::Load(TTaggedReader& reader) {
    items_.clear();
    while (const TBinTag tag = reader.NextTag())
        if (tag == 1) items_.push_back(reader.GetInt());
}

void TReturnedFieldList::LoadContent(std::span<const uint8_t> content) {
    TMemoryTaggedReader reader(content.data(), content.size());
    Load(reader);
}

bool TReturnedFieldList::Exists(int32_t fieldId) const {
    // An empty list stands for no restriction, so every field counts as returned.
    return items_.empty() || std::find(items_.begin(), items_.end(), fieldId) != items_.end();
}

namespace {

// A query's nested stream: the item after the first tag 17 holds the returned fields.
void ReadQueryFields(TTaggedReader& reader, TCommonSearchInfo& info) {
    std::unique_ptr<TMemoryTaggedReader> nested;
    reader.GetStream(nested);
    while (const TBinTag tag = nested->NextTag()) {
        if (tag != 17) continue;
        // The tag just matched only announces the field; a second step reaches the item that holds
        // the bytes.
        nested->NextTag();
        info.returnedFields = nested->GetBytes(202);
        return;
    }
}

}  // namespace

bool DetermineCommonSearchInfo(std::span<const uint8_t> content, int32_t nodeType, TCommonSearchInfo& info) {
    info.rootTableId = 0;
    // A search starts with a valid kind, so it is found even without tag 15. Other types start at
    // -1, and a query needs that tag to be found.
    info.searchKind = nodeType == NODE_FIND ? 0 : -1;
    info.virtualPrimaryKey = true;
    info.returnedFields.clear();
    info.nodeType = nodeType;
    TMemoryTaggedReader reader(content.data(), content.size());
    if (nodeType == NODE_SERVERSIDE_TABLE) {
        while (const TBinTag tag = reader.NextTag()) {
            if (tag != 6) continue;
            reader.NextTag();
            info.rootTableId = reader.GetDouble(151);
            // Leaves at once, so the kind stays -1 and the root table is not compared with 0.
            // Without tag 6 the check at the end returns false.
            return true;
        }
    } else {
        while (const TBinTag tag = reader.NextTag()) {
            switch (tag) {
                case 1:
                    reader.NextTag();
                    info.rootTableId = reader.GetDouble(151);
                    break;
                case 2:
                    if (nodeType != NODE_QUERY) break;
                    reader.NextTag();
                    ReadQueryFields(reader, info);
                    break;
                case 4:
                case 153:
                    // Parameters are read only for a caller that supplied a loader.
                    if (!info.params) break;
                    reader.NextTag();
                    {
                        std::unique_ptr<TMemoryTaggedReader> nested;
                        reader.GetStream(202, nested);
                        info.params->Load(*nested);
                    }
                    break;
                case 15: info.searchKind = reader.GetInt(); break;
                case 24:
                    if (nodeType != NODE_FIND) break;
                    reader.NextTag();
                    info.returnedFields = reader.GetBytes(202);
                    break;
                default: break;
            }
        }
    }
    const bool found = info.rootTableId != 0 && info.searchKind >= 0;
    // The value that clears the flag depends on the type: kind 0 for a search, kind 1 for a query.
    // A query of kind 0 keeps it true.
    if (found && nodeType == NODE_FIND) info.virtualPrimaryKey = info.searchKind != 0;
    if (found && nodeType == NODE_QUERY) info.virtualPrimaryKey = info.searchKind != 1;
    return found;
}

bool DetermineCommonSearchInfo(IKivoraKernel* kernel, double nodeId, TCommonSearchInfo& info) {
    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
    KIV_ASSERT_MSG(tree, "the node service \"metabase\" is missing");
    TKivNodeInfo node;
    if (!tree->GetNodeInfo(nodeId, node, 0)) return false;
    // Tested before the content is fetched, so other node types cost no storage read and leave
    // info untouched.
    if (node.NodeTypeID != NODE_FIND && node.NodeTypeID != NODE_SERVERSIDE_TABLE && node.NodeTypeID != NODE_QUERY)
        return false;
    ComPtr<IKivoraSession> session = kernel->GetKivoraSession();
    KIV_ASSERT(session);
    const std::vector<uint8_t> content = ReadNodeContent(session.Get(), nodeId);
    return DetermineCommonSearchInfo(content, node.NodeTypeID, info);
}

}  // namespace kiv
