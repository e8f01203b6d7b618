/*
 * Keeps ordered lists of row ids with their loading state, local filter and parts by key, all
 * guarded by one mutex. While a cursor loads privately, new ids gather in pending_rows and readers
 * keep the old rows until SetComplete publishes the new ones; otherwise ids go straight to rows. A
 * part lists the ids of one key, and AddPartialCursor can bind another cursor to it, after which
 * Clear, BeginLoading and SetComplete on the master reach the bound cursor too. Changes to the
 * rows take a fresh number from a shared counter, by which a change can be noticed. Public methods
 * call one another with the mutex held, so it must allow the same thread to lock it again.
 */
#include "kivnet/rowsets/cursors/CachedCursor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/logs/LogWriter.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/ids/RowIDArray.h"

namespace kivnet {
namespace {

// The state all cursors share; every field is touched under the mutex only.
struct CursorGlobals {
    adt::NamedMutex mutex;
    uint32_t changeCounter = 0;
    adt::List deferred;
};

adt::StaticObject<CursorGlobals> g_cursors(adt::StaticOrder::CachedCursorsLock);

using Lock = adt::MutexLock;

[[noreturn]] void ThrowInvalidState(const char* operation) {
    adt::StringBuilder text;
    text.Append("Invalid cursor state at ").Append(operation);
    throw adt::Exception(text.c_str());
}

// A full vector of ids grows to max(2n + 8, n + 1).
void MakeRoom(std::vector<double>& ids) {
    // An empty vector asks for room for 8 ids, a full one of 8 for 24.
    if (ids.size() == ids.capacity()) ids.reserve(std::max(2 * ids.size() + 8, ids.size() + 1));
}

void AppendId(std::vector<double>& ids, double id) {
    MakeRoom(ids);
    ids.push_back(id);
}

bool Holds(const std::vector<double>& ids, double id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void Free(std::vector<double>& ids) { std::vector<double>().swap(ids); }

bool Inside(int32_t index, const std::vector<double>& ids) {
    return index >= 0 && static_cast<size_t>(index) < ids.size();
}

}  // namespace

adt::NamedMutex& CachedCursorMutex() { return g_cursors->mutex; }

// SortFields.

int32_t CachedCursor::SortFields::IndexOf(int32_t fieldId, int32_t entryUid) const noexcept {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].field_id == fieldId && entries[i].uid == entryUid) return static_cast<int32_t>(i);
    return -1;
}

// alias_uid is not copied: the target keeps its own.
void CachedCursor::SortFields::Assign(const SortFields& other) {
    entries = other.entries;
    local = other.local;
}

// With oldUid 5 and newUid 9, entries of source 5 become entries of 9, and those of other sources
// keep their uid.
void CachedCursor::SortFields::CopyWithUid(int32_t oldUid, int32_t newUid, const SortFields& other) {
    Assign(other);
    for (kiv::TSortFieldInfo& entry : entries)
        if (entry.uid == oldUid) entry.uid = newUid;
}

bool CachedCursor::SortFields::Equals(const std::vector<kiv::TSortFieldInfo>& other) const noexcept {
    if (other.size() != entries.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const kiv::TSortFieldInfo& mine = entries[i];
        const kiv::TSortFieldInfo& theirs = other[i];
        if (mine.field_id != theirs.field_id || mine.ascending != theirs.ascending) return false;
        // With uid 5 here and alias_uid 9, the other side may name 5 or 9. An alias of 0 means
        // there is none. The order of the fields counts, since entries are compared place by
        // place.
        if (theirs.uid != mine.uid && (alias_uid == 0 || theirs.uid != alias_uid)) return false;
    }
    return true;
}

void CachedCursor::SortFields::Clear() noexcept {
    entries.clear();
    local = false;
}

// Takes the first four bytes, lowest first, with zeros for those a short key lacks: the bytes 01
// 02 give 0x0201, or 513. Keys that begin alike share a hash, so FindPart still compares whole
// keys.
uint32_t CachedCursor::CursorPart::HashOf(const KeyRecord& key) noexcept {
    if (key.bytes.empty()) return 0;
    uint8_t word[4] = {};
    std::memcpy(word, key.bytes.data(), std::min<size_t>(4, key.bytes.size()));
    return uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
}

// Construction and lifetime.

CachedCursor::CachedCursor(double ownerId, CachedCursorList* ownerList, int32_t ownerUid, int32_t listMode)
    : mode(listMode), owner_id(ownerId), uid(ownerUid), owner_list(ownerList) {
    Lock lock(CachedCursorMutex(), "CachedCursor::CachedCursor");
    TakeChangeNo();
}

CachedCursor::~CachedCursor() {
    Lock lock(CachedCursorMutex(), "CachedCursor::~CachedCursor");
    if (cursor_user) adt::WriteLogMessage(3, "CachedCursor::~CachedCursor cursor_user");
    // Both directions of the binding are undone, or the master's part and the bound cursors would
    // keep pointers to a destroyed cursor.
    if (partial_master) partial_master->Unbind(this);
    for (CursorPart* part : parts)
        if (part->cursor) part->cursor->partial_master = nullptr;
    delete visible_ids;
}

// The part stays with its row ids, so a later cursor with the same key can be bound to it. Takes
// no lock: the destructor and AddPartialCursor already hold the mutex.
void CachedCursor::Unbind(CachedCursor* cursor) noexcept {
    for (CursorPart* part : parts)
        if (part->cursor == cursor) part->cursor = nullptr;
    cursor->partial_master = nullptr;
    cursor->bound_rowsets = 0;
}

// Takes no lock itself, so the caller must hold the mutex that guards the shared counter. As one
// counter serves all cursors, two cursors do not get the same number until it wraps.
void CachedCursor::TakeChangeNo() noexcept { change_no = static_cast<int32_t>(++g_cursors->changeCounter); }

// Loading states.

void CachedCursor::Clear(int32_t newState, bool clearFilter) {
    Lock lock(CachedCursorMutex(), "CachedCursor::Clear");
    kept = false;
    // In mode 1 a cursor that is loading cannot be cleared straight to COMPLETE; SetComplete ends
    // a load, because it also publishes the pending ids.
    if (mode == 1 && newState == COMPLETE && state != CLEARED && state != COMPLETE) ThrowInvalidState("ClearCursor");
    // Starting a load in mode 1 leaves rows alone, so the old ids stay readable meanwhile. In the
    // other cases the rows are dropped at once.
    if (mode == 1 && newState == LOADING) {
        InternalSetLoading();
        // InternalSetLoading drops only the cursor's own pending ids; those of the parts go here.
        for (CursorPart* part : parts) Free(part->pending_rows);
    } else {
        state = newState;
        Free(rows);
        for (CursorPart* part : parts) Free(part->rows);
    }
    for (CursorPart* part : parts)
        if (part->cursor) part->cursor->Clear(newState, clearFilter);
    if (clearFilter) {
        // The set is emptied but kept for the next filter.
        if (visible_ids) visible_ids->Clear();
        filter_host = nullptr;
        filter_bytes.clear();
    }
    TakeChangeNo();
    ++clear_count;
    // Signalled last, when the state and the change number already have their new values.
    CursorStateEvent().Signal();
}

void CachedCursor::InternalSetLoading() {
    Lock lock(CachedCursorMutex(), "CachedCursor::InternalSetLoading");
    state = LOADING;
    Free(pending_rows);
    kept = false;
}

void CachedCursor::BeginLoading() {
    Lock lock(CachedCursorMutex(), "CachedCursor::BeginLoading");
    // A repeated call during a load must not discard the ids gathered so far.
    if (state == LOADING) return;
    InternalSetLoading();
    // In other modes bound cursors are not switched here; AddRelatedRow hands them the state along
    // with a row.
    if (mode != 1) return;
    for (CursorPart* part : parts) {
        Free(part->pending_rows);
        if (part->cursor) part->cursor->InternalSetLoading();
    }
}

void CachedCursor::SetComplete() {
    Lock lock(CachedCursorMutex(), "CachedCursor::SetComplete");
    if (state != COMPLETE) kept = false;
    if (LoadingPrivately()) {
        // Runs under the mutex, so a reader gets either all the old ids or all the new ones, for
        // the cursor and its parts alike.
        rows = pending_rows;
        Free(pending_rows);
        for (CursorPart* part : parts) {
            part->rows = part->pending_rows;
            Free(part->pending_rows);
        }
    } else if (mode == 1 && !pending_rows.empty()) {
        // Pending ids outside a private load would never reach rows. The throw comes before the
        // state changes.
        ThrowInvalidState("SetComplete");
    }
    state = COMPLETE;
    TakeChangeNo();
    // Bound cursors have pending lists of their own, filled by AddRelatedRow, and publish them in
    // the same way.
    for (CursorPart* part : parts)
        if (part->cursor) part->cursor->SetComplete();
    CursorStateEvent().Signal();
}

// One event serves all cursors and is created on first use, so a woken waiter has to check the
// state of the cursor it waits for.
adt::Event& CursorStateEvent() noexcept {
    static adt::Event event;
    return event;
}

void CachedCursor::SetContentLoaded(int32_t loadedCount) {
    Lock lock(CachedCursorMutex(), "CachedCursor::SetContentLoaded");
    // True only when the count matches the rows exactly: 0 suits an empty cursor, and a negative
    // count is false.
    content_loaded = loadedCount >= 0 && static_cast<size_t>(loadedCount) == rows.size();
}

// Rows.

void CachedCursor::AddRow(double rowId) {
    Lock lock(CachedCursorMutex(), "CachedCursor::AddRow");
    AppendId(LoadingPrivately() ? pending_rows : rows, rowId);
    // The new id's content is not covered by the earlier SetContentLoaded.
    if (state == LOADING) content_loaded = false;
    TakeChangeNo();
}

void CachedCursor::AddRelatedRow(double rowId, const KeyRecord& keyRecord) {
    Lock lock(CachedCursorMutex(), "CachedCursor::AddRelatedRow");
    if (mode == 1 && state != LOADING) ThrowInvalidState("AddRelatedRow");
    // One row can enter three lists: the cursor's own, that of the part for its key, and that of
    // the cursor bound to the part. With an empty key only the first is filled.
    AppendId(FillingRows(), rowId);
    if (!keyRecord.IsEmpty()) {
        CursorPart* part = GetPart(keyRecord);
        AppendId(mode == 1 ? part->pending_rows : part->rows, rowId);
        if (CachedCursor* bound = part->cursor) {
            bound->state = state;
            AppendId(mode == 1 ? bound->pending_rows : bound->rows, rowId);
            // The rowset that shows the partial cursor learns of the row by its change number.
            bound->TakeChangeNo();
        }
    }
    TakeChangeNo();
}

// Answers the place the row got. With three rows, index 1 inserts before the second and answers 1,
// while 3 or -1 appends and answers 3.
int32_t CachedCursor::InsertRow(double rowId, int32_t index) {
    Lock lock(CachedCursorMutex(), "CachedCursor::InsertRow");
    int32_t at = index;
    if (Inside(index, rows)) {
        MakeRoom(rows);
        rows.insert(rows.begin() + index, rowId);
    } else {
        AppendId(rows, rowId);
        at = static_cast<int32_t>(rows.size()) - 1;
        if (filter_host && visible_ids) visible_ids->Add(rowId);
    }
    TakeChangeNo();
    return at;
}

// Takes the row at second and puts it at first, shifting those between by one. From A B C D,
// MoveRow(0, 2) gives C A B D and MoveRow(2, 0) gives B C A D.
void CachedCursor::MoveRow(int32_t first, int32_t second) {
    Lock lock(CachedCursorMutex(), "CachedCursor::MoveRow");
    if (!Inside(first, rows) || !Inside(second, rows)) return;
    const auto from = rows.begin() + second;
    const auto to = rows.begin() + first;
    if (first < second)
        std::rotate(to, from, from + 1);
    else
        std::rotate(from, from + 1, to + 1);
    TakeChangeNo();
}

// Searches from the end, so an id held twice is found at its last place.
int32_t CachedCursor::IndexOf(double rowId) {
    Lock lock(CachedCursorMutex(), "CachedCursor::IndexOf");
    for (size_t i = rows.size(); i-- > 0;)
        if (rows[i] == rowId) return static_cast<int32_t>(i);
    return -1;
}

bool CachedCursor::DeleteRow(int32_t index) {
    Lock lock(CachedCursorMutex(), "CachedCursor::DeleteRow");
    if (!Inside(index, rows)) return false;
    rows.erase(rows.begin() + index);
    TakeChangeNo();
    return true;
}

bool CachedCursor::RemoveRow(double rowId) {
    Lock lock(CachedCursorMutex(), "CachedCursor::RemoveRow");
    // The mutex is held across search and deletion, so the index cannot go stale between them. An
    // id not found gives -1, which DeleteRow refuses.
    return DeleteRow(IndexOf(rowId));
}

bool CachedCursor::RemoveRow(double rowId, int32_t hint) {
    Lock lock(CachedCursorMutex(), "CachedCursor::RemoveRow");
    // A hint that fits saves the search, and with duplicates it removes the hinted place instead
    // of the last one.
    return DeleteRow(Inside(hint, rows) && rows[static_cast<size_t>(hint)] == rowId ? hint : IndexOf(rowId));
}

bool CachedCursor::RemoveRows(const std::vector<double>& rowIds) {
    Lock lock(CachedCursorMutex(), "CachedCursor::RemoveRow");
    // RemoveRow takes an id's last place: from the end, each id takes as many places as it is named.
    std::unordered_map<double, int32_t> left;
    left.reserve(rowIds.size());
    // For rows 7 3 7 5 7 and ids 7 7, the count for 7 is 2; the walk from the end marks the last
    // two 7s, and 7 3 5 remains.
    for (const double id : rowIds) ++left[id];
    std::vector<bool> gone(rows.size(), false);
    bool any = false;
    for (size_t i = rows.size(); i-- > 0;) {
        const auto it = left.find(rows[i]);
        if (it == left.end() || it->second == 0) continue;
        --it->second;
        gone[i] = any = true;
    }
    // Nothing matched, so the change number stays as it was.
    if (!any) return false;
    // Closes the gaps in one pass and keeps the order. The write place never overtakes the read
    // place. This local count hides the cursor's member of the same name.
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!gone[i]) rows[kept++] = rows[i];
    rows.resize(kept);
    TakeChangeNo();
    return true;
}

void CachedCursor::ReplaceRowID(int32_t index, double newId) {
    Lock lock(CachedCursorMutex(), "CachedCursor::ReplaceRowID");
    if (!Inside(index, rows)) return;
    rows[static_cast<size_t>(index)] = newId;
    TakeChangeNo();
}

void CachedCursor::GetCursorRows(std::vector<double>& out) {
    Lock lock(CachedCursorMutex(), "CachedCursor::GetCursorRows");
    // The caller gets a copy and can walk it without the mutex.
    out = rows;
}

// Answers the number of rows, so 0 means empty and anything else means there are rows.
int32_t CachedCursor::IsEmpty() {
    Lock lock(CachedCursorMutex(), "CachedCursor::IsEmpty");
    return static_cast<int32_t>(rows.size());
}

std::optional<double> CachedCursor::GetRow(int32_t index) {
    Lock lock(CachedCursorMutex(), "CachedCursor::GetRow");
    if (!Inside(index, rows)) return std::nullopt;
    return rows[static_cast<size_t>(index)];
}

void CachedCursor::GetRecList(std::vector<RowEntry>& out) {
    Lock lock(CachedCursorMutex(), "CachedCursor::GetRecList");
    out.clear();
    const bool all = !filter_host || filter_disabled;
    // An active filter with no visible ids shows nothing. Unlike EnumerateRows, this method
    // replaces the contents of out and leaves hidden rows out.
    if (!all && (!visible_ids || visible_ids->IsEmpty())) return;
    out.reserve(rows.size());
    for (const double id : rows)
        if (all || visible_ids->Contains(id)) out.push_back({id, false, false});
}

void CachedCursor::EnumerateRows(std::vector<RowEntry>& out) {
    Lock lock(CachedCursorMutex(), "CachedCursor::EnumerateRows");
    const bool all = !filter_host || filter_disabled;
    // Without this return the loop would read through a null visible_ids.
    if (!all && !visible_ids) return;
    out.reserve(out.size() + rows.size());
    // Hidden rows are listed too, marked as not visible, and appended to what out already holds.
    for (const double id : rows) out.push_back({id, all || visible_ids->Contains(id), false});
}

// Moves a row to the part of its new key in the master. True means it was moved; false that there
// is no usable master or the row is already in the right place.
bool CachedCursor::UpadateRowPosition(const KeyRecord& keyRecord, double rowId) {
    Lock lock(CachedCursorMutex(), "CachedCursor::UpadateRowPosition");
    if (LoadingPrivately()) ThrowInvalidState("UpdateRowPosition");
    if (!partial_master || partial_master->orphaned) return false;
    if (keyRecord == cursor_key.key && IndexOf(rowId) >= 0) return false;
    CursorPart* part = partial_master->GetPart(keyRecord);
    RemoveRow(rowId);
    // A bound cursor takes the id into its own rows. Without one, the part keeps it, and
    // AddPartialCursor copies it from there on a later binding.
    if (CachedCursor* bound = part->cursor) {
        if (bound->IndexOf(rowId) < 0) bound->AddRow(rowId);
    } else if (!Holds(part->rows, rowId)) {
        AppendId(part->rows, rowId);
    }
    TakeChangeNo();
    return true;
}

// Local filter and marks.

void CachedCursor::SetLocalFilter(kiv::ILocalDataFilterHost* host, const void* bytes, size_t size,
                                  kiv::IRowIDArray* ids) {
    Lock lock(CachedCursorMutex(), "CachedCursor::SetLocalFilter");
    filter_host = host;
    const auto* first = static_cast<const uint8_t*>(bytes);
    // Null bytes give an empty filter text whatever the size says.
    filter_bytes.assign(first, first + (bytes ? size : 0));
    const auto* own = dynamic_cast<RowIDArray*>(ids);
    // For null, or an array of another class, the visible ids stay as they were.
    if (!own) return;
    if (visible_ids)
        visible_ids->Clear();
    else
        visible_ids = new RowIDSet();
    for (const double id : own->ids) visible_ids->Add(id);
}

void CachedCursor::ClearFilter() {
    Lock lock(CachedCursorMutex(), "CachedCursor::ClearFilter");
    filter_host = nullptr;
    filter_bytes.clear();
    if (visible_ids) visible_ids->Clear();
}

void CachedCursor::SetModified(int32_t datamodelId, int32_t kind) {
    if (kind == 2) return;
    Lock lock(CachedCursorMutex(), "CachedCursor::SetModified");
    if (LoadingPrivately()) ThrowInvalidState("SetModified");
    if (!modified) {
        modified = true;
        modified_by_append = kind == 1;
        modifier_datamodel = datamodelId;
        // Only the first mark counts, and only when its kind is not 1; ResetModifiedMark takes
        // back exactly this.
        if (kind != 1 && owner_list && owner_list->manager) ++owner_list->manager->modified_count;
    } else if (modifier_datamodel != datamodelId) {
        // The mark names a datamodel only while it is the sole one: after 4 and then 7 it is 0,
        // and it stays 0 if 4 marks again.
        modifier_datamodel = 0;
    }
}

void CachedCursor::ResetModifiedMark() noexcept {
    // modified_by_append records that the mark was not counted, so the manager's total is lowered
    // only for marks that raised it.
    if (modified && !modified_by_append && owner_list && owner_list->manager) --owner_list->manager->modified_count;
    modified = false;
    modified_by_append = false;
    modifier_datamodel = 0;
}

void CachedCursor::SetServerUnsorted(bool flag) {
    Lock lock(CachedCursorMutex(), "CachedCursor::SetServerUnsorted");
    server_unsorted = flag;
    // Raising the flag drops the sort order; lowering it later does not bring the order back.
    if (flag) {
        sort_fields.Clear();
        getter_sort.items.clear();
        getter_sort.word = 0;
    }
    for (CursorPart* part : parts)
        if (part->cursor) part->cursor->SetServerUnsorted(flag);
}

void CachedCursor::SetVirtualRecords(bool flag) {
    Lock lock(CachedCursorMutex(), "CachedCursor::SetVirtualRecords");
    virtual_records = flag;
}

void CachedCursor::SetCursorUser(CachedCursorListUser* user) {
    Lock lock(CachedCursorMutex(), "CachedCursor::SetCursorUser");
    cursor_user = user;
    // Passing null only clears the pointer here; the owner list is not told.
    if (user && owner_list) owner_list->AddUser(user);
}

// Parts and partial cursors.

CachedCursor::CursorPart* CachedCursor::FindPart(const KeyRecord& keyRecord) {
    adt::HashListItem* previous = nullptr;
    for (adt::HashListItem* item = part_index.Chain(CursorPart::HashOf(keyRecord)); item; item = item->Next()) {
        auto* part = static_cast<CursorPart*>(item);
        if (part->key == keyRecord) {
            // A hit on the first item of the chain needs no Raise. As a search can touch the index
            // this way, callers need the mutex even for a lookup.
            if (previous) part_index.Raise(previous, part);
            return part;
        }
        previous = item;
    }
    return nullptr;
}

CachedCursor::CursorPart* CachedCursor::GetPart(const KeyRecord& keyRecord) {
    if (CursorPart* part = FindPart(keyRecord)) return part;
    // The unique_ptr owns the part until it is in both the list and the index. If Add throws, the
    // raw pointer is taken out of the list first, so the list does not keep a part that is about
    // to be freed.
    std::unique_ptr<CursorPart> part(new CursorPart(keyRecord));
    parts.push_back(part.get());
    try {
        part_index.Add(part.get());
    } catch (...) {
        parts.pop_back();
        throw;
    }
    return part.release();
}

void CachedCursor::SetRowPosition(double rowId) {
    // Taken before partial_master is read: another thread may be binding the cursor meanwhile.
    Lock lock(CachedCursorMutex(), "CachedCursor::SetRowPosition");
    if (!partial_master || partial_master->orphaned) return;
    if (LoadingPrivately()) ThrowInvalidState("SetRowPosition");
    // The id goes into the master's part for this cursor's key; the cursor's own rows are not
    // touched.
    AppendId(partial_master->GetPart(cursor_key.key)->rows, rowId);
}

// Only logs, and describes the cursor it is called on, which for AddPartialCursor is the master
// and not the cursor being bound.
void CachedCursor::ReportBinding(const char* text, double formId) {
    adt::StringBuilder line;
    line.Append(text).Append("\r\n(cursor id: ").AppendInt(id).Append(", state: ").AppendInt(state);
    line.Append(", cursor_list_owner_id: ").AppendInt(cursor_list_owner_id);
    line.Append(", ownerId: ").AppendDouble(owner_id).Append(", ownerUID: ").AppendInt(uid).Append("\r\n,");
    cursor_key.Dump(line);
    if (modified) line.Append(", modifiedDatamodelID: ").AppendInt(modifier_datamodel);
    if (has_error && error_text.Length() != 0) line.Append(", errorText: '").Append(error_text).AppendChar('\'');
    if (formId != 0) line.Append(", formId: ").AppendDouble(formId);
    line.AppendChar(')');
    adt::WriteLogMessage(3, line.c_str());
}

void CachedCursor::AddPartialCursor(double formId, CachedCursor* cursor) {
    Lock lock(CachedCursorMutex(), "CachedCursor::AddPartialCursor");
    if (cursor->partial_master == this) return;
    // A binding to an orphaned master does not stand in the way and is replaced below.
    if (cursor->partial_master && !cursor->partial_master->orphaned) {
        ReportBinding("CachedCursor::AddPartialCursor cursor->partial_master != 0", formId);
        return;
    }
    // Every refusal comes before the first change: a refused binding leaves both cursors as they were.
    CursorPart* part = FindPart(cursor->cursor_key.key);
    if (part && part->cursor) {
        ReportBinding("CachedCursor::AddPartialCursor part->cursor != 0", formId);
        if (part->cursor->cursor_key.key == cursor->cursor_key.key)
            ReportBinding("CachedCursor::AddPartialCursor part->cursor->cursor_key.key == cursor->cursor_key.key",
                          formId);
        if (part->cursor->cursor_key.Equals(cursor->cursor_key))
            ReportBinding("CachedCursor::AddPartialCursor part->cursor->cursor_key.Equals(cursor->cursor_key)", formId);
        if (part->cursor != cursor) return;
    }
    // GetPart can throw when it creates a part, so it runs before the cursor is changed.
    if (!part) part = GetPart(cursor->cursor_key.key);
    // Has to come before the new master is set, because Unbind resets partial_master to null.
    if (cursor->partial_master) cursor->partial_master->Unbind(cursor);
    cursor->partial_master = this;
    cursor->sort_fields.Assign(sort_fields);
    part->cursor = cursor;
    cursor->state = state;
    // With the ids pending so far, the cursor's own SetComplete later publishes the same rows as
    // the part.
    if (mode == 1) cursor->pending_rows = part->pending_rows;
    cursor->rows = part->rows;
    cursor->TakeChangeNo();
}

void CachedCursor::Dump(adt::StringBuilder& out) {
    Lock lock(CachedCursorMutex(), "CachedCursor::Dump");
    out.Append("[id: ").AppendInt(id).Append(", state: ").AppendInt(state);
    out.Append(", type: ").AppendInt(cursor_key.cursor_type).Append(", owner: ").AppendDouble(owner_id);
    out.Append(", uid: ").AppendInt(uid).Append(", mdmId: ").AppendInt(modifier_datamodel);
    out.Append(", modified: ").AppendInt(modified ? 1 : 0).AppendChar(']');
}

// An estimate based on capacities, so reserved but unused room in the vectors counts. Bound
// cursors are not followed.
size_t CachedCursor::CalcMemorySize() {
    Lock lock(CachedCursorMutex(), "CachedCursor::CalcMemorySize");
    size_t size = sizeof(CachedCursor) + sizeof(kiv::TSortFieldInfo) * sort_fields.entries.capacity() +
                  filter_bytes.capacity() + cursor_key.key.bytes.capacity() + error_text.Length() +
                  sizeof(double) * rows.capacity();
    for (const CursorPart* part : parts) {
        size += sizeof(CursorPart);
        if (part) size += part->key.bytes.capacity() + sizeof(double) * part->rows.capacity();
    }
    return size + sizeof(CursorPart) * (parts.capacity() - parts.size());
}

bool CachedCursor::CanSortLocally(CachedCursor& cursor, bool check) {
    if (!check) return true;
    // The limit itself still allows a local sort. The iterator copies all the ids just to give
    // their number.
    return CachedCursorRowsIterator(cursor).remaining <= kLocalSortLimit;
}

// The rows iterator and the lock.

CachedCursorRowsIterator::CachedCursorRowsIterator(CachedCursor& cursor) {
    {
        Lock lock(CachedCursorMutex(), "CachedCursorRowsIterator::CachedCursorRowsIterator");
        // Copied under the mutex and walked without it, so later changes to the cursor do not show
        // in the iterator.
        ids = cursor.rows;
    }
    current = ids.data();
    remaining = static_cast<int32_t>(ids.size());
}

CachedCursorLock::CachedCursorLock(CachedCursor* cursor) : cursor_(cursor) {
    if (!cursor) return;
    Lock lock(CachedCursorMutex(), "CachedCursorLock::CachedCursorLock");
    // While the count is above 0, FreeUnlockedDeferredCursors will not delete the cursor.
    ++cursor->lock_count;
}

void CachedCursorLock::Detach() {
    if (!cursor_) return;
    Lock lock(CachedCursorMutex(), "CachedCursorLock::Detach");
    --cursor_->lock_count;
    // Makes a second Detach do nothing, so the count drops once per lock. Detaching frees nothing
    // by itself.
    cursor_ = nullptr;
}

// The deferred-free list.

void DeferCursorFree(CachedCursor* cursor) noexcept { g_cursors->deferred.AddLast(cursor); }

// Takes no lock itself, so the caller must hold the mutex that guards the list.
void FreeUnlockedDeferredCursors() noexcept {
    adt::List& deferred = g_cursors->deferred;
    while (auto* cursor = static_cast<CachedCursor*>(deferred.First())) {
        // Stops at the first locked cursor: with A free, B locked and C free, only A is deleted,
        // and C waits until B is unlocked.
        if (cursor->lock_count > 0) break;
        // Taken off the list before the delete, so the list does not lead to a destroyed item.
        deferred.Remove(cursor);
        delete cursor;
    }
}

size_t DeferredCursorCount() noexcept {
    Lock lock(CachedCursorMutex(), "CachedCursor::DeferredCursorCount");
    size_t count = 0;
    for (adt::ListItem* item = g_cursors->deferred.First(); item; item = item->Next()) ++count;
    return count;
}

}  // namespace kivnet
