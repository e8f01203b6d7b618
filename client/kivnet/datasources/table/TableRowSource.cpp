/*
 * Passes what the rows of a rows cache ask for or report on to the table data source that owns
 * this object as a member. The rowset, rows cache, cursor list and content cache are fetched from
 * the source on each call, so a replaced one is picked up at once. Where one is absent, the call
 * answers null, false, 0 or default values, or does nothing.
 */
#include "kivnet/datasources/table/TableRowSource.h"

#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/table/DirectoryRowResolver.h"
#include "kivnet/datasources/table/TableDataSource.h"
#include "kivnet/diagnostics/RequestInspector.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/session/Session.h"

namespace kivnet {

// Counted on the source, since this object lives inside it: whoever holds the row access keeps the
// whole source alive.
uint32_t TableRowSource::AddRef() noexcept { return source_.AddRef(); }

uint32_t TableRowSource::Release() noexcept { return source_.Release(); }

bool TableRowSource::IsVirtualSource() { return source_.VirtualSource(); }

bool TableRowSource::InTransaction() { return source_.GetDatamodel().InTransaction(); }

BlobValueList* TableRowSource::RowBlobValues() {
    RowsCache* cache = source_.GetRowsCache();
    return cache ? cache->BlobValues() : nullptr;
}

// Row changes are recorded through this same object, and only while the source has a rows cache.
RowChangeRecorder* TableRowSource::RowChanges() { return source_.GetRowsCache() ? this : nullptr; }

bool TableRowSource::IsRowInCachedCursors(double rowId) {
    CachedCursorList* list = source_.CursorList();
    return list && list->HoldsRow(rowId);
}

double TableRowSource::CurrentRowId() { return source_.Rowset() ? source_.Rowset()->CurrentRowId() : 0; }

void TableRowSource::RefreshAfterRowChange(int32_t kind, int32_t fieldId) { source_.Notify(kind, fieldId); }

double TableRowSource::RowTableId() { return source_.BasedTableId(); }

// The source's own rowset takes the new id before the event goes out, so listeners that look at it
// find the row under its new key. For row 7 getting key 12, the event carries rowId 7 and newRowId
// 12.
void TableRowSource::ChangeRowKey(double rowId, double key) {
    if (source_.Rowset()) source_.Rowset()->ReplaceRowId(rowId, key);
    SourceChange event;
    event.kind = SourceChange::kIdReplaced;
    event.tableId = source_.BasedTableId();
    event.rowId = rowId;
    event.newRowId = key;
    source_.GetDatamodel().GetRootSharedData().notifications.Send(event, &source_);
}

void TableRowSource::AdvanceRowsetChangeNumber() {
    if (source_.Rowset()) source_.Rowset()->AdvanceListStamp();
}

void TableRowSource::AppendDescription(adt::StringBuilder& text) { source_.AppendDescription(text); }

int32_t TableRowSource::CalculateColumn(int32_t index, Row& row) { return source_.CalculateColumn(index, row); }

const RowLoginValues& TableRowSource::LoginValues() {
    NodeContentCache* cache = source_.GetDatamodel().ContentCache();
    login_ = cache ? cache->GetLoginValues() : RowLoginValues{};
    // Set after the assignment above, which overwrites the whole structure. The returned reference
    // is to a member, so the next call changes the values a caller still holds.
    login_.effectiveUserId = EffectiveUserId();
    return login_;
}

std::unique_ptr<LinkPathResolver> TableRowSource::CreateDirectoryRowResolver(const ValuePath& path) {
    return std::make_unique<DirectoryRowResolver>(source_, path);
}

void TableRowSource::ReportToInspector(double value, const std::string& text) {
    TheRequestInspector().AddWarning(source_.BasedTableId(), value, text);
}

void TableRowSource::AddModifiedRow(Row& row, int32_t fieldId, int32_t attachMode) {
    if (RowsCache* cache = source_.GetRowsCache())
        cache->AddModifiedRow(source_.GetDatamodel(), row, fieldId, source_, attachMode);
}

void TableRowSource::ChangePrimaryKey(Row& row, int32_t fieldId) {
    if (RowsCache* cache = source_.GetRowsCache())
        cache->ChangePrimaryKey(source_.GetDatamodel(), row, fieldId, source_);
}

}  // namespace kivnet
