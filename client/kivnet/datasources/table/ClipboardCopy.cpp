/*
 * Serializes a table source to the clipboard as tagged elements in one of four forms: table
 * descriptions, listed row ids, listed records, or the rows of the referenced tables. The entry
 * point checks the mode, picks the writer function and flushes at the end. Descriptions come from
 * metadata plus a synchronous server request, rows from the source's rows cache. Each group of
 * fields or rows follows the id of its table, so the order of the elements carries meaning. A
 * source without metadata or a rows cache ends the copy with an exception.
 */
#include "kivnet/datasources/table/ClipboardCopy.h"

#include <memory>
#include <string>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"
#include "kivnet/datasources/clipboard/ClipboardTaggedWriter.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {
namespace {

constexpr uint32_t kNodeInfoCommand = 1;
constexpr uint8_t kNodeInfoItem = 4;
constexpr int32_t kReferenceType = 6;
constexpr int32_t kLoadedState = 2;

class NodeInfoRequest final : public Request {
public:
    explicit NodeInfoRequest(double nodeId) {
        SetCommand(kNodeInfoCommand);
        SetNodeId(nodeId);
        SetSessionId(0);
        SetSynchronous(true);
    }
};

void WriteDouble(adt::TaggedWriter& writer, uint8_t tag, double value) { writer.WriteTag(tag, &value, sizeof value); }

void WriteText(adt::TaggedWriter& writer, uint8_t tag, const std::string& utf8) {
    const std::string compact = CompactTextFromUtf8(utf8);
    writer.WriteTag(tag, compact.data(), static_cast<uint32_t>(compact.size()));
}

double TableIdOf(DataSource& source) {
    DataSourceLinkInfo info;
    source.GetLinkInfo(info);
    return info.tableId;
}

// A null list gives no ids. The count is tested before the cast because a negative number turned
// into size_t would ask reserve for an enormous size.
std::vector<double> ListedIds(kiv::IRowList* rows) {
    std::vector<double> ids;
    if (!rows) return ids;
    const int32_t count = rows->GetCount();
    ids.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t i = 0; i < count; ++i) {
        double id = 0;
        rows->GetID(i, id);
        ids.push_back(id);
    }
    return ids;
}

// The node description of the table as the server answers request 1: the bytes of its first
// item 4. Empty and false when the request failed or no item 4 came.
bool ReadNodeInfo(double tableId, adt::MemoryBuffer& out) {
    std::unique_ptr<Request, RequestDestroyer> request(new NodeInfoRequest(tableId));
    request->ChangeState(Request::kPosted);
    // Both checks are needed: the wait can end without success, and a finished wait can still
    // leave the request in the failed state, whose reply must not be parsed.
    if (!request->WaitResult(true) || request->GetState() == Request::kFailed) return false;
    adt::MemoryBuffer reply;
    request->CopyResult(reply);
    adt::TaggedBufferReader reader(reply);
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
        if (tag != kNodeInfoItem) continue;
        reader.ReadMemoryBuffer(kNodeInfoItem, out);
        return true;
    }
    return false;
}

void WriteFields(adt::TaggedWriter& writer, kiv::IDbRowsetMetadata& metadata) {
    const int32_t count = metadata.GetFieldCount();
    writer.WriteInt(kClipFieldCount, count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        metadata.GetFieldID(i, id);
        std::string name, caption;
        metadata.GetFieldName(i, name);
        metadata.GetFieldCaption(i, caption);
        const int32_t type = metadata.GetFieldType(i);
        writer.WriteInt(kClipFieldId, id);
        WriteText(writer, kClipFieldName, name);
        WriteText(writer, kClipFieldCaption, caption);
        // Only reference fields get this extra element, and it goes between the caption and the
        // type, so a reader meets the referenced table before learning the type.
        if (type == kReferenceType) {
            double referenced = 0;
            metadata.GetReferenceTableID(i, referenced);
            WriteDouble(writer, kClipReferencedTable, referenced);
        }
        writer.WriteInt(kClipFieldType, type);
    }
}

void WriteTable(adt::TaggedWriter& writer, DataSource& source) {
    kiv::IDbRowsetMetadata* metadata = source.Metadata();
    if (!metadata) throw adt::Exception("Источник данных не имеет описания таблицы");
    WriteDouble(writer, kClipTable, TableIdOf(source));
    WriteFields(writer, *metadata);
}

// Writes the table id, then one entry for each id in the given order, duplicates included. An
// empty list still produces the table id.
void WriteRows(adt::TaggedWriter& writer, DataSource& source, const std::vector<double>& ids, bool withRecords) {
    WriteDouble(writer, kClipTable, TableIdOf(source));
    RowsCache* cache = source.GetRowsCache();
    if (!cache) throw adt::Exception("Источник данных не хранит строки: копирование невозможно");
    const RecordRequester requester = RequesterOf(source);
    // Only a cache over the server's table can ask it for the records it lacks.
    if (withRecords && cache->Storage() && !cache->IsPrivate() && !cache->IsVirtualCache())
        cache->LoadRecords(ids, 0, requester);
    adt::MemoryBuffer record;
    for (const double id : ids) {
        // In ids mode a row the cache doesn't hold is written as a bare id, without a record. A
        // row it does hold is written with its record even in this mode, under a different tag, so
        // the two kinds can be told apart.
        if (!withRecords && !cache->FindRowItem(id)) {
            WriteDouble(writer, kClipRowId, id);
            continue;
        }
        WriteDouble(writer, kClipRecordId, id);
        record.SetSize(0);
        // A failed copy may have left part of a record in the buffer, so it is emptied again. The
        // empty record is still written, which keeps every record id followed by exactly one
        // record element.
        if (!cache->CopyRecordContent(id, record, requester)) record.SetSize(0);
        writer.WriteBuffer(kClipRecord, record);
    }
}

// The table sources of the tables the source's reference fields refer to, in field order.
std::vector<DataSource*> ReferencedSources(DataSource& source) {
    std::vector<double> ids;
    AppendReferencedTableIds(source.Metadata(), ids);
    std::vector<DataSource*> sources;
    for (const double id : ids) sources.push_back(&source.ReferencedTableSource(id));
    return sources;
}

void WriteTables(ClipboardTaggedWriter& writer, TableDataSource& source) {
    NodeContentCache* route = source.GetDatamodel().ContentCache();
    const NodeContentCache::ServerIdentity server =
        route ? route->GetServerIdentity() : NodeContentCache::ServerIdentity{};
    writer.WriteTag(kClipServer, server.address, sizeof server.address);
    // The address alone does not tell two servers behind one proxy apart: their ids do.
    if (!server.id.empty()) writer.WriteTag(kClipServerId, server.id.data(), static_cast<uint32_t>(server.id.size()));
    adt::MemoryBuffer info;
    // The node description is optional: when the request fails the element is left out and the
    // copy goes on with the metadata.
    if (ReadNodeInfo(TableIdOf(source), info)) writer.WriteBuffer(kClipNodeInfo, info);
    WriteTable(writer, source);
    for (DataSource* referenced : ReferencedSources(source)) WriteTable(writer, *referenced);
}

void WriteDependentRows(ClipboardTaggedWriter& writer, TableDataSource& source) {
    const std::vector<DataSource*> sources = ReferencedSources(source);
    // Loading one source may leave another unloaded (a master it needs): passes until one loads
    // nothing.
    for (bool loaded = true; loaded;) {
        loaded = false;
        for (DataSource* referenced : sources) {
            SourceRowset* rowset = referenced->Rowset();
            if (!rowset || rowset->LoadState() == kLoadedState) continue;
            referenced->EnsureLoaded();
            loaded = loaded || rowset->LoadState() == kLoadedState;
        }
    }
    for (DataSource* referenced : sources) {
        std::vector<double> ids;
        // A source without a rowset contributes no ids, yet its table id is still written.
        if (referenced->Rowset()) referenced->Rowset()->GetRowIds(ids);
        WriteRows(writer, *referenced, ids, true);
    }
}

}  // namespace

// The range check comes before the writer is created, so an unknown mode writes nothing and the
// default branch can only mean dependent rows. The row list matters just for the ids and records
// modes; the others ignore it.
void CopyRowsToClipboard(kiv::IRowList* rows, kiv::IClipboardWriter& target, int32_t mode, TableDataSource& source) {
    if (mode < kClipboardTables || mode > kClipboardDependentRows) return;
    ClipboardTaggedWriter writer(target);
    switch (mode) {
        case kClipboardTables: WriteTables(writer, source); break;
        case kClipboardRowIds:
        case kClipboardRecords: {
            // These rows are gathered in memory first because they go out as a single nested
            // element; the dependent rows are written directly to the outer stream instead.
            adt::MemoryTaggedWriter block;
            WriteRows(block, source, ListedIds(rows), mode == kClipboardRecords);
            writer.WriteNested(kClipRows, block);
            break;
        }
        default: WriteDependentRows(writer, source); break;
    }
    // Reached only when the chosen writer returned normally; an exception from it skips this call.
    writer.Flush();
}

}  // namespace kivnet
