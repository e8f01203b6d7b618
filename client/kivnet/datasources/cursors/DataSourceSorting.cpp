/*
 * Keeps the order of a data source's rows, either as a list of sort fields or as the kinds of a
 * value getter, and carries it to the source's cursor. ApplySort reopens the source after the
 * order has changed and returns to the row that was current. ApplyLocalSort copies the order into
 * the current cursor under the cached-cursor mutex, then has the rowset sort the cursor or place
 * one row, and puts the old order back when nothing ran. A manual order lets single rows be moved
 * and tells the listeners. GuardSort turns failures into the caller's error object.
 */
#include "kivnet/datasources/cursors/DataSourceSorting.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivnet {
namespace {

constexpr int32_t kDirectorySource = 3;
constexpr int32_t kVariantField = 11;

// A failure while the order is applied goes to the error; a standard exception that is not the
// library's is logged after the label first, when one is given.
template <class F>
void GuardSort(kiv::IError** error, const char* label, F f) noexcept {
    // std::bad_alloc derives from std::exception, so its handler has to come first; adt::Exception
    // is caught ahead of std::exception so that it is not logged here. f must throw nothing else,
    // as another type would leave this noexcept function and terminate the program.
    try {
        f();
    } catch (const std::bad_alloc&) {
        SetOutOfMemoryError(error);
    } catch (const adt::Exception& e) {
        SetErrorFromException(error, e);
    } catch (const std::exception& e) {
        if (label) adt::WriteLogMessage(3, std::string(label) + e.what());
        SetErrorFromException(error, e);
    }
}

int32_t FindEntry(const SortFields& fields, int32_t uid, int32_t fieldId) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].uid == uid && fields[i].field_id == fieldId) return static_cast<int32_t>(i);
    return -1;
}

// Two empty filters are equal without a call of memcmp, whose pointers must be valid even for
// length zero. ApplyLocalSort calls this with the cached-cursor mutex held.
bool SameFilter(const CachedCursor& cursor, const adt::MemoryBuffer& filter) {
    const size_t size = filter.Size();
    return cursor.filter_bytes.size() == size &&
           (size == 0 || std::memcmp(cursor.filter_bytes.data(), filter.Data(), size) == 0);
}

// The order of the cursor: sort fields and getter kinds, for putting back a sort that did not run.
struct CursorOrder {
    CachedCursor::SortFields fields;
    CachedCursor::GetterSort getter;
    // The cursor's change_no before the sort; another value afterwards shows that the sort ran.
    int32_t changeNo = 0;
};

}  // namespace

// The position of an item counts: kinds 1, 2 and kinds 2, 1 are different orders even with equal
// directions, since the first kind decides before the second.
bool SameGetterSort(const CachedCursor::GetterSort& a, const CachedCursor::GetterSort& b) noexcept {
    if (a.word != b.word || a.items.size() != b.items.size()) return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].kind != b.items[i].kind || a.items[i].ascending != b.items[i].ascending) return false;
    return true;
}

bool FieldNeedsLocalSort(DataSource& holder, int32_t fieldId) {
    auto* metadata = dynamic_cast<RowsetMetadata*>(holder.Metadata());
    if (!metadata) return false;
    int32_t index = -1;
    metadata->IndexOfFieldID(fieldId, index);
    // The metadata's own mark comes first: a field it does not mark gives false, whatever its type
    // or calc_kind.
    if (index < 0 || !metadata->NeedsLocalSort(index)) return false;
    const FieldDescriptor* field = metadata->FindField(fieldId);
    if (!field) return true;  // its column cannot be resolved
    return field->type == kVariantField || field->calc_kind != 0 || !field->client_calculated ||
           holder.NeedsLocalSort();
}

// ---------------------------------------------------------------------------------------------
// Which fields sort the source

bool DataSource::CanSortByField(int32_t uid, int32_t fieldId) {
    // A uid of 0 stands for this source.
    DataSource* holder = uid == 0 ? this : datamodel_.FindDataSourceByUid(uid);
    if (!holder) return false;
    // The field is looked up only when the holder has metadata; without it the check rests on the
    // sources alone.
    if (kiv::IDbRowsetMetadata* metadata = holder->Metadata()) {
        int32_t index = -1;
        metadata->IndexOfFieldID(fieldId, index);
        if (index < 0) return false;
    }
    // A field of another source sorts this one only through lookups that lead here.
    for (DataSource* walk = holder; walk && walk != this; walk = walk->master_)
        if (walk->GetSourceType() != kDirectorySource) return false;
    return true;
}

// Entries that can no longer sort drop out and the rest keep their order: of A, B, C with B
// refused, A, C remain. The settings themselves are not changed, so a later rebuild can take B in
// again.
void DataSource::RebuildSortFields() {
    sortFields_.clear();
    sortFlag_ = 0;
    for (const kiv::TSortFieldInfo& entry : settings_.defaultSort)
        if (CanSortByField(entry.uid, entry.field_id)) sortFields_.push_back(entry);
}

// ---------------------------------------------------------------------------------------------
// The sorting part

int32_t DataSource::GetSortFieldCount() noexcept { return static_cast<int32_t>(sortFields_.size()); }

// For an index out of range, field is left untouched.
bool DataSource::GetSortField(int32_t index, kiv::TSortFieldInfo& field) noexcept {
    if (index < 0 || index >= GetSortFieldCount()) return false;
    field = sortFields_[static_cast<size_t>(index)];
    return true;
}

// The field list is replaced as a whole or not at all: entries are checked and collected in a
// local list, which is assigned once all have passed. The result turns true after ApplySort, so an
// exception while applying gives false with the new list already in place.
bool DataSource::SetSort(const kiv::TSortFieldInfo* items, int32_t count, kiv::IError** error) noexcept {
    bool result = false;
    GuardSort(error, "DataSource::SetSort: ", [&] {
        if (count <= 0) {
            SetDefaultSort(error);
            result = true;
            return;
        }
        settings_.manualOrderActive = false;
        if (!items) return;
        SortFields list;
        bool local = false;
        for (int32_t i = 0; i < count; ++i) {
            kiv::TSortFieldInfo entry = items[i];
            if (!CanSortByField(entry.uid, entry.field_id)) return;  // the old order stays
            // CanCustomSort compares an entry with uid_ and FindEntry compares uids as they are
            // stored, so the short form 0 gives way to the real uid.
            if (entry.uid == 0) entry.uid = uid_;
            DataSource* holder = entry.uid == uid_ ? this : datamodel_.FindDataSourceByUid(entry.uid);
            // One such field is enough to mark the whole order as local; CopyOrderInto hands the
            // mark to the cursor together with the list.
            if (holder && FieldNeedsLocalSort(*holder, entry.field_id)) local = true;
            list.push_back(entry);
        }
        sortFields_ = std::move(list);
        sortFlag_ = local ? 1 : 0;
        // The getter's kinds go with the getter: left alone they would order the rows by nothing.
        DropValueGetterSort();
        ApplySort();
        result = true;
    });
    return result;
}

void DataSource::SetDefaultSort(kiv::IError** error) noexcept {
    GuardSort(error, "DataSource::SetDefaultSort: ", [&] {
        // The getter's kinds have to go, because CopyOrderInto and ApplyLocalSort prefer them to
        // sort fields whenever there are some.
        DropValueGetterSort();
        settings_.manualOrderActive = settings_.defaultOrderManual;
        RebuildSortFields();
        ApplySort();
    });
}

bool DataSource::AddSortField(int32_t uid, int32_t fieldId, bool ascending, kiv::IError** error) noexcept {
    bool result = false;
    GuardSort(error, nullptr, [&] {
        if (!CanSortByField(uid, fieldId)) return;
        sortFields_.push_back({uid, fieldId, ascending});
        // Set before the order is applied: if ApplySort fails, the field stays in the list, the
        // result is still true and the error tells of the failure.
        result = true;
        ApplySort();
    });
    return result;
}

bool DataSource::RemoveSortField(int32_t uid, int32_t fieldId, kiv::IError** error) noexcept {
    const int32_t index = FindEntry(sortFields_, uid, fieldId);
    if (index < 0) return false;
    sortFields_.erase(sortFields_.begin() + index);
    // Removing the last entry brings the default order back, which may contain the very field just
    // removed.
    if (sortFields_.empty()) {
        SetDefaultSort(error);
        return true;
    }
    GuardSort(error, nullptr, [&] { ApplySort(); });
    return true;
}

bool DataSource::ToggleSortDirection(int32_t uid, int32_t fieldId, kiv::IError** error) noexcept {
    const int32_t index = FindEntry(sortFields_, uid, fieldId);
    if (index < 0) return false;
    kiv::TSortFieldInfo& entry = sortFields_[static_cast<size_t>(index)];
    entry.ascending = !entry.ascending;
    GuardSort(error, nullptr, [&] { ApplySort(); });
    return true;
}

int32_t DataSource::IndexOfSortField(int32_t uid, int32_t fieldId) noexcept {
    return FindEntry(sortFields_, uid, fieldId);
}

// Sorts nothing; it sets the flag CanCustomSort asks for. SetSort with fields clears it again, and
// SetDefaultSort resets it from the settings.
void DataSource::MarkSortAsCustom() noexcept { settings_.manualOrderActive = true; }

// ---------------------------------------------------------------------------------------------
// The value getter's order

void DataSource::DropValueGetterSort() noexcept {
    // The kinds and the getter are dropped together, as the kinds mean nothing without the getter
    // that supplies their values.
    valueGetterSort_ = {};
    valueGetter_ = kiv::ComPtr<kiv::ISortValueGetter>();
}

void DataSource::ClearValueGetterSort() noexcept { DropValueGetterSort(); }

// Builds the getter's order without applying it, which SortByValueGetter does afterwards. A getter
// other than the kept one starts a new list. A negative kind or a null getter instead goes to
// SetDefaultSort, which applies the default order at once.
void DataSource::AddValueGetterSort(int32_t kind, bool ascending, kiv::ISortValueGetter* getter,
                                    kiv::IError** error) noexcept {
    GuardSort(error, nullptr, [&] {
        if (getter != valueGetter_.Get()) DropValueGetterSort();
        if (kind < 0 || !getter) {
            SetDefaultSort(error);
            return;
        }
        if (getter != valueGetter_.Get()) valueGetter_ = kiv::ComPtr<kiv::ISortValueGetter>(getter);
        // The getter's address is the identity of the order, so SameGetterSort tells apart equal
        // kinds that come from different getters.
        const auto identity = reinterpret_cast<uintptr_t>(getter);
        if (valueGetterSort_.word != identity) {
            valueGetterSort_.items.clear();
            valueGetterSort_.word = identity;
        }
        bool found = false;
        // A kind already listed keeps its place and only takes the new direction: adding 4
        // ascending, 7 ascending and then 4 descending gives 4 descending, 7 ascending.
        for (CachedCursor::GetterSort::Item& item : valueGetterSort_.items) {
            if (item.kind != kind) continue;
            item.ascending = ascending;
            found = true;
        }
        if (!found) valueGetterSort_.items.push_back({kind, ascending});
        // The two orders exclude each other, so the sort fields go once the getter has a kind.
        sortFields_.clear();
        sortFlag_ = 0;
    });
}

void DataSource::SortByValueGetter(int32_t kind, bool ascending, kiv::ISortValueGetter* getter, bool add,
                                   kiv::IError** error) noexcept {
    // With add, further kinds of the same getter join the list; otherwise the list starts afresh.
    if (!add || getter != valueGetter_.Get()) DropValueGetterSort();
    AddValueGetterSort(kind, ascending, getter, error);
    GuardSort(error, nullptr, [&] { ApplySort(); });
}

// ascending is written only when the result is true.
bool DataSource::GetValueGetterSortDirection(kiv::ISortValueGetter* getter, int32_t kind, bool& ascending) noexcept {
    if (!getter || getter != valueGetter_.Get() || valueGetterSort_.word != reinterpret_cast<uintptr_t>(getter))
        return false;
    for (const CachedCursor::GetterSort::Item& item : valueGetterSort_.items) {
        if (item.kind != kind) continue;
        ascending = item.ascending;
        return true;
    }
    return false;
}

bool DataSource::IsSortValueGetter(kiv::ISortValueGetter* getter) noexcept {
    return getter != nullptr && getter == valueGetter_.Get();
}

void DataSource::SetLocalSortEnabled(bool enabled, kiv::IError** error) noexcept {
    localSortEnabled_ = enabled;
    // The sort that was put off is made up for as a whole sort; kind 2 is not among the kinds the
    // flag holds back.
    if (sortPending_) GuardSort(error, nullptr, [&] { ApplyLocalSort(2, -1); });
}

// ---------------------------------------------------------------------------------------------
// Applying the order

void DataSource::ApplySort() {
    if (disabled_) return;
    rememberedRowId_ = 0;
    // Read before Open, which may change the current row. An id of 0 means there is no row to
    // return to.
    const double noted = rowset_ ? rowset_->CurrentRowId() : 0;
    Open();
    if (!rowset_ || noted == 0) return;
    if (rowset_->CurrentRowIndex() < 0 && rowset_->LoadState() != 2)
        rememberedRowId_ = noted;  // the rowset returns to it once loaded
    else
        rowset_->SetCurrentRowById(noted);
}

// Gives the cursor exactly one of the two orders and empties the other, so that nothing of an
// earlier order is left in it. The lock covers the whole change, since other code reads these
// fields under the same mutex.
void DataSource::CopyOrderInto(CachedCursor& cursor) {
    adt::MutexLock hold(CachedCursorMutex(), "DataSource::ApplyLocalSort");
    if (!valueGetterSort_.items.empty()) {
        cursor.getter_sort = valueGetterSort_;
        cursor.sort_fields.entries.clear();
        cursor.sort_fields.local = false;
    } else {
        cursor.sort_fields.entries = sortFields_;
        cursor.sort_fields.local = sortFlag_ != 0;
        cursor.getter_sort = {};
    }
}

// The kind decides how much is done: 0 places the current row, 1 the row at rowIndex, 2 and 4 sort
// the whole cursor, and 3 does so only if the order or the filter differs. With sort fields, 0 and
// 1 also become a whole sort when the cursor has another order or filter, because one row can only
// be placed among rows already in order.
void DataSource::ApplyLocalSort(int32_t kind, int32_t rowIndex) {
    if (disabled_ || !rowset_ || sortingLocally_) return;
    const bool byGetter = !valueGetterSort_.items.empty();
    if (sortFields_.empty() && !byGetter) return;
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (!cursor) return;
    const bool oneRow = kind == 0 || kind == 1 || kind == 4;
    if (!localSortEnabled_ && oneRow) {
        sortPending_ = true;
        return;
    }
    // The row of a postponed call was not kept. If kind 1 for row 5 was put off, the next call
    // that gets here sorts the whole cursor, whatever its own kind.
    if (sortPending_) kind = 2;
    CursorOrder before;
    bool whole = true;
    {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetState");
        // Returns before sortPending_ is reset, so a postponed sort stays pending while the cursor
        // is cleared.
        if (cursor->state == CachedCursor::CLEARED) return;
        const bool sameFilter = SameFilter(*cursor, localFilter_);
        if (byGetter) {
            if (kind == 3 && sameFilter && SameGetterSort(cursor->getter_sort, valueGetterSort_)) return;
            whole = kind != 0 && kind != 1;
        } else if (sameFilter && cursor->sort_fields.Equals(sortFields_)) {
            if (kind == 3) return;
            whole = kind == 2 || kind == 4;
        }
        before = {cursor->sort_fields, cursor->getter_sort, cursor->change_no};
    }
    sortPending_ = false;
    // Kind 0 ignores rowIndex and takes the rowset's current row; a negative index leaves nothing
    // to place.
    const int32_t moving = kind == 0 ? rowset_->CurrentRowIndex() : rowIndex;
    if (!whole && moving < 0) return;
    // Only a whole sort by fields depends on CanSortLocally; placing one row and sorting by the
    // getter go ahead without it.
    if (whole && !byGetter && !CachedCursor::CanSortLocally(*cursor, CanShareCursor(cursor))) return;
    const double noted = rowset_->CurrentRowId();
    // The order is written before the sort, because the rowset's calls are given the cursor and
    // not the list; this is why the old order was saved above.
    CopyOrderInto(*cursor);
    // The rowset's binding asks for this sort again while it follows the new order; that nested
    // call does nothing.
    struct Sorting {
        bool& flag;
        explicit Sorting(bool& on) noexcept : flag(on) { flag = true; }
        ~Sorting() { flag = false; }
    } sorting(sortingLocally_);
    // Takes the mutex itself. Both uses come after the lock inside the try block has been
    // released.
    const auto restore = [&] {
        adt::MutexLock hold(CachedCursorMutex(), "DataSource::ApplyLocalSort");
        cursor->sort_fields = before.fields;
        cursor->getter_sort = before.getter;
    };
    bool sorted = false;
    try {
        kiv::ISortValueGetter* getter = byGetter ? valueGetter_.Get() : nullptr;
        if (!whole)
            rowset_->PlaceCursorRow(*cursor, moving, getter);
        else if (byGetter)
            rowset_->SortCursorByGetter(*cursor, getter);
        else
            rowset_->SortCursorLocally(*cursor);
        adt::MutexLock hold(CachedCursorMutex(), "DataSource::ApplyLocalSort");
        // Whether the sort ran is read from the change number: 7 before and still 7 now means it
        // did not.
        sorted = cursor->change_no != before.changeNo;
    } catch (...) {
        restore();
        throw;
    }
    // A sort that did not run (cancelled, no rows cache) leaves the cursor's order as it was.
    if (!sorted) return restore();
    // The rowset has to follow the reordered cursor first; then the current row is found by its
    // id, as its index may have changed.
    rowset_->SyncWithCursor(*cursor);
    if (noted != 0) rowset_->SetCurrentRowById(noted);
}

// ---------------------------------------------------------------------------------------------
// The manual order

bool DataSource::CanCustomSort() noexcept {
    // A second sort field or a field of another source rules the manual order out, and so does a
    // field type other than 1 and 2.
    if (!settings_.manualOrderActive || sortFields_.size() != 1) return false;
    const kiv::TSortFieldInfo& entry = sortFields_.front();
    if (entry.uid != uid_ || !metadata_) return false;
    int32_t index = -1;
    metadata_->IndexOfFieldID(entry.field_id, index);
    if (index < 0) return false;
    const int32_t type = metadata_->GetFieldType(index);
    return type == 1 || type == 2;
}

int32_t DataSource::CheckCustomMoveRow() {
    // 0 needs both a rows cache and a source that is not virtual; otherwise the customMove setting
    // chooses between 2 and 1.
    if (rowsCache_ && !isVirtual_) return 0;
    return settings_.customMove ? 2 : 1;
}

void DataSource::CustomMoveRow(int32_t fromIndex, int32_t toIndex, kiv::IError** error) noexcept {
    GuardSort(error, nullptr, [&] {
        if (!CanCustomSort())
            adt::WriteLogMessage(3, "ПОЛЬЗОВАТЕЛЬСКАЯ СОРТИРОВКА: !CanCustomSort()(uid: " + std::to_string(uid_) + ")");
        if (!rowset_) return;
        CachedCursor* cursor = GetCurrentCachedCursor();
        // With no current cursor the source is opened and its load waited for, then the cursor is
        // asked for once more.
        if (!cursor) {
            Open();
            WaitCurrentCursor(0, 0);
            cursor = GetCurrentCachedCursor();
            if (!cursor) return;
        }
        // The indices count rows in the source's order, so a cursor sorted differently is brought
        // into that order before the move. A getter's order is left as it is.
        if (valueGetterSort_.items.empty() && CursorOrderDiffers(*cursor)) ApplyLocalSort(2, -1);
        // The rowset takes the target index first, the reverse of this method's parameters.
        rowset_->CustomMoveRow(toIndex, fromIndex, error);
        SourceChange event;
        event.kind = SourceChange::kRowsReordered;
        // Read after the move, so the listeners get the row that is current now.
        event.rowId = rowset_->CurrentRowId();
        event.cursorId = cursor->id;
        SendToListeners(event);
    });
}

// A changed link field of this source leads to a lookup source whose fields sort it.
bool DataSource::LinkFieldSortsThis(int32_t fieldId) {
    for (DataSource* lookup : dependants_) {
        if (lookup->GetLink() != fieldId) continue;
        if (lookup->GetSourceType() != kDirectorySource) continue;
        // An entry counts if it names the lookup itself or a source below it, since a new link
        // value changes the rows reached through both.
        for (const kiv::TSortFieldInfo& entry : sortFields_)
            if (entry.uid == lookup->uid_ || lookup->HasDescendant(entry.uid)) return true;
    }
    return false;
}

}  // namespace kivnet
