/*
 * Carries changes and refresh requests between data sources and turns them into cursor updates and
 * new states. RefreshCursor decides by kind whether a cursor is dropped, reloaded or kept, and can
 * record a dated reason when it keeps one. Notify runs down from a master to its dependants, while
 * OnDataChanged and OnRowsDeleted take row changes and send events through the root's shared data,
 * which OnNotification applies to a rowset. Invalidating a source sets its state and load state 1
 * before its dependants are told; the rows themselves come with a later load.
 */
#include "kivnet/datasources/cursors/DataSourceEvents.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace kivnet {
namespace {

LocalTimeStamp SystemLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    // The remainder keeps just the part within the current second: 12345678 ms leaves 678.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,           parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     static_cast<int32_t>(ms)};
}

std::string CursorDump(CachedCursor* cursor) {
    if (!cursor) return {};
    adt::StringBuilder text;
    cursor->Dump(text);
    return text.c_str();
}

// A sort field with uid 0 belongs to no particular source and matches on the field id alone.
bool IsSortField(const SortFields& fields, int32_t uid, int32_t fieldId) {
    for (const kiv::TSortFieldInfo& field : fields)
        if (field.field_id == fieldId && (field.uid == uid || field.uid == 0)) return true;
    return false;
}

}  // namespace

// Returned by reference so the clock can be replaced, for instance by a fixed time that makes the
// reason texts repeatable. ResetRefreshReasonClock puts the system clock back.
std::function<LocalTimeStamp()>& RefreshReasonClock() noexcept {
    static std::function<LocalTimeStamp()> clock = &SystemLocalTime;
    return clock;
}

void ResetRefreshReasonClock() { RefreshReasonClock() = &SystemLocalTime; }

std::string RefreshReasonDate(const LocalTimeStamp& t) {
    // "%02.2d" as the stored texts have it: the precision alone pads with zeros.
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.2d%c%.2d%c%.4d", t.day, '-', t.month, '-', t.year);
    // The time is left out only if all four parts are 0. Otherwise it is written at offset n, over
    // the date's terminating zero: day 7, month 3 at 9:05:02 and 40 ms starts with "07-03-" and
    // ends with " 09:05:02.040".
    if (t.hour != 0 || t.minute != 0 || t.second != 0 || t.millisecond != 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %.2d:%.2d:%.2d.%.3d", t.hour, t.minute,
                      t.second, t.millisecond);
    return text;
}

std::string DatasourceRefreshReason(int32_t kind, const char* reason) {
    return RefreshReasonDate(RefreshReasonClock()()) + " DatasourceRefreshFailed(" + std::to_string(kind) +
           "): " + reason;
}

std::string DatamodelRefreshReason(const char* reason) {
    return RefreshReasonDate(RefreshReasonClock()()) + " DatamodelRefreshFailed: " + reason;
}

void DataSource::AddRefreshReason(int32_t kind, const char* reason, CachedCursor* cursor) {
    AddRefreshText(DatasourceRefreshReason(kind, reason) + CursorDump(cursor));
}

void DataSource::NotifyDependants(int32_t kind, int32_t argument) {
    // A source may leave the tree while it is told; the ones listed now are told.
    const std::vector<DataSource*> dependants = dependants_;
    for (DataSource* dependant : dependants) dependant->Notify(kind, argument);
    const std::vector<DataSource*> listeners = listeners_;
    for (DataSource* listener : listeners) listener->Notify(kind, argument);
}

// The event is taken by value, so the table id is filled in on a copy and callers need not set it.
void DataSource::SendToListeners(SourceChange event) {
    event.tableId = basedTableId_;
    datamodel_.GetRootSharedData().notifications.Send(event, this);
}

void DataSource::MarkCursorModified(CachedCursor& cursor) {
    cursor.SetModified(datamodel_.GetTransactionOwnerId(), CheckCustomMoveRow());
}

// The order of the tests matters: kinds 6, 3 and 2 are settled before the persistent and master
// rules apply. Depth is 0 for the outer call and grows for dependants, so that only the outer
// source loads at the end.
void DataSource::RefreshCursor(int32_t kind, int32_t depth) {
    if (disabled_) {
        AddRefreshReason(kind, " datasource disabled", nullptr);
        return;
    }
    if (kind == 6) {
        Open();
        AddRefreshReason(kind, " simple reselect cursor", nullptr);
        return;
    }
    if (kind == 4) {
        if (allCursorRefresh_) {
            // From here on the request is handled as kind 1, so the modified cursor test of kind 4
            // is skipped, and under a master the rows cache is cleared by orgUid_.
            kind = 1;
        } else if (CachedCursor* cursor = GetCurrentCachedCursor(); cursor && cursor->modified) {
            AddRefreshReason(kind, " current cursor is modified", cursor);
            return;
        }
    }
    if (kind == 3) {
        ReleaseBlobValues();
        datamodel_.InvalidateTableRows(basedTableId_);
        return;
    }
    // A source with dependants passes kind 2 on and leaves its own cursor alone. Each dependant is
    // first refreshed itself with kind 1, then hands kind 2 further down.
    if (kind == 2 && !dependants_.empty()) {
        const std::vector<DataSource*> dependants = dependants_;
        for (DataSource* dependant : dependants) {
            dependant->RefreshCursor(1, depth + 1);
            dependant->RefreshCursor(2, depth + 1);
        }
        return;
    }
    // These rows come from a stored id list and not from a keyed cursor, so it is enough to
    // invalidate them in place.
    if (IsPersistent() && (kind == 0 || kind == 1 || kind == 4 || kind == 5)) {
        if (rowset_) rowset_->InvalidateRows();
        return;
    }
    if (master_) {
        if (kind == 0 || kind == 5) {
            if (allCursorRefresh_ && cursorList_) cursorList_->ClearRowsCache(orgUid_, true, nullptr, 0);
            if (cursorList_ && GetCursorId() != 0) cursorList_->ClearRowsCache(GetCursorId(), false, nullptr);
        } else if (kind == 1) {
            if (cursorList_) cursorList_->ClearRowsCache(orgUid_, true, nullptr, 0);
        } else if (kind == 4) {
            // Reloading makes sense only when the master's side is settled: it has no rowset, no
            // current row, or is fully loaded. While it is still loading with a current row, just
            // a reason is recorded.
            if (!master_->rowset_ || master_->rowset_->CurrentRowId() == 0 || master_->rowset_->LoadState() == 2) {
                state_ = DSS_SELECT;
                if (rowset_) rowset_->SetLoadState(1);
                NotifyDependants(0, 0);
                ReloadCursor();
                if (IsSynchronousLoad()) SyncRowsetWithCursor();
                return;
            }
            AddRefreshReason(kind, " how dosnot need request", nullptr);
            return;
        } else {
            AddRefreshReason(kind, " how dosnot need request", nullptr);
            return;
        }
    }
    if (mapped_) mapped_->RefreshCursor(kind, depth);
    // Changes not yet saved must survive a refresh. If the current cursor is missing or
    // unmodified, the one found by key is tested too, and a modified one ends the refresh. Kind 5
    // goes ahead regardless.
    if (!isVirtual_ && kind != 5) {
        CachedCursor* cursor = GetCurrentCachedCursor();
        if (!cursor || !cursor->modified) cursor = GetCursor();
        if (cursor && cursor->modified) {
            AddRefreshReason(kind, " !is_virtual current cursor is modified", cursor);
            return;
        }
    }
    ReleaseBlobValues();
    state_ = DSS_SELECT;
    if (rowset_) rowset_->SetLoadState(1);
    NotifyDependants(0, 0);
    // Dependants were only marked above; they load when they are asked for their rows.
    if (depth == 0) EnsureLoaded();
}

void DataSource::Notify(int32_t kind, int32_t argument) {
    if (disabled_) return;
    switch (kind) {
        case 0:
        case 9:
            // Nothing is set again if the source already waits with load state 1. Persistent and
            // mapped sources keep their state, because their rows do not follow the master's key.
            // The message still goes on as kind 9.
            if (!(state_ == DSS_WAITING_PARENT && rowset_ && rowset_->LoadState() == 1) && !IsPersistent() &&
                !mapped_) {
                state_ = DSS_WAITING_PARENT;
                if (rowset_) rowset_->SetLoadState(1);
            }
            NotifyDependants(9, 0);
            return;
        case 1:
        case 13: {
            ++eventCounter_;
            CachedCursor* cursor = GetCurrentCachedCursor();
            if (cursor) MarkCursorModified(*cursor);
            // The sort runs before the event goes out, so receivers that sync with this cursor
            // find the row in its new place.
            if (IsSortField(sortFields_, uid_, argument) || LinkFieldSortsThis(argument))
                ApplyLocalSort(kind == 1 ? 0 : 4, -1);
            SourceChange event;
            event.kind = SourceChange::kContentChanged;
            event.rowId = rowset_ ? rowset_->CurrentRowId() : 0;
            event.fieldId = argument;
            event.cursorId = cursor ? cursor->id : 0;
            SendToListeners(event);
            NotifyDependants(0, argument);
            return;
        }
        case 2: ++eventCounter_; return;
        case 3:
        case 6:
            if (kind == 6) ApplyLocalSort(0, -1);
            NotifyDependants(0, 0);
            return;
        case 4:
            eventCounter_ = 0;
            // Takes the present rows as the new baseline; kinds 5 and 12 refill the cursor from
            // it. After rows 5, 9 and an added 11, the baseline becomes 5, 9, 11.
            if (IsPersistent() && rowset_) rowset_->GetRowIds(persistedIds_);
            return;
        case 5:
        case 12: {
            if (kind == 5) ReleaseBlobValues();
            CachedCursor* cursor = GetCurrentCachedCursor();
            if (IsPersistent()) {
                if (cursor) {
                    cursor->Clear(CachedCursor::LOADING, false);
                    for (const double id : persistedIds_) cursor->AddRow(id);
                    cursor->SetComplete();
                    rowset_->BindCursor(*cursor);
                }
                state_ = DSS_BOUND;
                return;
            }
            if (mapped_) {
                // The whole chain of mapped sources is marked, since selecting again here would
                // otherwise find the old cursor still bound further along.
                for (DataSource* source = this; source; source = source->mapped_) {
                    source->state_ = DSS_SELECT;
                    if (source->rowset_) source->rowset_->SetLoadState(1);
                }
                return;
            }
            // A modified cursor is kept with its rows, and the dump is added to the reason to show
            // what held it back.
            if (cursor && cursor->modified) {
                AddRefreshText(DatamodelRefreshReason(" rowset cursor is modified") + CursorDump(cursor));
                return;
            }
            state_ = DSS_SELECT;
            if (rowset_) rowset_->SetLoadState(1);
            return;
        }
        case 7:
        case 8:
            if (kind == 7) ++eventCounter_;
            if (CachedCursor* cursor = GetCurrentCachedCursor()) MarkCursorModified(*cursor);
            NotifyDependants(0, 0);
            return;
        case 10:
            if (CachedCursor* cursor = GetCurrentCachedCursor(); cursor && rowset_) {
                rowset_->SyncWithCursor(*cursor);
                if (rowset_->RowCount() == 0) rowset_->TakePreferredIndex();
            }
            return;
        default: return;
    }
}

// Kinds 4, 5 and 8 are handled first because they need no current cursor. The others require that
// the master's side can take rows; the result tells whether the change was taken up.
bool DataSource::OnDataChanged(int32_t kind, double rowId, int32_t rowIndex) {
    if (disabled_) return false;
    if (kind == 4) {
        if (settings_.reloadAllCursors) {
            if (cursorList_) cursorList_->ClearRowsCache(orgUid_, false, nullptr, 0);
            ReleaseBlobValues();
            state_ = DSS_SELECT;
            if (rowset_) rowset_->SetLoadState(1);
            NotifyDependants(0, 0);
        } else if (settings_.clearBlobValues) {
            ReleaseBlobValues();
        }
        return true;
    }
    if (kind == 5) {
        state_ = DSS_SELECT;
        if (rowset_) rowset_->SetLoadState(1);
        return true;
    }
    if (kind == 8) return OnRowsDeleted({rowId});
    if (!TakesRowChanges()) return false;
    SourceChange event;
    event.rowId = rowId;
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (!cursor) {
        // Without a cursor the new row is still announced. The event then has cursor id 0, which
        // no receiver takes for its own, so virtual sources ignore it.
        if (kind == 7) {
            event.kind = SourceChange::kRowAppended;
            SendToListeners(event);
        } else if (kind == 11 && isVirtual_) {
            rowset_->RemoveRowId(rowId);
        }
        return false;
    }
    event.cursorId = cursor->id;
    switch (kind) {
        case 7:
            cursor->InsertRow(rowId, rowIndex);
            event.kind = SourceChange::kRowAppended;
            SendToListeners(event);
            return true;
        case 11:
            if (isVirtual_) rowset_->RemoveRowId(rowId);
            return true;
        case 14:
            cursor->AddRow(rowId);
            rowset_->SyncWithCursor(*cursor);
            return true;
        default: return false;
    }
}

// A master with no current row that is still loading may yet pick another row, so row changes are
// refused until it has a row or load state 2.
bool DataSource::TakesRowChanges() const {
    if (!rowset_) return false;
    return !master_ || !master_->rowset_ || master_->rowset_->CurrentRowId() != 0 || master_->rowset_->LoadState() == 2;
}

// Rows leave the cursor before the events go out, so a receiver that syncs on them does not bring
// the rows back. A virtual source stops there and announces nothing. The others send one event per
// id in a single batch, then open again if there was a cursor.
bool DataSource::OnRowsDeleted(const std::vector<double>& rowIds) {
    if (disabled_ || !TakesRowChanges()) return false;
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (cursor) cursor->RemoveRows(rowIds);
    if (isVirtual_) return cursor != nullptr;
    std::vector<SourceChange> events(rowIds.size());
    for (size_t i = 0; i < rowIds.size(); ++i) {
        events[i].kind = SourceChange::kRowGone;
        events[i].tableId = basedTableId_;
        events[i].rowId = rowIds[i];
        events[i].cursorId = cursor ? cursor->id : 0;
    }
    datamodel_.GetRootSharedData().notifications.Send(events, this);
    if (cursor) Open();
    return cursor != nullptr;
}

void DataSource::MoveRowToItsKey(double rowId) {
    CachedCursor* cursor = GetCurrentCachedCursor();
    KeyRecord key;
    if (!cursor || !RowKeyOf(rowId, key)) return;
    // The row now belongs to another master row: it leaves this part of the master's cursor.
    if (cursor->UpadateRowPosition(key, rowId)) rowset_->SyncWithCursor(*cursor);
}

// Index 0 is already the first row, so the preferred position is only asked for when another
// index, or none, is current.
void DataSource::ResetCurrentIndex() {
    if (!rowset_ || rowset_->CurrentRowIndex() == 0) return;
    rowset_->TakePreferredIndex();
}

void DataSource::OnNotification(const SourceChange& event) {
    if (disabled_ || !rowset_) return;
    // Id 0 stands for no cursor, so two sources without one are not mistaken for sharing it.
    const bool ownCursor = event.cursorId != 0 && event.cursorId == GetCursorId();
    switch (event.kind) {
        case SourceChange::kContentChanged: {
            if (ownCursor && event.fieldId != 0 && HasKeyPart(event.fieldId)) MoveRowToItsKey(event.rowId);
            // Only sources on another cursor sort here, as the sender has already sorted its own.
            // If the row is at index 3, just that position is passed on; a row not listed here
            // leads to a general sort with -1.
            if (!ownCursor && event.fieldId != 0 && IsSortField(sortFields_, uid_, event.fieldId)) {
                const int32_t index = rowset_->RowIndexOf(event.rowId);
                if (index >= 0)
                    ApplyLocalSort(1, index);
                else
                    ApplyLocalSort(0, -1);
            }
            rowset_->RowChanged(event.rowId);
            // Dependants hang on the current row, so a change to another row does not concern
            // them.
            if (rowset_->CurrentRowId() == event.rowId) NotifyDependants(0, 0);
            return;
        }
        case SourceChange::kRowAppended: {
            if (isVirtual_ && !ownCursor) return;
            if (!cursorList_) {
                adt::StringBuilder text;
                text.Append("cached_cursors == 0, uid: ").AppendInt(uid_).AppendChar('(').AppendInt(orgUid_);
                text.Append("), form: ").AppendDouble(datamodel_.OwnerNodeId());
                adt::LogWrite(adt::kLogError, text.c_str());
                return;
            }
            if (CachedCursor* cursor = GetCurrentCachedCursor()) rowset_->SyncWithCursor(*cursor);
            if (rowset_->RowCount() == 0) rowset_->TakePreferredIndex();
            return;
        }
        case SourceChange::kRowGone:
            if (isVirtual_ && !ownCursor) return;
            rowset_->RemoveRowId(event.rowId);
            NotifyDependants(0, 0);
            return;
        case SourceChange::kIdReplaced: rowset_->ReplaceRowId(event.rowId, event.newRowId); return;
        case SourceChange::kRowsReordered:
            if (ownCursor)
                if (CachedCursor* cursor = GetCurrentCachedCursor()) rowset_->SyncWithCursor(*cursor);
            return;
        default: break;
    }
    // Event kinds without a case above end here and concern only sources with link 2. The event
    // must name the master's present link row, by table and row id, or the row belongs under a
    // different master row.
    if (GetLink() != 2 || !master_) return;
    DataSourceLinkInfo info;
    master_->GetLinkInfo(info);
    if (info.tableId != event.secondTableId || info.rowId != event.secondRowId) return;
    if (CachedCursor* cursor = GetCurrentCachedCursor()) {
        // Noted before the sync, because afterwards an empty rowset may already have its first
        // row. A rowset that had rows keeps its position.
        const bool wasEmpty = rowset_->RowCount() == 0;
        rowset_->SyncWithCursor(*cursor);
        if (wasEmpty) ResetCurrentIndex();
        return;
    }
    if (!cursorList_) return;
    CursorKey key;
    if (!MakeCursorKey(key)) return;
    AddToCursorKey(key);
    // The first row under this master row has no cursor yet, so one is created under the normal
    // key, where later lookups will find it.
    CachedCursor* cursor = cursorList_->GetCursor(datamodel_.OwnerNodeId(), key, uid_);
    cursor->AddRow(event.rowId);
    rowset_->BindCursor(*cursor);
    ResetCurrentIndex();
}

void DataSource::OnSourceChange(const SourceChange& event) { OnNotification(event); }

}  // namespace kivnet
