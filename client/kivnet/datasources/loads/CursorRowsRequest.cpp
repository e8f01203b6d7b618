#include "kivnet/datasources/loads/CursorRowsRequest.h"

#include <zlib.h>

#include <cstring>

#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/loads/CursorRecordReceiver.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/keys/KeyValueList.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/diagnostics/PerfomanceRequestLog.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {
namespace {

void WriteDouble(adt::TaggedWriter& body, uint8_t tag, double value) { body.WriteTag(tag, &value, 8); }

// The node's stamp as the node-content cache prefetched it (0 without a cache).
int64_t PrefetchedStamp(Datamodel* datamodel, double nodeId) {
    NodeContentCache* cache = datamodel ? datamodel->ContentCache() : nullptr;
    return cache ? cache->GetPrefetchedStamp(nodeId, false) : 0;
}

}  // namespace

CursorRowsRequest::CursorRowsRequest(const Header& header)
    : synchronous(header.synchronous), cursor_lock(header.cursor), datamodel(header.datamodel) {
    SetCommand(kCursorRowsCommand);
    SetNodeId(header.headerId);
    SetSessionId(static_cast<uint32_t>(header.agentSession));
    kiv::TExecutorContext context;
    context.table = header.headerId;
    if (datamodel) {
        context.datamodel = datamodel->GetId();
        context.owner = datamodel->OwnerNodeId();
    }
    SetContext(context);
}

CursorRowsRequest::~CursorRowsRequest() = default;

CachedCursor* CursorRowsRequest::HeldCursor(const CachedCursorLock& lock) {
    adt::MutexLock hold(CachedCursorMutex(), "CachedCursorLock::Cursor");
    return lock.Cursor();
}

bool CursorRowsRequest::IsRequestOf(int32_t datamodelId, int32_t orgUid) const noexcept {
    const DataSource* source = data_source.load(std::memory_order_acquire);
    return datamodel && datamodel->GetId() == datamodelId && source && source->OrgUid() == orgUid;
}

void CursorRowsRequest::SetLink(const CursorLoadLink& link) {
    WriteDouble(body, 5, link.tableId);
    body.WriteInt(3, link.link);
    if (link.link > 0) {
        WriteDouble(body, 9, link.masterTableId);
        WriteDouble(body, 4, link.masterRowId);
    }
}

void CursorRowsRequest::SetFieldValue(const adt::MemoryBuffer& keyBlock) {
    if (keyBlock.Size() > 0) body.WriteBuffer(22, keyBlock);
}

void CursorRowsRequest::SetContentStamp(int64_t stamp) { body.WriteTag(33, &stamp, 8); }

void CursorRowsRequest::SetSort(int32_t fieldId, bool ascending, const std::vector<SortPathEntry>& path) {
    const int32_t words[3] = {fieldId, ascending ? 1 : 0, static_cast<int32_t>(path.size())};
    body.WriteTag(12, words, sizeof words);
    if (path.empty()) return;
    std::vector<uint8_t> steps(path.size() * 12);
    for (size_t i = 0; i < path.size(); ++i) {
        std::memcpy(&steps[i * 12], &path[i].tableId, 8);
        std::memcpy(&steps[i * 12 + 8], &path[i].linkFieldId, 4);
    }
    body.WriteTag(19, steps.data(), static_cast<uint32_t>(steps.size()));
}

void CursorRowsRequest::SetReceiver(CursorRecordReceiver* rowsCache, DataSource* dataSource) {
    rows_cache.store(rowsCache, std::memory_order_release);
    data_source.store(dataSource, std::memory_order_release);
    body.WriteTag(10, nullptr, 0);
}

void CursorRowsRequest::SetFilter(const adt::MemoryBuffer* searchBlock, int64_t contentStamp,
                                  const adt::MemoryBuffer* filterBlock, double filterNodeId) {
    if (searchBlock) body.WriteBuffer(14, *searchBlock);
    if (filterBlock) body.WriteBuffer(15, *filterBlock);
    if (filterNodeId != 0) {
        adt::StringBuilder text;
        text.Append("filterId=").AppendDoubleText(filterNodeId);
        SetFilterText(text.c_str());
        WriteDouble(body, 31, filterNodeId);
    }
    SetFilterId(filterNodeId);
    SetFilterContentStamp(contentStamp != 0 || filterNodeId == 0 ? contentStamp
                                                                 : PrefetchedStamp(datamodel, filterNodeId));
    if (ThePerformanceLog().AcceptStatSync()) {
        const uLong start = adler32(0, nullptr, 0);
        SetParameterCrc(filterBlock ? static_cast<uint32_t>(adler32(start, filterBlock->Data(), filterBlock->Size()))
                                    : static_cast<uint32_t>(start));
    }
}

void CursorRowsRequest::SetServerSideTable(const ServerSideTable& table, const adt::MemoryBuffer& paramBlock) {
    const double node = table.NodeId();
    adt::StringBuilder text;
    text.Append("filterId=").AppendDoubleText(node);
    SetFilterText(text.c_str());
    // Only a calculated table and a query have a command of their own.
    if (table.GetCommandCode() > 0) SetCommand(static_cast<uint32_t>(table.GetCommandCode()));
    SetNodeId(node);
    if (table.RequestFlag()) serverComputed_ = true;
    if (paramBlock.Size() > 0) body.WriteBuffer(36, paramBlock);
    SetFilterId(node);
    SetFilterContentStamp(table.Stamp() != 0 ? table.Stamp() : PrefetchedStamp(datamodel, node));
    if (table.SearchBlock().Size() > 0) body.WriteBuffer(14, table.SearchBlock());
    if (ServerTraceRequested()) body.WriteTag(47, nullptr, 0);
}

void CursorRowsRequest::LetGo() noexcept {
    bool running = false;
    {
        adt::MutexLock hold(QueueLock(), "CursorRowsRequest::LetGo");
        running = GetState() != kInactive && !Finished();
        if (running) MarkFreeWhenDone();
    }
    if (!running) Destroy();
}

void CursorRowsRequest::Send() {
    BeforeSend();
    kiv::TRequestInspecting info;
    GetInspectingInfo(info);
    WriteDouble(body, 41, info.owner);
    body.WriteInt(42, info.datasource);
    body.Flush();
    SetBody(bodyBytes_.Data(), bodyBytes_.Size());
    KeepParameters(bodyBytes_.Data(), bodyBytes_.Size());
    if (synchronous) SetSynchronous(true);
    ChangeState(kPosted);
    // A post refused at once (no connection) ends the request without its end operation: the
    // cursors would wait in loading for a reply that never comes.
    if (GetState() == kFailed) {
        EndOfResult(true);
        return;
    }
    if (synchronous) WaitResult(true);
}

void CursorRowsRequest::ReadLayout(adt::TaggedReader& reader) {
    if (reader.Size() % 8 != 0) {
        adt::StringBuilder text;
        text.Append("Invalid tag size(27) [need: a multiple of 8, but:").AppendUnsigned(reader.Size()).Append("]");
        throw adt::TaggedReaderException(text.c_str());
    }
    adt::MemoryBuffer bytes;
    reader.ReadMemoryBuffer(27, bytes);
    columns = ReadColumnLayout(bytes);
    layout_ = std::make_unique<ReceivedLayout>(columns);
}

double CursorRowsRequest::ReadId(adt::TaggedReader& reader) {
    double id = 0;
    reader.ReadFixed(&id, 8);
    SetRecordCount(RecordCount() + 1);
    return id;
}

double CursorRowsRequest::ReadGroupId(adt::TaggedReader& reader) {
    reader.NextTag();
    double id = 0;
    reader.ReadExpected(1, &id, 8);
    SetRecordCount(RecordCount() + 1);
    return id;
}

void CursorRowsRequest::StoreRecord(adt::TaggedReader& reader, double rowId) {
    reader.ReadMemoryBuffer(2, record_);
    CursorRecordReceiver* receiver = rows_cache.load(std::memory_order_acquire);
    if (!receiver) return;
    if (layout_) {
        if (RowsetMetadata* metadata = receiver->RecordLayout())
            ConvertPackedRecord(record_, *layout_, *metadata, force_, rowId);
    }
    receiver->AddRecord(rowId, record_.Data(), record_.Size());
    loaded_records.fetch_add(1, std::memory_order_relaxed);
}

void CursorRowsRequest::ReadRecordBlock(adt::TaggedReader& reader) {
    if (!rows_cache.load(std::memory_order_acquire)) return;  // the next tag skips it
    const uint32_t size = reader.Size();
    reader.ReadFixed(nested_.PrepareBuffer(size), size);
    for (uint8_t tag = nested_.NextTag(); nested_.Ready(); tag = nested_.NextTag()) {
        if (tag == 8) {
            SkipNumber(nested_);
        } else if (tag == 1) {
            const double id = ReadId(nested_);
            StoreRecord(nested_, id);
        }
    }
}

bool CursorRowsRequest::IsDeleted(double rowId) {
    CursorRecordReceiver* receiver = rows_cache.load(std::memory_order_acquire);
    return receiver && receiver->IsRowDeleted(rowId);
}

RowsetMetadata* CursorRowsRequest::ReceiverLayout() {
    CursorRecordReceiver* receiver = rows_cache.load(std::memory_order_acquire);
    return receiver ? receiver->RecordLayout() : nullptr;
}

void CursorRowsRequest::AddKeyedRow(CachedCursor& cursor, double rowId) {
    if (!related_rows || !key_source) {
        cursor.BeginLoading();
        cursor.AddRow(rowId);
        return;
    }
    KeyRecord key;
    if (RowsetMetadata* metadata = ReceiverLayout())
        KeyValueList::ReadFromRecord(*key_source, rowId, record_.Data(), record_.Size(), *metadata, key.bytes);
    cursor.BeginLoading();
    if (Cancelled()) return;
    cursor.AddRelatedRow(rowId, key);
}

void CursorRowsRequest::ResetCursor(CachedCursor& cursor, CachedCursorListUser* user) {
    adt::MutexLock lock(CachedCursorMutex(), "CachedCursor::SetCursorUser");
    cursor.SetCursorUser(user);
    cursor.Clear(CachedCursor::LOADING, true);
    cursor.has_error = false;
    cursor.error_text.Clear();
    cursor.error_detail.Clear();
}

void CursorRowsRequest::FailCursor(CachedCursor& cursor, bool clearRows) {
    adt::StringBuilder texts;
    AppendErrorText(texts);
    adt::MutexLock lock(CachedCursorMutex(), "CachedCursor::Clear");
    if (clearRows) cursor.Clear(CachedCursor::LOADING, true);
    cursor.has_error = true;
    cursor.error_text = Message().c_str();
    cursor.error_detail = texts.c_str();
}

void CursorRowsRequest::StampLoadTime(CachedCursor& cursor) {
    adt::MutexLock lock(CachedCursorMutex(), "CachedCursor::SetLoadTime");
    cursor.load_time = static_cast<int32_t>(RequestClock());
}

void CursorRowsRequest::LeaveCursor(CachedCursor& cursor) {
    adt::MutexLock lock(CachedCursorMutex(), "CachedCursor::SetCursorUser");
    if (cursor.cursor_user == this) cursor.cursor_user = nullptr;
    if (cursor.owner_list) cursor.owner_list->RemoveUser(this);
}

}  // namespace kivnet
