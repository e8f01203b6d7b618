// Arbitrary bytes read as a packed record in an arbitrary layout: no crash, no sanitizer report,
// no read past the record, no error but the reader's own. The record is also converted into the
// layout reversed, and what that writes reads again.
//
// Input: byte 0 the column count (mod 33), then one type byte per column (mod 16), then the
// record.
#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/rowsets/records/PackedRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        adt::StartStaticObjects();
        return true;
    }();
    (void)started;
    if (size == 0) return 0;
    const size_t n = data[0] % 33;
    if (size < 1 + n) return 0;
    std::vector<kivnet::ColumnLayoutEntry> layout;
    auto* reversed = new kivnet::ParamMetadata;
    for (size_t i = 0; i < n; ++i) layout.push_back({int32_t(i + 1), int32_t(data[1 + i] % 16)});
    for (size_t i = n; i-- > 0;) {
        kivnet::FieldDescriptor& f = reversed->AppendField();
        f.id = layout[i].field_id;
        f.type = layout[i].field_type;
    }
    reversed->EndFilling();
    // A copy of exactly the record's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> record(data + 1 + n, data + size);
    try {
        kivnet::RecordReader reader(record.data(), uint32_t(record.size()), layout);
        while (reader.Next()) {
        }
        adt::MemoryBuffer bytes;
        bytes.Assign(record.data(), uint32_t(record.size()));
        kivnet::ConvertPackedRecord(bytes, kivnet::ReceivedLayout(layout), *reversed, 2, 1);
        const std::vector<uint8_t> written(bytes.Data(), bytes.Data() + bytes.Size());
        kivnet::RecordReader again(written.data(), uint32_t(written.size()), *reversed);
        while (again.Next()) {
        }
    } catch (const adt::Exception&) {
    }
    reversed->Release();
    // Inline values (mode 4) were kept as fetched values.
    kivnet::OriginBlobValueStorage::Instance().Clear();
    return 0;
}
