/*
 * Collects the tables a rowset's reference fields point to, and takes row ids out of a clipboard
 * block, an outer tagged stream that wraps a nested stream of rows.
 */
#include "kivnet/datasources/ClipboardFormats.h"

#include <algorithm>
#include <cstring>

#include "kivnet/adt/MemoryBuffer.h"
#include "kivnet/adt/TaggedStreams.h"

namespace kivnet {

void AppendReferencedTableIds(kiv::IDbRowsetMetadata* metadata, std::vector<double>& ids) {
    constexpr int32_t kReferenceField = 6;
    if (!metadata) return;
    const int32_t count = metadata->GetFieldCount();
    for (int32_t i = 0; i < count; ++i) {
        if (metadata->GetFieldType(i) != kReferenceField) continue;
        double tableId = 0;
        metadata->GetReferenceTableID(i, tableId);
        // An id of 0 is left out and a known one is not repeated, so one vector can gather the
        // tables of several rowsets.
        if (tableId != 0 && std::find(ids.begin(), ids.end(), tableId) == ids.end()) ids.push_back(tableId);
    }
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
    // Tag 0 ends the stream.
    while (const uint8_t tag = inner.NextTag()) {
        if (tag != kClipRowId && tag != kClipRecordId) continue;
        double id = 0;
        inner.ReadFixed(&id, sizeof id);
        ids.push_back(id);
    }
    // The results are handed over only after the whole stream was read; if the reader throws, the
    // caller keeps 0 and an empty list.
    tableId = table;
    rowIds = std::move(ids);
}

}  // namespace kivnet
