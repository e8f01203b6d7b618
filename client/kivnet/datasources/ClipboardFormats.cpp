#include "kivnet/datasources/ClipboardFormats.h"

#include <cstring>

#include "kivnet/adt/MemoryBuffer.h"
#include "kivnet/adt/TaggedStreams.h"

namespace kivnet {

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
    outer.ReadMemoryBuffer(2, rows);
    adt::TaggedBufferReader inner(rows);
    double table = 0;
    inner.ReadExpected(21, &table, sizeof table);
    std::vector<double> ids;
    while (const uint8_t tag = inner.NextTag()) {
        if (tag != 22 && tag != 23) continue;
        double id = 0;
        inner.ReadFixed(&id, sizeof id);
        ids.push_back(id);
    }
    tableId = table;
    rowIds = std::move(ids);
}

}  // namespace kivnet
