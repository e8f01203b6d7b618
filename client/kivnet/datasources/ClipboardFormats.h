// The clipboard formats the data sources write and read, and the reading of the rows copied as row
// ids (format 2), which linking rows from the clipboard needs. Each format is a tagged stream
// without the stream header; ids are 8-byte floats.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/kivnet_intf.h"

namespace kivnet {

enum ClipboardFormat : int32_t {
    kClipboardTables = 1,         // the descriptions of the copied table and of the tables it refers to
    kClipboardRowIds = 2,         // rows by id, records only for rows the server does not know yet
    kClipboardRecords = 3,        // every row with its record
    kClipboardDependentRows = 4,  // the rows of the referenced tables
};

// The table id and the row ids of format 2: 0 and none when the clipboard holds no format 2. The
// first item must be tag 2, and inside it the first item tag 21 of 8 bytes; then every tag 22 or
// 23 (8 bytes each) gives an id, other items are skipped. A malformed stream raises the tagged
// reader's error; nothing is read past the bytes the clipboard handed out.
void ReadClipboardRowIds(kiv::IClipboardReader& reader, double& tableId, std::vector<double>& rowIds);

}  // namespace kivnet
