// The packed form of rows handed to the host (IDbRowset PackRows): the table's field list once,
// then per row its key value and its stored fields' values, blob files with their content in
// chunks and a SHA-1 digest. The stream goes through a deflating tagged writer.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "kivnet/adt/streams/TaggedStreams.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class RowsetMetadata;
struct FieldDescriptor;

class RowPacker {
public:
    // The largest piece of a blob file's content one element carries.
    static constexpr uint32_t kBlobChunk = 2000000;

    // Without a filter (nil or a count of 0) every field is packed.
    RowPacker(RowsetMetadata& metadata, const kiv::TRowsetPackRecordParams* params);

    // Tag 1: the metadata's kind, then each field's id, type, maximum length and tag-56 mark.
    void WriteFieldList(adt::TaggedWriter& out) const;
    // Tag 4 with the row's key value, then its field elements nested under tag 10. Failures of
    // the row's getters raise the row's error.
    void WriteRow(kiv::IDbRow& row, double rowId, adt::TaggedWriter& out) const;

private:
    void WriteFields(kiv::IDbRow& row, double rowId, adt::TaggedWriter& out) const;
    // The value element of the field's type; a null value is an empty tag 2.
    static void WriteValue(kiv::IDbRow& row, int32_t index, int32_t type, adt::TaggedWriter& out);
    // The identity, the content in chunks and the content's SHA-1 of a blob file that is not null.
    static void WriteBlobFile(kiv::IDbRow& row, int32_t index, int32_t fieldId, double rowId, adt::TaggedWriter& out);
    double KeyValue(kiv::IDbRow& row) const;

    RowsetMetadata& metadata_;
    std::unordered_set<int32_t> filter_;
};

}  // namespace kivnet
