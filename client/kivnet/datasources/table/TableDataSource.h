// The data source of a datamodel that shows the rows of one server table: limited by a search,
// computed by a server-side or parameterized table, and linked to a master source so that it shows
// the detail rows of the master's current row. It reads its stored settings, initialises itself
// inside its datamodel (rows cache, metadata, relations, unique number), keys its cursors and loads
// them with the cursor-rows request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/keys/KeyRelationList.h"
#include "kivnet/datasources/table/TableRowSource.h"

namespace kivnet {

class CursorRowsRequest;
class RowCacheProvider;
struct RowsCacheSettings;
class LoadCursorRowsRequest;
class PrefetchCursorSet;
struct PrefetchValues;
class ParamList;
class ParameterizedTable;
class Relation;
class ServerSideTable;
class VOCParamConsumer;

class TableDataSource : public DataSource {
public:
    // Where the table's content stamp comes from (stored as tag 41).
    struct StampSource {
        int32_t kind = 0;  // 0 none, 1 (uid, field id), 2 a fixed value
        int32_t uid = 0;   // -1: field is a parameter id of the datamodel
        int32_t field = 0;
        uint8_t value[8] = {};
    };

    // scripted: made by the description's kind 7; never loaded from the server.
    TableDataSource(Datamodel& datamodel, bool scripted);
    ~TableDataSource() override;

    // The base's operations this kind answers itself.
    bool HasSearchParams() override;
    bool IsPersistent() override { return scripted_ || persist_; }
    void AppendCursorText(adt::StringBuilder& text) override;
    SearchConditions* GetSearch() override { return search_; }
    void InitDataSource() override;
    void AddToCursorKey(CursorKey& key) override;
    void ReleaseBlobValues() override;
    void Load(uint8_t tag, adt::TaggedReader& reader) override;
    bool CreateAgentSession(kiv::IError** error) override;
    // The host attached a provider of the rows to the rowset (the external kind fills its rows
    // through it); a paste then has each new row followed up and reads the copied records.
    bool HasDataProvider() override { return DataProvider() != nullptr; }
    // A new row (flag not 0) of a table with automatic values takes the server's values (request
    // 96); the client-side automatic columns are filled; with a relation, the row (and the shell
    // it was handed in, when it is one) becomes this source's and takes the values of the
    // master's current row. False with the error of a failure.
    // A relation with at least one item is attached.
    bool HasRelation() override;
    bool InitNewRow(kiv::IDbRow* row, int32_t flag, kiv::IError** error) override;
    bool HasKeyPart(int32_t fieldId) override { return keyRelations_.HasOwnField(fieldId); }
    // The key of the master row a row of the rows cache belongs to, by the key relations.
    bool RowKeyOf(double rowId, KeyRecord& key) override;
    void GetLinkInfo(DataSourceLinkInfo& info) override;
    bool MakeCursorKey(CursorKey& key) override;
    void GetMasterInfo(DataSourceLinkInfo& info) override;
    int32_t GetLink() override { return linkKind_; }
    bool CanShareCursor(CachedCursor* cursor) override;
    int32_t GetSourceType() override { return scripted_ ? 8 : 2; }
    // The key parameter block of the rowset's parameter-data getter: the key relations' with
    // local relations, else the relation's for the current row; nothing under the root.
    void WriteLinkParams(adt::MemoryBuffer& buffer) override;
    int32_t GetCursorId() override;
    // A calculated table's source: the server's progress of its load still queued or running.
    bool GetServerRequestState(std::vector<uint8_t>& bytes) override;
    void AppendDescription(adt::StringBuilder& text) override;
    // The base's profile, its node the search's, else the server-side table's, else the table.
    void GetProfile(kiv::TDMProfDatasource& profile) override;
    double ProfileNode() override { return SearchNode(); }
    void DetachCursorList() override;
    bool HasFilter() override;
    int32_t GetDefaultExecutionType() override;
    void SetDefaultExecutionType(int32_t type) override { defaultExecutionType_ = executionType_ = type; }
    int32_t GetExecutionType() override;
    void SetExecutionType(int32_t type) override;
    bool IsPlainTable() override { return ssTable_ == nullptr; }
    void CheckSearchParams() override;
    CachedCursor* GetCursor() override;
    // Whether the source's order can be kept on the client: without the host's value getter, when
    // the search has no mode or every sort field is this source's; with it, by the current
    // cursor's local-sort test.
    bool SupportsValueGetterSort() noexcept override;
    // Loads the source's current cursor (a synchronous datamodel ignores a reload).
    void StartCursorLoad() override { LoadCursor(); }
    void ReloadCursor() override;
    // Copies, replacement and private caches.
    // A plain table source made by this one's copy; the link kind given, this one's for 0.
    std::unique_ptr<DataSource> CreateLinkedSource(int32_t link, kiv::IError** error) override;
    // A rows cache no other source shares: true when the cache already was the source's own, false
    // after a new one was made (with a new unique number, so that the keys differ as well).
    bool IsolateCache() override;
    // The same with a virtual cache of its own on the current cache's agent session.
    RowsCache* MakeVirtualRowsCache() override;
    void RemapSourceUids(const std::vector<std::pair<DataSource*, DataSource*>>& pairs) override;
    void CopySettingsFrom(DataSource& source) override;
    // The storage takes the resolved stamp; its records are cleared only when the stamp changed.
    void UpdateContentStamp() override;
    void ReleaseCaches(CachedCursorManager* manager) override;
    // Only an ordinary shared cache has a storage other clients' changes queue reloads in.
    void SendQueuedReloads() override;
    // A new source of the same datamodel and scripted mode, with default settings.
    std::unique_ptr<DataSource> CreateEmptyCopy() override;
    void ReplaceLinkSource(int32_t oldUid, int32_t newUid) override;
    // Settings, order, relation, search (a copy), prefetch, key relations and stamp, in that order;
    // with initialise set, the initialisation follows and the rowset's rows are copied.
    void CopySearchFrom(DataSource& source, int32_t initialise) override;
    void ReleaseUniqueCursors(CachedCursorManager* manager, std::vector<CachedCursorList*>* lists) override;
    // A scripted source is never replaced; otherwise the other's settings and its search (shared)
    // or a copy of its server-side or parameterized table.
    bool ReplaceWith(DataSource& source, bool keep, kiv::IError** error) override;
    bool ResetSearchState() override;
    bool HasContentStamp() override;
    // The content stamp's value (8 bytes) when its source resolves: a fixed value, a date-time
    // parameter of the root, or a field of another source's current row (loaded at once unless
    // that source's cache is virtual or private).
    bool ResolveStampSource(uint8_t value[8]);

    // Binds the rowset to the cursor of the current key and, when its rows are not known, sends the
    // cursor-rows request; every decision without a request goes to the refresh log.
    void LoadCursor() { LoadOrReload(false); }
    // The source's sort fields into the cursor and the request (fields of other sources only
    // through directory sources).
    void SetRequestSort(CachedCursor& cursor, CursorRowsRequest& request);
    // The same sort for the SQL text's request, no cursor touched.
    void SetSqlRequestSort(LoadCursorRowsRequest& request);
    // The text of the query the server would run to load the source, or the refusal.
    void GetSqlRepresentation(double databaseId, int32_t databaseType, int32_t language, adt::String& text,
                              kiv::IError** error) override;
    // The full-cursor key: with local relations, the cursor that holds the rows of every master row.
    void GetCursorKey(CursorKey& key);
    // A search is attached only when it was built for this table; a search for a calculated table's
    // source or for another table is refused with a load message (the latter disables the source).
    void SetSearchConditions(SearchConditions* search);
    void SetServerSideTable(ServerSideTable* table);
    void DropSearch();
    // True when the source is disabled or its search takes values from this source or below it (the
    // source is then disabled with the message).
    bool CheckMisconfigured();
    // The same check for a caller that wants the reason as an error: nothing is disabled.
    bool ValidateSearch(kiv::IError** error);
    // A search with a mode: its search mode is not 0 or its first flag is set.
    bool SearchHasMode() const noexcept;

    double TableId() const noexcept { return tableId_; }
    void SetTableId(double id) noexcept { tableId_ = id; }
    int32_t LinkKind() const noexcept { return linkKind_; }
    void SetLinkKind(int32_t kind) noexcept { linkKind_ = kind; }
    int32_t FetchLimit() const noexcept { return fetchLimit_; }
    void SetFetchLimit(int32_t limit) noexcept { fetchLimit_ = limit; }
    bool ServerFlag48() const noexcept { return serverFlag48_; }
    bool ServerFlag24() const noexcept { return serverFlag24_; }
    void SetServerFlag24(bool on) noexcept { serverFlag24_ = on; }
    bool LocalRelations() const noexcept override { return localRelations_; }
    int32_t RelationMode() const noexcept { return relationMode_; }
    int32_t PrefetchKeyField() const noexcept { return prefetchKeyField_; }
    int32_t PrefetchParam() const noexcept { return prefetchParam_; }
    int32_t PrefetchSource() const noexcept { return prefetchSource_; }
    int32_t PrefetchWindow() const noexcept { return prefetchWindow_; }
    uint32_t UniqueNumber() const noexcept { return uniqueNumber_; }
    const adt::MemoryBuffer& ServerSideParams() const noexcept { return ssParams_; }
    SearchConditions* Search() const noexcept { return search_; }
    ServerSideTable* ServerTable() const noexcept { return ssTable_; }
    ParameterizedTable* ParamTable() const noexcept { return paramTable_; }
    Relation* LinkRelation() const noexcept { return relation_; }
    uint32_t FilterChecksum() const noexcept { return filterChecksum_; }
    const StampSource& Stamp() const noexcept { return stampSource_; }
    void SetStamp(const StampSource& stamp) noexcept { stampSource_ = stamp; }
    bool UsesContentStamp() const noexcept { return usesContentStamp_; }
    // Set from the table's metadata by the initialisation.
    void SetUsesContentStamp(bool uses) noexcept { usesContentStamp_ = uses; }
    const adt::MemoryBuffer& TableFilterData() const noexcept { return tableFilterData_; }
    void SetFixedMaster(double table, double row) noexcept { fixedMasterTable_ = table, fixedMasterRow_ = row; }
    // The rows of one row of a master table, whatever the parent shows: the fixed master with the
    // link kind; above 4 the relation of that id in the master table's metadata, without one none.
    void FixMaster(double table, double row, int32_t linkKind, kiv::IDbRowsetMetadata* masterMetadata);
    bool LocalCursorsMode() const noexcept { return localCursorsMode_; }
    void SetLocalCursorsMode(bool on) noexcept { localCursorsMode_ = on; }
    bool HasDefaults() const noexcept { return hasDefaults_; }
    bool HasSpecialFields() const noexcept { return hasSpecialFields_; }
    int32_t SearchKind() const noexcept { return searchKind_; }
    bool ForceNewCache() const noexcept { return forceNewCache_; }
    int32_t TableKind() const noexcept { return tableKind_; }
    const adt::String& Message() const noexcept { return message_; }
    bool Scripted() const noexcept { return scripted_; }
    int32_t IsolationMode() const noexcept { return isolationMode_; }
    void SetIsolationMode(int32_t mode) noexcept { isolationMode_ = mode; }
    const KeyRelationList& KeyRelations() const noexcept { return keyRelations_; }
    KeyRelationList& KeyRelations() noexcept { return keyRelations_; }
    bool VirtualSource() const noexcept { return isVirtual_; }

protected:
    // Sends the built request and lets it go (a synchronous one has ended on return).
    virtual void SendRequest(CursorRowsRequest& request);
    // Present while a search, server-side or parameterized table is attached.
    bool Restricted() const noexcept { return search_ || ssTable_ || paramTable_; }
    // The master is enabled and has a rowset without a current row that is not loaded: no key yet.
    bool MasterRowMissing() const;

private:
    // The settings a marker element's next element carries.
    void ReadSearchNode(adt::TaggedReader& reader);
    void ReadSearchValues(adt::TaggedReader& reader);
    void ReadStampSource(adt::TaggedReader& reader);
    void ReadPrefetch(adt::TaggedReader& reader);
    void ReadParameterizedTable(adt::TaggedReader& reader);
    // The steps of the initialisation that give the rows cache, the metadata and what it decides.
    void MakeRowsCache();
    void TakeMetadata();
    void AttachCursorList();
    // The relation that link_kind names in the parent's table metadata.
    void FindRelation();
    // The relation of that id in a master table's metadata (none: nil), its master table set.
    static Relation* RelationIn(kiv::IDbRowsetMetadata* masterMetadata, int32_t id, double masterTableId);
    // The parameter block of the attached search, server-side or parameterized table for the key.
    void AddSearchBlock(CursorKey& key, bool& misconfigured);
    // The refusal message that disables the source and its dependants.
    void DisableWith(const char* reason);
    // The node a search or server-side table is made of, else the table.
    double SearchNode();
    // The text that names a misconfigured search with the search's reason.
    std::string MisconfiguredText(const char* reason);
    // Whether the sort fields may go to the server, and their elements in the request.
    bool SortSendable();
    void AddRequestSorts(CursorRowsRequest& request);
    // The cursors of the master rows around the current one (up to the window on each side) that
    // the load fills as well, the current cursor first; nil when a setting, source, column or
    // value is missing. Moves the walked rowset's current row and puts it back.
    std::unique_ptr<PrefetchCursorSet> PrefetchNeighbourCursors(PrefetchValues& values, CachedCursor& current);
    // The master source and its field that give the key's values: the relation's item of the key
    // field under the parent, else the link of the prefetch parameter. False when there is none.
    bool PrefetchMasterField(DataSource*& master, int32_t& field);
    // The prefetch through the parameter's entry of the collected parameters: on success the entry
    // holds the master values, the current row's first; otherwise it is left as its link made it.
    std::unique_ptr<PrefetchCursorSet> PrefetchThroughParam(ParamList& params, CachedCursor& current);
    // The search part written from the collected parameters, after the prefetch through one of them.
    std::unique_ptr<PrefetchCursorSet> WritePrefetchSearchPart(CursorRowsRequest& request, VOCParamConsumer& list,
                                                               CachedCursor& current);
    // The server takes prefetch lists: 5.2.134 or later.
    bool ServerTakesPrefetch();
    // The search, server-side or parameterized table's part of a request.
    void WriteSearchPart(CursorRowsRequest& request, const adt::MemoryBuffer& paramBlock);
    // The request takes the search, server-side or parameterized table with its parameter block.
    void AttachSearchBlock(CursorRowsRequest& request, const adt::MemoryBuffer& block);
    // The decision without a request: the reason and the cursor's dump into the refresh log.
    void Refused(const std::string& reason, CachedCursor* cursor);
    // The cursor completed on the client: the reasons, or empty when there is none.
    std::string ClientCompleteReasons();
    // The conditions that complete the cursor on the client, the execution type left out.
    bool CompletedOnClient(bool tableComplete);
    // The load, or with smart the reload that keeps the cursor's rows until the new ones are
    // there (no prefetch, a SmartLoadCursorRowsRequest).
    void LoadOrReload(bool smart);
    // The master's record (the fixed master, the parent's link record; the root's row always
    // exists): false when the master has no current row.
    bool MasterRecord(DataSourceLinkInfo& parent);
    void BindTo(CachedCursor& cursor);
    // The parameters of the request's body after its search part (tags 46 to 50).
    void WriteLoadParams(CursorRowsRequest& request, CachedCursor& cursor, const DataSourceLinkInfo& parent,
                         const adt::MemoryBuffer& relationKeys);
    void ReleaseAttached() noexcept;
    // The rows-cache provider of the datamodel tree.
    RowCacheProvider& CacheProvider();
    // The settings of a cache of the source's own, on the current cache's database.
    RowsCacheSettings OwnCacheSettings(bool isolated);
    // The cache and its table's metadata become the source's.
    void TakeOwnCache(RowsCache* cache);
    // The cursors of the old unique number are cleared and a new number taken.
    void RenumberUnique();
    // The key relations' masters of the old uid name the new one and forget the resolved source.
    void RenameKeyMasters(int32_t oldUid, int32_t newUid) noexcept;
    // The cache is already the source's alone (one made with its own owner becomes private).
    bool CacheIsOwn();
    // Copies of the other's server-side table (for this uid), else of its search, else of its
    // parameterized table (owned by this source).
    void AttachCopiesOf(TableDataSource& other);
    // The value of the field in the source's current row as a floating value; the row's record is
    // loaded at once when the rowset has no row object for it.
    static bool RowFieldValue(DataSource& source, int32_t fieldId, double& value);
    // Nothing for a virtual or private cache.
    static void LoadRecordOf(DataSource& source, double rowId);

    bool scripted_;
    double tableId_ = 0;
    int32_t linkKind_ = 0;
    int32_t fetchLimit_ = -1;
    bool serverFlag48_ = false;
    bool serverFlag24_ = false;
    bool localRelations_ = false;
    int32_t relationMode_ = 0;
    int32_t prefetchKeyField_ = 0;
    int32_t prefetchParam_ = 0;
    int32_t prefetchSource_ = 0;
    int32_t prefetchWindow_ = 200;
    uint32_t uniqueNumber_ = 0;
    adt::MemoryBuffer ssParams_;
    SearchConditions* search_ = nullptr;
    ServerSideTable* ssTable_ = nullptr;
    ParameterizedTable* paramTable_ = nullptr;
    Relation* relation_ = nullptr;
    uint32_t filterChecksum_ = 0;
    StampSource stampSource_;
    bool usesContentStamp_ = false;
    adt::MemoryBuffer tableFilterData_;
    double fixedMasterTable_ = 0;
    double fixedMasterRow_ = 0;
    bool localCursorsMode_ = false;
    bool hasDefaults_ = false;
    bool hasSpecialFields_ = false;
    int32_t searchKind_ = 19;
    bool forceNewCache_ = false;
    bool searchValidated_ = false;
    int32_t tableKind_ = -1;
    adt::String message_;
    int32_t defaultExecutionType_ = 0;
    int32_t executionType_ = 0;

    int32_t isolationMode_ = 0;
    double searchDatabaseId_ = 0;
    bool virtualCacheMade_ = false;
    KeyRelationList keyRelations_;
    // Set while the source builds its request: a load of it that its own prefetch walk causes
    // (the walked rowset's moves refresh its dependants) does nothing.
    bool building_ = false;
    // The sources this one takes search values from, with the parameter ids of the root's.
    std::vector<std::pair<DataSource*, std::vector<int32_t>>> dependencyIds_;
    // What the rows of the source's rows cache reach it through.
    TableRowSource rowAccess_{*this};
};

// The table kind's entries of the datamodel's kinds table.
void RegisterTableDataSource();

}  // namespace kivnet
