/*
 * Reads the records of a table, a search, a server-side table or a script one at a time. Opening
 * resets the reader, makes a shared TableReaderRecords and posts a request that fills it with
 * chunks; Next takes chunks from it, waits for more while the request runs and steps to one
 * record, which the getters read through Column and Record. A table's record is unpacked when a
 * getter first needs it, a script's is decoded at once. Sort fields, parameters and the node name
 * enter the request at opening, so they must be set before it.
 */
#include "kivnet/datasources/direct/TableReader.h"

#include <exception>
#include <type_traits>
#include <utility>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/host/HostValues.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/requests/Error.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/requests/SyncExecutor.h"
#include "platform/text/CodePages.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// The node kinds OpenFilterNode tells apart; for any other kind it just empties the reader.
enum : int32_t { kScriptNode = 10, kTableNode = 12, kSearchNode = 19, kCalculatedNode = 48, kQueryNode = 49 };
// How long one wait for a chunk lasts before the request's state is looked at again.
constexpr uint32_t kChunkWaitMs = 50;

std::string NumberText(double value) {
    adt::StringBuilder text;
    text.AppendDouble(value);
    return text.c_str();
}

void StoreError(kiv::IError** out, const Request& request) {
    SetErrorOut(out, request.Message().c_str(), request.ExtraText().c_str(), request.Detailing().c_str());
}

std::string FilterDescription(double id) {
    adt::StringBuilder text;
    text.Append("filterId=").AppendDoubleText(id);
    return text.c_str();
}

// Releases a counted object at the end of a scope.
template <class T>
struct Released {
    T* object;
    ~Released() {
        if (object) object->Release();
    }
};

}  // namespace

// What one opening gathers until Post sends it. writer is built over body, so body must stay
// declared before it. Until Post takes the request out, an exception destroys it together with
// this object, and request_ is not touched.
struct TableReader::Opening {
    adt::MemoryBuffer body;
    adt::TaggedBufferWriter writer{body};
    std::unique_ptr<TableReaderRequest, RequestDestroyer> request;
    kiv::TExecutorContext context;
};

TableReader::TableReader(uint32_t route, int32_t mode) noexcept : route_(route), mode_(mode) { AddRef(); }

TableReader::~TableReader() {
    Reset();
    if (script_error_) script_error_->Release();
}

// The request of the current mode, or null when nothing was posted; Next and WaitData then skip
// their waiting.
Request* TableReader::Running() const noexcept {
    return script_mode_ ? static_cast<Request*>(script_request_) : static_cast<Request*>(request_);
}

RowsetMetadata* TableReader::CurrentMetadata() noexcept {
    // The current record is described by the metadata it was decoded with, which HoldMetadata was
    // given record_metadata_ for; between records the shared one answers.
    if (has_record_) return record_metadata_;
    return records_ ? records_->Metadata() : nullptr;
}

// Brings the reader back to its unopened state. Sort fields, parameters and the node name stay, so
// they apply to the next opening as well.
void TableReader::Reset() {
    // The records are detached while the requests that were given them still exist; after that the
    // requests are let go, and last the reader drops its own share. The exchange clears each
    // member before the call, so the reader no longer refers to a request it has let go.
    if (records_) records_->Detach();
    LetTableReaderRequestGo(std::exchange(request_, nullptr), node_id_);
    LetTableReaderRequestGo(std::exchange(script_request_, nullptr), node_id_);
    record_.reset();
    record_read_ = false;
    has_record_ = false;
    if (record_metadata_) std::exchange(record_metadata_, nullptr)->Release();
    chunk_.reset();
    records_.reset();
    column_layout_.reset();
    if (script_error_) {
        script_error_->Release();
        script_error_ = nullptr;
    }
}

void TableReader::NewRecords(double tableId) {
    records_ = std::make_shared<TableReaderRecords>(tableId);
    TableMetadata* metadata = new TableMetadata;
    RequestRouteScope onRoute(route_);
    kiv::IError* error = nullptr;
    // The read goes on without it: its request reports what the server says of the table.
    if (!metadata->Load(ContentCacheOf(route_), tableId, &error) && error) error->Release();
    // Runs after a failed load too, so the records have a metadata object in either case.
    records_->SetMetadata(metadata);
}

// Writes the beginning that tables, searches and server-side tables share. The caller may add its
// own elements before Post writes the end. headerId is the node the request is made for and
// tableId the table whose records come back; they differ just for a server-side table.
void TableReader::BeginOpening(Opening& opening, double headerId, double tableId) {
    opening.request.reset(new TableReaderRequest(records_, headerId, node_name_, has_node_name_));
    opening.request->SetRoute(route_);
    opening.request->SetIds(tableId, 0);
    opening.context.table = tableId;
    opening.context.owner = owner_;
    adt::TaggedBufferWriter& w = opening.writer;
    w.WriteTag(5, &tableId, 8);
    w.WriteInt(3, 0);
    w.WriteTag(24, nullptr, 0);
    w.WriteTag(10, nullptr, 0);
    for (const SortEntry& s : sort_fields_) {
        // Three int32 values make one element of 12 bytes: field 25 descending gives 25, 0, 0. The
        // elements follow the order of the AddSortField calls.
        const int32_t sort[3] = {s.fieldId, s.ascending ? 1 : 0, 0};
        w.WriteTag(12, sort, sizeof sort);
    }
}

// Completes the body and starts the request. The opening's request is empty afterwards, so an
// Opening can be posted once.
void TableReader::Post(Opening& opening) {
    adt::TaggedBufferWriter& w = opening.writer;
    w.WriteInt(39, mode_);
    if (params_data_.Size() > 0) w.WriteBuffer(46, params_data_);
    const double formId = -1.0;
    w.WriteTag(41, &formId, 8);
    // The body is read a few lines below, so whatever the writer still holds has to reach it
    // first.
    w.Flush();
    TableReaderRequest* request = opening.request.release();
    request->SetContext(opening.context);
    // BeginOpening set the ids with 0 as the filter, because the callers learn the filter later;
    // the context now has both.
    request->SetIds(opening.context.table, opening.context.filter);
    request->CopyBody(opening.body.Data(), opening.body.Size());
    request->KeepParameters(opening.body.Data(), opening.body.Size());
    request->SetRecordCount(0);
    request_ = request;
    // Comes last: the ids, the context and the body must be complete before the request starts,
    // and request_ must be set for Next and Reset to find it.
    request->ChangeState(Request::kPosted);
}

void TableReader::OpenTable(double tableId) noexcept {
    try {
        script_mode_ = false;
        Reset();
        node_id_ = tableId;
        NewRecords(tableId);
        Opening opening;
        BeginOpening(opening, tableId, tableId);
        Post(opening);
    } catch (const std::exception& e) {
        // The method has no error to hand out. If the failure came before Post, no request is set,
        // so Next does not wait and ends after one look at the records.
        ReportAsyncException(e);
    }
}

void TableReader::OpenSearch(kiv::ISearchConditions* search, kiv::IDatamodel* datamodel) noexcept {
    try {
        OpenSearchConditions(search, datamodel);
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void TableReader::OpenSearchConditions(kiv::ISearchConditions* search, kiv::IDatamodel* datamodel) {
    script_mode_ = false;
    Reset();
    SearchConditions* own = SearchConditions::FromInterface(search);
    // An object that is not this library's own search leaves an empty reader: Reset has dropped
    // the records, and Next returns false.
    if (!own) return;
    Datamodel* model = dynamic_cast<Datamodel*>(datamodel);
    const double tableId = own->TableId();
    node_id_ = tableId;
    NewRecords(tableId);
    Opening opening;
    BeginOpening(opening, tableId, tableId);
    {
        RequestRouteScope onRoute(route_);
        // Must run before the blocks below are taken, since ResolvedParams is its outcome. model
        // is null when no datamodel, or one of another class, was given.
        own->Resolve(model, 0);
    }
    if (own->Content().Size() > 0) opening.writer.WriteBuffer(14, own->Content());
    if (own->ResolvedParams().Size() > 0) opening.writer.WriteBuffer(15, own->ResolvedParams());
    // Stays 0 for a search that has no node; the context then has no filter and the request gets
    // no description.
    double filterId = 0;
    own->GetNodeId(filterId);
    opening.context.filter = filterId;
    if (filterId != 0) opening.request->SetDescription(FilterDescription(filterId).c_str());
    // Replaces owner_, which BeginOpening put there, so the datamodel's owner takes precedence
    // over the reader's.
    if (model) opening.context.owner = model->OwnerNodeId();
    Post(opening);
}

// Builds search conditions for this one call from the stored node and the caller's parameters,
// then goes the way of OpenSearch. The local reference can be released at the end because the
// blocks are in the request's body by then.
void TableReader::OpenTemporarySearch(double nodeId, const std::vector<uint8_t>& params, kiv::IDatamodel* datamodel) {
    Released<SearchConditions> search{new SearchConditions(&ContentCacheOf(route_))};
    {
        RequestRouteScope onRoute(route_);
        search.object->LoadFromNode(nodeId);
    }
    search.object->LoadLinks(params, nullptr);
    OpenSearchConditions(search.object, datamodel);
}

// Finds the table a node's content names: the first element with the wanted tag, 6 for a
// calculated node and 1 otherwise, must be followed by a 151 with the id. In the content 3, 6, 151
// (40) a calculated node finds 40, while a query node passes over all three and gets 0. Another
// element in place of the 151 raises the tagged reader's error.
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

void TableReader::OpenServerSideTable(double nodeId, double tableId, int32_t nodeKind,
                                      const std::vector<uint8_t>& params, kiv::IDatamodel* datamodel) {
    Reset();
    RequestRouteScope onRoute(route_);
    NodeContentCache& cache = ContentCacheOf(route_);
    // 0 means the caller does not know the table, so it is looked up in the node's content. An
    // error of that lookup is dropped: the id stays 0, and the reader is left without records.
    if (tableId == 0) {
        adt::MemoryBuffer content;
        kiv::IError* error = nullptr;
        if (cache.GetContent(&error, 1, nullptr, content, nullptr, nodeId)) tableId = ResultTableOf(content, nodeKind);
        if (error) error->Release();
    }
    node_id_ = tableId;
    if (tableId == 0) return;
    Released<ServerSideTable> table{new ServerSideTable(&cache, nodeId, 0, nodeKind)};
    NewRecords(tableId);
    adt::MemoryBuffer map;
    map.Assign(HostBytes(params), HostLength(params));
    // The parameters must be in the table object before WriteResolvedRequest, which works from
    // them.
    table.object->ReadParamMap(map);
    // The stored values go with the read even without a datamodel; links to its sources need one.
    adt::MemoryBuffer resolved;
    table.object->WriteResolvedRequest(dynamic_cast<Datamodel*>(datamodel), resolved, 0, nullptr);
    Opening opening;
    BeginOpening(opening, nodeId, tableId);
    // The table object chooses the command, so the request is not sent with the one a plain table
    // read uses.
    opening.request->SetCommand(static_cast<uint32_t>(table.object->GetCommandCode()));
    // The node itself stands as the filter, so Post gives the request the table's id first and
    // this node's id second.
    opening.context.filter = nodeId;
    opening.request->SetDescription(FilterDescription(nodeId).c_str());
    if (resolved.Size() > 0) opening.writer.WriteBuffer(36, resolved);
    if (table.object->SearchBlock().Size() > 0) opening.writer.WriteBuffer(14, table.object->SearchBlock());
    Post(opening);
}

// Unlike the other openings this one blocks until the script's request has ended. It uses neither
// the sort fields nor params_data_: the request takes the parameters given here.
void TableReader::OpenScript(double nodeId, const std::vector<uint8_t>& params) {
    script_mode_ = true;
    Reset();
    node_id_ = nodeId;
    records_ = std::make_shared<TableReaderRecords>(nodeId);
    script_request_ = new TableReaderSqlScriptRequest(records_, nodeId, HostBytes(params), HostLength(params));
    script_request_->SetRoute(route_);
    script_request_->ChangeState(Request::kPosted);
    // The texts are copied into an error of the reader's own, which WaitData hands out later; Next
    // reports a failure from the request's state instead.
    if (!script_request_->WaitResult(false) || script_request_->GetState() == Request::kFailed)
        script_error_ = new Error(script_request_->Message().c_str(), script_request_->ExtraText().c_str(),
                                  script_request_->Detailing().c_str());
    // May be null for a script without rows; Next then looks at the request and the records once
    // more before it ends.
    chunk_ = records_->Pop();
}

void TableReader::OpenFilterNode(double nodeId, double tableId, int32_t nodeKind, const std::vector<uint8_t>& params,
                                 kiv::IDatamodel* datamodel) noexcept {
    try {
        // OpenServerSideTable does not set the mode, so without this line it would keep that of an
        // earlier script. OpenScript turns it on again itself.
        script_mode_ = false;
        switch (nodeKind) {
            case kScriptNode: OpenScript(nodeId, params); return;
            // The node is the table here, so the tableId argument is not used.
            case kTableNode: OpenTable(nodeId); return;
            case kSearchNode: OpenTemporarySearch(nodeId, params, datamodel); return;
            case kCalculatedNode:
            case kQueryNode: OpenServerSideTable(nodeId, tableId, nodeKind, params, datamodel); return;
            default: Reset(); return;
        }
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void TableReader::SetParamsData(const std::vector<uint8_t>& data) noexcept {
    // Empty data leaves earlier parameters in place; it does not clear them.
    if (HostLength(data) == 0) return;
    try {
        params_data_.Assign(HostBytes(data), HostLength(data));
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void TableReader::SetNodeName(const std::string& name) noexcept {
    try {
        node_name_ = name;
        // A flag of its own, so that an empty name still counts as a name that was set.
        has_node_name_ = true;
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void TableReader::AddSortField(int32_t fieldId, bool ascending) noexcept {
    try {
        sort_fields_.push_back({0, fieldId, ascending});
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

bool TableReader::Next(kiv::IError** error) noexcept {
    if (error && *error) {
        (*error)->Release();
        *error = nullptr;
    }
    // Cleared before anything can fail, so that after a false the getters find no record and do
    // not answer from the previous one.
    record_read_ = false;
    has_record_ = false;
    if (!records_) return false;
    try {
        Request* request = Running();
        // A request that has failed by now ends the reading at once, even if chunks are still
        // waiting. In the loop below the records are looked at first, so a chunk that arrived
        // before the failure is still taken.
        if (request && request->GetState() == Request::kFailed) {
            StoreError(error, *request);
            return false;
        }
        for (;;) {
            if (chunk_) {
                bool decoded = false;
                if (script_mode_) {
                    std::unique_ptr<RecordStore> record =
                        DecodeScriptRecord(*chunk_, records_->HoldMetadata(record_metadata_));
                    if ((decoded = record != nullptr)) {
                        row_id_ = record->id;
                        record_ = std::move(record);
                        // A script's record comes complete, so Record returns it as it is and does
                        // not unpack record_data_.
                        record_read_ = true;
                    }
                } else {
                    // Just the row id and the packed bytes are taken here. Records the caller
                    // skips with another Next are not unpacked.
                    decoded = DecodeTableRecord(*chunk_, column_layout_, records_->HoldMetadata(record_metadata_),
                                                row_id_, record_data_);
                }
                if (decoded) {
                    has_record_ = true;
                    return true;
                }
                // The chunk has no more records. If no other is ready, chunk_ is null and the loop
                // goes on to the waiting part.
                chunk_ = records_->Pop();
                continue;
            }
            while (request && request->GetState() != Request::kDone) {
                // The counter is read before the look at the records. A chunk that arrives between
                // that look and the wait changes it, so the wait returns at once and does not
                // sleep through the signal.
                const uint32_t seen = records_->arrived.Signals();
                if ((chunk_ = records_->Pop())) break;
                if (request->GetState() == Request::kFailed) {
                    StoreError(error, *request);
                    return false;
                }
                records_->arrived.WaitForSignalAfter(seen, kChunkWaitMs);
            }
            if (chunk_) continue;
            // The request can deliver its last chunk and finish between the Pop and the state
            // check above. Only a Pop that finds nothing after the request is done proves the end.
            chunk_ = records_->Pop();
            if (!chunk_) return false;
        }
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
    return false;
}

// Blocks until a chunk is there or the request has ended. It takes no chunk, so the first record
// is still left for Next.
void TableReader::WaitData(kiv::IError** error) noexcept {
    if (error) *error = nullptr;
    if (!records_) return;
    Request* request = Running();
    while (request && request->GetState() != Request::kDone && records_->IsEmpty()) {
        const uint32_t seen = records_->arrived.Signals();
        if (request->GetState() == Request::kFailed) {
            StoreError(error, *request);
            return;
        }
        // A second look after the counter was read: a chunk that came between the loop's condition
        // and that reading would not wake the wait.
        if (!records_->IsEmpty()) break;
        records_->arrived.WaitForSignalAfter(seen, kChunkWaitMs);
    }
    if (script_mode_ && script_error_ && error && !*error) {
        // The caller gets a reference of its own, while the reader keeps its error until the next
        // Reset.
        script_error_->AddRef();
        *error = script_error_;
    }
}

void TableReader::GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept {
    if (!metadata) return;
    *metadata = nullptr;
    if (!records_) return;
    if (RowsetMetadata* m = records_->Metadata()) {
        // The reference is the caller's to release.
        m->AddRef();
        *metadata = m;
    }
}

int32_t TableReader::IndexOfField(int32_t fieldId) noexcept {
    RowsetMetadata* m = records_ ? records_->Metadata() : nullptr;
    // -2 says that there is no metadata yet, as before an opening; -1 says that the metadata does
    // not know the field.
    if (!m) return -2;
    int32_t index = -1;
    m->IndexOfFieldID(fieldId, index);
    return index;
}

// Unpacks the current record at the first call and returns the same store until Next moves on. The
// store object is cleared and reused for the next table record, so a pointer from here must not be
// kept across Next.
const RecordStore* TableReader::Record() {
    if (!has_record_) return nullptr;
    if (record_read_) return record_.get();
    RowsetMetadata* metadata = record_metadata_;
    if (!metadata) return nullptr;
    if (record_)
        record_->Clear();
    else
        record_ = std::make_unique<RecordStore>();
    RecordReader reader(record_data_.Data(), record_data_.Size(), *metadata);
    record_->Prepare(row_id_, *metadata, reader, 2);
    if (!script_mode_) TakeVariantValues(*record_, *metadata);
    // Set last: if unpacking throws, the record does not count as read, and the next getter tries
    // again.
    record_read_ = true;
    return record_.get();
}

void TableReader::TakeVariantValues(RecordStore& store, RowsetMetadata& metadata) {
    // No record carries a variant's value: it is the value of the first of its source columns that
    // has one, as a row computes it. The reader has no directory rows to follow a linked path
    // through, so such a path gives nothing here.
    const std::vector<FieldDescriptor>& fields = metadata.Fields();
    // Bounded by both counts, because the store's columns and the metadata's fields are indexed
    // together.
    for (int32_t column = 0; column < store.ColumnCount() && size_t(column) < fields.size(); ++column) {
        const FieldDescriptor& field = fields[size_t(column)];
        if (store.columns[size_t(column)].type != kVariantField || !field.value_paths) continue;
        // With source columns 4 (no value) and 6 (12.5) the variant becomes 12.5 with tag 6. The
        // order of the paths decides, and the first column with a value ends the search.
        for (const ValuePath& path : *field.value_paths) {
            int32_t source = -1;
            metadata.IndexOfFieldID(ValuePathSourceField(path), source);
            if (source < 0 || source == column || ValuePathIsLinked(path) || !store.HasValue(source)) continue;
            store.CopyValue(column, source, store);
            const ColumnEntry& entry = store.columns[size_t(column)];
            // The tag keeps the source column, which lets GetDouble go back to that column for the
            // number.
            if (entry.slot >= 0) store.variants[size_t(entry.slot)].tag = source;
            break;
        }
    }
}

// The row id is offered as one more column just past the fields: with five fields, 0 to 4, it is
// column 5. A script's records have no such column.
bool TableReader::IsKeyColumn(int32_t column) {
    RowsetMetadata* metadata = CurrentMetadata();
    return metadata && !script_mode_ && column == metadata->GetFieldCount();
}

// The check the getters start with. False means no record or a column out of range; kind is then
// left as it was, which is why callers set it to 0 first.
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
    // slot indexes the value arrays directly, so the caller must have checked HasValue.
    const size_t slot = size_t(s.columns[size_t(column)].slot);
    switch (kind) {
        case 1:
        case 7: value = static_cast<T>(s.ints[slot]); return true;
        case 6:
            // Kind 6 is read just as a double; GetInt refuses it and does not cut it down.
            if (integer) return false;
            [[fallthrough]];
        case 2:
        case 4:
        case 5:
        case 10: {
            // A number an integer cannot hold gives 0, not undefined behaviour.
            const double d = s.doubles[slot];
            value = integer ? static_cast<T>(TruncateToInt(d)) : static_cast<T>(d);
            return true;
        }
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

template <class T>
bool TableReader::GetNumber(int32_t column, T& value, bool& isNull) noexcept {
    // These starting values serve two outcomes. False means that the column or its kind cannot be
    // read; true with isNull means that the record has no value there. Just a converted value
    // clears isNull.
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
    // Asked before the store is looked at, so the row id is answered without unpacking the record.
    if (has_record_ && IsKeyColumn(column)) {
        value = row_id_;
        isNull = false;
        return true;
    }
    // A variant answers the number of the column its value came from.
    try {
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        if (Column(column, s, kind) && kind == kVariantField && s->HasValue(column)) {
            const int32_t source = s->variants[size_t(s->columns[size_t(column)].slot)].tag;
            // The source column is converted by its own kind: a variant taken from a text column
            // gives the number that text converts to.
            if (source >= 0 && source != column) return GetNumber(source, value, isNull);
            // Without another column as its source, a variant that has a value answers 0 and is
            // not null.
            value = 0;
            isNull = false;
            return true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return GetNumber(column, value, isNull);
}

bool TableReader::GetDateTime(int32_t column, double& value, bool& isNull) noexcept {
    value = 0;
    isNull = true;
    const RecordStore* s = nullptr;
    int32_t kind = 0;
    try {
        // Only kind 4 passes, so other numeric columns are refused and not taken for dates.
        if (!Column(column, s, kind) || kind != 4) return false;
    } catch (const std::exception&) {
        return false;
    }
    return GetDouble(column, value, isNull);
}

bool TableReader::IsNull(int32_t column) noexcept {
    try {
        if (!has_record_) return true;
        // Comes before Column, since the key column lies past the metadata's fields and could
        // otherwise be reported as null.
        if (IsKeyColumn(column)) return false;
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        if (!Column(column, s, kind)) return true;
        return !s->HasValue(column);
    } catch (const std::exception&) {
        return true;
    }
}

// Gives a column's value as UTF-8. As with the numbers, a missing value is true with isNull, while
// a column or kind without a text is false; the text is empty in both cases.
bool TableReader::GetString(int32_t column, std::string& text, bool& isNull) noexcept {
    isNull = true;
    try {
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        if (Column(column, s, kind)) {
            const ColumnEntry& c = s->columns[size_t(column)];
            if (!s->HasValue(column)) {
                AssignHostText(text, {});
                return true;
            }
            std::string value;
            // Tells a value that has no text form from one whose text is empty, which still counts
            // as a value.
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
                case kVariantField: {
                    adt::String stored, utf8;
                    s->variants[size_t(c.slot)].ToText(stored);
                    // A variant's text comes in Windows-1251 like the texts of packed records, so
                    // it is converted in script mode too.
                    adt::Cp1251StringToUtf8(stored, utf8);
                    value.assign(utf8.c_str(), utf8.Length());
                    break;
                }
                case 8:
                case 9: {
                    // Reading a blob as text can block, since BlobOf waits for its content. If no
                    // text can be had, the error is dropped and the getter returns false.
                    Released<kiv::IBlobReader> blob{BlobOf(*s, column)};
                    kiv::IError* error = nullptr;
                    known = blob.object && blob.object->GetText(value, &error);
                    if (error) error->Release();
                    break;
                }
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
    // A bad column, an unknown kind and an exception all end here, so the caller's text does not
    // keep an older value.
    AssignHostText(text, {});
    return false;
}

bool TableReader::GetWideString(int32_t column, std::u16string& text, bool& isNull) noexcept {
    isNull = true;
    try {
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        // UTF-16 columns are copied directly, without the way through UTF-8 that the other kinds
        // take below.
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
        // Blob kinds are kept out, so this getter does not fetch a blob. For a bad column kind is
        // still 0, and GetString then returns false.
        if (kind != kBlobField && kind != kBlobFileField && GetString(column, narrow, isNull)) {
            AssignHostWideText(text, kiv::platform::Utf8ToUtf16(narrow));
            return true;
        }
    } catch (const std::exception&) {
    }
    AssignHostWideText(text, {});
    return false;
}

// Returns a reference the caller must release, or null. The column must be a blob column with a
// value, because its slot is used unchecked.
kiv::IBlobReader* TableReader::BlobOf(const RecordStore& store, int32_t column) {
    BlobIdentity identity = store.blobs[size_t(store.columns[size_t(column)].slot)].identity;
    identity.tableId = records_->TableId();
    // The fetch's header names the table's database.
    const auto* table = dynamic_cast<const TableMetadata*>(records_->Metadata());
    // Metadata of another class names no database, and 0 is passed then.
    const double database = table ? table->DatabaseId() : 0;
    RequestRouteScope onRoute(route_);
    kiv::IBlobReader* blob = OriginBlobValueStorage::Instance().GetValue(identity, database, -1);
    // Both callers read the content right after this, so the wait is done here on their thread.
    if (blob) blob->Wait();
    return blob;
}

bool TableReader::GetBlobBytes(int32_t column, std::vector<uint8_t>& bytes, bool& isNull) noexcept {
    isNull = true;
    try {
        const RecordStore* s = nullptr;
        int32_t kind = 0;
        if (Column(column, s, kind) && (kind == kBlobField || kind == kBlobFileField)) {
            // A missing blob is a good answer with no bytes; false is kept for columns of another
            // kind and for reads that failed.
            if (!s->HasValue(column)) {
                AssignHostBytes(bytes, nullptr, 0);
                return true;
            }
            Released<kiv::IBlobReader> blob{BlobOf(*s, column)};
            kiv::IError* error = nullptr;
            if (blob.object && blob.object->GetBytes(bytes, &error)) {
                isNull = false;
                return true;
            }
            if (error) error->Release();
        }
    } catch (const std::exception&) {
    }
    // Also empties what a failed GetBytes may have left in the caller's vector.
    AssignHostBytes(bytes, nullptr, 0);
    return false;
}

}  // namespace kivnet
