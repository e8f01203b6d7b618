/*
 * Reads the records of a table, or of a script's result, from the server one at a time. Opening
 * resets the reader, creates a queue and posts a request that shares it; the request appends
 * chunks while Next pops them, decodes one record and waits on the arrived event when the queue is
 * empty. A table record stays packed until a getter asks for it, whereas a script record is
 * unpacked while it is decoded. Getters work on the record of the last successful Next. Reset
 * detaches the queue, so a request still running can no longer fill it.
 */
#include "kivnet/datasources/TableReader.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <type_traits>

#include "kivnet/adt/AdtException.h"
#include "kivnet/adt/CodePages.h"
#include "kivnet/adt/Heap.h"
#include "kivnet/adt/HostValues.h"
#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/StringBuilder.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestLocks.h"
#include "kivnet/requests/RequestRoute.h"
#include "platform/text/CodePages.h"
#include "rtl/intf/Errors_intf.h"
#include "rtl/intf/ExpMM_intf.h"

namespace kivnet {
namespace {

enum : uint32_t { kCursorRows = 31, kReaderScript = 99 };
enum : int32_t { kScriptNode = 10, kTableNode = 12, kSearchNode = 19, kCalculatedNode = 48, kQueryNode = 49 };
// How long one wait for a chunk lasts before the request's state is looked at again.
constexpr uint32_t kChunkWaitMs = 50;

std::mutex& AllocatedSourceLock() {
    static std::mutex lock;
    return lock;
}
TableReader::AllocatedTotal& AllocatedSource() {
    static TableReader::AllocatedTotal source;
    return source;
}

// An installed source goes before the memory manager, and without either the total counts as 0.
// The source is called under the lock, so it must not call SetAllocatedTotalSource, which takes
// the same non-recursive mutex.
uint32_t CurrentAllocatedTotal() {
    {
        std::lock_guard<std::mutex> hold(AllocatedSourceLock());
        if (AllocatedSource()) return AllocatedSource()();
    }
    kiv::IMemoryManager* manager = adt::HeapMemoryManager();
    // The host gives the total cut to 32 bits.
    return manager ? static_cast<uint32_t>(manager->GetAllocatedTotal()) : 0;
}

std::string NumberText(double value) {
    adt::StringBuilder text;
    text.AppendDouble(value);
    return text.c_str();
}

void StoreError(kiv::IError** out, const Request& request) {
    SetErrorOut(out, request.Message().c_str(), request.ExtraText().c_str(), request.Detailing().c_str());
}

// The number of record elements (21) at the top level of a chunk.
uint32_t CountRecords(const void* data, uint32_t size) {
    adt::MemoryBuffer copy;
    copy.Assign(data, size);
    adt::TaggedBufferReader reader(copy);
    uint32_t n = 0;
    try {
        for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag())
            if (tag == 21) ++n;
    } catch (const std::exception&) {
        // A damaged chunk is the decoder's to report.
    }
    // For a damaged chunk this is the number of records met before the damage.
    return n;
}

}  // namespace

// -- chunks and their queue -------------------------------------------------------------------

TableReaderChunck::TableReaderChunck(const void* data, uint32_t size) {
    bytes.Assign(data, size);
    // Built over bytes, so only after they were filled. The reader stays with the chunk because
    // its position marks where the next record begins.
    reader = std::make_unique<adt::TaggedBufferReader>(bytes);
}

TableReaderRecords::~TableReaderRecords() {
    if (metadata_) metadata_->Release();
}

void TableReaderRecords::Add(const void* data, uint32_t size) {
    // The chunk is built before the lock is taken, so the work on a large one does not hold up a
    // reader in Pop.
    auto chunk = std::make_unique<TableReaderChunck>(data, size);
    {
        adt::MutexLock hold(lock_, "TableReaderRecords::Add");
        // A chunk that arrives after Detach is dropped here, without a signal.
        if (detached_) return;
        chunks_.push_back(std::move(chunk));
    }
    // Signalled after the push, so a reader woken by it finds the chunk in the queue.
    arrived.Signal();
}

std::unique_ptr<TableReaderChunck> TableReaderRecords::Pop() {
    adt::MutexLock hold(lock_, "TableReaderRecords::Pop");
    if (chunks_.empty()) return nullptr;
    std::unique_ptr<TableReaderChunck> first = std::move(chunks_.front());
    chunks_.pop_front();
    return first;
}

bool TableReaderRecords::IsEmpty() {
    adt::MutexLock hold(lock_, "TableReaderRecords::IsEmpty");
    return chunks_.empty();
}

// Closes the queue for good. A request that outlives its reader still shares the queue, and
// without the flag its chunks would pile up with nobody to pop them.
void TableReaderRecords::Detach() {
    adt::MutexLock hold(lock_, "TableReaderRecords::Add");
    detached_ = true;
    chunks_.clear();
}

// The pointer is borrowed, since the queue keeps its reference. Whoever hands it on must add a
// reference, as GetMetadata does.
RowsetMetadata* TableReaderRecords::Metadata() noexcept {
    adt::MutexLock hold(lock_, "TableReaderRecords::Pop");
    return metadata_;
}

// Takes over the caller's reference instead of adding one and releases the metadata held before;
// the destructor releases the last one.
void TableReaderRecords::SetMetadata(RowsetMetadata* metadata) noexcept {
    adt::MutexLock hold(lock_, "TableReaderRecords::Add");
    if (metadata_) metadata_->Release();
    metadata_ = metadata;
}

// -- the requests ------------------------------------------------------------------------------

class TableReader::TableRequest final : public Request {
public:
    // The request keeps its own copy of the name and a share of the queue, because it may outlive
    // the reader.
    TableRequest(std::shared_ptr<TableReaderRecords> records, double tableId, uint32_t route, const std::string& name,
                 bool hasName)
        : records_(std::move(records)), nodeName_(name), hasNodeName_(hasName) {
        SetCommand(kCursorRows);
        SetNodeId(tableId);
        SetSessionId(static_cast<uint32_t>(-1));
        SetRoute(route);
    }
    // A reader that lets the request go while it runs leaves its freeing to its end.
    using Request::MarkFreeWhenDone;

    // The limit is tested with the bytes received before this chunk, so a chunk's own size counts
    // only from the next one on. Over the limit the chunk is dropped, the request gets an error
    // that names node, bytes, records and memory, and the counters stay as they were.
    void ProcessChunck(const void* data, uint32_t size) override {
        const int64_t received = ReceivedBytes();
        const uint32_t allocated = CurrentAllocatedTotal();
        if (OverLimit(received, allocated)) {
            adt::StringBuilder details;
            details.Append("узел: ").Append(hasNodeName_ ? nodeName_.c_str() : "").AppendChar('[');
            details.AppendDouble(NodeId()).Append("], загружено: ").AppendInt64(received).Append(" байт, ");
            details.AppendUnsigned(RecordCount()).Append(" записей, всего выделено памяти: ");
            details.AppendUnsigned(allocated).Append(" байт");
            SetError("Превышен допустимый размер полученных записей", nullptr, details.c_str());
            return;
        }
        AddReceivedBytes(size);
        records_->Add(data, size);
        SetRecordCount(RecordCount() + CountRecords(data, size));
    }
    // No further chunk will raise the event, so the end raises it itself. A reader waiting on an
    // empty queue would otherwise notice the end only when its 50 ms wait ran out.
    void EndOfResult(bool error) override {
        Request::EndOfResult(error);
        records_->arrived.Signal();
    }

private:
    std::shared_ptr<TableReaderRecords> records_;
    std::string nodeName_;
    bool hasNodeName_;
};

class TableReader::ScriptRequest final : public Request {
public:
    ScriptRequest(std::shared_ptr<TableReaderRecords> records, double nodeId, uint32_t route)
        : records_(std::move(records)) {
        SetCommand(kReaderScript);
        SetNodeId(nodeId);
        SetSessionId(static_cast<uint32_t>(-1));
        SetRoute(route);
    }
    using Request::MarkFreeWhenDone;

    // 6: the result's column list, 7: a stream of records; others ignored.
    void ProcessChunck(const void* data, uint32_t size) override {
        AddReceivedBytes(size);
        adt::MemoryBuffer part;
        part.Assign(data, size);
        adt::TaggedBufferReader reader(part);
        adt::MemoryBuffer nested;
        for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
            if (tag == 6) {
                reader.ReadMemoryBuffer(6, nested);
                adt::TaggedBufferReader fields(nested);
                TableMetadata* metadata = new TableMetadata;
                // Until SetMetadata takes the reference over, this function owns it and must
                // release it when the column list cannot be read.
                try {
                    metadata->ReadFields(fields);
                } catch (...) {
                    metadata->Release();
                    throw;
                }
                // The columns are in place before the record streams that follow are queued, and
                // DecodeScriptRecord needs them to read a row.
                records_->SetMetadata(metadata);
            } else if (tag == 7) {
                reader.ReadMemoryBuffer(7, nested);
                // The next element refills nested, so the queue cannot keep a pointer into it; Add
                // builds a chunk with a buffer of its own.
                records_->Add(nested.Data(), nested.Size());
            }
        }
    }
    void EndOfResult(bool error) override {
        Request::EndOfResult(error);
        records_->arrived.Signal();
    }

private:
    std::shared_ptr<TableReaderRecords> records_;
};

namespace {

// Lets a request go: one still on its way is cancelled at the server and freed when it ends.
template <class R>
void LetGo(R*& request, double nodeId) {
    if (!request) return;
    // The reader's pointer is cleared first, so nothing in the reader reaches the request after
    // this.
    R* r = std::exchange(request, nullptr);
    bool running = false;
    {
        // The test and the mark stand under one lock, so that the request's end cannot fall
        // between them and leave it with nobody to free it.
        adt::MutexLock hold(QueueLock(), "TableReader::~TableReader");
        const int32_t state = r->GetState();
        running = state != Request::kInactive && !r->Finished();
        if (running) r->MarkFreeWhenDone();
    }
    if (!running) {
        // A request that was never posted or has already finished is freed here at once.
        r->Destroy();
        return;
    }
    r->SetError("TableReader request canceled", nullptr, nullptr);
    adt::StringBuilder line;
    line.Append("TableReader request canceled table:").AppendDouble(nodeId);
    adt::LogWrite(adt::kLogInfo, line.c_str());
}

}  // namespace

// -- the reader --------------------------------------------------------------------------------

void TableReader::SetAllocatedTotalSource(AllocatedTotal source) {
    // The source holds for all readers of the process. An empty one brings back the memory
    // manager's total.
    std::lock_guard<std::mutex> hold(AllocatedSourceLock());
    AllocatedSource() = std::move(source);
}

TableReader::TableReader(uint32_t route, int32_t mode) noexcept : route_(route), mode_(mode) { AddRef(); }

TableReader::~TableReader() {
    Reset();
    if (script_error_) script_error_->Release();
}

// The mode flag picks the request, so the openers set it before they post anything.
Request* TableReader::Running() const noexcept {
    return script_mode_ ? static_cast<Request*>(script_request_) : static_cast<Request*>(request_);
}

// Takes the reader back to the unopened state. The queue is detached before the requests are let
// go, so no chunk enters it from then on. Sort fields, parameters and the node name are kept,
// which allows setting them before an open call and makes them apply to later ones too.
void TableReader::Reset() {
    if (records_) records_->Detach();
    LetGo(request_, node_id_);
    LetGo(script_request_, node_id_);
    record_.reset();
    has_record_ = false;
    chunk_.reset();
    records_.reset();
    column_layout_.reset();
    if (script_error_) {
        script_error_->Release();
        script_error_ = nullptr;
    }
}

void TableReader::OpenTableRead(double tableId) {
    records_ = std::make_shared<TableReaderRecords>(tableId);
    {
        TableMetadata* metadata = new TableMetadata;
        RequestRouteScope onRoute(route_);
        kiv::IError* error = nullptr;
        if (!metadata->Load(ContentCacheOf(route_), tableId, &error)) {
            // The read goes on: its request reports what the server says of the table.
            if (error) error->Release();
        }
        // The queue takes over the reference that new gave, so no Release follows here.
        records_->SetMetadata(metadata);
    }
    auto* request = new TableRequest(records_, tableId, route_, node_name_, has_node_name_);
    adt::MemoryBuffer body;
    {
        adt::TaggedBufferWriter w(body);
        w.WriteTag(5, &tableId, 8);
        w.WriteInt(3, 0);
        w.WriteTag(24, nullptr, 0);
        w.WriteTag(10, nullptr, 0);
        // Each sort field travels as three int32 values, 12 bytes in all: the field id, 1 for
        // ascending or 0 for descending, and a zero. Field 5 descending goes out as 5, 0, 0.
        for (const SortEntry& s : sort_fields_) {
            const int32_t sort[3] = {s.fieldId, s.ascending ? 1 : 0, 0};
            w.WriteTag(12, sort, sizeof sort);
        }
        w.WriteInt(39, mode_);
        if (params_data_.Size() > 0) w.WriteBuffer(46, params_data_);
        const double formId = -1.0;
        w.WriteTag(41, &formId, 8);
        // The writer is flushed and gone before body is read below.
        w.Flush();
    }
    kiv::TExecutorContext context;
    context.table = tableId;
    context.owner = owner_;
    request->SetContext(context);
    request->CopyBody(body.Data(), body.Size());
    request->KeepParameters(body.Data(), body.Size());
    request->SetRecordCount(0);
    // The reader holds the request before it is posted, so Running and LetGo can find it from the
    // first moment. Posting comes last, when context and body are complete.
    request_ = request;
    request->ChangeState(Request::kPosted);
}

void TableReader::OpenTable(double tableId) noexcept {
    try {
        script_mode_ = false;
        Reset();
        // Set after Reset, whose log line names the node of the request it cancels.
        node_id_ = tableId;
        OpenTableRead(tableId);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void TableReader::OpenSearch(kiv::ISearchConditions*, kiv::IDatamodel*) noexcept {
    // No search conditions of this library exist to be read: a search opens nothing.
    script_mode_ = false;
    Reset();
}

// Unlike OpenTable, this waits for the script's result before it returns, so a failure is known at
// once.
void TableReader::OpenScript(double nodeId, const std::vector<uint8_t>& params) {
    script_mode_ = true;
    Reset();
    node_id_ = nodeId;
    records_ = std::make_shared<TableReaderRecords>(nodeId);
    script_request_ = new ScriptRequest(records_, nodeId, route_);
    script_request_->CopyBody(params.data(), static_cast<uint32_t>(params.size()));
    script_request_->ChangeState(Request::kPosted);
    // The failure is not thrown but kept for WaitData, which hands it to the caller.
    if (!script_request_->WaitResult(false) || script_request_->GetState() == Request::kFailed)
        script_error_ = new Error(script_request_->Message().c_str(), script_request_->ExtraText().c_str(),
                                  script_request_->Detailing().c_str());
    // Null when the script gave no records; Next then looks into the queue itself.
    chunk_ = records_->Pop();
}

// Skips to the first element with the wanted tag, 6 for a calculated node and 1 for the others,
// and expects element 151 with an 8-byte table id right behind it. The answer is 0 when the
// content has no such tag.
double TableReader::ResultTableOf(const adt::MemoryBuffer& content, int32_t nodeKind) {
    const uint8_t wanted = nodeKind == kCalculatedNode ? 6 : 1;
    adt::TaggedBufferReader reader(content);
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
        if (tag != wanted) continue;
        double tableId = 0;
        reader.NextTag();
        reader.ReadExpected(151, &tableId, 8);
        return tableId;
    }
    return 0;
}

void TableReader::OpenFilterNode(double nodeId, double tableId, int32_t nodeKind, const std::vector<uint8_t>& params,
                                 kiv::IDatamodel*) noexcept {
    try {
        script_mode_ = false;
        switch (nodeKind) {
            case kScriptNode: OpenScript(nodeId, params); return;
            // For a table node the node id is itself the table id; tableId and params play no
            // part.
            case kTableNode: OpenTable(nodeId); return;
            case kCalculatedNode:
            case kQueryNode: {
                Reset();
                if (tableId == 0) {
                    RequestRouteScope onRoute(route_);
                    adt::MemoryBuffer content;
                    kiv::IError* error = nullptr;
                    if (ContentCacheOf(route_).GetContent(&error, 1, nullptr, content, nullptr, nodeId))
                        tableId = ResultTableOf(content, nodeKind);
                    if (error) error->Release();
                }
                node_id_ = tableId;
                // The server-side tables' reads are not built: a node of these kinds opens nothing.
                return;
            }
            case kSearchNode:
            default: Reset(); return;
        }
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void TableReader::SetParamsData(const std::vector<uint8_t>& data) noexcept {
    // Empty data leaves the earlier parameters in place and does not clear them.
    if (data.empty()) return;
    try {
        params_data_.Assign(data.data(), static_cast<uint32_t>(data.size()));
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// The name serves the error text of an oversized result. It must be set before OpenTable, which
// passes it to the request.
void TableReader::SetNodeName(const std::string& name) noexcept {
    try {
        node_name_ = name;
        has_node_name_ = true;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// Calls add up, and their order is the sort order sent to the server. Nothing here removes an
// entry, so the fields also apply to the next table opened.
void TableReader::AddSortField(int32_t fieldId, bool ascending) noexcept {
    try {
        sort_fields_.push_back({0, fieldId, ascending});
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

// Reads forward to the next record and leaves the chunk's reader behind it, so the next call goes
// on from there. False means that the chunk is used up and Next must take another.
bool TableReader::DecodeTableRecord(TableReaderChunck& chunk) {
    adt::TaggedBufferReader& r = *chunk.reader;
    for (uint8_t tag = r.NextTag(); r.Ready(); tag = r.NextTag()) {
        if (tag == 27) {
            adt::MemoryBuffer layout;
            r.ReadMemoryBuffer(27, layout);
            // Kept in the reader and not in the chunk: a layout applies to the records that
            // follow, also those in later chunks, until another layout or Reset replaces it.
            column_layout_ = std::make_unique<ReceivedLayout>(ReadColumnLayout(layout));
        } else if (tag == 21) {
            // A record is tag 21 followed by tag 1 with the 8-byte row id and tag 2 with the
            // packed bytes, in this order.
            r.NextTag();
            r.ReadExpected(1, &row_id_, 8);
            r.NextTag();
            r.ReadMemoryBuffer(2, record_data_);
            RowsetMetadata* metadata = records_->Metadata();
            if (metadata) {
                // The record is converted to the metadata's columns now, because Record later
                // unpacks it by the metadata alone, when another layout may already have arrived.
                // Without a received layout an empty one is passed.
                const ReceivedLayout empty{std::vector<ColumnLayoutEntry>{}};
                ConvertPackedRecord(record_data_, column_layout_ ? *column_layout_ : empty, *metadata, 0, row_id_);
            }
            return true;
        }
    }
    return false;
}

// A script row has no packed form. After tag 1 its values follow in column order, each with a tag
// that tells how it is encoded, and they go straight into the store.
bool TableReader::DecodeScriptRecord(TableReaderChunck& chunk) {
    adt::TaggedBufferReader& r = *chunk.reader;
    RowsetMetadata* metadata = records_->Metadata();
    for (uint8_t tag = r.NextTag(); r.Ready(); tag = r.NextTag()) {
        if (tag != 1) continue;
        // A script row carries no id, so its running number within the chunk serves as one.
        auto store = std::make_unique<RecordStore>();
        // A metadata without columns gives a record at every tag 1.
        if (metadata)
            store->Init(++chunk.records, *metadata, 2);
        else
            store->id = ++chunk.records;
        const int32_t columns = metadata ? metadata->GetFieldCount() : 0;
        for (int32_t c = 0; c < columns; ++c) {
            const uint8_t t = r.NextTag();
            // A row cut off before its last column gives no record; the half-filled store is
            // dropped.
            if (!r.Ready()) return false;
            ColumnEntry& entry = store->columns[size_t(c)];
            const SlotKind kind = SlotKindOf(entry.type);
            switch (t) {
                case 11: {
                    int32_t v = 0;
                    // The value is read before the column's kind is tested, here and in the cases
                    // below. A value the column cannot hold is thus still consumed and the next
                    // tag is found, while the column gets no value.
                    r.ReadFixed(&v, 4);
                    if (kind == SlotKind::kInt) store->ints[size_t(entry.slot)] = v;
                    else if (kind == SlotKind::kDouble) store->doubles[size_t(entry.slot)] = v;
                    else break;
                    entry.flags |= kColumnHasValue;
                    break;
                }
                case 12:
                case 13: {
                    // An integer column cuts the fraction off: 3.9 is stored as 3 and -3.9 as -3.
                    double v = 0;
                    r.ReadFixed(&v, 8);
                    if (kind == SlotKind::kDouble) store->doubles[size_t(entry.slot)] = v;
                    else if (kind == SlotKind::kInt) store->ints[size_t(entry.slot)] = static_cast<int32_t>(v);
                    else break;
                    entry.flags |= kColumnHasValue;
                    break;
                }
                case 14: {
                    adt::String text;
                    r.ReadUtf8String(text);
                    if (kind != SlotKind::kText) break;
                    store->texts[size_t(entry.slot)] = text;
                    entry.flags |= kColumnHasValue;
                    break;
                }
                // Any other tag sets no value but still uses up one column, so a column without a
                // value needs an element of its own to keep the following ones in place.
                default: break;
            }
        }
        row_id_ = store->id;
        record_ = std::move(store);
        return true;
    }
    return false;
}

bool TableReader::Next(kiv::IError** error) noexcept {
    // The caller may pass the pointer from its last call. A non-null error is released here, so it
    // must be a valid reference and not an uninitialised pointer.
    if (error && *error) {
        (*error)->Release();
        *error = nullptr;
    }
    record_.reset();
    has_record_ = false;
    if (!records_) return false;
    try {
        Request* request = Running();
        // A failed request ends the reading at once, even when chunks are still queued.
        if (request && request->GetState() == Request::kFailed) {
            StoreError(error, *request);
            return false;
        }
        for (;;) {
            if (chunk_) {
                if (script_mode_ ? DecodeScriptRecord(*chunk_) : DecodeTableRecord(*chunk_)) {
                    has_record_ = true;
                    return true;
                }
                // Pop may give null here; the loop then comes round to the waiting part below.
                chunk_ = records_->Pop();
                continue;
            }
            while (request && request->GetState() != Request::kDone) {
                // The count is read before Pop. A chunk added between an empty Pop and the wait
                // has raised it already, so the wait ends at once and does not sleep over the
                // chunk.
                const uint32_t seen = records_->arrived.Signals();
                if ((chunk_ = records_->Pop())) break;
                if (request->GetState() == Request::kFailed) {
                    StoreError(error, *request);
                    return false;
                }
                records_->arrived.WaitForSignalAfter(seen, kChunkWaitMs);
            }
            if (chunk_) continue;
            // The last chunks can arrive after the empty Pop above and before the state turns to
            // done. This second Pop finds them, so reading ends only when the request is done and
            // the queue is empty.
            chunk_ = records_->Pop();
            if (!chunk_) return false;
        }
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    return false;
}

void TableReader::WaitData(kiv::IError** error) noexcept {
    // A plain output here: unlike in Next, what the pointer held is overwritten and not released.
    if (error) *error = nullptr;
    if (!records_) return;
    Request* request = Running();
    while (request && request->GetState() != Request::kDone && records_->IsEmpty()) {
        const uint32_t seen = records_->arrived.Signals();
        if (request->GetState() == Request::kFailed) {
            StoreError(error, *request);
            return;
        }
        // Asked again now that the count is taken, since a chunk that came between the loop's test
        // and the count would not end the wait.
        if (!records_->IsEmpty()) break;
        records_->arrived.WaitForSignalAfter(seen, kChunkWaitMs);
    }
    // The reader keeps its own reference to the script's error until the next Reset, so the caller
    // gets an additional one. An error already stored is not replaced.
    if (script_mode_ && script_error_ && error && !*error) {
        script_error_->AddRef();
        *error = script_error_;
    }
}

void TableReader::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept {
    if (!metadata) return;
    *metadata = nullptr;
    if (!records_) return;
    if (RowsetMetadata* m = records_->Metadata()) {
        // The caller gets a reference of its own to release, so the metadata stays valid for it
        // after a Reset.
        m->AddRef();
        *metadata = m;
    }
}

int32_t TableReader::IndexOfField(int32_t fieldId) noexcept {
    RowsetMetadata* m = records_ ? records_->Metadata() : nullptr;
    // -2 says that there is no metadata to ask, which differs from the -1 preset for the lookup.
    if (!m) return -2;
    int32_t index = -1;
    m->IndexOfFieldID(fieldId, index);
    return index;
}

// Unpacks a table record at the first access and keeps it for the getters that follow, until Next
// drops it. Rows that are only stepped over are never unpacked. A script record is already in
// record_ and comes back at once.
const RecordStore* TableReader::Record() {
    if (!has_record_) return nullptr;
    if (record_) return record_.get();
    RowsetMetadata* metadata = records_ ? records_->Metadata() : nullptr;
    if (!metadata) return nullptr;
    auto store = std::make_unique<RecordStore>();
    RecordReader reader(record_data_.Data(), record_data_.Size(), *metadata);
    store->Prepare(row_id_, *metadata, reader, 2);
    record_ = std::move(store);
    return record_.get();
}

// In a table read the index one past the last column stands for the row id: with 5 columns, 0 to 4
// are fields and 5 is the id. Only GetDouble and IsNull look for it, and script rows have none.
bool TableReader::IsKeyColumn(int32_t column) {
    RowsetMetadata* metadata = records_ ? records_->Metadata() : nullptr;
    return metadata && !script_mode_ && column == metadata->GetFieldCount();
}

// After true the caller may index the store's columns without further tests. It is false without a
// current record or with an index outside the columns.
bool TableReader::Column(int32_t column, const RecordStore*& store, int32_t& kind) {
    store = Record();
    if (!store || column < 0 || column >= store->ColumnCount()) return false;
    kind = store->columns[size_t(column)].type;
    return true;
}

namespace {

// A column's value by the numeric getters' conversions (int32 for GetInt, double for GetDouble);
// false for the kinds the getter does not read.
template <class T>
bool ConvertColumn(const RecordStore& s, int32_t column, int32_t kind, T& value) {
    constexpr bool integer = std::is_same_v<T, int32_t>;
    // The slot counts within the vector of one storage type and not over all columns, so the kind
    // must pick the matching vector.
    const size_t slot = size_t(s.columns[size_t(column)].slot);
    switch (kind) {
        case 1:
        case 7: value = static_cast<T>(s.ints[slot]); return true;
        case 6:
            // Kind 6 is read as a double only; GetInt refuses it.
            if (integer) return false;
            [[fallthrough]];
        case 2:
        case 4:
        case 5:
        // For GetInt the fraction is cut off, so 7.9 reads as 7.
        case 10: value = static_cast<T>(s.doubles[slot]); return true;
        case 3:
        case 12: {
            const char* text = s.texts[slot].c_str();
            value = integer ? static_cast<T>(TextToInt(text)) : static_cast<T>(TextToDouble(text));
            return true;
        }
        case 13: {
            const auto* text = reinterpret_cast<const char16_t*>(s.wideTexts[slot].Data());
            value = integer ? static_cast<T>(WideToInt(text)) : static_cast<T>(WideToDouble(text));
            return true;
        }
        default: return false;
    }
}

}  // namespace

// There are three outcomes: true with a value, true with isNull set for a column without a value,
// and false for no record, a wrong index, an unreadable kind or an exception. Without a value the
// caller finds 0.
template <class T>
bool TableReader::GetNumber(int32_t column, T& value, bool& isNull) noexcept {
    value = 0;
    isNull = true;
    try {
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        if (!Column(column, s, kind)) return false;
        if (!s->HasValue(column)) return true;
        if (!ConvertColumn(*s, column, kind, value)) return false;
        isNull = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TableReader::GetInt(int32_t column, int32_t& value, bool& isNull) noexcept {
    return GetNumber(column, value, isNull);
}

bool TableReader::GetDouble(int32_t column, double& value, bool& isNull) noexcept {
    // Tested before the general path, whose lookup covers only the real columns. row_id_ keeps the
    // last row's id after the reading ended, so has_record_ must be asked too.
    if (has_record_ && IsKeyColumn(column)) {
        value = row_id_;
        isNull = false;
        return true;
    }
    return GetNumber(column, value, isNull);
}

bool TableReader::GetDateTime(int32_t column, double& value, bool& isNull) noexcept {
    value = 0;
    isNull = true;
    const RecordStore* s = nullptr;
    int32_t kind = 0;
    try {
        // Kind 4 alone passes, and its value is the stored double, which GetDouble returns
        // unchanged.
        if (!Column(column, s, kind) || kind != 4) return false;
    } catch (const std::exception&) {
        return false;
    }
    return GetDouble(column, value, isNull);
}

// True whenever there is nothing to read, also without a record, for an index outside the columns
// and after an exception; true is therefore no proof that the column exists. The row id is never
// null.
bool TableReader::IsNull(int32_t column) noexcept {
    try {
        if (!has_record_) return true;
        if (IsKeyColumn(column)) return false;
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        if (!Column(column, s, kind)) return true;
        return !s->HasValue(column);
    } catch (const std::exception&) {
        return true;
    }
}

bool TableReader::GetString(int32_t column, std::string& text, bool& isNull) noexcept {
    isNull = true;
    try {
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        if (Column(column, s, kind)) {
            const ColumnEntry& c = s->columns[size_t(column)];
            // A column without a value is a success with empty text and isNull still true,
            // whatever its kind.
            if (!s->HasValue(column)) {
                AssignHostText(text, {});
                return true;
            }
            std::string value;
            bool known = true;
            switch (kind) {
                case 1:
                case 7: value = std::to_string(s->ints[size_t(c.slot)]); break;
                case 2:
                case 5:
                case 10: value = NumberText(s->doubles[size_t(c.slot)]); break;
                case 3:
                case 12: {
                    // Packed records keep texts in Windows-1251; a script's texts arrive as UTF-8.
                    const adt::String& stored = s->texts[size_t(c.slot)];
                    if (script_mode_) {
                        value.assign(stored.c_str(), stored.Length());
                    } else {
                        adt::String utf8;
                        adt::Cp1251StringToUtf8(stored, utf8);
                        value.assign(utf8.c_str(), utf8.Length());
                    }
                    break;
                }
                case 13:
                    value = kiv::platform::Utf16ToUtf8(
                        reinterpret_cast<const char16_t*>(s->wideTexts[size_t(c.slot)].Data()));
                    break;
                // Kinds 4 and 6, which GetDouble reads, have no text form here. They leave through
                // the common exit below, with empty text and false.
                default: known = false;
            }
            if (known) {
                AssignHostText(text, value);
                isNull = false;
                return true;
            }
        }
    } catch (const std::exception&) {
    }
    AssignHostText(text, {});
    return false;
}

bool TableReader::GetWideString(int32_t column, std::u16string& text, bool& isNull) noexcept {
    isNull = true;
    try {
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        // Kind 13 is stored as UTF-16 and handed over directly, without the detour through UTF-8
        // that the other kinds take by way of GetString.
        if (Column(column, s, kind) && kind == 13) {
            if (s->HasValue(column)) {
                AssignHostWideText(text, reinterpret_cast<const char16_t*>(
                                             s->wideTexts[size_t(s->columns[size_t(column)].slot)].Data()));
                isNull = false;
            } else {
                AssignHostWideText(text, {});
            }
            return true;
        }
        std::string narrow;
        // GetString also sets isNull, so a column without a value ends as empty text, isNull true
        // and the answer true.
        if (GetString(column, narrow, isNull)) {
            AssignHostWideText(text, kiv::platform::Utf8ToUtf16(narrow));
            return true;
        }
    } catch (const std::exception&) {
    }
    AssignHostWideText(text, {});
    return false;
}

bool TableReader::GetBlobBytes(int32_t, std::vector<uint8_t>& bytes, bool& isNull) noexcept {
    // Blob values are not fetched by the reader.
    isNull = true;
    // The output is emptied, so the caller does not take bytes of an earlier call for this
    // column's.
    AssignHostBytes(bytes, nullptr, 0);
    return false;
}

}  // namespace kivnet
