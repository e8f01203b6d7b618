// The clipboard formats the data sources write and read, and the reading of the rows copied as row
// ids (format 2), which linking rows from the clipboard needs. Each format is a tagged stream
// without the stream header; ids are 8-byte floats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

enum ClipboardFormat : int32_t {
    kClipboardTables = 1,         // the descriptions of the copied table and of the tables it refers to
    kClipboardRowIds = 2,         // rows by id, records only for rows the server does not know yet
    kClipboardRecords = 3,        // every row with its record
    kClipboardDependentRows = 4,  // the rows of the referenced tables
};

// The items of the formats.
enum ClipboardTag : uint8_t {
    kClipServer = 11,      // format 1: the copying session's server address record (8 bytes)
    kClipNodeInfo = 12,    // format 1: the copied table's node description as the server gave it
    kClipServerId = 13,    // format 1: the copying session's server id (its login prelude's item 50)
    kClipRows = 2,         // formats 2 and 3: the rows block
    kClipTable = 21,       // a table id (8 bytes)
    kClipRowId = 22,       // a row the server copies by id (8 bytes)
    kClipRecordId = 23,    // a row whose record follows (8 bytes)
    kClipRecord = 24,      // the record, packed as the rows caches keep it
    kClipFieldCount = 30,  // format 1: the table's field count (4 bytes)
    kClipFieldId = 31,     // format 1: a field (4 bytes), its name next
    kClipFieldName = 32,
    kClipFieldCaption = 33,
    kClipFieldType = 34,        // 4 bytes
    kClipReferencedTable = 35,  // 8 bytes, reference fields only
};

// The distinct non-zero tables the reference fields of the metadata refer to, in field order,
// appended to ids (ids already there are not added again).
void AppendReferencedTableIds(kiv::IDbRowsetMetadata* metadata, std::vector<double>& ids);

// The table id and the row ids of format 2: 0 and none when the clipboard holds no format 2. The
// first item must be tag 2, and inside it the first item tag 21 of 8 bytes; then every tag 22 or
// 23 (8 bytes each) gives an id, other items are skipped. A malformed stream raises the tagged
// reader's error; nothing is read past the bytes the clipboard handed out.
void ReadClipboardRowIds(kiv::IClipboardReader& reader, double& tableId, std::vector<double>& rowIds);

// Format 1 as read: the server the copy named and the table blocks. Items of a table before its
// tag 21, or of a field before its tag 31, have no place and are skipped; after a tag 31 the next
// item is read as the field's name (the copy always puts tag 32 there). A wrong size of tags 11,
// 21, 31, 34 or 35 raises the tagged reader's size error; nothing is read past the bytes.
struct ClipboardTables {
    struct Block {
        double tableId = 0;
        std::vector<FieldDescriptor> fields;
    };
    std::vector<Block> blocks;
    bool hasServer = false;
    uint8_t server[8] = {};
    std::string serverId;        // our tag 13
    adt::MemoryBuffer nodeInfo;  // the last tag 12
};
void ReadClipboardTables(const uint8_t* data, uint32_t size, ClipboardTables& out);

// One item of a rows block: tag 22 or 23 with its row id, 24 alone (id 0), or another tag; 23 and
// 24 with their record's bytes (empty for an empty record).
struct ClipboardRowItem {
    uint8_t tag = 0;
    double id = 0;
    std::vector<uint8_t> record;
};
// The items of a rows block after its tag 21 (8 bytes, else the tagged reader's errors); the item
// after a tag 23 is its record, whatever its tag. The whole block is read or the reader's error
// raises.
std::vector<ClipboardRowItem> ReadClipboardRows(const adt::MemoryBuffer& block);

}  // namespace kivnet
