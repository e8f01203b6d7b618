// The contents of the records of one table for one agent session, as packed records by row id.
// Every rows cache of the table on that agent session shares one storage, so a record loaded for
// one form is at hand for every other; a private storage serves one rows cache alone.
//
// The storage loads missing records with request 30 (synchronously for readers, asynchronously
// for reloads), remembers the ids a reply that ended well left out (absent records), applies the
// server's replications (deleted records dropped, changed ones queued for a reload) and forgets
// everything when the table's content stamp changes.
//
// Threads: replies arrive on the receiving thread while datamodels work on their own, so the
// record table, the id sets, the reload queue and the change count are changed under the
// storage's lock. The lock is never held while a request is waited for, nor while one is posted:
// ids are collected under it and the answers processed under it again. It is the innermost lock
// of the library's that it meets: under it nothing else is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/rowsets/records/PackedRecord.h"
#include "kivnet/rowsets/records/RecordStore.h"
#include "kivnet/rowsets/records/RecordTable.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/session/AgentSessionList.h"

namespace kiv {
class IError;
}

namespace kivnet {

// Who asks for records: what the requests name of the datamodel and the data source behind them.
struct RecordRequester {
    double ownerId = 0;        // the datamodel's owner node id; 0 in a reload: the storage's own
    int64_t contentStamp = 0;  // the owner's content stamp
    int32_t datamodel = 0;     // the datamodel number, for the request inspector
    int32_t source = 0;        // the data source number; 0 for none
};

// One replication batch applied to a storage.
struct ReplicationSlice final : adt::ListItem {
    uint32_t time = 0;    // millisecond tick
    std::string entries;  // the batch's 32-byte entries, whole
};

// One 32-byte replication entry: bytes 0-7 the row id, 28-31 the kind (0 changed, 2 deleted);
// the bytes between are carried along unread.
struct ReplicationEntry {
    enum : int32_t { kChanged = 0, kDeleted = 2 };
    static constexpr size_t kSize = 32;
    double rowId;
    int32_t kind;
    static ReplicationEntry At(std::string_view entries, size_t index) noexcept;
};

class RecordContentStorage final : public AgentSessionStorage {
public:
    // The table's storage on the session, with one reference for the caller. A shared one is
    // looked for from the first: the walk stops at the first private storage; a storage of
    // another table is passed over; one of the table ends the walk when its metadata has client
    // calculations (such a table gets a storage for every rows cache), is passed over when its
    // metadata is out of date, and is taken when no version is at hand (content size 0) or its
    // metadata's change number and content size are the current ones, taken from the given
    // metadata or the node-content cache. Else a new storage, its metadata loaded at once, goes
    // to the front of the list when shared and to the end when private.
    static RecordContentStorage* GetRecordStorage(AgentSessionItem& session, double tableId, bool isPrivate,
                                                  kiv::IDbRowsetMetadata* compareWith);
    // A new private storage on the session that shares the given metadata (loads its own
    // without one), appended to the session's list; one reference for the caller.
    static RecordContentStorage* MakePrivate(AgentSessionItem& session, double tableId, TableMetadata* metadata);

    RecordContentStorage(const RecordContentStorage&) = delete;
    RecordContentStorage& operator=(const RecordContentStorage&) = delete;

    uint32_t AddRef() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The last release takes the storage out of its session's list and deletes it.
    uint32_t Release() noexcept;

    // Record access.
    // The stored record as typed values (a buffer not loaded gives empty columns in its state),
    // or nil; queued reloads of the row are posted first.
    std::unique_ptr<RecordStore> GetRecordContent(double rowId);
    // The same read into a store that is kept and read again (whatever it held is dropped; the
    // store keeps its capacity); false, and the store left as it was, when there is no record.
    bool ReadRecordContent(double rowId, RecordStore& store);
    // Equal bytes of a loaded record change nothing; other bytes replace the record and raise the
    // change count. The record is loaded and no longer waits for a reload.
    void AddRecord(double rowId, const void* bytes, uint32_t size);
    // Every record and every queued reload goes; the absent marks stay.
    void Clear();
    // A record that no longer exists under its id (deleted, or committed under a new key); the
    // rows built from the storage are read again.
    void DeleteRecord(double rowId);
    TableMetadata* GetMetadata();
    // Takes another storage's metadata object in place of its own (rows that moved to this
    // storage keep the metadata they were built with).
    void AdoptMetadata(TableMetadata* metadata);
    bool IsRecordContentLoaded(double rowId);
    bool IsRecordAbsent(double rowId);
    // The stored bytes into out (left as it was without a record), queued reloads of the row
    // posted first.
    bool CopyRecordContent(double rowId, adt::MemoryBuffer& out, const RecordRequester& requester);
    // A private cache's reload: every id without a record becomes absent.
    void MarkAsAbsentIfNotExist(const std::vector<double>& rowIds);

    // Loading.
    // The records a reader needs, synchronously: queued reloads posted first; ids loaded, absent
    // or repeated are not asked again. Only ids that a reply ending well left out become absent;
    // after a failure the unanswered ids are not loaded (a later read asks again) and the
    // failure is the result (false, with the error when asked for).
    bool LoadRecords(const std::vector<double>& rowIds, const RecordRequester& requester, kiv::IError** error);
    // The records again, whatever the absent marks; marks nothing absent.
    bool LoadNewRecords(const std::vector<double>& rowIds, const RecordRequester& requester, const char* note,
                        kiv::IError** error);
    // Asynchronously, with the whole reload queue: the records read as not loaded until the
    // answer is stored.
    void ReloadRecords(const std::vector<double>& rowIds, const RecordRequester& requester);
    // Queues the ids that are not absent for a reload.
    void PostReloadRecords(const std::vector<double>& rowIds);

    // Replications.
    // Deleted records go at once; changed ones are queued for a reload.
    void ApplyReplications(std::string_view entries);
    // Reloads the queue, when it holds ids.
    void ApplyReplications(const RecordRequester& requester);

    // The content stamp: a new one forgets every record.
    void SetContentStamp(int64_t stamp, bool set);
    void SetSearchParams(const void* data, uint32_t size);
    void SetOwnerId(double ownerId) noexcept { ownerId_ = ownerId; }
    void CountReload() noexcept { reloadCount_.fetch_add(1, std::memory_order_relaxed); }

    // AgentSessionStorage.
    double StorageTableId() const noexcept override { return tableId_; }
    void ForgetAbsentRecords() override;
    void MarkMetadataOutOfDate() noexcept override { metadataOutOfDate_.store(true, std::memory_order_release); }
    void CountTableChange() noexcept override { cacheChangeNo_.fetch_add(1, std::memory_order_relaxed); }
    void ApplyReplicationEntries(std::string_view entries) override { ApplyReplications(entries); }
    void CalculateStat(kiv::TDmStat& stat) override;

    double TableId() const noexcept { return tableId_; }
    double OwnerId() const noexcept { return ownerId_; }
    bool IsPrivate() const noexcept { return isPrivate_; }
    bool MetadataOutOfDate() const noexcept { return metadataOutOfDate_.load(std::memory_order_acquire); }
    uint32_t ChangeCount() const noexcept { return changeCount_.load(std::memory_order_acquire); }
    uint32_t ReloadCount() const noexcept { return reloadCount_.load(std::memory_order_relaxed); }
    uint32_t CacheChangeNo() const noexcept { return cacheChangeNo_.load(std::memory_order_relaxed); }
    int64_t ContentStamp() const noexcept { return contentStamp_; }
    bool StampSet() const noexcept { return stampSet_; }
    AgentSessionItem& Session() const noexcept { return session_; }
    double Database() const noexcept { return database_; }
    // The session word of the requests: the personal session's number, or -1.
    uint32_t SessionWord() const noexcept { return sessionWord_; }
    // For tests and statistics.
    size_t RecordCount();
    size_t SliceCount();
    std::vector<double> ReloadQueue();
    int32_t RecordState(double rowId);

    class GetContentRequest;
    class AsyncGetContentRequest;

private:
    RecordContentStorage(AgentSessionItem& session, double tableId, bool isPrivate);
    ~RecordContentStorage() override;

    // The reference of a walk: none once the count reached 0 (the storage is on its way out).
    bool TryAddRef() noexcept;
    void LoadMetadata();
    // Under the lock.
    void StoreLocked(double rowId, const void* bytes, uint32_t size);
    // The ids a request left unanswered: after a reply that ended well the ones without bytes
    // become absent; after a failure none does and they are not loaded any more.
    void ProcessAbsentLocked(const std::unordered_set<double>& unanswered, bool failed);
    // The parameters of request 30.
    void WriteBody(adt::MemoryBuffer& body, const std::vector<double>& ids, const RecordRequester& requester);
    // Request 30 for the ids, posted and waited for on the caller's thread without the lock.
    bool RunRequest(const std::vector<double>& ids, const RecordRequester& requester, const char* note,
                    std::unordered_set<double>& unanswered, kiv::IError** error);
    // Under the lock: the queued ids, appended to ids; the queue is emptied.
    void TakeQueueLocked(std::vector<double>& ids);
    void PostReload(std::vector<double> ids, const RecordRequester& requester);
    void PostQueuedIfPending(double rowId, const RecordRequester& requester);
    // ReadRecordContent's read, under the lock.
    bool ReadLocked(double rowId, TableMetadata& metadata, RecordStore& store);

    std::atomic<uint32_t> count_{1};
    double ownerId_ = 0;
    adt::List slices_;
    adt::NamedMutex lock_{"RecordContentStorage"};
    std::atomic<uint32_t> changeCount_{0};
    RecordTable records_;
    std::atomic<bool> metadataOutOfDate_{false};
    double tableId_;
    std::atomic<uint32_t> reloadCount_{0};
    std::atomic<uint32_t> cacheChangeNo_{0};
    AgentSessionItem& session_;
    double database_;
    uint32_t sessionWord_;
    int64_t contentStamp_ = 0;
    bool stampSet_ = false;
    adt::MemoryBuffer searchParams_;
    bool isPrivate_;
    std::unordered_set<double> absentIds_;
    std::unordered_set<double> pendingReloadIds_;
    std::vector<double> reloadQueue_;
    TableMetadata* metadata_ = nullptr;
};

}  // namespace kivnet
