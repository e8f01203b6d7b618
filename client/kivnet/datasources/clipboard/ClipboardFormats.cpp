#include "kivnet/datasources/clipboard/ClipboardFormats.h"

#include <algorithm>
#include <cstring>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {
namespace {

double ReadId(adt::TaggedReader& reader) {
    double id = 0;
    reader.ReadFixed(&id, sizeof id);
    return id;
}

}  // namespace

void AppendReferencedTableIds(kiv::IDbRowsetMetadata* metadata, std::vector<double>& ids) {
    constexpr int32_t kReferenceField = 6;
    if (!metadata) return;
    const int32_t count = metadata->GetFieldCount();
    for (int32_t i = 0; i < count; ++i) {
        if (metadata->GetFieldType(i) != kReferenceField) continue;
        double tableId = 0;
        metadata->GetReferenceTableID(i, tableId);
        if (tableId != 0 && std::find(ids.begin(), ids.end(), tableId) == ids.end()) ids.push_back(tableId);
    }
}

void ReadClipboardTables(const uint8_t* data, uint32_t size, ClipboardTables& out) {
    out = {};
    if (!data || size == 0) return;
    adt::MemoryTaggedReader reader;
    std::memcpy(reader.PrepareBuffer(size), data, size);
    std::vector<ClipboardTables::Block>& blocks = out.blocks;
    // Items of a table before its tag 21, or of a field before its tag 31, have no place: skipped.
    auto field = [&]() -> FieldDescriptor* {
        return blocks.empty() || blocks.back().fields.empty() ? nullptr : &blocks.back().fields.back();
    };
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
        switch (tag) {
            case kClipServer:
                reader.ReadFixed(out.server, sizeof out.server);
                out.hasServer = true;
                break;
            case kClipServerId: {
                adt::String id;
                reader.ReadString(id);
                out.serverId.assign(id.View());
                break;
            }
            case kClipNodeInfo: reader.ReadMemoryBuffer(kClipNodeInfo, out.nodeInfo); break;
            case kClipTable: blocks.push_back({ReadId(reader), {}}); break;
            case kClipFieldId: {
                int32_t id = 0;
                reader.ReadFixed(&id, sizeof id);
                FieldDescriptor* added = nullptr;
                if (!blocks.empty()) {
                    added = &blocks.back().fields.emplace_back();
                    added->id = id;
                }
                // The copy puts the name right after the id: whatever item comes is read as it.
                if (reader.NextTag() == 0) break;
                adt::String name;
                reader.ReadUtf8String(name);
                if (added) added->name.assign(name.View());
                break;
            }
            case kClipFieldName:
            case kClipFieldCaption: {
                adt::String text;
                reader.ReadUtf8String(text);
                if (FieldDescriptor* f = field()) (tag == kClipFieldName ? f->name : f->caption).assign(text.View());
                break;
            }
            case kClipFieldType: {
                int32_t type = 0;
                reader.ReadFixed(&type, sizeof type);
                if (FieldDescriptor* f = field()) f->type = type;
                break;
            }
            case kClipReferencedTable: {
                const double id = ReadId(reader);
                if (FieldDescriptor* f = field()) f->reference_table_id = id;
                break;
            }
            default: break;
        }
    }
}

std::vector<ClipboardRowItem> ReadClipboardRows(const adt::MemoryBuffer& block) {
    adt::TaggedBufferReader reader(block);
    double table = 0;
    reader.ReadExpected(kClipTable, &table, sizeof table);
    std::vector<ClipboardRowItem> items;
    adt::MemoryBuffer record;
    auto take = [&](ClipboardRowItem& item) {
        const auto* bytes = static_cast<const uint8_t*>(record.Data());
        item.record.assign(bytes, bytes + record.Size());
    };
    for (uint8_t tag = reader.NextTag(); reader.Ready(); tag = reader.NextTag()) {
        ClipboardRowItem& item = items.emplace_back();
        item.tag = tag;
        if (tag == kClipRowId) {
            item.id = ReadId(reader);
        } else if (tag == kClipRecordId) {
            item.id = ReadId(reader);
            if (reader.NextTag() == 0) break;
            reader.ReadMemoryBuffer(reader.Tag(), record);
            take(item);
        } else if (tag == kClipRecord) {
            reader.ReadMemoryBuffer(kClipRecord, record);
            take(item);
        }
    }
    return items;
}

void ReadClipboardRowIds(kiv::IClipboardReader& reader, double& tableId, std::vector<double>& rowIds) {
    tableId = 0;
    rowIds.clear();
    const uint8_t* data = nullptr;
    int32_t size = 0;
    reader.GetData(kClipboardRowIds, &data, size);
    if (!data || size <= 0) return;
    adt::MemoryTaggedReader outer;
    std::memcpy(outer.PrepareBuffer(static_cast<uint32_t>(size)), data, static_cast<size_t>(size));
    adt::MemoryBuffer rows;
    outer.ReadMemoryBuffer(kClipRows, rows);
    adt::TaggedBufferReader inner(rows);
    double table = 0;
    inner.ReadExpected(kClipTable, &table, sizeof table);
    std::vector<double> ids;
    while (const uint8_t tag = inner.NextTag()) {
        if (tag != kClipRowId && tag != kClipRecordId) continue;
        double id = 0;
        inner.ReadFixed(&id, sizeof id);
        ids.push_back(id);
    }
    tableId = table;
    rowIds = std::move(ids);
}

}  // namespace kivnet
