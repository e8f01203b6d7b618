// The rows of one table for the data sources of one datamodel. A row is looked for in the rows
// this datamodel changed or referenced (the row items, sorted by id), then in a small pool of
// recently built rows, then in the table's shared record content storage, from whose packed
// record a new row is built. The cache starts the loading and reloading of records for its data
// sources and receives the datamodel's notifications about its table.
//
// Modes, fixed when the cache is made: shared (a storage shared with every other rows cache of
// the table on the agent session), private (a storage of its own, filled by copying rows of other
// caches; it loads nothing), virtual (no storage in use and no server table: its own metadata;
// everything that needs the server or the storage does nothing).
//
// Rows caches and their provider are used on the datamodel's thread; inside the storage its lock
// guards what the receiving thread shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/caches/BlobValueList.h"
#include "kivnet/caches/records/FieldValuesRequest.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/caches/records/RowsCacheChanges.h"
#include "kivnet/datasources/loads/CursorRecordReceiver.h"
#include "kivnet/datasources/datamodel/DataNotificationList.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/rows/NativeRowsCache.h"
#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/sort/SortSupport.h"
#include "kivnet/session/AgentSessionList.h"

namespace kivnet {

class Datamodel;
class Modification;
class ModificationList;
class RowCacheProvider;

// What a data source (or a row lookup) asks a rows cache for.
struct RowsCacheSettings {
    double tableId = 0;
    bool isPrivate = false;
    double databaseId = 0;  // the table's database node, 0 when absent
    bool isVirtual = false;
    bool isIsolated = false;  // never shared: a new cache every time
    double ownerId = 0;       // the datamodel's owner node id
    int32_t ownerNumber = 0;  // carried for the data sources
    double key = 0;           // the server-side table's key, 0 for none
    std::vector<int32_t> columns;
};

// Counts the rows-cache initialisations under way, which may wait for requests: while one is, a
// request's wait shows no wait window.
class RowsCacheInitGuard {
public:
    RowsCacheInitGuard() noexcept;
    ~RowsCacheInitGuard();
    RowsCacheInitGuard(const RowsCacheInitGuard&) = delete;
    RowsCacheInitGuard& operator=(const RowsCacheInitGuard&) = delete;
    // Set whenever the count comes back to 0.
    static bool Idle() noexcept;
    static int32_t Count() noexcept;
};

class RowsCache final : public adt::ListItem,
                        public SourceChangeListener,
                        public CursorRowItems,
                        public CursorRecordReceiver {
public:
    enum RowState : int32_t { kReferenced = 0x1, kAppended = 0x2, kDeleted = 0x4 };

    // A row this datamodel changed, appended or referenced (state 0: only remembered).
    struct RowItem {
        double id = 0;
        RowRef row;
        int32_t state = 0;
        // Not 0 and no row: the row's content is the stored record of this id.
        double sourceId = 0;
        // An appended row's place under its parent.
        RowLinkData link;
    };

    explicit RowsCache(bool isVirtual);
    ~RowsCache() override;
    RowsCache(const RowsCache&) = delete;
    RowsCache& operator=(const RowsCache&) = delete;

    // Creation and setup.
    // compareWith: the metadata of the last cache the provider compared, or nil.
    void Init(const RowsCacheSettings& settings, bool usePersonalSession, int32_t personalKey,
              kiv::IDbRowsetMetadata* compareWith);
    // A private storage on the agent session that exists for the settings' database and the key
    // (raises "Can`t getExistingAgentSession(KEY,DATABASE)" when there is none), sharing the source
    // cache's metadata.
    void InitOnExistingSession(const RowsCacheSettings& settings, int32_t personalKey, RowsCache* source);
    // Moves to the shared storage of the table on the key's agent session; the old storage stays
    // held (its records back existing rows), the new one takes the old metadata object.
    void SwitchSession(int32_t personalKey);
    TableMetadata* GetTableMetadata();
    // Virtual: its own database and -1; else the storage's agent session's database and its
    // number for a personal session, else -1.
    void GetDatabase(double& databaseId, int32_t& sessionId);
    void GetTableId(double& tableId, int32_t& sessionId);
    // Virtual or private: the datamodel's commit refuses such tables.
    bool IsVirtual() const noexcept override { return isVirtual_ || isPrivate_; }
    bool IsVirtualCache() const noexcept { return isVirtual_; }
    bool IsPrivate() const noexcept { return isPrivate_; }
    bool HasOwnOwner() const noexcept { return hasOwnOwner_; }
    // A cache made with its own owner becomes its source's alone.
    void MarkPrivate() noexcept { isPrivate_ = true; }
    double Key() const noexcept { return key_; }
    // The field ids of the settings (a server-side table's key fields).
    const std::vector<int32_t>& Columns() const noexcept { return columns_; }
    double TableId() const noexcept { return tableId_; }
    RecordContentStorage* Storage() const noexcept { return storage_; }
    RecordContentStorage* PreviousStorage() const noexcept { return previousStorage_; }

    // Rows.
    RowRef GetRow(double rowId);
    RowItem* FindRow(double rowId);
    RowRef LoadRow(double rowId);
    bool CopyRowFromCache(double rowId, RowsCache& source, bool force);
    void PurgeUnusedRows();
    // The rows of the cache that the source last reached are left without a source: it goes away.
    void ForgetSource(const RowDataSource* source) noexcept;
    // Per id: kept without an item, the source record of a cloned row, dropped for a row that
    // lives only in this datamodel.
    void TranslateRowIDs(const std::vector<double>& ids, std::vector<double>& out) const;

    // Record contents; all do nothing on a virtual cache. Loads answer false with the error of a
    // failed request (when asked for).
    // mode 0 loads synchronously, mode 1 reloads asynchronously.
    bool LoadRecords(const std::vector<double>& ids, int32_t mode, const RecordRequester& requester,
                     kiv::IError** error = nullptr);
    bool LoadRows(const std::vector<double>& ids, const RecordRequester& requester, kiv::IError** error = nullptr);
    bool LoadNewRecords(const std::vector<double>& ids, const RecordRequester& requester, const char* note,
                        kiv::IError** error = nullptr);
    void ReloadRecords(const std::vector<double>& ids, const RecordRequester& requester);
    void PostReloadRecords(const std::vector<double>& ids);
    bool IsRecordContentLoaded(double rowId);
    bool NeedsRecordContent(double rowId);
    bool IsRecordAbsent(double rowId);
    void AddRecord(double rowId, const void* bytes, uint32_t size) override;
    // A private cache or one without a provider answers from its row item; a shared one asks the
    // provider's record of the rows the datamodel is deleting.
    bool IsRowDeleted(double rowId) override;
    RowsetMetadata* RecordLayout() override { return GetTableMetadata(); }
    CursorRecordReceiver* VirtualReceiverOf(DataSource& source) override;
    // A row of the items read whole is packed from its values; else the stored bytes. False when
    // there is neither.
    bool CopyRecordContent(double rowId, adt::MemoryBuffer& out, const RecordRequester& requester);
    void SetContentStamp(int64_t stamp, bool set);
    void StoreSearchParams(const void* data, uint32_t size);

    // The datamodel's notification about a row of the table.
    void OnSourceChange(const SourceChange& notification) override;

    // The row item array, sorted by id.
    RowItem* FindRowItem(double id);
    int32_t IndexOfRowItem(double id) const;
    RowItem& InsertRowItem(double id, RowRef row, bool changed);
    void RemoveRowItem(double id);
    void RemoveRowItemAt(size_t index);
    // In one pass: the listed ids' items go, the order of the others stays.
    void RemoveRowItems(const std::vector<double>& ids) override;
    // The item moves to its new place in the order; false when none has the old id and none the
    // new one.
    bool ChangeRowItemID(double oldId, double newId);
    const std::vector<RowItem>& RowItems() const noexcept { return rows_; }

    // Changes of the datamodel's rows (RowsCacheChanges.cpp). A virtual cache does nothing; a
    // private one changes its row items and records nothing; a shared one also records each
    // change in the transaction the datamodel's changes go to, counting it in ChangeNo.
    // Before a non-key column of the row changes; attachMode as Modification::AttachField takes.
    void AddModifiedRow(Datamodel& datamodel, Row& row, int32_t fieldId, DataSource& source, int32_t attachMode);
    // The row's primary key became its key column's new value.
    void ChangePrimaryKey(Datamodel& datamodel, Row& row, int32_t fieldId, DataSource& source);
    // A new row of the prepared values; answers its id (0 on a virtual cache).
    double AppendRow(Datamodel& datamodel, DataSource& source, const RowLinkData& link,
                     std::unique_ptr<RecordStore> store, const RowCloneData& clone);
    // An empty new row; rowId 0 asks NewRowID for one. None when that failed (with its error).
    RowRef AppendRowWithId(Datamodel& datamodel, DataSource& source, const RowLinkData& link, kiv::IError** error,
                           double rowId);
    // A new row showing the stored record of the source row; answers its id.
    double AppendClonedRow(Datamodel& datamodel, DataSource& source, const RowLinkData& link, double sourceRowId,
                           const RowCloneData& clone);
    // A local unique id, or the server's for a table whose row ids get an automatic value (NaN
    // with the error when the server's request failed).
    double NewRowID(DataSource& source, kiv::IError** error);
    // A row appended in this transaction goes with its records; another is marked deleted and
    // recorded once. DeleteRow also tells the provider.
    void DeleteRow(double rowId, Datamodel& datamodel, int32_t sourceUid, const adt::String& text);
    void DeleteRows(Datamodel& datamodel, int32_t sourceUid, const std::vector<double>& rowIds,
                    const adt::String& text);
    // Kinds 5, 6 and 7 of the rows linked; hasLinks set on a private cache too.
    void AddLinkModification(double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                             double linkedTableId, double linkedRowId);
    void AddLinkModificationKind6(double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                                  double linkedTableId, double linkedRowId);
    void AddLinkElementModification(double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                                    double linkedTableId, double linkedRowId);
    // After a successful commit, for each record of this cache: the row's server values written
    // (values: those the commit returned for the row, or nil), its record stored (under its new
    // key, the listeners told), its item dropped; a delete drops the stored record.
    void ApplyCommittedModification(Modification& record, Datamodel& datamodel,
                                    const std::vector<FieldValuesRequest::Result>* values);
    // After a rollback of one record, of the whole transaction, and with the stored contents.
    void RemoveRow(Modification& record);
    void Clear();
    void ClearStorage();

    // Counts.
    uint32_t ChangeNo() const noexcept { return changeNo_; }
    // What the rowsets show as the cache count: the changes plus the storage's reloads.
    uint32_t CacheCount() const noexcept;
    uint32_t CacheChangeNo() const noexcept;
    bool HasLinks() const noexcept { return hasLinks_; }
    NativeRowsCache& Pool() noexcept { return pool_; }
    BlobValueList* BlobValues() noexcept { return blobValues_.get(); }

private:
    friend class RowCacheProvider;
    // A source that names no database (the shared sources) works on its table's: the metadata's
    // (0 when it cannot be read: the storage then has no session to read through).
    static double DatabaseOfTable(double tableId);

    size_t LowerBound(double id) const noexcept;
    // A new row of a stored record, under the given id.
    RowRef RowFromStorage(double recordId, double rowId);
    // Change recording.
    bool IsShared() const noexcept { return !isVirtual_ && !isPrivate_; }
    Modification& AppendRecord(Datamodel& datamodel, int32_t sourceUid, std::unique_ptr<Modification> record,
                               double tableId, double rowId);
    // The append record of a new row; the parent's append learns it has dependants.
    Modification& RecordAppend(Datamodel& datamodel, DataSource& source, const RowLinkData& link, double rowId,
                               double sourceRowId);
    // For a clone count above 0.
    void RecordClone(Datamodel& datamodel, DataSource& source, double rowId, const RowCloneData& clone);
    void DeleteOne(Datamodel& datamodel, int32_t sourceUid, double rowId, const adt::String& text, bool single);
    // The key a delete of a row keyed by text sends instead of its id; empty for any other table or
    // a row the cache cannot have.
    std::vector<uint8_t> TextKeyOf(double rowId);
    void AddLink(int32_t kind, double tableId, Datamodel& datamodel, int32_t sourceUid, double rowId,
                 double linkedTableId, double linkedRowId);
    // The item of the row a committed record names: by its id, its previous id, or its new key.
    RowItem* ItemOfRecord(const Modification& record);
    void ReleaseChangedBlobs(Row& row);
    void AttachBlobValues();

    RecordContentStorage* storage_ = nullptr;
    RecordContentStorage* previousStorage_ = nullptr;
    double tableId_ = 0;
    double key_ = 0;
    std::vector<int32_t> columns_;
    std::vector<RowItem> rows_;
    NativeRowsCache pool_;
    uint32_t poolChangeCount_ = 0;
    uint32_t changeNo_ = 0;
    std::unique_ptr<BlobValueList> blobValues_;
    bool hasLinks_ = false;
    bool isPrivate_ = false;
    bool isVirtual_;
    TableMetadata* ownMetadata_ = nullptr;
    double ownDatabaseId_ = 0;
    bool hasOwnOwner_ = false;
    RowCacheProvider* provider_ = nullptr;
};

// The comparer of 8-bit texts of a collation: the plain one by the byte weights, the word-sort one
// with the characters outside its word set skipped first.
TextCompare CollationTextCompare(Collation collation) noexcept;
// How a local sort orders NULLs and 8-bit texts: the agent session's order and comparer (a virtual
// cache: the library's default), the order forced to 1 by sort type 1 and to 0 by sort type 2.
NullSortOrder NullSortOrderOf(RowsCache& cache, int32_t sortType);

// The datamodel's rows caches: found by settings, made on first use, switched together to a
// personal agent session, and the rows the datamodel is deleting.
class RowCacheProvider {
public:
    // listeners: the datamodel's registry of table listeners, where every cache made here stands.
    explicit RowCacheProvider(DataNotificationList& listeners) noexcept : listeners_(listeners) {}
    RowCacheProvider(const RowCacheProvider&) = delete;
    RowCacheProvider& operator=(const RowCacheProvider&) = delete;
    ~RowCacheProvider();

    // Unless isolated, the first cache of the table that fits the settings; else a new one at
    // the front of the list. Several sources with equal settings share one cache.
    RowsCache* GetRowsCache(const RowsCacheSettings& settings);
    // A new cache for one rowset, on the agent session the source cache's table already has.
    RowsCache* GetVirtualRowsCache(const RowsCacheSettings& settings, RowsCache* source);
    void RemoveRowsCache(RowsCache* cache);
    // The datamodel starts a server transaction: every cache moves to the key's agent session.
    void SetAgentSession(int32_t personalKey);
    void AddDeletingRecord(double tableId, double rowId);
    bool IsDeletingRecord(double tableId, double rowId) const;
    void ClearDeletingRecords() noexcept { deletingRecords_.reset(); }
    // The caches that are not virtual, in list order.
    std::vector<RowsCache*> Caches() const;

private:
    void Register(RowsCache& cache);

    adt::List caches_;
    DataNotificationList& listeners_;
    adt::NamedMutex lock_{"RowCacheProvider::GetVirtualRowsCache"};
    adt::List virtualCaches_;
    bool usePersonalSession_ = false;
    bool sessionSwitched_ = false;
    int32_t personalKey_ = 0;
    std::unique_ptr<std::unordered_map<double, std::unordered_set<double>>> deletingRecords_;
};

}  // namespace kivnet
