// The common base of every data source of a datamodel: a server-side query of one table as the
// datamodel configured it, bound to the rowset the host reads. The datamodel creates, lists, owns and
// deletes its sources; the host holds only their part interfaces (the rowset, sorting, group actions,
// row linking), whose references count on the source's one count and keep the datamodel alive.
//
// The kinds (root, table and the kinds made from it, directory, external, static) derive from it and
// override the virtual operations whose base behaviour is not theirs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/datasources/datamodel/DataNotificationList.h"
#include "kivnet/datasources/settings/DataSourceSettings.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/rows/SourceRowset.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
class TaggedReader;
}  // namespace adt

namespace kivnet {

class Datamodel;
class RowsCache;
class SearchConditions;
class CachedCursor;
class CachedCursorList;
class CachedCursorManager;
struct CursorKey;
class RowDataSource;
class Row;
class RowColumnValueCalculator;

// {table id, current row id, link, has-current-row, flag}: what a detail source reads of its master.
struct DataSourceLinkInfo {
    double tableId = 0;
    double rowId = 0;
    int32_t link = 0;
    bool hasCurrentRow = false;
    bool flag = false;
};

using FieldMessageList = std::shared_ptr<const std::vector<RequiredValueMessage>>;

class DataSource : public adt::InterfacedObjectPart,
                   public SourceChangeListener,
                   public kiv::IDbRowsetSorting,
                   public kiv::IDbRowsetGroupActions,
                   public kiv::IRowLinking {
public:
    // uid 0, state 0, the access mask inherited, local sorting on.
    explicit DataSource(Datamodel& datamodel);
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // The three part interfaces; any other identity is the datamodel's answer.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return InterfacedObjectPart::AddRef(); }
    uint32_t Release() noexcept override { return InterfacedObjectPart::Release(); }

    // What a state slice of the rowset's positions keeps; restoring it puts the current row back.
    class StateSlice;

    // The virtual operations in their fixed order, with what the base does.
    ~DataSource() override;
    virtual bool HasSearchParams() { return false; }
    virtual bool IsPersistent() { return persist_; }
    virtual RowsCache* GetRowsCache() { return rowsCache_; }
    // The cursor's part of the source's diagnostics; the base has none.
    virtual void AppendCursorText(adt::StringBuilder&) {}
    virtual SearchConditions* GetSearch() { return nullptr; }
    // The steps after loading: default sort, notification entry, dependencies, request log.
    virtual void InitDataSource();
    // What the source adds to the key of its cursor after the master's part: the base adds its
    // table id.
    virtual void AddToCursorKey(CursorKey& key);
    // Disabled: no data (state 2); else the cursor is selected again and the dependants and
    // listeners hear event 9.
    virtual void Open();
    virtual void ReleaseBlobValues() {}
    // One element of the source's settings stream; a wrong size or a short stream throws.
    virtual void Load(uint8_t tag, adt::TaggedReader& reader);
    // A change of the datamodel's or the rowset's rows (kinds 4, 5, 7, 8, 11, 14); true when it
    // was taken into the current cursor. False on a disabled source.
    virtual bool OnDataChanged(int32_t kind, double rowId, int32_t rowIndex);
    // The rows the rowset deleted at once, in the order they went (kind 8 of each): the current
    // cursor loses them in one pass, the listeners hear each deletion in that order and the source
    // selects its cursor once. True when they were taken into the current cursor.
    bool OnRowsDeleted(const std::vector<double>& rowIds);
    // An event of the rowset, the datamodel or the master (kinds 0-13); a disabled source ignores
    // it.
    virtual void Notify(int32_t kind, int32_t argument);
    virtual bool HasDataProvider() { return false; }
    // A relation fills the source's new rows from its master's current row; the base has none.
    virtual bool HasRelation() { return false; }
    // A row that joins the source (flag set: a new one): the base does nothing. False with the
    // error when the kind's initialisation failed.
    virtual bool InitNewRow(kiv::IDbRow* row, int32_t flag, kiv::IError** error);
    virtual bool CreateAgentSession(kiv::IError** error);
    virtual bool HasKeyPart(int32_t fieldId);
    // A copy of this source with the next uid; the caller enters it into the datamodel. Nil when
    // the kind makes no copies.
    virtual std::unique_ptr<DataSource> Clone();
    // A table source following the link from this one; nil (with the error) while the table kind
    // is not there.
    virtual std::unique_ptr<DataSource> CreateLinkedSource(int32_t link, kiv::IError** error);
    virtual void GetLinkInfo(DataSourceLinkInfo& info);
    // The master's part of the key of the source's cursor: "root" under the root, else the
    // master's current row id. False while there is no key (the master has no current row).
    virtual bool MakeCursorKey(CursorKey& key);
    virtual void GetMasterInfo(DataSourceLinkInfo& info);
    virtual int32_t GetLink() { return 0; }
    // A rows cache of the source's own; true when it already had one. The base has no cache to isolate.
    virtual bool IsolateCache() { return false; }
    // False with the error when a check fails; nothing changes then.
    virtual bool ReplaceWith(DataSource& source, bool keep, kiv::IError** error);
    // Each (old, new) pair's old uid becomes the new one's wherever this source names sources.
    virtual void RemapSourceUids(const std::vector<std::pair<DataSource*, DataSource*>>& pairs);
    virtual void CopySettingsFrom(DataSource& source);
    // Remembers the current row id of this source and of every dependant; answers this one's.
    virtual double GetCurrentRowId();
    virtual void RestoreCurrentRow();
    // The table's content stamp brought up to date; the base has none.
    virtual void UpdateContentStamp() {}
    // The source's cursors and caches released as it goes away.
    virtual void ReleaseCaches(CachedCursorManager* manager);
    // The datamodel closes: a private cursor list leaves the tree's managers and stays with the
    // source until it goes. The base has none.
    virtual void DetachCursorList() {}
    // The reloads that other clients' changes queued in the source's shared rows storage go out
    // (IDatamodel ApplyReplications). The base keeps no rows cache of that kind.
    virtual void SendQueuedReloads() {}
    // After that datamodel's commit: a mapped source clears the marks it left on its cursors.
    void ResetCursorsModifiedBy(int32_t datamodelId);
    virtual std::unique_ptr<DataSource> CreateEmptyCopy() { return nullptr; }
    virtual void ReplaceLinkSource(int32_t oldUid, int32_t newUid);
    virtual void CopySearchFrom(DataSource& source, int32_t flag);
    virtual void GetRowIds(std::vector<double>& ids, int32_t flag);
    // The base holds no unique cursors. lists: the cursor lists the caller releases, or nil.
    virtual void ReleaseUniqueCursors(CachedCursorManager*, std::vector<CachedCursorList*>*) {}
    virtual bool CanShareCursor(CachedCursor* cursor);
    // After the rowset's filter was cleared: the search's stored state back; true when something
    // was reset. The base drops the local filter (true when one was set).
    virtual bool ResetSearchState();
    virtual void ClearReplacement();
    virtual void GetProfile(kiv::TDMProfDatasource& profile);
    // The node the datamodel profiles name the source by: the table sources' search or table; 0 here.
    virtual double ProfileNode() { return 0; }
    // 1 root, 2 table (8 persistent), 3 directory, 4 static, 5 tree, 7 external.
    virtual int32_t GetSourceType() = 0;
    virtual void WriteLinkParams(adt::MemoryBuffer& buffer);
    virtual void GetCaption(adt::String& text) { text = settings_.caption; }
    virtual int32_t GetCursorId();
    virtual bool GetServerRequestState(std::vector<uint8_t>& bytes);
    virtual void AppendDescription(adt::StringBuilder& text);
    virtual bool HasFilter() { return false; }
    virtual void GetSqlRepresentation(double value, int32_t a, int32_t b, adt::String& text, kiv::IError** error);
    virtual int32_t GetDefaultExecutionType() { return 0; }
    virtual void SetDefaultExecutionType(int32_t) {}
    virtual int32_t GetExecutionType() { return 0; }
    virtual void SetExecutionType(int32_t) {}
    virtual void OnStoreStateSlice() {}
    // The rowset's positions put back.
    virtual void RestoreStateSlice();
    virtual bool IsPlainTable() { return true; }
    virtual void ReloadCursor() {}
    // Finds (or makes) the current cursor and binds the rowset to it; the base has no cursors.
    virtual void StartCursorLoad() {}
    // A changed order applied: the source opens again (selecting or sorting its cursor) and the
    // rowset returns to its current row, at once or once it is loaded. A disabled source does
    // nothing.
    virtual void ApplySort();
    // Registers this source with the sources it depends on.
    virtual void CheckSearchParams();
    virtual void AfterInit() {}
    virtual void AddDependant(DataSource& source, int32_t kind);
    // The consumer is refreshed when one of the parameters changes; only the root keeps them.
    virtual void AddParamConsumer(DataSource&, const std::vector<int32_t>&) {}
    // After the rowset was rebound: the remembered row becomes current again. True when the
    // current cursor holds no rows (or there is none).
    virtual bool IsCurrentCursorEmpty();
    // The cursor of the current key in the cursor list; nil without a key or a cursor.
    virtual CachedCursor* GetCursor();
    virtual bool HasContentStamp() { return false; }
    // Built once; shared from the org_uid source when the settings give none.
    virtual FieldMessageList GetFieldMessageList();

    // Beyond the fixed order: waits on the caller's thread until the rowset is loaded (limit in
    // ms, 0 none), or, for a row id above 0, until that row is in the rowset with its content;
    // ends silently at the limit or when the source becomes disabled; a source without cursors
    // does not wait. May throw.
    virtual void WaitCurrentCursor(double rowId, uint32_t limitMs);
    // Whether the rows cache holds the content of the row.
    virtual bool IsRowContentCached(double rowId);
    virtual bool NeedsLocalSort() { return false; }
    // The key of the master row the row belongs to, read from the row's values as the key parts
    // (HasKeyPart) name them; false without key parts, as in the base.
    virtual bool RowKeyOf(double, KeyRecord&) { return false; }
    // Runs the column's calculator, made on first use from the row's metadata through the source's
    // RowSource (a variant one for field type 11, a multi-lookup one with a directory resolver per
    // value path for calculation kind 1): 2 when the column is not calculated or the kind gives
    // its rows no RowSource; else the calculator's answer.
    int32_t CalculateColumn(int32_t index, Row& row);

    void OnSourceChange(const SourceChange& event) override;

    // The sorting part (the order of the rows). Failures while the order is applied go to the
    // error; a kind may replace any of them (the static source re-sorts its own list after SetSort,
    // the table source answers SupportsValueGetterSort by whether it can sort locally).
    int32_t GetSortFieldCount() noexcept override;
    bool GetSortField(int32_t index, kiv::TSortFieldInfo& field) noexcept override;
    bool SetSort(const kiv::TSortFieldInfo* items, int32_t count, kiv::IError** error) noexcept override;
    void SetDefaultSort(kiv::IError** error) noexcept override;
    bool AddSortField(int32_t uid, int32_t fieldId, bool ascending, kiv::IError** error) noexcept override;
    bool RemoveSortField(int32_t uid, int32_t fieldId, kiv::IError** error) noexcept override;
    bool ToggleSortDirection(int32_t uid, int32_t fieldId, kiv::IError** error) noexcept override;
    int32_t IndexOfSortField(int32_t uid, int32_t fieldId) noexcept override;
    bool CanCustomSort() noexcept override;
    void CustomMoveRow(int32_t fromIndex, int32_t toIndex, kiv::IError** error) noexcept override;
    void MarkSortAsCustom() noexcept override;
    void SortByValueGetter(int32_t kind, bool ascending, kiv::ISortValueGetter* getter, bool add,
                           kiv::IError** error) noexcept override;
    void AddValueGetterSort(int32_t kind, bool ascending, kiv::ISortValueGetter* getter,
                            kiv::IError** error) noexcept override;
    bool GetValueGetterSortDirection(kiv::ISortValueGetter* getter, int32_t kind, bool& ascending) noexcept override;
    bool IsSortValueGetter(kiv::ISortValueGetter* getter) noexcept override;
    bool SupportsValueGetterSort() noexcept override { return true; }
    void ClearValueGetterSort() noexcept override;
    bool GetLocalSortEnabled() noexcept override { return localSortEnabled_; }
    void SetLocalSortEnabled(bool enabled, kiv::IError** error) noexcept override;

    // The group-actions part. The clipboard copy and paste are not built yet: both answer
    // E_NOTIMPL and write or make nothing.
    kiv::HRESULT CopyRows(kiv::IRowList* rows, int32_t mode, kiv::IClipboardWriter* writer) noexcept override;
    kiv::HRESULT CreateClipboardPasting(kiv::IClipboardReader* reader,
                                        kiv::IClipboardPasting** pasting) noexcept override;
    void DeleteRows(kiv::IRowList* rows, kiv::IError** error) noexcept override;
    void LoadRows(kiv::IRowList* rows, kiv::IDbRowList** list) noexcept override;

    // The row-linking part. T and R below are this source's link-record table id and current row
    // id; MT and MR its master's. The links go into the rows caches as modifications of the
    // datamodel's transaction.
    bool ShowsLinkedData() noexcept override;
    bool LinkClipboardRows(kiv::IClipboardReader* reader, int32_t reserved, kiv::IError** error) noexcept override;
    bool LinkRows(kiv::IRowList* rows, bool bothWays, kiv::IError** error) noexcept override;
    bool AddLinkedRows(kiv::IRowList* rows, bool bothWays, kiv::IError** error) noexcept override;
    bool LinkRow(kiv::IDbRow* row, bool bothWays, kiv::IError** error) noexcept override;
    bool AddLinkedRow(kiv::IDbRow* row, bool bothWays, kiv::IError** error) noexcept override;
    bool LinkElementRow(kiv::IDbRow* row, kiv::IError** error) noexcept override;
    bool LinkElementRowById(double tableId, double rowId, kiv::IError** error) noexcept override;
    // A row of any table linked to this source's current row (kind 5 {T, R, table, row}, event 5);
    // with bothWays the reverse link goes to the first dependant that shows linked data of that
    // table, or, without one, into this source's own cache. May throw.
    bool LinkToCurrentRow(double tableId, double rowId, bool bothWays, kiv::IError** error);
    // On a dependant: kind 5 {own table, row, table, currentRowId} and event 5 sent as this source.
    bool AddReverseLink(double rowId, double tableId, double currentRowId, kiv::IError** error);
    // A row of this source's table added to its current cursor and linked to the master's current
    // row; a row the rowset shows already records nothing and succeeds. May throw.
    bool LinkRowToMaster(double tableId, double rowId, kiv::IError** error);
    // One source per table reachable through reference fields, breadth first, starting with the
    // tables this source refers to; the sources the datamodel lacks are made (state 1).
    void CollectReferencedSources(std::vector<DataSource*>& sources);
    // The datamodel's table source of a table that a reference field refers to: the one it has,
    // else a new one, initialised, in state 1 and added to the datamodel. May throw.
    DataSource& ReferencedTableSource(double tableId);

    // Whether the field may sort this source: uid 0 is this source; another must be a lookup
    // (directory) source whose masters lead here, and the field one of its metadata's.
    bool CanSortByField(int32_t uid, int32_t fieldId);
    // The default sort fields this source can sort by, the local-sort flag cleared.
    void RebuildSortFields();
    // 0 with a real rows cache; else 2 in custom-move mode, 1 otherwise: the mode the manual
    // move marks the cursor modified with.
    int32_t CheckCustomMoveRow();
    bool SortPending() const noexcept { return sortPending_; }

    // The operations of the base.
    // Selects the cursor of the current key and binds the rowset to it, or marks the source for a
    // new selection (state 1) while there is none.
    void SyncCursorState();
    // The rowset brought up to date with its cursor, its current row chosen; a missing or
    // unstarted cursor sends the source back to state 1.
    void SyncRowsetWithCursor();
    // Opens the source when the key's cursor is missing or unstarted, then waits for it.
    void WaitRowsetCursor();
    void EnsureCurrentCursorLoaded();
    // A refresh asked by the rowset; a refusal leaves the source as it was and adds a refresh
    // reason. depth: how far down the dependants this refresh came.
    void RefreshCursor(int32_t kind, int32_t depth);
    // An event of another source (or of the datamodel's replication) on this source's table.
    void OnNotification(const SourceChange& event);
    // Sent to every dependant, then to every listener, in list order.
    void NotifyDependants(int32_t kind, int32_t argument);
    // The slice given to this source and all its dependants, each storing its rowset's positions.
    void StoreStateSlice(StateSlice& slice);
    // Waits for the current cursor when the rowset is not loaded, then takes the stored positions.
    void RestoreRowsetPosition();
    // The row's content in this source's rows cache: copied from the cache of the source given,
    // or, without one, found here or copied from the first other real cache of the datamodel
    // tree for the same table. False when no cache has it.
    bool FindRowInCaches(double rowId, DataSource* from);
    // A second rowset of this source bound to the cursor of the current key, at the source
    // rowset's current row; a cursor not there yet is opened and waited for through it, one
    // still loading is waited for (the host's wait window after 2,000 ms).
    void BindRowset(SourceRowset& rowset);
    // This source shows the rows of another datamodel's source (mapping kind 1): its state, cursor
    // list, rows cache, rows and sort fields (renamed to this uid) are taken over.
    void MapToSource(DataSource& source);
    // This source becomes a substitute view of the other: from then on it shows the other's current
    // cursor (a persistent one keeps its unique cursor's number and its persisted row ids).
    void SetReplacement(DataSource& source);
    // The rows given, in their order, in the source's private cursor, the given row current (the
    // preferred one for an index below 0); the rows deletedElsewhere names are left out. The source
    // becomes persistent without sort fields.
    void TakeRowList(const std::vector<double>& rows, int32_t rowIndex,
                     const std::function<bool(double)>& deletedElsewhere = {});
    // The listed rows, in the list's order, become the rows of the source's current cursor (the
    // cursor of its key, made when absent), which is complete and bound to the rowset; the row at
    // the index becomes current. Rows of another table are shown only when the source's rows cache
    // knows them (so is every row of a list the host made itself, whose table is unknown); a nil
    // list shows no rows. The source's changes are dropped and every dependant refreshes (kind 0).
    // False, with nothing changed, while the source has no cursor to fill (no rowset or cursor
    // list, or a master without a current row).
    bool ShowRowList(kiv::IRowList* list, int32_t index);
    // The rowset's change events since the last reset (event 4).
    int32_t EventCounter() const noexcept { return eventCounter_; }
    // The datamodel loads synchronously and the source does not override it.
    bool IsSynchronousLoad() const noexcept;
    // The cursor whose id the rowset holds, in the cursor list; none when the source is disabled.
    CachedCursor* GetCurrentCachedCursor();
    // Masters first; a disabled source shows no rows; else the source opens and reloads its
    // cursor and the rowset follows it. True when the rowset is loaded. May throw.
    bool EnsureLoaded();
    // The source's sort applied to its current cursor on the client. Kinds: 0 the current row may
    // have moved, 1 and 4 the row at rowIndex, 2 sort everything, 3 only when the cursor's order or
    // local filter is not the source's. With local sort disabled kinds 0, 1 and 4 only mark the
    // sort pending; a pending sort makes any kind 2. The order (sort fields or the getter's kinds)
    // goes into the cursor with the new order, and the rowset follows it and keeps its current row.
    // A cursor above the local-sort limit keeps the server's order when CanShareCursor asks for the
    // limit.
    void ApplyLocalSort(int32_t changeKind, int32_t rowIndex);
    // The last 16 texts are kept, newest first.
    void AddRefreshText(std::string text);
    // A refusal of a refresh of that kind as a refresh reason, with the cursor's dump.
    void AddRefreshReason(int32_t kind, const char* reason, CachedCursor* cursor);
    const std::deque<std::string>& RefreshLog() const noexcept { return refreshLog_; }
    // The first source up the masters that does not inherit answers; else the datamodel.
    int32_t GetAccessMask();
    // This source and its whole subtree.
    void Disable();
    void AttachDependant(DataSource& child);
    // Out of its master's dependants, without a master.
    void DetachFromMaster() noexcept;
    // Both have the same state, and the other's rowset is bound to the same cursor with the same
    // rows as this one's.
    bool SameParamValues(DataSource& other);
    // The other's state, sort fields and sort flag, and a copy of its rowset's content.
    void CopyParamValues(DataSource& other);
    void GetChildSources(std::vector<DataSource*>& out) const;
    bool HasDescendant(int32_t uid) const;
    // org_uid follows while it is 0.
    void SetUid(int32_t uid);
    // Only between sources of one link table: the given state and rowset take this one's place.
    // rowsetSource: the source the given rowset belongs to.
    void ExchangeRowset(int32_t state, std::unique_ptr<SourceRowset>& rowset, DataSource& rowsetSource,
                        int32_t* oldState, std::unique_ptr<SourceRowset>* oldRowset);
    // "Datasource(uid:...)" and "\r\n", then the rowset and the dependants one tab deeper.
    void AppendDebugText(adt::StringBuilder& text, int32_t indent);
    // A copy of fields, the entries of one uid renamed to another.
    void TakeSortFields(const SortFields& fields, int32_t from, int32_t to);
    // The source a static snapshot was made from.
    DataSource* StaticOrigin() const noexcept { return staticOrigin_; }
    void SetStaticOrigin(DataSource* source) noexcept { staticOrigin_ = source; }
    // The (source, kind) pairs CheckSearchParams registers with.
    void AddDependency(DataSource& source, int32_t kind);

    Datamodel& GetDatamodel() const noexcept { return datamodel_; }
    int32_t Uid() const noexcept { return uid_; }
    int32_t OrgUid() const noexcept { return orgUid_; }
    void SetOrgUid(int32_t uid) noexcept { orgUid_ = uid; }
    DataSource* Master() const noexcept { return master_; }
    const std::vector<DataSource*>& Dependants() const noexcept { return dependants_; }
    const std::vector<DataSource*>& Listeners() const noexcept { return listeners_; }
    double BasedTableId() const noexcept { return basedTableId_; }
    bool Disabled() const noexcept { return disabled_; }
    int32_t State() const noexcept { return state_; }
    const adt::String& Identificator() const noexcept { return settings_.identificator; }
    const DataSourceSettings& Settings() const noexcept { return settings_; }
    const SortFields& SortFieldList() const noexcept { return sortFields_; }
    SourceRowset* Rowset() const noexcept { return rowset_.get(); }
    bool IsVirtualSource() const noexcept { return isVirtual_; }
    void CountAccess() noexcept { ++accessCount_; }
    uint32_t AccessCount() const noexcept { return accessCount_; }
    CachedCursorList* CursorList() const noexcept { return cursorList_; }
    void SetCursorList(CachedCursorList* list) noexcept { cursorList_ = list; }
    bool PrivateCursorList() const noexcept { return settings_.privateCursorList; }
    bool LocalFilterActive() const noexcept { return localFilterActive_; }
    const adt::MemoryBuffer& LocalFilterBytes() const noexcept { return localFilter_; }
    kiv::ILocalDataFilterHost* FilterHost() const noexcept { return filterHost_.Get(); }
    // The host switched the filter off while no client-side filter was active.
    bool FilterDisabled() const noexcept { return filterDisabled_; }
    void SetFilterDisabled(bool disabled) noexcept { filterDisabled_ = disabled; }
    // What the rowset's filter operations change: the client-side flag, the bytes and the host (a
    // reference held on a new one, the old one released).
    void SetLocalFilterActive(bool active) noexcept { localFilterActive_ = active; }
    // The text every delete record and every deletability check of the source carries (empty:
    // none).
    const adt::String& DeleteText() const noexcept { return deleteText_; }
    void SetDeleteText(const adt::String& text) { deleteText_ = text; }
    // The next load selects the cursor again (state 1), as after Invalidate.
    void MarkToSelect() noexcept { state_ = 1; }
    adt::MemoryBuffer& LocalFilterBuffer() noexcept { return localFilter_; }
    void SetFilterHost(kiv::ILocalDataFilterHost* host) noexcept {
        filterHost_ = kiv::ComPtr<kiv::ILocalDataFilterHost>(host);
    }
    // The filter bytes go to the server: no client-side filter is active, the host has not
    // switched the filter off, and there are bytes.
    bool SendsFilterBytes() const noexcept {
        return !localFilterActive_ && !filterDisabled_ && localFilter_.Size() > 0;
    }
    // The source this one shows the rows for (not owned; nil: none); its uid is part of the
    // cursor key, so that two hosts never share a cursor.
    DataSource* HostSource() const noexcept { return hostSource_; }
    void SetHostSource(DataSource* source) noexcept { hostSource_ = source; }
    // A reference is added to a new provider and the old one released.
    void SetDataProvider(kiv::IRowsetDataProvider* provider) noexcept;
    kiv::IRowsetDataProvider* DataProvider() const noexcept { return dataProvider_.Get(); }
    int32_t RecordMode() const noexcept { return recordMode_; }
    bool Modified() const noexcept { return modified_; }
    StateSlice* AttachedSlice() const noexcept { return attachedSlice_; }
    void SetSyncLoadOverride(bool on) noexcept { syncLoadOverride_ = on; }
    std::vector<int32_t>& IncludedFields() noexcept { return ids_; }
    // The sort through the host's value getter: its {kind, ascending} items and the getter's
    // identity (empty while the rows follow the sort fields), and the getter itself.
    const CachedCursor::GetterSort& ValueGetterSort() const noexcept { return valueGetterSort_; }
    kiv::ISortValueGetter* ValueGetter() const noexcept { return valueGetter_.Get(); }
    // The fields whose texts the source sorts on the client, the shorter text first.
    const std::vector<int32_t>& ClientSortedFields() const noexcept { return clientSortedFields_; }
    bool LocalSortFlag() const noexcept { return sortFlag_ != 0; }
    // The 4-byte option the source's row requests carry (request tag 50).
    int32_t RequestOption() const noexcept { return requestOption_; }
    // What the rows the source hands out reach it through; nil while the kind gives none.
    RowDataSource* RowSource() const noexcept { return rowSource_; }
    kiv::IDbRowsetMetadata* Metadata() const noexcept { return metadata_; }
    kiv::IDbRowset* RowsetInterface() const noexcept { return rowset_ ? rowset_->RowsetInterface() : nullptr; }
    DataSource* Replacement() const noexcept { return replacement_; }
    DataSource* MappedSource() const noexcept { return mapped_; }
    int32_t MappingKind() const noexcept { return mappingKind_; }
    bool NotRestorable() const noexcept { return notRestorable_; }
    const std::vector<int32_t>& IdList() const noexcept { return ids_; }
    // Where the datamodel keeps it in its list (set by the datamodel).
    uint32_t ListIndex() const noexcept { return listIndex_; }
    void SetListIndex(uint32_t index) noexcept { listIndex_ = index; }

protected:
    // The kind gives its rowset; the source owns it.
    void SetRowset(std::unique_ptr<SourceRowset> rowset) noexcept { rowset_ = std::move(rowset); }
    void SetRowsetMetadata(kiv::IDbRowsetMetadata* metadata) noexcept;
    void SetBasedTableId(double id) noexcept { basedTableId_ = id; }
    void SetIdList(std::vector<int32_t> ids) { ids_ = std::move(ids); }
    // The sort entries of one uid renamed to another.
    static void RenameSortUid(SortFields& fields, int32_t from, int32_t to);
    // The source's order into the cursor, the other order of the cursor emptied.
    void CopyOrderInto(CachedCursor& cursor);

    Datamodel& datamodel_;
    int32_t uid_ = 0;
    int32_t orgUid_ = 0;
    DataSourceSettings settings_;

    DataSource* master_ = nullptr;
    std::vector<DataSource*> dependants_;
    std::vector<DataSource*> listeners_;
    std::vector<std::pair<DataSource*, int32_t>> dependencies_;
    DataSource* mapped_ = nullptr;
    int32_t mappingKind_ = 0;
    DataSource* replacement_ = nullptr;
    DataSource* staticOrigin_ = nullptr;

    double basedTableId_ = 0;
    RowsCache* rowsCache_ = nullptr;
    bool persist_ = false;
    std::vector<double> persistedIds_;
    bool isVirtual_ = false;
    bool isVirtualResult_ = false;
    int32_t lookupFlag_ = 0;
    bool allCursorRefresh_ = false;
    bool noWait_ = false;

    // A private cursor list taken out of the tree's managers at the datamodel's close; declared
    // before the rowset, which may still show its cursors, so that it goes after it.
    std::unique_ptr<adt::ListItem> detachedCursorList_;
    std::unique_ptr<SourceRowset> rowset_;
    kiv::IDbRowsetMetadata* metadata_ = nullptr;
    int32_t state_ = 0;
    double rememberedRowId_ = 0;
    uint32_t accessCount_ = 0;
    bool notRestorable_ = false;

    SortFields sortFields_;
    uint8_t sortFlag_ = 0;
    CachedCursor::GetterSort valueGetterSort_;
    kiv::ComPtr<kiv::ISortValueGetter> valueGetter_;
    std::vector<int32_t> clientSortedFields_;
    int32_t requestOption_ = 0;
    bool localSortEnabled_ = true;
    bool sortPending_ = false;

    bool localFilterActive_ = false;
    adt::MemoryBuffer localFilter_;
    kiv::ComPtr<kiv::ILocalDataFilterHost> filterHost_;
    bool filterDisabled_ = false;
    DataSource* hostSource_ = nullptr;
    adt::String deleteText_;

    std::vector<int32_t> ids_;
    bool disabled_ = false;

    CachedCursorList* cursorList_ = nullptr;
    kiv::ComPtr<kiv::IRowsetDataProvider> dataProvider_;
    int32_t recordMode_ = 0;
    bool modified_ = false;
    bool syncLoadOverride_ = false;
    RowDataSource* rowSource_ = nullptr;
    std::vector<std::unique_ptr<RowColumnValueCalculator>> calculators_;
    std::deque<std::string> refreshLog_;
    int32_t eventCounter_ = 0;
    uint32_t privateKeyNumber_ = 0;  // the number of the private cursor of TakeRowList

private:
    // Enabled, with a rowset without a current row that is not loaded: a detail cannot key yet.
    bool MasterNotPresentAsMaster() const;
    // The master is so.
    bool MasterNotPresent() const;
    // Steps 3 of making the data present: the master first, then the load.
    void StartLoading();
    // The cursor must be sorted on the client again: its filter or sort differs from the source's.
    bool CursorOrderDiffers(CachedCursor& cursor) const;
    // The mapped source's cursor bound when this list holds it (the last step of the selection).
    void SyncWithMappedSource();
    // The source's own positions of the slice, and its dependants'.
    void StoreOwnSlice(StateSlice& slice);
    void RestoreSliceTree(StateSlice& slice, bool own);
    // The slice taken from this source and its dependants.
    void DetachSlice(StateSlice& slice) noexcept;
    // The cursor emptied and given the ids the filter lets through, in their order, then complete.
    static void FillCursor(CachedCursor& cursor, const std::vector<double>& ids,
                           const std::function<bool(double)>& shown);
    // Marks the current cursor modified for the datamodel's transaction holder.
    void MarkCursorModified(CachedCursor& cursor);
    // The link records of the row-linking part: a link of kind 5, 6 or 7 in this source's rows
    // cache (a source without one refuses with an error), and the event of a link sent to the other
    // listeners of its table.
    void AddLinkRecord(int32_t kind, double tableId, double rowId, double linkedTableId, double linkedRowId);
    void SendLinkEvent(int32_t kind, double tableId, double rowId, int32_t cursorId, double secondTableId,
                       double secondRowId);
    // The event to every other listener of the table.
    void SendToListeners(SourceChange event);
    // Setting the current index again after the rows changed under it.
    void ResetCurrentIndex();
    // A change of rows reaches a source with a rowset whose master has a current row or is loaded.
    bool TakesRowChanges() const;
    // A key part of the row changed: the row goes to the part of its new key in the master's
    // cursor.
    void MoveRowToItsKey(double rowId);
    // The getter's order and the held getter dropped.
    void DropValueGetterSort() noexcept;
    // A changed link field of this source leads to a lookup source that gives a sort field.
    bool LinkFieldSortsThis(int32_t fieldId);

    friend class DataSourceReplace;
    friend class StateSlice;

    StateSlice* attachedSlice_ = nullptr;
    RowsetPositions slicePositions_;
    int32_t sliceStamp_ = 0;
    bool sliceEmpty_ = false;

    bool requiredMessagesBuilt_ = false;
    FieldMessageList requiredMessages_;
    bool inNotificationList_ = false;
    uint32_t listIndex_ = 0;
    bool sortingLocally_ = false;

public:
    // Where a load's records go once its reply says they are the source's virtual ones; the base
    // answers the source's own rows cache.
    virtual RowsCache* MakeVirtualRowsCache() { return rowsCache_; }
    // Whether the source splits its rows among its masters' rows on the client (a table source's
    // key relations); the base has no relations of its own.
    virtual bool LocalRelations() const noexcept { return false; }
};

// A state slice of the rowsets of a source and its dependants: each source of the tree keeps its
// rowset's positions and list stamp while it belongs to the slice. Restoring puts them back once;
// the last release detaches the slice from its source.
class DataSource::StateSlice final : public adt::InterfacedObject, public kiv::IDbRowsetState {
public:
    explicit StateSlice(DataSource& source) noexcept : source_(&source) {}
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    // Stored in the source and its dependants.
    void Attach();
    // Positions back in the source's tree (nothing when the slice is detached or the source holds
    // another one); answers the library-wide busy counter after lowering it.
    int32_t Restore() noexcept override;
    // The source went away first.
    void Detach() noexcept { source_ = nullptr; }
    // Restorable when the source itself kept consistent positions.
    bool Restorable() const noexcept { return source_ && source_->attachedSlice_ == this && !source_->notRestorable_; }
    DataSource* Source() const noexcept { return source_; }

private:
    ~StateSlice() override;

    DataSource* source_;
};

}  // namespace kivnet
