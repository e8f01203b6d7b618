// The metabase module's one gateway for requests about nodes of the metadata tree: each method
// fills the request header with its code and node id, writes the body as tagged items, runs the
// request through the session's synchronous executor, raises the error that comes back and tells
// the node-info cache which nodes the request changed. Also here: the node record as replies
// carry it (ReadNodeInfo), the module's record of its services that the reader needs, and the
// asynchronous node-information request. Used from the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/intf/net/Streams_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TRequestExecutor;

// Option flags of the node-information requests 1 and 103.
inline constexpr uint32_t kNiPath = 0x1;
inline constexpr uint32_t kNiIDPath = 0x2;
inline constexpr uint32_t kNiDoExcept = 0x4;  // raise a returned error even on success; never sent
inline constexpr uint32_t kNiACL = 0x8;
inline constexpr uint32_t kNiRealPath = 0x10;
inline constexpr uint32_t kNiSize = 0x40;
inline constexpr uint32_t kNiRecordCount = 0x80;
inline constexpr uint32_t kNiDecoration = 0x100;
inline constexpr uint32_t kNiUserInfo = 0x200;
inline constexpr uint32_t kNiAlreadyTranslated = 0x400;
// The flags of a set of lookup options; tmOnlyCached and tmOnlyFresh give none.
uint32_t NodeInfoFlags(tmOptions options);

// Reads the items of one node record after its tag 1 into info, whose NodeID the caller has
// set, up to the next record's tag 1 or the end, which it leaves current. rec gives the images of
// the node types; it may be nil. A tag 15 whose size is no multiple of 8 raises
// TaggedReaderException.
void ReadNodeInfo(const TIntfRec* rec, TTaggedReader& reader, TKivNodeInfo& info);

// The search of the find-in-tree frame.
struct TFindNodeData {
    std::string NodeName;
    std::string NodeText;
    std::vector<int32_t> NodeTypes;
    std::vector<double> NodeIds;
    int32_t CompareType = kNoSizeCondition;
    int32_t Size = 0;
    int32_t DateType = 0;  // not sent
    int32_t DateTypeEx = 0;
    double BeginDate = 0;  // 0: not set
    double EndDate = 0;
    bool AllNodes = false;  // not sent
    bool _Strict = false;
    bool InTrash = false;
    bool RegExp = false;

    static constexpr int32_t kNoSizeCondition = -99999;
};

// The node-information request run in the background of the network library. Its options are
// sent as with _GetNodeInfo, so that the record holds what they ask for.
class TGetNodeInfoRequest : public TImplements<TInterfacedObject, IAssyncNodeInfo> {
public:
    // Starts request 1 for node_id on a new asynchronous executor of session, marked as waited
    // for. metatree_module answers IIntfRecProvider for the reading of the reply.
    TGetNodeInfoRequest(IKivoraSession* session, IUnknown* metatree_module, double node_id, tmOptions options);

    double NodeID() override { return node_id; }
    TNodeInfoAssyncState GetState() override;
    PKivNodeInfo GetNodeInfo() override;
    std::string GetError() override { return error_msg; }
    tmOptions GetOptions() override { return options; }

    // Blocks until the request is over, sleeping on the executor's event (no polling).
    void WaitForEnd();

private:
    ComPtr<IAsyncExecutor> executor;
    double node_id;
    tmOptions options;
    ComPtr<IUnknown> metatree_module;
    TKivNodeInfo node_info;
    std::string error_msg;
};

// Waits for an asynchronous node-information request: a TGetNodeInfoRequest on its executor;
// any other is taken as it stands.
void WaitForNodeInfo(IAssyncNodeInfo& request);

class TRequestExecutor {
public:
    // Keeps both and asks the session for a synchronous executor.
    TRequestExecutor(IKivoraSession* Session, INodeInfoCache* niCache);

    // Request 1: the node's record into info (emptied first; empty when the node is unknown).
    // Without flag 0x4 a server error that comes with a success answer is ignored; a wait that
    // the user interrupted raises SilentException.
    void _GetNodeInfo(double node_id, std::vector<uint8_t>& info, uint32_t Options);
    // Request 103, as request 1.
    void GetUserNodeInfo(double nodeId, std::vector<uint8_t>& info, uint32_t options);
    // Request 5: the children's records, limited to the node types of Filter when it is not empty.
    ComPtr<IInputStream> _GetNodeChildrenInfo(double node_id, const std::vector<int32_t>& Filter);
    ComPtr<IInputStream> _GetNodeChildrenInfo(double node_id) { return _GetNodeChildrenInfo(node_id, {}); }
    // Request 123: the children as user_id sees them, with the permissions asked for.
    ComPtr<IInputStream> _GetNodeChildrenInfo(double node_id, double user_id, const std::vector<int32_t>& filter,
                                              uint32_t permissions);
    // Request 2 with the caller's body: the new node's id.
    double _AddNode(const void* pre_node_info, int32_t info_size);
    void _AddIdentifiedNode(const void* pre_node_info, int32_t info_size);
    void _DeleteNode(double node_id);
    ComPtr<IInputStream> _ModifyNode(double node_id, const void* node_info, int32_t info_size);
    // Request 6 on a new asynchronous executor, started and handed back; the caller polls it.
    ComPtr<IAsyncExecutor> _CopyNode(double Dest, double Src, const std::string& NewNodeName, double HistoryEntry,
                                     uint32_t options);
    // Request 66: the node's stored record and content as a stream of tagged elements.
    ComPtr<IInputStream> _ReadNodeContent(double node_id);
    // Request 67: the elements of a node made in this session (as request 66 gives them, without
    // the leading record header).
    void _WriteNodeContent(double node_id, const void* data, int32_t size);
    // An error becomes "Операция не поддерживается" with the server's message as extra text.
    void _EmptyTrash();
    void _RestoreNode(double node_id);
    void _RedistributeACLS(const void* pre_node_info, int32_t info_size, double node_id);
    // Request 37: the next found nodes into request_result.
    void FindNextNodeEx2(double startNodeID, const TFindNodeData& find_node_data, std::vector<uint8_t>& request_result);
    // The caller's request as it stands; nothing is checked.
    void DoRequest(const TRequestHeader& header, const void* request_data, int32_t request_data_len,
                   ComPtr<IInputStream>& stream, ComPtr<IError>& e);

    // The body of FindNextNodeEx2, without a signature item.
    static std::vector<uint8_t> FindBody(const TFindNodeData& data);

private:
    void NodeInfoRequest(uint32_t code, double nodeId, std::vector<uint8_t>& info, uint32_t options);
    // Execute with error checking; the reply stream.
    ComPtr<IInputStream> Run(uint32_t code, double nodeId, const void* data, int32_t size);
    void Invalidate(double nodeId);

    ComPtr<ISyncExecutor> FSyncExecutor;
    ComPtr<IKivoraSession> FSession;
    ComPtr<INodeInfoCache> _niCache;
};

}  // namespace kiv
