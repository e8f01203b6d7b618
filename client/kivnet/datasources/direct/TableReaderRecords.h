// The chunks of one table read as the receiving thread queues them, and the decoding of their
// records on the host's thread: a table reply's records (21, then the row id 1 and the packed
// record 2 in the layout of the last 27) and a script's records (1, then one value element per
// column).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {

// One received chunk: a copy of its bytes and a reader that remembers how far decoding got.
struct TableReaderChunck {
    TableReaderChunck(const void* data, uint32_t size);
    adt::MemoryBuffer bytes;
    // Made over the bytes once they are in (a reader takes its buffer's extent when made).
    std::unique_ptr<adt::TaggedBufferReader> reader;
    // Records decoded from it so far (a script record's row id is its ordinal).
    int32_t records = 0;
};

// The chunks of one read, shared by the reader and the request that feeds it.
class TableReaderRecords {
public:
    explicit TableReaderRecords(double tableId) noexcept : tableId_(tableId) {}
    ~TableReaderRecords();
    TableReaderRecords(const TableReaderRecords&) = delete;
    TableReaderRecords& operator=(const TableReaderRecords&) = delete;

    // Dropped once the reader let the request go.
    void Add(std::unique_ptr<TableReaderChunck> chunk);
    // The oldest chunk, or none.
    std::unique_ptr<TableReaderChunck> Pop();
    bool IsEmpty();
    void Detach();

    double TableId() const noexcept { return tableId_; }
    // With a reference kept; replaced by a script result's column list.
    RowsetMetadata* Metadata() noexcept;
    // The metadata, for a reader that keeps it while it reads a record: held takes a reference on
    // it in place of the one it had when it is another (none without metadata).
    RowsetMetadata* HoldMetadata(RowsetMetadata*& held) noexcept;
    void SetMetadata(RowsetMetadata* metadata) noexcept;

    // Signalled by every chunk added and by the end of the request.
    adt::Event arrived;

private:
    adt::NamedMutex lock_{"TableReaderRecords"};
    std::deque<std::unique_ptr<TableReaderChunck>> chunks_;
    bool detached_ = false;
    double tableId_;
    RowsetMetadata* metadata_ = nullptr;
};

// The next record of a table reply chunk: its row id and its packed record, converted to the
// metadata's layout (when there is a metadata). A tag 27 on the way replaces the layout. False
// when the chunk holds no more records.
bool DecodeTableRecord(TableReaderChunck& chunk, std::unique_ptr<ReceivedLayout>& layout, RowsetMetadata* metadata,
                       double& rowId, adt::MemoryBuffer& record);

// The next record of a script records chunk, decoded into a store of the metadata's columns with
// its ordinal in the chunk as its row id; none when the chunk is used up (a record cut short by
// the chunk's end included).
std::unique_ptr<RecordStore> DecodeScriptRecord(TableReaderChunck& chunk, RowsetMetadata* metadata);

}  // namespace kivnet
