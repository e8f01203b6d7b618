/*
 * Chooses the cached cursor whose rows a data source shows and keeps the source's state in step
 * with it. A cursor is looked up by a key made of the master's row, or a root marker, plus the
 * table id. EnsureLoaded acts on the state: a bound source is checked against its rowset, one in
 * DSS_SELECT starts a load, and a waiting one first needs its master. SyncCursorState binds or
 * re-sorts an existing cursor, while SyncRowsetWithCursor takes in the rows after a load. A source
 * can also share another source's cursors, or be filled from a ready list of row ids.
 */
#include "kivnet/datasources/cursors/DataSourceCursor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/cursors/DataSourceSorting.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/ids/OwnRowList.h"

namespace kivnet {

// The lock ends with the call, so the result is a snapshot: the thread that fills the cursor may
// change the state right after.
int32_t CursorStateOf(CachedCursor& cursor) {
    adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetState");
    return cursor.state;
}

int32_t CursorRowCount(CachedCursor& cursor) { return cursor.IsEmpty(); }

RowsCacheQueries& TheRowsCacheQueries() noexcept {
    static RowsCacheQueries queries;
    return queries;
}

void AddRootMarker(CursorKey& key) { key.AddBytes("root", 4); }

// Ties the rows to their master: a link row id of 17 puts 17 into the key, while a source without
// a master or directly under the root gets the marker. False means no key can be built yet, as
// when the master still waits for a current row or its link row id is 0.
bool DataSource::MakeCursorKey(CursorKey& key) {
    if (!master_ || master_ == datamodel_.Root()) {
        AddRootMarker(key);
        return true;
    }
    if (master_->MasterNotPresentAsMaster()) return false;
    DataSourceLinkInfo info;
    master_->GetLinkInfo(info);
    if (info.rowId == 0) return false;
    key.AddInt64(info.rowId);
    return true;
}

// Must follow MakeCursorKey on the same key. It keeps two tables under one master row from sharing
// a cursor.
void DataSource::AddToCursorKey(CursorKey& key) { key.AddInt64(basedTableId_); }

// Once the load state is 2, having no current row is a final answer and dependants need not wait
// for one.
bool DataSource::MasterNotPresentAsMaster() const {
    if (disabled_ || !rowset_) return false;
    const bool noCurrentRow = rowset_->CurrentRowIndex() < 0 || rowset_->CurrentRowId() == 0;
    return noCurrentRow && rowset_->LoadState() != 2;
}

bool DataSource::MasterNotPresent() const { return master_ && master_->MasterNotPresentAsMaster(); }

// Only looks up: null means no list, no key yet or no cursor under the key. ShowRowList is where a
// missing cursor gets created.
CachedCursor* DataSource::GetCursor() {
    if (!cursorList_) return nullptr;
    CursorKey key;
    if (!MakeCursorKey(key)) return nullptr;
    AddToCursorKey(key);
    adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
    return cursorList_->FindCursor(key);
}

// A different local filter counts as a different order, so it takes the same path as changed sort
// fields. When getter sort items are set they decide alone and the sort fields are not compared.
bool DataSource::CursorOrderDiffers(CachedCursor& cursor) const {
    const size_t size = localFilter_.Size();
    // Equal sizes are established before memcmp runs, and two empty filters skip it because their
    // data pointers may be null.
    if (cursor.filter_bytes.size() != size ||
        (size > 0 && std::memcmp(cursor.filter_bytes.data(), localFilter_.Data(), size) != 0))
        return true;
    if (!valueGetterSort_.items.empty()) return !SameGetterSort(cursor.getter_sort, valueGetterSort_);
    return !cursor.sort_fields.Equals(sortFields_);
}

void DataSource::SyncCursorState() {
    if (disabled_) {
        state_ = DSS_WAITING_PARENT;
        return;
    }
    // A persistent source keeps its own row list, so no key lookup is made that could swap the
    // list for a keyed cursor.
    if (IsPersistent()) {
        ApplyLocalSort(3, -1);
        state_ = DSS_BOUND;
        return;
    }
    if (!rowset_) return;
    // The root holds parameters, not a cursor: its sources never wait for it.
    const bool masterReady = !master_ || master_ == datamodel_.Root() || master_->state_ == DSS_BOUND;
    CachedCursor* cursor = masterReady ? GetCursor() : nullptr;
    if (cursor) {
        // A cleared cursor is still found by its key but has to be loaded again, so the next
        // EnsureLoaded starts a load.
        if (CursorStateOf(*cursor) == CachedCursor::CLEARED) {
            state_ = DSS_SELECT;
            return;
        }
        bool resort = false;
        if (CursorOrderDiffers(*cursor)) {
            if (!valueGetterSort_.items.empty()) {
                adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::SetGetterSort");
                cursor->getter_sort = valueGetterSort_;
                resort = true;
            } else if (CachedCursor::CanSortLocally(*cursor, CanShareCursor(cursor))) {
                adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::SetSortFields");
                cursor->sort_fields.entries = sortFields_;
                cursor->sort_fields.local = sortFlag_ != 0;
                resort = true;
            } else {
                cursor = nullptr;  // too large to sort here: as without a cursor
            }
        }
        if (cursor) {
            // Same cursor, same change number, a valid current row and no new order: the rowset is
            // up to date and only its stamp moves. A single mismatch, such as change number 4 in
            // the rowset and 5 in the cursor, binds again.
            if (rowset_->CursorId() == cursor->id && rowset_->BoundChangeNo() == cursor->change_no &&
                rowset_->CurrentRowIndex() >= 0 && !resort) {
                rowset_->AdvanceListStamp();
            } else {
                rowset_->BindCursor(*cursor);
                // The order was copied into the cursor above: a kind 3 would find it equal.
                if (resort) ApplyLocalSort(2, -1);
            }
            state_ = DSS_BOUND;
            return;
        }
    }
    if (!mapped_ || state_ != DSS_BOUND || mapped_->state_ != DSS_BOUND) {
        state_ = DSS_SELECT;
        rowset_->SetLoadState(1);
        return;
    }
    SyncWithMappedSource();
}

// Reached only when both sources are bound and this one found no usable cursor by key. It then
// looks for the mapped source's cursor by id in its own list, which MapToSource made the same
// list.
void DataSource::SyncWithMappedSource() {
    auto find = [this](int32_t id) -> CachedCursor* {
        if (!cursorList_ || id == 0) return nullptr;
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursorByID");
        return cursorList_->FindCursorByID(id);
    };
    const int32_t mappedId = mapped_->GetCursorId();
    if (CachedCursor* cursor = find(mappedId)) {
        if (cursor->id != rowset_->CursorId()) rowset_->BindCursor(*cursor);
        return;
    }
    SourceRowset* mappedRowset = mapped_->Rowset();
    const bool mappedLoadedBare = mappedRowset && mappedRowset->LoadState() == 2 && mappedId == 0;
    // The rows are dropped when the mapped source has loaded without a cursor while this one still
    // holds a cursor id, or when this rowset is not loaded.
    if ((mappedLoadedBare && GetCursorId() != 0) || rowset_->LoadState() != 2) {
        rowset_->ClearRows();
        return;
    }
    // Syncing may give the mapped source a cursor, so its id is read again. If there is still
    // none, the present rows stay.
    mapped_->SyncCursorState();
    if (CachedCursor* cursor = find(mapped_->GetCursorId())) rowset_->BindCursor(*cursor);
}

// Settles its own state first, because kind 9 sends the dependants back to waiting and they will
// look at this source when they load again.
void DataSource::Open() {
    if (disabled_) {
        state_ = DSS_WAITING_PARENT;
        return;
    }
    SyncCursorState();
    NotifyDependants(9, 0);
}

// Needs a rowset, which EnsureLoaded has checked. With an asynchronous load the source waits for a
// missing master row; a synchronous one goes on at once and reads the cursor straight after
// starting it.
void DataSource::StartLoading() {
    if (MasterNotPresent()) {
        master_->EnsureLoaded();
        if (!IsSynchronousLoad()) {
            state_ = DSS_WAITING_PARENT;
            rowset_->SetLoadState(1);
            return;
        }
        StartCursorLoad();
        SyncRowsetWithCursor();
        return;
    }
    StartCursorLoad();
    if (IsSynchronousLoad()) SyncRowsetWithCursor();
}

// True means the rows can be used now, and a source without a rowset has nothing to wait for. In
// an inactive datamodel it only reports the load state and starts nothing.
bool DataSource::EnsureLoaded() {
    if (!rowset_) return true;
    if (disabled_) {
        state_ = DSS_WAITING_PARENT;
        rowset_->SetLoadState(0);
        return false;
    }
    if (!datamodel_.GetActive()) return rowset_->LoadState() == 2;
    switch (state_) {
        case DSS_BOUND:
            if (mapped_) {
                try {
                    if (mapped_->GetCursorId() == 0 || mapped_->GetCursorId() != GetCursorId()) Open();
                } catch (const std::exception& e) {
                    adt::StringBuilder text;
                    text.Append("!mapped_datasource(kind=").AppendInt(mappingKind_);
                    text.Append(", mrs=").AppendInt(mapped_->Rowset() ? 1 : 0);
                    text.Append(", mcid=").AppendInt(mapped_->GetCursorId()).Append("): ").Append(e.what());
                    adt::LogWrite(adt::kLogError, text.c_str());
                    throw;
                }
            }
            if (rowset_->LoadState() != 2) SyncRowsetWithCursor();
            break;
        case DSS_SELECT: StartLoading(); break;
        default: {
            if (MasterNotPresent()) {
                master_->EnsureLoaded();
                // Loading the master may have given it a current row, so the test is repeated; if
                // not, this source keeps waiting.
                if (MasterNotPresent()) break;
            }
            CachedCursor* cursor = GetCursor();
            if (cursor && CursorStateOf(*cursor) == CachedCursor::COMPLETE) {
                // Set before Open, since SyncCursorState turns to the mapped source only if this
                // one is already bound.
                state_ = DSS_BOUND;
                Open();
            } else if (mapped_) {
                mapped_->Open();
                mapped_->EnsureLoaded();
            } else {
                StartLoading();
            }
            break;
        }
    }
    return rowset_->LoadState() == 2;
}

void DataSource::SyncRowsetWithCursor() {
    if (!rowset_) return;
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (!cursor || CursorStateOf(*cursor) == CachedCursor::CLEARED) {
        rowset_->ClearRows();
        rowset_->SetLoadState(1);
        state_ = DSS_SELECT;
        return;
    }
    rowset_->SyncWithCursor(*cursor);
    const bool loaded = rowset_->LoadState() == 2;
    if (loaded && CursorRowCount(*cursor) == 0) {
        rowset_->TakePreferredIndex();
        return;
    }
    if (loaded) ApplyLocalSort(3, -1);
    // The remembered row is selected once and forgotten only when found: if row 42 has not arrived
    // yet, 42 is kept for a later call.
    if (rowset_->CurrentRowIndex() < 0 && rememberedRowId_ > 0 && rowset_->RowIndexOf(rememberedRowId_) >= 0) {
        rowset_->SetCurrentRowById(rememberedRowId_);
        rememberedRowId_ = 0;
    }
    if (rowset_->LoadState() == 2 && rowset_->CurrentRowIndex() < 0) rowset_->TakePreferredIndex();
}

// Makes this source a view of another one. The source is loaded first so that its state, rows and
// current row are worth copying; from then on both use the same cursor list and rows cache.
void DataSource::MapToSource(DataSource& source) {
    mapped_ = &source;
    mappingKind_ = 1;
    source.EnsureLoaded();
    if (!source.GetCurrentCachedCursor()) {
        source.Open();
        source.EnsureLoaded();
    }
    source.WaitCurrentCursor(0, 0);
    state_ = source.state_;
    cursorList_ = source.cursorList_;
    rowsCache_ = source.rowsCache_;
    if (rowset_ && source.rowset_) {
        rowset_->CopyRowsFrom(*source.rowset_);
        if (const double current = source.rowset_->CurrentRowId(); current != 0) rowset_->SetCurrentRowById(current);
    }
    // Sort fields carry the uid of their source, so the copied ones are renamed to this source's
    // uid or they would not match here.
    TakeSortFields(source.sortFields_, source.uid_, uid_);
    settings_.defaultSort = source.settings_.defaultSort;
    RenameSortUid(settings_.defaultSort, source.uid_, uid_);
    if (localFilterActive_)
        if (CachedCursor* cursor = GetCurrentCachedCursor()) cursor->ClearFilter();
    const std::vector<DataSource*> dependants = dependants_;
    for (DataSource* dependant : dependants) dependant->Notify(0, 0);
}

void DataSource::SetReplacement(DataSource& source) {
    replacement_ = &source;
    MapToSource(source);
}

void DataSource::TakeRowList(const std::vector<double>& rows, int32_t rowIndex,
                             const std::function<bool(double)>& deletedElsewhere) {
    if (!rowset_ || !cursorList_) return;
    CachedCursor* cursor = cursorList_->GetUniqueCursor(privateKeyNumber_);
    persistedIds_.clear();
    // Kept ids are recorded in the same pass that fills the cursor: with 5, 7, 9 and 7 deleted
    // elsewhere, both hold 5, 9. Notify later refills the cursor from this record.
    FillCursor(*cursor, rows, [this, &deletedElsewhere](double id) {
        if (deletedElsewhere && deletedElsewhere(id)) return false;
        persistedIds_.push_back(id);
        return true;
    });
    rowset_->BindCursor(*cursor);
    if (rowIndex >= 0)
        rowset_->SetCurrentRowIndex(rowIndex);
    else
        rowset_->TakePreferredIndex();
    rowset_->SaveCurrentRowPosition();
    sortFields_.clear();
    settings_.defaultSort.clear();
    state_ = DSS_BOUND;
    persist_ = true;
    NotifyDependants(0, 0);
}

// The cursor stays LOADING while rows go in and is completed last, so EnsureLoaded does not take a
// half-filled one as COMPLETE.
void DataSource::FillCursor(CachedCursor& cursor, const std::vector<double>& ids,
                            const std::function<bool(double)>& shown) {
    cursor.Clear(CachedCursor::LOADING, false);
    for (const double id : ids)
        if (shown(id)) cursor.AddRow(id);
    cursor.SetComplete();
}

bool DataSource::ShowRowList(kiv::IRowList* list, int32_t index) {
    if (!rowset_ || !cursorList_) return false;
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (!cursor) {
        CursorKey key;
        if (!MakeCursorKey(key)) return false;
        AddToCursorKey(key);
        cursor = cursorList_->GetCursor(datamodel_.OwnerNodeId(), key, uid_);
    }
    std::vector<double> ids;
    bool sameTable = false;
    if (const OwnRowList* own = AsOwnRowList(list)) {
        ids = own->ListedRowIds();
        sameTable = own->ListedTableId() == basedTableId_;
    } else if (list) {
        const int32_t count = list->GetCount();
        ids.resize(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) list->GetID(i, ids[static_cast<size_t>(i)]);
    }
    // Ids from a list of the same table are all taken. From other lists only rows with cached
    // content are shown: of 3 and 8 with only 8 cached, 8 remains. A null list gives an empty,
    // complete cursor.
    FillCursor(*cursor, ids, [this, sameTable](double id) { return sameTable || IsRowContentCached(id); });
    rowset_->BindCursor(*cursor);
    state_ = DSS_BOUND;
    rowset_->SetCurrentRowIndex(index);
    rowset_->SaveCurrentRowPosition();
    modified_ = false;
    NotifyDependants(0, 0);
    return true;
}

bool DataSource::IsRowContentCached(double rowId) {
    const RowsCacheQueries& q = TheRowsCacheQueries();
    return rowsCache_ && q.hasContent && q.hasContent(*rowsCache_, rowId);
}

// With a given source only its cache is tried. Otherwise the own cache comes first, then the whole
// datamodel tree, until one copy succeeds.
bool DataSource::FindRowInCaches(double rowId, DataSource* from) {
    const RowsCacheQueries& q = TheRowsCacheQueries();
    if (!rowsCache_ || !q.copyRow) return false;
    if (from) return from->rowsCache_ && q.copyRow(*rowsCache_, *from->rowsCache_, rowId);
    if (IsRowContentCached(rowId)) return true;
    // The tree from its top datamodel down: the first real cache of the table that has the row.
    std::vector<Datamodel*> pending{datamodel_.GetTop()};
    while (!pending.empty()) {
        Datamodel* model = pending.back();
        pending.pop_back();
        for (const auto& source : model->DataSources()) {
            RowsCache* cache = source->rowsCache_;
            // Sources mapped to each other share one cache, so the pointer test avoids searching
            // the own cache again.
            if (source.get() == this || source->disabled_ || !cache || cache == rowsCache_) continue;
            if (source->basedTableId_ != basedTableId_ || (q.isVirtual && q.isVirtual(*cache))) continue;
            if (q.hasContent(*cache, rowId) && q.copyRow(*rowsCache_, *cache, rowId)) return true;
        }
        // Children are pushed last to first, so the stack hands out child 0 first and finishes its
        // subtree before child 1.
        for (int32_t i = model->GetChildCount() - 1; i >= 0; --i) {
            kiv::IDatamodel* child = nullptr;
            model->GetChild(i, &child);
            if (!child) continue;
            pending.push_back(static_cast<Datamodel*>(child));
            child->Release();  // the parent keeps it
        }
    }
    return false;
}

}  // namespace kivnet
