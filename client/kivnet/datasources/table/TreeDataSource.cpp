/*
 * Keeps one row, the root, as the whole content of a table source. The host sets the root with a
 * row and its rowset, or the rowset reports a moved current row; the root id and the rows cache
 * together then give the key of the one-row cursor. OpenCursor finds or builds that cursor and
 * binds it to the rowset, so both have to be set before it runs.
 */
#include "kivnet/datasources/table/TreeDataSource.h"

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/cursors/CursorKey.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivnet {

TreeDataSource::TreeDataSource(Datamodel& datamodel) : TableDataSource(datamodel, false) {}

void TreeDataSource::SetRootFromRowset(kiv::IDbRowset* rowset) noexcept {
    // For a rowset that is not the library's own the cast gives null; SetRootRow then returns
    // before the id 0 is used.
    auto* own = dynamic_cast<kivnet::Rowset*>(rowset);
    SetRootRow(own ? own->CurrentRowId() : 0, rowset);
}

void TreeDataSource::SetRootRow(double rowId, kiv::IDbRowset* rowset) noexcept {
    auto* own = dynamic_cast<kivnet::Rowset*>(rowset);
    if (!own) return;
    RowsCache* cache = own->Source().GetRowsCache();
    if (!cache) return;
    try {
        // MakeCursorKey looks the root up in this cache and drops a root it does not find, so the
        // cache is replaced before the cursor opens.
        rowsCache_ = cache;
        rootRowId_ = rowId;
        OpenCursor();
        NotifyDependants(0, 0);
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
    }
}

void TreeDataSource::Notify(int32_t kind, int32_t argument) {
    if (kind != 3) return TableDataSource::Notify(kind, argument);
    if (!rowset_) return;
    const int32_t index = rowset_->CurrentRowIndex();
    // Without a valid current row the old root stays.
    if (index < 0 || index >= rowset_->RowCount()) return;
    const double id = rowset_->CurrentRowId();
    // A notice about the row that is already the root stops here, so dependants are not refreshed
    // for nothing.
    if (id == rootRowId_) return;
    rootRowId_ = id;
    TableDataSource::Notify(3, argument);
}

bool TreeDataSource::MakeCursorKey(CursorKey& key) {
    if (rootRowId_ == 0) return false;
    if (!rowsCache_ || !rowsCache_->GetRow(rootRowId_)) {
        rootRowId_ = 0;
        return false;
    }
    key.AddInt64(rootRowId_);
    key.AddString("TreeDataSource");
    key.AddInt(static_cast<int32_t>(UniqueNumber()));
    return true;
}

void TreeDataSource::OpenCursor() {
    if (!rowset_) return;
    CursorKey key;
    // Without a cursor list or a key the rowset is emptied, yet the source still counts as bound.
    if (!cursorList_ || !MakeCursorKey(key)) {
        rowset_->ClearRows();
        state_ = DSS_BOUND;
        return;
    }
    CachedCursor* cursor = nullptr;
    {
        // Finding and filling share one hold of the mutex, so no other holder meets a half-filled
        // cursor.
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
        cursor = cursorList_->FindCursor(key);
        // A cleared cursor is filled again like a missing one; any other is bound as it was found.
        if (!cursor || cursor->state == CachedCursor::CLEARED) {
            cursor = cursorList_->GetCursor(TableId(), key, orgUid_);
            cursor->Clear(CachedCursor::COMPLETE, false);
            cursor->AddRow(rootRowId_);
            cursor->SetComplete();
        }
    }
    rowset_->BindCursor(*cursor);
    // The rowset tells this source of a moved current row (kind 3), which keeps the root.
    rowset_->TakePreferredIndex();
    state_ = DSS_BOUND;
}

std::unique_ptr<DataSource> TreeDataSource::CreateEmptyCopy() { return std::make_unique<TreeDataSource>(datamodel_); }

void TreeDataSource::OnStoreStateSlice() {
    keptRootRowId_ = rootRowId_;
    keptRowsCache_ = rowsCache_;
    // The slice puts the tree back through its root, not through the rowset's positions.
    notRestorable_ = true;
}

void TreeDataSource::RestoreStateSlice() {
    // With no kept rows cache the present root is left alone.
    if (!keptRowsCache_) return;
    rowsCache_ = keptRowsCache_;
    rootRowId_ = keptRootRowId_;
    OpenCursor();
    NotifyDependants(0, 0);
}

void RegisterTreeDataSource() {
    TheDataSourceKinds().tree = [](Datamodel& datamodel) -> std::unique_ptr<DataSource> {
        return std::make_unique<TreeDataSource>(datamodel);
    };
}

namespace {

// The kinds table learns the tree kind when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterTreeDataSource(), true);

}  // namespace

}  // namespace kivnet
