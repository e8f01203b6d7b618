// Where a cursor load puts the records of its reply: the rows cache of the loaded table. The load
// asks it which rows this datamodel deleted (they never go back into a cursor) and in which layout
// its table keeps records, and hands it each record in that layout.
#pragma once

#include <cstdint>

namespace kivnet {

class DataSource;
class RowsetMetadata;

class CursorRecordReceiver {
public:
    // Deleted here and not yet committed.
    virtual bool IsRowDeleted(double rowId) = 0;
    // The table's current layout, or nil while the cache has no metadata.
    virtual RowsetMetadata* RecordLayout() = 0;
    virtual void AddRecord(double rowId, const void* bytes, uint32_t size) = 0;
    // The receiver of the records that belong to the source's virtual rows cache.
    virtual CursorRecordReceiver* VirtualReceiverOf(DataSource& source) = 0;

protected:
    ~CursorRecordReceiver() = default;
};

}  // namespace kivnet
