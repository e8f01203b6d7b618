/*
 * Shows a selection of rows from a table that can be switched at run time. The selection is a pair
 * of element ids, the rows linked to a record through a field, or a given list of ids. Each Select
 * method first records the choice in selection_, whose key then picks the cursor. LoadSelection
 * fills that cursor by a request, SelectRows fills it directly, and Show binds it to the rowset. A
 * table must be set before anything is selected.
 */
#include "kivnet/datasources/table/FlexibleDataSource.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/hooks/Ticks.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/datasources/keys/RelationKeys.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/ids/OwnRowList.h"
#include "kivnet/rowsets/metadata/Relation.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"

namespace kivnet {
// persist_ makes this a source that rebuilds its cursor from kept row ids, which Notify refreshes.
FlexibleDataSource::FlexibleDataSource(Datamodel& datamodel) : TableDataSource(datamodel, false) { persist_ = true; }

kiv::HRESULT FlexibleDataSource::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid != kiv::ITableRowSelector::IID) return TableDataSource::QueryInterface(iid, out);
    *out = static_cast<kiv::ITableRowSelector*>(this);
    AddRef();
    return kiv::S_OK;
}

void FlexibleDataSource::SetTable(double tableId, kiv::IDbRowset** rowset, kiv::IError** error) noexcept {
    // Setting the same table again changes nothing, so the current selection stays.
    if (tableId == TableId()) return;
    try {
        // The new table's metadata, cursor list and listener entry replace the old table's.
        if (BasedTableId() > 0) datamodel_.GetRootSharedData().notifications.Remove(this);
        // Dropped before the table id changes, so the list of the old table cannot serve the new
        // one.
        cursorList_ = nullptr;
        SetTableId(tableId);
        InitDataSource();
        rowset_->ClearRows();
        // The rowset is optional for the caller; when asked for, it comes with a reference the
        // caller must release.
        if (rowset) {
            *rowset = RowsetInterface();
            (*rowset)->AddRef();
        }
        // The selection refers to rows and links of the old table, so it must not outlive the
        // switch.
        selection_.Reset();
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// SelectionCursor dereferences cursorList_ unchecked, so the Select methods call this before they
// touch the selection; ApplySort makes its own check.
void FlexibleDataSource::RequireTable() const {
    if (!cursorList_ || !rowset_) throw adt::Exception("Таблица источника данных не задана");
}

// The cursor follows from the current selection_, so the selection must be set before this is
// called.
CachedCursor& FlexibleDataSource::SelectionCursor() {
    return *cursorList_->GetCursor(TableId(), selection_.Key(), orgUid_);
}

void FlexibleDataSource::Show(CachedCursor& cursor) {
    rowset_->BindCursor(cursor);
    state_ = DSS_BOUND;
}

// Expects selection_ to be set already. fieldValue is an optional step that adds the link value to
// the request; SelectElements passes none.
void FlexibleDataSource::LoadSelection(const CursorLoadLink& link, const FieldValueStep& fieldValue,
                                       kiv::IError** error) {
    CachedCursor& cursor = SelectionCursor();
    double version = 0;
    // Stays -1 when there is no rows cache to ask.
    int32_t session = -1;
    if (rowsCache_) rowsCache_->GetTableId(version, session);
    const bool synchronous = (datamodel_.Flags() & Datamodel::kSynchronous) != 0;
    const CursorRowsRequest::Header header{&datamodel_, session, &cursor, synchronous, TableId()};
    // Owns the request until it is sent, so an early return or an exception destroys it through
    // RequestDestroyer.
    std::unique_ptr<CursorRowsRequest, RequestDestroyer> request(new LoadCursorRowsRequest(header));
    request->SetContext({TableId(), 0, datamodel_.OwnerNodeId(), datamodel_.GetId(), orgUid_, uid_});
    request->SetOwnerContentStamp(datamodel_.OwnerContentStamp());
    request->SetLink(link);
    // The rows cache takes the records; no source, since the selection is not the source's key.
    request->SetReceiver(rowsCache_, nullptr);
    // Runs before Show, so when the value cannot be packed nothing is sent and the rowset keeps
    // the cursor it had.
    if (fieldValue && !fieldValue(*request, error)) return;
    // Bound before sending, so the rowset is already on the right cursor when the rows arrive.
    Show(cursor);
    // Sending takes the request over; it must not be touched after this.
    SendRequest(*request.release());
    // In asynchronous mode the rows may not be there yet, so syncing and sorting are not done
    // here.
    if (!synchronous) return;
    SyncRowsetWithCursor();
    ApplySort();
}

void FlexibleDataSource::SelectElements(double firstId, double secondId, kiv::IError** error) noexcept {
    try {
        RequireTable();
        // Must come before LoadSelection, which finds its cursor through the selection's key.
        selection_.SelectElements(firstId, secondId);
        LoadSelection({1, TableId(), firstId, secondId}, nullptr, error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// linkField may name a relation or a plain field of the given table. Relations are tried first, so
// an id that fits both is taken as a relation. False means the metadata did not load; an unusable
// link field throws instead.
bool FlexibleDataSource::PackLinkValue(double tableId, double rowId, int32_t linkField, CursorRowsRequest& request,
                                       kiv::IError** error) {
    NodeContentCache* cache = datamodel_.ContentCache();
    if (!cache) throw adt::Exception("Нет соединения с сервером для чтения метаданных таблицы");
    TableMetadata* metadata = new TableMetadata;
    // Gives the metadata's reference back on every way out, including the throws below.
    struct Releaser {
        TableMetadata* held;
        ~Releaser() { held->Release(); }
    } releaser{metadata};
    if (!metadata->Load(*cache, tableId, error)) return false;
    // A relation of the given table to this one: its keys name this table's fields.
    for (const Relation* relation : metadata->Relations()) {
        // The id alone is not enough: the relation must also lead to the table of this source.
        if (relation->Id() != linkField || relation->RelatedTableId() != TableId()) continue;
        adt::MemoryBuffer keys;
        WriteRelationKeyBlock(*relation, keys, rowId);
        request.SetFieldValue(keys);
        return true;
    }
    const FieldDescriptor* field = metadata->FindField(linkField);
    adt::StringBuilder text;
    // The common start of both messages below, built once with the field and table ids.
    text.Append("Поле ").AppendInt(linkField).Append(" таблицы ").AppendDouble(tableId);
    if (!field) throw adt::Exception(text.Append(" не найдено").c_str());
    // The block names the field and the value; the table travels in the link record.
    adt::MemoryBuffer value;
    // False here means that a field of this type cannot hold a record id.
    if (!WriteFieldValueBlock(field->id, field->type, rowId, value))
        throw adt::Exception(text.Append(" не может хранить идентификатор записи").c_str());
    request.SetFieldValue(value);
    return true;
}

void FlexibleDataSource::SelectLinkedRows(double tableId, double rowId, int32_t linkField,
                                          kiv::IError** error) noexcept {
    try {
        RequireTable();
        selection_.SelectLinkedRows(linkField, tableId, rowId);
        // The lambda may capture by reference because LoadSelection calls it before returning. The
        // link starts with the link field, where SelectElements puts 1.
        LoadSelection(
            {linkField, TableId(), tableId, rowId},
            [&](CursorRowsRequest& request, kiv::IError** out) {
                return PackLinkValue(tableId, rowId, linkField, request, out);
            },
            error);
    } catch (const std::exception& e) {
        SetErrorFromException(error, e);
    }
}

// Needs no request: the caller's ids go straight into the cursor, in the order given.
void FlexibleDataSource::SelectRows(const double* rowIds, int32_t count) noexcept {
    RunReported([&] {
        RequireTable();
        // The tick count and the list number together give each call a key of its own, so two
        // lists chosen within the same tick do not end up in one cursor.
        selection_.SelectRows(static_cast<uint32_t>(adt::GetTickCount()), NextRowListNumber());
        CachedCursor& cursor = SelectionCursor();
        // A null pointer or a count of 0 is allowed and shows an empty selection.
        if (rowIds)
            for (int32_t i = 0; i < count; ++i) cursor.AddRow(rowIds[i]);
        Show(cursor);
    });
}

void FlexibleDataSource::SelectRowList(kiv::IRowList* rows) noexcept {
    const OwnRowList* own = AsOwnRowList(rows);
    // A null or foreign list that is not an OwnRowList leaves the current selection as it is.
    if (!own) return;
    const std::vector<double>& ids = own->ListedRowIds();
    static_cast<kiv::ITableRowSelector*>(this)->SelectRows(ids.data(), static_cast<int32_t>(ids.size()));
}

void FlexibleDataSource::AddToCursorKey(CursorKey& key) {
    // Put in front of the base's part, so the key differs from that of a plain table source.
    key.AddString("flexible");
    TableDataSource::AddToCursorKey(key);
}

bool FlexibleDataSource::MakeCursorKey(CursorKey& key) {
    // Replaces whatever the key held. The base's key is not asked for, so the selection alone
    // decides which cursor is used.
    key.Assign(selection_.Key());
    return true;
}

void FlexibleDataSource::ApplySort() {
    if (!selection_.Selected() || !cursorList_ || !rowset_) return;
    CachedCursor& cursor = SelectionCursor();
    std::vector<double> ids;
    cursor.GetCursorRows(ids);
    // None or one row has no order to change, so the loading and rebinding below are spared.
    if (ids.size() <= 1) return;
    if (rowsCache_ && !rowsCache_->IsVirtual()) {
        std::vector<double> translated;
        rowsCache_->TranslateRowIDs(ids, translated);
        // Sorting compares field values, so the records are requested before the order is applied.
        if (!translated.empty()) rowsCache_->LoadRecords(translated, 0, RequesterOf(*this));
    }
    // Remembered by id because the row's index can change in the sort; 0 means there was no
    // current row to restore.
    const double noted = rowset_->CurrentRowId();
    // The cursor needs the order before it is sorted. If both kinds of order are set, the value
    // getters win over the field list.
    CopyOrderInto(cursor);
    // Without an order the rows keep the order they were selected in (sorting by nothing would
    // put them in id order).
    if (!ValueGetterSort().items.empty())
        rowset_->SortCursorByGetter(cursor, ValueGetter());
    else if (!SortFieldList().empty())
        rowset_->SortCursorLocally(cursor);
    // Binds the cursor again so the rowset takes up the new order; the current row can be restored
    // only after that.
    Show(cursor);
    if (noted != 0) rowset_->SetCurrentRowById(noted);
}

// The ids are saved before the base handles the event, since its rebuilding uses them. Only a
// rowset in load state 2 is read, so one in another state does not overwrite the ids kept earlier.
void FlexibleDataSource::Notify(int32_t kind, int32_t argument) {
    // A persistent source rebuilds its cursor from the ids it keeps, and the rowset never reports
    // its rows to keep (event 4): without this a rollback or a refresh would empty the selection.
    if ((kind == 5 || kind == 12) && !Disabled() && rowset_ && rowset_->LoadState() == 2)
        rowset_->GetRowIds(persistedIds_);
    TableDataSource::Notify(kind, argument);
}

// Plain assignment of the maker, so a repeated call does no harm.
void RegisterFlexibleDataSource() {
    TheDataSourceKinds().flexible = [](Datamodel& datamodel) -> std::unique_ptr<DataSource> {
        return std::make_unique<FlexibleDataSource>(datamodel);
    };
}

namespace {

// The kinds table learns the flexible kind when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterFlexibleDataSource(), true);

}  // namespace

}  // namespace kivnet
