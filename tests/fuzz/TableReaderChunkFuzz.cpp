// Arbitrary bytes as a chunk of a table reader's reply, decoded record by record in the table
// format (each record converted to a metadata and read back column by column) or in the script
// format: no crash, no sanitizer report, no error but the tag stream's and the packed record's
// own, never more records than the chunk has bytes, and script records numbered 1, 2, 3 ….
//
// Input: byte 0 picks the format (bit 0: a script's records), the rest is the chunk.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/datasources/direct/TableReaderRecords.h"

namespace {

// One field of each kind a reply carries, the blob kinds included.
kivnet::ParamMetadata& Metadata() {
    static kivnet::ParamMetadata* metadata = [] {
        auto* m = new kivnet::ParamMetadata;
        const int32_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14};
        for (const int32_t type : types) {
            kivnet::FieldDescriptor& f = m->AppendField();
            f.id = type;
            f.type = type;
        }
        m->EndFilling();
        return m;
    }();
    return *metadata;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (adt::StartStaticObjects(), true);
    (void)started;
    if (size == 0) return 0;
    const bool script = data[0] & 1;
    kivnet::TableReaderChunck chunk(data + 1, static_cast<uint32_t>(size - 1));
    size_t records = 0;
    try {
        if (script) {
            while (std::unique_ptr<kivnet::RecordStore> record = kivnet::DecodeScriptRecord(chunk, &Metadata())) {
                if (record->id != static_cast<double>(++records)) std::abort();
                if (record->ColumnCount() != Metadata().GetFieldCount()) std::abort();
            }
        } else {
            std::unique_ptr<kivnet::ReceivedLayout> layout;
            adt::MemoryBuffer record;
            double rowId = 0;
            while (kivnet::DecodeTableRecord(chunk, layout, &Metadata(), rowId, record)) {
                ++records;
                kivnet::RecordStore store;
                kivnet::RecordReader reader(record.Data(), record.Size(), Metadata());
                store.Prepare(rowId, Metadata(), reader, 2);
            }
        }
    } catch (const adt::Exception&) {
    }
    if (records > size) std::abort();
    // Values that came inside records were kept as fetched ones.
    kivnet::OriginBlobValueStorage::Instance().Clear();
    return 0;
}
