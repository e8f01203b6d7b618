// The copy of a table source's rows to the host's clipboard, one format per call: 1 the
// descriptions of the copied table and of the tables its reference fields refer to (with the
// server the session is connected to), 2 the rows by id (records only for rows the server does
// not know yet), 3 every row with its record, 4 every row of the referenced tables.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class TableDataSource;

// Any mode other than 1 to 4 writes nothing. The writer is flushed at the end; a failure raises
// before the staged rest is handed over. May throw.
void CopyRowsToClipboard(kiv::IRowList* rows, kiv::IClipboardWriter& writer, int32_t mode, TableDataSource& source);

}  // namespace kivnet
