// The rows a data source shows the host: the ordered row ids copied from the source's current
// cached cursor, the current row with the positions the host asked for, the loading state and the
// IDbRowset part through which grids, forms and modules read them. Row contents stay in the
// source's rows cache; a row handed out is a RowShell over a row of that cache.
//
// The rowset is a part of its data source: its references count on the source's (and so on the
// datamodel's), and the source deletes it. It is used on one thread at a time and has no lock of its
// own; the cursor's rows are read under the cursor mutex, where the receiving thread fills them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kivnet/adt/containers/PositionIndex.h"
#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/rowsets/ids/RowEntryList.h"
#include "kivnet/rowsets/rows/SourceRowset.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class CachedCursor;
class DataSource;
class RowIDSet;
class Row;
class RowsCache;

class Rowset : public adt::InterfacedObjectPart, public kiv::IDbRowset, public SourceRowset {
public:
    // A position the host asked for; a NaN row id means no row.
    struct Position {
        int32_t index = 0;
        double row_id = std::numeric_limits<double>::quiet_NaN();
    };

    // State 2 for the root source (uid -1), else 0; no rows, no current row.
    explicit Rowset(DataSource& source);
    ~Rowset() override;

    // The source's answer: its sorting, group-action and linking parts, else the datamodel's.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    // References count on the source, and so on its datamodel.
    uint32_t AddRef() noexcept override { return InterfacedObjectPart::AddRef(); }
    uint32_t Release() noexcept override { return InterfacedObjectPart::Release(); }

    // The host's interface.
    int32_t GetUID() noexcept override;
    int32_t GetParentUID() noexcept override;
    void GetTableID(double& tableId) noexcept override;
    int32_t GetState() noexcept override;
    int32_t GetCacheCount() noexcept override;
    int32_t GetChangeNo() noexcept override;
    void GetCursorInfo(int32_t& cursorId, int32_t& removalCount) noexcept override;
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override;
    bool IsReadOnly() noexcept override;
    bool GetProperty(int32_t kind) noexcept override;
    int32_t GetCursorID() noexcept override { return cursor_id; }
    int32_t GetCursorRowCount() noexcept override;
    int32_t GetRowCount() noexcept override;
    bool GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    bool GetCurrentRow(kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    void AppendRow(kiv::IDbRow** row, kiv::TRowInfo* info, kiv::IError** error, double id,
                   int32_t mode) noexcept override;
    void DeleteRow(int32_t index, kiv::IError** error) noexcept override;
    void Refresh(int32_t kind) noexcept override;
    void SetCurrentRow(int32_t index, kiv::IError** error) noexcept override;
    void SetCurrentRowByID(double id, kiv::IError** error) noexcept override;
    void GetCurrentRowInfo(kiv::TRowInfo& info) noexcept override;
    int32_t CreateRowList(kiv::IRowList** list) noexcept override;
    int32_t IndexOf(double id) noexcept override;
    int32_t GetAccessMask() noexcept override;
    void SetDataProvider(kiv::IRowsetDataProvider* provider) noexcept override;
    int32_t GetChildCount() noexcept override;
    void GetChild(int32_t index, kiv::IDbRowset** rowset) noexcept override;
    int32_t GetRecordMode() noexcept override;
    bool CanDeleteRow(int32_t index, kiv::IError** error) noexcept override;
    void CreateRowKey(kiv::IDbRowKey** key) noexcept override;
    int32_t IndexOfKey(kiv::IDbRowKey* key, int32_t startIndex) noexcept override;
    int32_t GetLinkKind() noexcept override;
    bool GetRowsetMap(kiv::IDbRowsetMap** map) noexcept override;
    void CopySettingsFrom(kiv::IDbRowset* other) noexcept override;
    void GetStateSlice(kiv::IDbRowsetState** slice) noexcept override;
    void GetIdentificator(std::string& text) noexcept override;
    void Clear() noexcept override;
    void AddRowFromCache(double id, kiv::IDbRowset* from, kiv::IError** error) noexcept override;
    void RemoveRowAt(int32_t index) noexcept override;
    bool LoadAsync() noexcept override;
    void PrefetchLinkedRecords(int32_t fieldId) noexcept override;
    void Disable() noexcept override;
    bool RemoveRow(kiv::IDbRow* row) noexcept override;
    bool IncludeRow(kiv::IDbRow* row) noexcept override;
    void DeleteAllRows(kiv::IError** error) noexcept override;
    int32_t IsolateCache() noexcept override;
    int32_t GetCacheChangeNo() noexcept override;
    void PackRows(kiv::IRowList* list, kiv::TRowsetPackRecordParams* params, std::vector<uint8_t>& bytes,
                  kiv::IGetPackedRowsCallback* callback, kiv::IError** error) noexcept override;
    bool IsFailed() noexcept override;
    void GetErrorText(std::string& text, std::string& details) noexcept override;
    void ReplaceSource(kiv::IDbRowset* other, bool flag, kiv::IError** error) noexcept override;
    void RefreshIfChanged() noexcept override;
    uint32_t GetLastRequestTime() noexcept override { return lastRequestTime; }
    void GetDescription(std::string& description) noexcept override;
    bool HasStateSlice() noexcept override;
    void ReleaseRowBlobs(double id) noexcept override;
    void GetMessages(std::string& text) noexcept override;
    bool CanAppendRowWithID(double id) noexcept override;
    void WaitLoaded(uint32_t milliseconds) noexcept override;
    bool GetParamList(kiv::IParamList** params) noexcept override;
    void NotifyChanged() noexcept override;
    int32_t TryGetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept override;
    void SetFilter(const std::vector<uint8_t>& bytes) noexcept override;
    void ClearFilter() noexcept override;
    void SetLocalFilter(kiv::IRowIDArray* ids, const std::vector<uint8_t>& bytes,
                        kiv::ILocalDataFilterHost* host) noexcept override;
    bool GetLocalFilter(std::vector<uint8_t>& bytes, kiv::ILocalDataFilterHost*& host) noexcept override;
    void ClearFilterAndReset() noexcept override;
    void CreateRowIDArray(kiv::IRowIDArray** array) noexcept override;
    void DetachFilterHost(kiv::ILocalDataFilterHost* host) noexcept override;
    void EnableFilter(bool enabled) noexcept override;
    void GetProfile(kiv::TDMProfDatasource& profile) noexcept override;
    void GetSourceText(std::string& text) noexcept override;
    int32_t GetSourceType() noexcept override;
    void GetTableFilterData(std::vector<uint8_t>& bytes) noexcept override;
    void GetParamsData(std::vector<uint8_t>& bytes) noexcept override;
    bool GetConfigFlag() noexcept override { return false; }
    int32_t GetFetchLimit() noexcept override { return -1; }
    void SetFetchLimit(int32_t limit) noexcept override;
    int32_t GetOrgUID() noexcept override;
    bool IsCursorStale() noexcept override;
    int32_t GetKeyCursorID() noexcept override;
    bool GetServerRequestState(std::vector<uint8_t>& state) noexcept override;
    void SetSilent(bool on) noexcept override { silent = on; }
    bool GetRowForEdit(double id, kiv::IDbRow** row, kiv::IError** error) noexcept override;
    bool IsModified() noexcept override;
    void GetBlobValueDescriptor(kiv::IRowList* list, std::vector<uint8_t>& bytes, kiv::IGetPackedRowsCallback* progress,
                                kiv::IError** error) noexcept override;
    void NewRowID(double& id, kiv::IError** error) noexcept override;
    void GetCursor(kiv::IDbCursor** cursor, void* unused) noexcept override;
    void Invalidate() noexcept override;
    int32_t GetCurrentIndex() noexcept override;
    void ClearBlobCache() noexcept override;
    void IncludeField(int32_t fieldId, bool include) noexcept override;
    bool HasField(int32_t fieldId) noexcept override;
    void GetSqlText(double value, int32_t first, int32_t second, std::string& text, int32_t third) noexcept override;
    int32_t GetDatamodelID() noexcept override;
    void GetCursorState(int32_t& cursorId, int32_t& clearCount) noexcept override;
    bool IsKept() noexcept override { return kept; }
    void Keep() noexcept override;
    int32_t GetRowChangeState(int32_t index) noexcept override;
    int32_t GetDefaultExecutionType() noexcept override;
    void SetDefaultExecutionType(int32_t type) noexcept override;
    int32_t GetExecutionType() noexcept override;
    void SetExecutionType(int32_t type) noexcept override;

    // What the source asks of its rowset.
    kiv::IDbRowset* RowsetInterface() noexcept override { return this; }
    double CurrentRowId() override;
    bool SetCurrentRowById(double rowId) override;
    void GetRowIds(std::vector<double>& ids) override;
    int32_t CursorId() override { return cursor_id; }
    // Rows were added or removed by hand.
    bool HandEdited() const noexcept { return hand_edited; }
    void InvalidateRows() override;
    void AdvanceListStamp() override { ++id_list_change_no; }
    void AppendDebugText(adt::StringBuilder& text, int32_t indent) override;
    int32_t LoadState() override { return state; }
    bool SyncWithCursor(CachedCursor& cursor) override;
    void ClearRows() override;
    bool KeepPositions(RowsetPositions& positions) override;
    void RestorePositions(const RowsetPositions& positions) override;
    void SortCursorLocally(CachedCursor& cursor) override;
    void SortCursorByGetter(CachedCursor& cursor, kiv::ISortValueGetter* getter) override;
    void PlaceCursorRow(CachedCursor& cursor, int32_t index, kiv::ISortValueGetter* getter) override;
    void CustomMoveRow(int32_t toIndex, int32_t fromIndex, kiv::IError** error) override;
    void SetLoadState(int32_t newState) override { SetState(newState); }
    void BindCursor(CachedCursor& cursor) override { AssignCursor(cursor, false); }
    int32_t BoundChangeNo() override { return cursor_change_no; }
    int32_t RowCount() override { return rows.Count(); }
    int32_t CurrentRowIndex() override { return current_row_index; }
    void SetCurrentRowIndex(int32_t index) override;
    void TakePreferredIndex() override;
    int32_t RowIndexOf(double rowId) override { return IndexOf(rowId); }
    void RemoveRowId(double rowId) override { RemoveRowID(rowId); }
    bool ReplaceRowId(double oldId, double newId) override;
    void RowChanged(double rowId) override { RefreshFromCursor(nullptr, rowId); }
    void SaveCurrentRowPosition() override { SaveCurrentPosition(); }
    void CopyRowsFrom(SourceRowset& other) override;
    void ShowOnlyRow(double rowId) override;
    int32_t ListStamp() override { return id_list_change_no; }
    void SetListStamp(int32_t stamp) override { id_list_change_no = stamp; }

    // Changes of rows.
    // The ids of a row list of this library deleted after the server's check: the allowed ones,
    // the blocking row made current, the list keeping the rows that stayed.
    void DeleteRows(kiv::IRowList* list, kiv::IError** error) noexcept override;
    // Command 35 (a virtual source allows every id): the allowed ids, the first row that may not
    // be deleted (0: none), the server's message and detail as the error.
    void CheckRowsDeletable(const std::vector<double>& ids, std::vector<double>& allowed, double& blocking,
                            kiv::IError** error);
    // The tracked files of those rows removed: false, with the ids whose files could be removed
    // and the texts, when a file is still in use.
    bool CheckEditedFiles(const std::vector<double>& ids, std::vector<double>& removable, std::string& message,
                          std::string& detail);
    bool CheckEditedFilesError(const std::vector<double>& ids, std::vector<double>& removable, kiv::IError** error);
    // The manual order: every row's order value 10, 20, 30 … silently.
    void RenumberSortField(int32_t column);
    // The index of a new row and its order value set silently; -1 appends.
    int32_t PlaceNewRow(Row& row, int32_t mode);
    void MoveToIndex(int32_t index);

    // Loading and binding.
    // The source makes the rowset loaded. With report set an exception goes to the asynchronous
    // error list with the rowset's description; else it passes to the caller.
    void EnsureLoaded(bool report);
    void SetState(int32_t newState);
    void AssignCursor(CachedCursor& cursor, bool keepOrder);
    void StoreToCursor(CachedCursor& cursor);
    void RefreshFromCursor(CachedCursor* cursor, double rowId);
    void RemoveRowID(double rowId);
    void CopyFrom(const Rowset& other);

    // The current row.
    void GoToRow(int32_t index);
    void SetCurrentIndex(int32_t index);
    void TakePreferredIndex(int32_t& index) noexcept;
    // Nil without a current row.
    const RowEntry* GetCurrentRowItem() const noexcept;
    bool SavePosition(int32_t index);
    void SaveCurrentPosition();
    bool RestorePosition(const Position& position);
    void RestoreCurrentRow();

    // Loading windows of row contents.
    void CollectRowsToLoad(int32_t index, std::vector<double>& ids);
    // For the row lookups: up to 110 ids not yet in the set, forward from the index (marked
    // requested) then backward (not marked); loaded when an entry was newly marked.
    void CollectRowsForLookup(int32_t index, std::vector<double>& ids, RowIDSet& idSet);
    void LoadAllRowContents();

    // Diagnostics.
    void Dump(adt::StringBuilder& text, const char* prefix) const;
    void Describe(adt::StringBuilder& text);
    void AppendUidText(adt::StringBuilder& text) const;

    DataSource& Source() const noexcept { return *source; }
    const RowEntryList& Rows() const noexcept { return rows; }
    RowEntryList& Rows() noexcept { return rows; }
    const Position& SavedPosition() const noexcept { return saved_position; }
    const Position& SeenPosition() const noexcept { return seen_position; }
    int32_t CurrentIndex() const noexcept { return current_row_index; }
    int32_t PreferredIndex() const noexcept { return preferred_row_index; }
    int32_t IdListChangeNo() const noexcept { return id_list_change_no; }
    int32_t RemovalCount() const noexcept { return removal_count; }
    bool Silent() const noexcept { return silent; }
    void SetRequestNo(uint32_t number) noexcept { requestNo = number; }
    // Set at every state change.
    adt::Event& LoadedEvent() noexcept { return loaded_event; }

private:
    // The table kinds (2, and 8 when scripted) keep execution types and a fetch limit.
    bool IsTableSource() noexcept;
    bool ValidIndex(int32_t index) const noexcept { return index >= 0 && index < rows.Count(); }
    // The position restored after a move to state 2.
    void RestoreAfterLoad();
    void Notify(int32_t kind);
    void SetCursorId(int32_t id);
    void CopyCursorFacts(CachedCursor& cursor);
    // The rows cache's loads, which do nothing on a virtual cache.
    bool CacheLoadable(RowsCache* cache) const noexcept;
    void LoadRecords(RowsCache& cache, const std::vector<double>& ids);
    // The access counted and written to the request log.
    void LogRowAccess();
    // Steps 1 and 2 of reading a row: the access counted and logged, the cursor waited for.
    void BeginRowAccess(int32_t index, uint32_t waitMs);
    bool HandOut(RowsCache& cache, int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info);
    void CheckIndexMap();
    // The row id at a position of the list, for its index; none (NaN) past its end.
    auto IdAt() const noexcept {
        return [this](uint32_t at) {
            return at < static_cast<uint32_t>(rows.Count()) ? rows[static_cast<int32_t>(at)].row_id
                                                             : std::numeric_limits<double>::quiet_NaN();
        };
    }
    void TakeCursorChangeNo(CachedCursor& cursor);
    // The server's check names the row deletable; its error goes to the caller.
    bool ServerAllows(double id, kiv::IError** error);
    // The metadata asks for the server's check of deletions.
    bool ServerChecksDeletes() const;
    // The deleted entries gone in one pass, each deletion told in order.
    void RemoveDeletedRows(const std::vector<double>& ids);
    // The order value of the row at the index: false without the row; isNull as the row says.
    bool ReadOrderValue(int32_t index, int32_t column, double& value, bool& isNull);
    // The same, a null value renumbering the rows first.
    bool OrderValue(int32_t index, int32_t column, double& value);
    // Between the rows at first and first + 1; only one of them there: its value and the offset.
    double ValueBetween(int32_t first, int32_t column, double aboveOnlyFirst, double belowOnlySecond);
    // The source's current cursor waited for while the source or its parent is not bound.
    void WaitForSourceCursor();
    // The rows cache of the dependant directory that follows the link field into the table; nil
    // without one.
    RowsCache* DirectoryRowsCache(int32_t linkFieldId, double tableId);

    DataSource* source;
    bool silent = false;
    int32_t state;
    int32_t current_row_index = -1;
    int32_t preferred_row_index = -1;
    int32_t id_list_change_no = 0;
    int32_t cursor_id = 0;
    DataSource* cursor_owner;
    bool kept = false;
    int32_t cursor_change_no = 0;
    int32_t cursor_content_loaded = 0;
    int32_t removal_count = 0;
    int32_t cursor_row_count = 0;
    int32_t lastUpdateChengeNo = 0;
    uint32_t lastRequestTime = 0;
    adt::Event loaded_event;
    uint32_t requestNo = 0;
    RowEntryList rows;
    Position saved_position;
    Position seen_position;
    bool hand_edited = false;

    // The last index of each id, built on demand for the list of one change number.
    // Positions of the list by row id, built once for a version of the list.
    adt::PositionIndex index_map_;
    int32_t index_map_change_no_ = 0;
    bool index_map_built_ = false;
};

}  // namespace kivnet
