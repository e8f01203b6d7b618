/*
 * Turns calls about tree nodes into coded requests and reads the tagged records that come back.
 * Run and NodeInfoRequest execute synchronous requests, take over the raw results and raise
 * errors; methods such as _DeleteNode and _ModifyNode tell the cache afterwards, so a failed
 * request leaves the cache as it was. _CopyNode and TGetNodeInfoRequest start an asynchronous
 * executor of their own instead, whose result is fetched later. ReadNodeInfo parses one record;
 * its callers read tag 1 and set the node id before they call it.
 */
#include "kiv/tree/nodes/RqExecutor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text/CodePages.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

// Request codes.
constexpr uint32_t kGetNodeInfo = 1;
constexpr uint32_t kAddNode = 2;
constexpr uint32_t kDeleteNode = 3;
constexpr uint32_t kModifyNode = 4;
constexpr uint32_t kGetChildren = 5;
constexpr uint32_t kCopyNode = 6;
constexpr uint32_t kEmptyTrash = 7;
constexpr uint32_t kRestoreNode = 8;
constexpr uint32_t kRedistributeAcls = 19;
constexpr uint32_t kFindNext = 37;
constexpr uint32_t kReadNodeContent = 66;
constexpr uint32_t kWriteNodeContent = 67;
constexpr uint32_t kGetUserNodeInfo = 103;
constexpr uint32_t kGetUserChildren = 123;

// The tag of the option flags in a node-information request body.
constexpr TBinTag kTagOptions = 22;

TRequestHeader Header(uint32_t code, double nodeId) {
    TRequestHeader header;
    header.RequestID = code;
    header.NodeID = nodeId;
    return header;
}

// The executors hand the reply's input stream out as their IUnknown result.
ComPtr<IInputStream> StreamOf(IUnknown* result) {
    // The cast is unchecked, so this is meant for requests whose result is an input stream.
    return ComPtr<IInputStream>::Attach(static_cast<IInputStream*>(result));
}

int32_t SizeOf(TMemoryTaggedWriter& w) { return static_cast<int32_t>(w.MemorySize()); }

}  // namespace

uint32_t NodeInfoFlags(tmOptions options) {
    struct Row {
        tmOption option;
        uint32_t flag;
    };
    // Both path options map to the same flag; the difference is made in GetNodeInfoEx, which
    // appends the node's own name. For example, tmFullPathNeeded with tmSizeNeeded gives 0x1 |
    // 0x40 = 0x41. An option without a row adds nothing.
    static constexpr Row kRows[] = {
        {tmPathNeeded, kNiPath},
        {tmFullPathNeeded, kNiPath},
        {tmIDPathNeeded, kNiIDPath},
        {tmDoExcept, kNiDoExcept},
        {tmACL, kNiACL},
        {tmRealPath, kNiRealPath},
        {tmSizeNeeded, kNiSize},
        {tmRecordCount, kNiRecordCount},
        {tmDecoration, kNiDecoration},
        {tmUserInfo, kNiUserInfo},
        {tmAlreadyTranslated, kNiAlreadyTranslated},
    };
    uint32_t flags = 0;
    for (const Row& r : kRows)
        if (InSet(options, r.option)) flags |= r.flag;
    return flags;
}

void ReadNodeInfo(const TIntfRec* rec, TTaggedReader& reader, TKivNodeInfo& info) {
    auto imageSize = [rec](int32_t image) {
        TImageSizes sizes = 0;
        if (rec && rec->ImagePainter) rec->ImagePainter->GetImageSizes(image, sizes);
        return sizes != 0 ? 16 : 0;
    };
    // -1 marks an image not yet known. Tag 2 fills it from the node type only while it is -1, and
    // tag 9 sets it outright, so the record's own image wins whichever tag comes first. Node 0
    // starts with image 1, which its type therefore does not replace.
    info.ImageID = info.NodeID == 0 ? 1 : -1;
    // ImageID and these three fields are reset; the others, ImageSize among them, keep their old
    // values when the record lacks their tag, so callers pass a fresh TKivNodeInfo.
    info.IsSymLink = false;
    info.acl.clear();
    info.isInactive = false;
    for (;;) {
        const TBinTag tag = reader.CurrentTag();
        // Tag 0 is the end and tag 1 opens the next record, which is left unread for the caller.
        // Every case below consumes its item, since that alone moves the reader on; a case that
        // did not would loop forever.
        if (tag < 2) return;
        switch (tag) {
            case 2:
                info.NodeTypeID = reader.GetInt();
                if (info.ImageID == -1 && rec && rec->NodeTypes) {
                    if (const TNodeTypeRec* type = rec->NodeTypes->GetByID(info.NodeTypeID)) {
                        info.ImageID = type->Image;
                        info.ImageSize = imageSize(info.ImageID);
                    }
                }
                break;
            case 3: info.ParentID = reader.GetDouble(); break;
            case 4: info.Text = cp1251ToString(reader.GetAnsi()); break;
            case 5:
            case 17: {
                const std::vector<uint8_t> bytes = reader.GetBytes();
                // An entry is 16 bytes: 8 for the user, 4 for allowed and 4 for denied. An
                // incomplete tail is dropped, so 40 bytes give 2 entries. The fields are copied
                // with memcpy because a byte buffer promises no alignment for wider types.
                info.acl.resize(bytes.size() / 16);
                for (size_t i = 0; i < info.acl.size(); ++i) {
                    const uint8_t* p = bytes.data() + i * 16;
                    std::memcpy(&info.acl[i].user_id, p, 8);
                    std::memcpy(&info.acl[i].allowed, p + 8, 4);
                    std::memcpy(&info.acl[i].denied, p + 12, 4);
                }
                break;
            }
            case 6: info.Size = reader.GetInt(); break;
            case 7:
                info.SymLinkID = reader.GetDouble();
                info.IsSymLink = true;
                break;
            case 8: info.Style = reader.GetUint(); break;
            case 9:
                info.ImageID = reader.GetInt();
                info.ImageSize = imageSize(info.ImageID);
                break;
            case 12: info.Description = cp1251ToString(reader.GetAnsi()); break;
            case 13: info.Identifier = cp1251ToString(reader.GetAnsi()); break;
            case 14: info.NodePath = cp1251ToString(reader.GetAnsi()); break;
            case 15: info.NodeIDPath = reader.GetDoubleArray(); break;
            case 16: info.ActionID = reader.GetInt(); break;
            case 18: info.accessMask = reader.GetUint(); break;
            case 27: info.recordCount = reader.GetInt(); break;
            case 46: info.NodeTime.creation = reader.GetDouble(); break;
            case 47: info.NodeTime.contentModification = reader.GetDouble(); break;
            case 48: info.NodeTime.attrsModification = reader.GetDouble(); break;
            case 49: info.NodeTime.lastAccess = reader.GetDouble(); break;
            case 52:
                // A false value must not clear the mark that tag 66 may already have set.
                if (reader.GetBool()) info.isInactive = true;
                break;
            case 54: info.ModUserID = reader.GetDouble(); break;
            case 56: info.registrateAuditEvents = reader.GetBool(); break;
            case 57: info.nodeState = reader.GetInt(); break;
            case 66:
                reader.Skip();
                info.isInactive = true;
                break;
            default: reader.Skip(); break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

TGetNodeInfoRequest::TGetNodeInfoRequest(IKivoraSession* session, IUnknown* metatree_module, double node_id,
                                         tmOptions options)
    : node_id(node_id), options(options), metatree_module(metatree_module) {
    // A failed creation leaves the object usable: GetState then reports completion, and
    // GetNodeInfo returns null with the text kept in error_msg.
    session->CreateAsyncExecutor(executor.Put());
    if (!executor) {
        error_msg = "неизвестная ошибка при получении информации об узле";
        return;
    }
    executor->MarkSynchronous();
    TMemoryTaggedWriter body;
    // If tmDoExcept was the only option, 0x4 & ~0x4 leaves 0 and tag 22 is not written, so the
    // body stays empty.
    if (const uint32_t flags = NodeInfoFlags(options) & ~kNiDoExcept) body.PutUint(kTagOptions, flags);
    executor->Start(Header(kGetNodeInfo, node_id), body.Memory(), SizeOf(body));
}

TNodeInfoAssyncState TGetNodeInfoRequest::GetState() {
    if (!executor) return NIS_COMPLETE;
    const int32_t state = executor->GetState();
    return state == 0 || state == 1 ? NIS_RECIVING : NIS_COMPLETE;
}

PKivNodeInfo TGetNodeInfoRequest::GetNodeInfo() {
    // After a finished read the executor is gone, and later calls return the stored record, or
    // null if the read failed. The pointer is to a member, so it lasts no longer than the request.
    if (!executor) return error_msg.empty() ? &node_info : nullptr;
    IUnknown* rawResult = nullptr;
    IError* rawError = nullptr;
    executor->GetResult(&rawResult, &rawError);
    ComPtr<IError> error = ComPtr<IError>::Attach(rawError);
    ComPtr<IInputStream> stream = StreamOf(rawResult);
    if (error) {
        const char* text = error->GetText();
        error_msg = text && *text ? std::string(text) : "неизвестная ошибка при получении информации об узле";
    }
    // Without a stream, or with a stream that holds no record, the executor is kept, so a later
    // call asks it again.
    if (!stream) return nullptr;
    try {
        TTaggedInputStream reader(stream);
        TBinTag tag;
        while ((tag = reader.NextTag()) != 1)
            if (tag == 0) return nullptr;
        // The id must be set before ReadNodeInfo, which chooses the starting image by it.
        node_info.NodeID = reader.GetDouble();
        ComPtr<IIntfRecProvider> provider =
            metatree_module ? metatree_module.As<IIntfRecProvider>() : ComPtr<IIntfRecProvider>();
        ReadNodeInfo(provider ? provider->GetIntfRecPointer() : nullptr, reader, node_info);
    } catch (const std::exception& e) {
        // A reply that cannot be read is a failure of the request, kept as its text.
        error_msg = e.what();
        executor.Reset();
        metatree_module.Reset();
        return nullptr;
    }
    // A readable record outweighs an error that came with it, and the check at the top of this
    // method needs the empty text to return the record again.
    error_msg.clear();
    executor.Reset();
    metatree_module.Reset();
    return &node_info;
}

void TGetNodeInfoRequest::WaitForEnd() {
    while (executor && GetState() == NIS_RECIVING) executor->Wait(500);
}

void WaitForNodeInfo(IAssyncNodeInfo& request) {
    if (auto* r = dynamic_cast<TGetNodeInfoRequest*>(&request)) r->WaitForEnd();
}

// ---------------------------------------------------------------------------------------------

TRequestExecutor::TRequestExecutor(IKivoraSession* Session, INodeInfoCache* niCache)
    : FSession(Session), _niCache(niCache) {
    if (Session) Session->CreateSyncExecutor(FSyncExecutor.Put());
    // The request methods use FSyncExecutor without a null check, so a missing session or executor
    // has to be caught here.
    KIV_ASSERT(FSyncExecutor);
}

void TRequestExecutor::Invalidate(double nodeId) {
    if (_niCache) _niCache->InvalidateNode(nodeId);
}

ComPtr<IInputStream> TRequestExecutor::Run(uint32_t code, double nodeId, const void* data, int32_t size) {
    IUnknown* result = nullptr;
    IError* rawError = nullptr;
    FSyncExecutor->Execute(Header(code, nodeId), size > 0 ? data : nullptr, size, &result, &rawError);
    // The stream is owned before CheckError can throw; otherwise a reply that came together with
    // an error would leak.
    ComPtr<IInputStream> stream = StreamOf(result);
    CheckError(ComPtr<IError>::Attach(rawError));
    return stream;
}

void TRequestExecutor::NodeInfoRequest(uint32_t code, double nodeId, std::vector<uint8_t>& info, uint32_t options) {
    // The caller's buffer never comes back as a reply.
    info.clear();
    TMemoryTaggedWriter body;
    if (const uint32_t flags = options & ~kNiDoExcept) body.PutUint(kTagOptions, flags);
    IError* rawError = nullptr;
    const bool ok = FSyncExecutor->ExecuteBytes(Header(code, nodeId), body.ToByteArray(), info, &rawError);
    ComPtr<IError> error = ComPtr<IError>::Attach(rawError);
    // A failed request has its error raised in any case. With kNiDoExcept an error is raised even
    // alongside success, before the branch for an interrupted wait is reached.
    if (!ok || (options & kNiDoExcept)) CheckError(error);
    if (error) {
        // Success with an error: the wait was interrupted, which says nothing about the node.
        info.clear();
        const char* text = error->GetMessage();
        throw SilentException(text ? text : "");
    }
}

void TRequestExecutor::_GetNodeInfo(double node_id, std::vector<uint8_t>& info, uint32_t Options) {
    NodeInfoRequest(kGetNodeInfo, node_id, info, Options);
}

void TRequestExecutor::GetUserNodeInfo(double nodeId, std::vector<uint8_t>& info, uint32_t options) {
    NodeInfoRequest(kGetUserNodeInfo, nodeId, info, options);
}

ComPtr<IInputStream> TRequestExecutor::_GetNodeChildrenInfo(double node_id, const std::vector<int32_t>& Filter) {
    TMemoryTaggedWriter body;
    // In this body tag 3 is the type filter; in request 123 the filter has tag 2, and tag 3
    // carries the permissions.
    if (!Filter.empty()) body.PutIntArray(3, Filter);
    return Run(kGetChildren, node_id, body.Memory(), SizeOf(body));
}

ComPtr<IInputStream> TRequestExecutor::_GetNodeChildrenInfo(double node_id, double user_id,
                                                            const std::vector<int32_t>& filter, uint32_t permissions) {
    TMemoryTaggedWriter body;
    if (!filter.empty() && user_id != 0) {
        body.PutIntArray(2, filter);
        body.PutDouble(1, user_id);
        body.PutUint(3, permissions);
    }
    return Run(kGetUserChildren, node_id, body.Memory(), SizeOf(body));
}

double TRequestExecutor::_AddNode(const void* pre_node_info, int32_t info_size) {
    ComPtr<IInputStream> stream = Run(kAddNode, 0, pre_node_info, info_size);
    TTaggedInputStream reader(stream);
    // The new id is not known before this: the request goes out with node 0 in its header, and the
    // reply brings the id as tag 1.
    const double node_id = reader.GetDouble(1);
    Invalidate(node_id);
    return node_id;
}

void TRequestExecutor::_AddIdentifiedNode(const void* pre_node_info, int32_t info_size) {
    Run(kAddNode, 0, pre_node_info, info_size);
}

void TRequestExecutor::_DeleteNode(double node_id) {
    Run(kDeleteNode, node_id, nullptr, 0);
    Invalidate(node_id);
}

ComPtr<IInputStream> TRequestExecutor::_ModifyNode(double node_id, const void* node_info, int32_t info_size) {
    ComPtr<IInputStream> stream = Run(kModifyNode, node_id, node_info, info_size);
    Invalidate(node_id);
    return stream;
}

ComPtr<IAsyncExecutor> TRequestExecutor::_CopyNode(double Dest, double Src, const std::string& NewNodeName,
                                                   double HistoryEntry, uint32_t options) {
    TMemoryTaggedWriter body;
    body.PutDouble(3, Dest);
    PutAnsiName(body, 4, NewNodeName);
    body.PutDouble(26, HistoryEntry);
    if (options != 0) body.PutUint(kTagOptions, options);
    ComPtr<IAsyncExecutor> executor;
    FSession->CreateAsyncExecutor(executor.Put());
    if (!executor) throw EInterfaceError("Не удалось создать асинхронный исполнитель запросов");
    // The header names the source; the destination travels in the body as tag 3.
    executor->Start(Header(kCopyNode, Src), body.Memory(), SizeOf(body));
    Invalidate(Dest);
    return executor;
}

ComPtr<IInputStream> TRequestExecutor::_ReadNodeContent(double node_id) {
    return Run(kReadNodeContent, node_id, nullptr, 0);
}

void TRequestExecutor::_WriteNodeContent(double node_id, const void* data, int32_t size) {
    Run(kWriteNodeContent, node_id, data, size);
    Invalidate(node_id);
}

void TRequestExecutor::_EmptyTrash() {
    try {
        Run(kEmptyTrash, 0, nullptr, 0);
    } catch (const EInterfaceError& e) {
        // The original text is kept as the second argument. Other exception types pass through
        // unchanged, and the cache is left alone in either case.
        throw EInterfaceError("Операция не поддерживается", e.Text());
    }
    // Which nodes were removed is not known here, so the whole cache is dropped instead of single
    // ids.
    if (_niCache) _niCache->Invalidate();
}

void TRequestExecutor::_RestoreNode(double node_id) {
    Run(kRestoreNode, node_id, nullptr, 0);
    Invalidate(node_id);
}

void TRequestExecutor::_RedistributeACLS(const void* pre_node_info, int32_t info_size, double node_id) {
    Run(kRedistributeAcls, node_id, pre_node_info, info_size);
    Invalidate(node_id);
}

std::vector<uint8_t> TRequestExecutor::FindBody(const TFindNodeData& d) {
    TMemoryTaggedWriter body;
    body.PutEmptyIf(67, d._Strict);
    body.PutEmptyIf(66, d.InTrash);
    body.PutEmptyIf(68, d.RegExp);
    if (!d.NodeName.empty()) PutAnsiName(body, 4, d.NodeName);
    body.PutEmpty(57);
    if (!d.NodeText.empty()) PutAnsiName(body, 56, d.NodeText);
    body.PutIntArray(2, d.NodeTypes);
    // Tags 55 and 6 go together; kNoSizeCondition leaves out both, so Size is then ignored.
    if (d.CompareType != TFindNodeData::kNoSizeCondition) {
        body.PutInt(55, d.CompareType);
        body.PutInt(6, d.Size);
    }
    // The dates hang on BeginDate: with 0 there, neither DateTypeEx nor EndDate is sent. With a
    // begin date alone, tag 54 is left out.
    if (d.BeginDate > 0) {
        body.PutInt(60, d.DateTypeEx);
        body.PutDouble(53, d.BeginDate);
        if (d.EndDate > 0) body.PutDouble(54, d.EndDate);
    }
    body.PutEmpty(59);
    if (!d.NodeIds.empty()) body.PutRaw(69, d.NodeIds.data(), d.NodeIds.size() * sizeof(double));
    return body.ToByteArray();
}

void TRequestExecutor::FindNextNodeEx2(double startNodeID, const TFindNodeData& find_node_data,
                                       std::vector<uint8_t>& request_result) {
    IError* rawError = nullptr;
    FSyncExecutor->ExecuteBytes(Header(kFindNext, startNodeID), FindBody(find_node_data), request_result, &rawError);
    CheckError(ComPtr<IError>::Attach(rawError));
}

void TRequestExecutor::DoRequest(const TRequestHeader& header, const void* request_data, int32_t request_data_len,
                                 ComPtr<IInputStream>& stream, ComPtr<IError>& e) {
    IUnknown* result = nullptr;
    IError* rawError = nullptr;
    FSyncExecutor->Execute(header, request_data, request_data_len, &result, &rawError);
    // An error is handed back in e, not raised, and the cache is not told of the request; both are
    // left to the caller.
    stream = StreamOf(result);
    e = ComPtr<IError>::Attach(rawError);
}

}  // namespace kiv
