// What the two cursor-load requests share: the body they write (command 31, or a server-side
// table's own code), the records of the reply that go into the rows cache in the table's current
// layout, and the lock that keeps the loaded cursor alive while the request runs.
//
// The header: the table id (or the server-side table's node) and, as its last word, the agent
// session id of the rows cache that receives the records (-1 for a virtual cache or the shared
// session), as the record loads of the same cache send it.
//
// Built and sent on the caller's thread; the replies are read and the request ended on the
// session's receiving thread, which touches only the cursors (under their mutex) and the rows
// cache. Whatever the server sends is outside input: a wrong element fails the request with the
// reader's error, never an assertion.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/keys/KeyRelation.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/records/PackedRecord.h"

namespace kivnet {

class CursorRecordReceiver;
class DataSource;
class Datamodel;
class ServerSideTable;

// The link of a load: the rows of the table, or those of one master row.
struct CursorLoadLink {
    int32_t link = 0;
    double tableId = 0;
    double masterTableId = 0;
    double masterRowId = 0;
};

// One step of a sort field's path through directory tables.
struct SortPathEntry {
    double tableId = 0;
    int32_t linkFieldId = 0;
};

// A reply chunk's bytes, read in place.
class ChunkBytes final : public adt::MemoryBuffer {
public:
    ChunkBytes(const void* data, uint32_t size) : MemoryBuffer(const_cast<void*>(data), size) { SetSize(size); }
};

class CursorRowsRequest : public Request, public CachedCursorListUser {
public:
    static constexpr uint32_t kCursorRowsCommand = 31;

    // The request's record.
    struct Header {
        Datamodel* datamodel = nullptr;
        // The agent session id of the receiving rows cache (-1: virtual or shared).
        int32_t agentSession = -1;
        CachedCursor* cursor = nullptr;
        bool synchronous = false;
        double headerId = 0;  // the table id
    };

    // Body operations.
    void SetLink(const CursorLoadLink& link);
    void SetFieldValue(const adt::MemoryBuffer& keyBlock);
    void SetContentStamp(int64_t stamp);
    void SetSort(int32_t fieldId, bool ascending, const std::vector<SortPathEntry>& path);
    void SetReceiver(CursorRecordReceiver* rowsCache, DataSource* dataSource);
    // searchBlock and filterBlock may be nil.
    void SetFilter(const adt::MemoryBuffer* searchBlock, int64_t contentStamp, const adt::MemoryBuffer* filterBlock,
                   double filterNodeId);
    void SetServerSideTable(const ServerSideTable& table, const adt::MemoryBuffer& paramBlock);
    // Records go to cursor parts by the key these entries make of them (not owned; nil: no split).
    void SetRelatedRows(const std::vector<KeyRelation>* keySource) noexcept {
        related_rows = keySource != nullptr;
        key_source = keySource;
    }
    // One element of the parameter block, as the data source gives it.
    void AddParam(uint8_t tag, const void* data, uint32_t size) { body.WriteTag(tag, data, size); }
    // Ends the body with the form id and the uid and posts it; a synchronous request waits.
    void Send();
    // Its maker lets the sent request go: a finished one is freed now, one still running by the
    // queue once it has ended.
    void LetGo() noexcept;

    // What the body holds so far (staged bytes included once Send flushed them).
    const adt::MemoryBuffer& BodyBytes() const noexcept { return bodyBytes_; }
    bool ServerComputed() const noexcept { return serverComputed_; }
    int32_t LoadedRecords() const noexcept { return loaded_records.load(std::memory_order_relaxed); }
    // Read under the cursors' mutex: a release on another thread lets the locks go.
    CachedCursor* MainCursor() const { return HeldCursor(cursor_lock); }
    static CachedCursor* HeldCursor(const CachedCursorLock& lock);

protected:
    explicit CursorRowsRequest(const Header& header);
    ~CursorRowsRequest() override;

    bool IsRequestOf(int32_t datamodelId, int32_t orgUid) const noexcept override;
    // Run by Send before the body ends.
    virtual void BeforeSend() {}

    // Reply elements the two readers read alike. A tag-11 block of records for the rows cache.
    void ReadRecordBlock(adt::TaggedReader& reader);
    // Tag 27.
    void ReadLayout(adt::TaggedReader& reader);
    // Tag 39.
    void ReadForce(adt::TaggedReader& reader) { reader.ReadFixed(&force_, 4); }
    // Tag 1 outside a group: the id, counted.
    double ReadId(adt::TaggedReader& reader);
    // Tag 8: a number nobody reads.
    static void SkipNumber(adt::TaggedReader& reader) {
        int32_t ignored;
        reader.ReadFixed(&ignored, 4);
    }
    // Tag 21's group up to its id: the id, with the record element current after it.
    double ReadGroupId(adt::TaggedReader& reader);
    // The record element (tag 2) that follows, converted and stored in the rows cache; the
    // converted bytes stay in record_.
    void StoreRecord(adt::TaggedReader& reader, double rowId);
    bool IsDeleted(double rowId);
    RowsetMetadata* ReceiverLayout();
    // The row of the record just stored: into the cursor part its key names when the rows are
    // related, else appended.
    void AddKeyedRow(CachedCursor& cursor, double rowId);
    // Clears the cursor's rows and its error before a load.
    static void ResetCursor(CachedCursor& cursor, CachedCursorListUser* user);
    // The failure of an ended request into a cursor, its rows cleared or kept.
    void FailCursor(CachedCursor& cursor, bool clearRows);
    static void StampLoadTime(CachedCursor& cursor);
    // Stops being the cursor's user and leaves its list's users.
    void LeaveCursor(CachedCursor& cursor);

    adt::MemoryBuffer bodyBytes_;
    adt::TaggedBufferWriter body{bodyBytes_};
    // Forgotten by a release on another thread while the receiving thread reads.
    std::atomic<CursorRecordReceiver*> rows_cache{nullptr};
    std::atomic<DataSource*> data_source{nullptr};
    bool synchronous;
    bool related_rows = false;
    const std::vector<KeyRelation>* key_source = nullptr;
    std::atomic<int32_t> loaded_records{0};
    CachedCursorLock cursor_lock;
    std::vector<ColumnLayoutEntry> columns;
    std::unique_ptr<ReceivedLayout> layout_;
    Datamodel* datamodel;
    int32_t force_ = 0;
    adt::MemoryBuffer record_;
    adt::MemoryTaggedReader nested_;
    bool serverComputed_ = false;
    // The end runs once, whichever path ends the request.
    std::atomic<bool> ended_{false};
};

}  // namespace kivnet
