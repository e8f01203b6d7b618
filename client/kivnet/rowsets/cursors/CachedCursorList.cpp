/*
 * Keeps the cursors in an ordered list that owns them and, beside it, in two hash sets of plain
 * pointers, by key and by id, for lookup. GetCursor enters a new cursor in all three, and a
 * dropped one has to leave all three before it is deleted or handed to the deferred-free list. Row
 * and link changes reach the cursors by a walk over the ordered list under the cursor mutex.
 * Clearing detaches the registered load requests while the cursor still exists, so that they let
 * go of it in time. The mutex is recursive, which lets these methods call each other while holding
 * it.
 */
#include "kivnet/rowsets/cursors/CachedCursorList.h"

#include <memory>

#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace kivnet {
namespace {

// Shared by all lists, so a cursor id is unique in the process and not just within its list.
// Relaxed order is enough, since the counters only hand out distinct numbers and guard no other
// data.
std::atomic<int32_t> g_cursorIds{1};
std::atomic<int32_t> g_listOwnerIds{1};

using Lock = adt::MutexLock;

// A registration of a list user.
struct UserItem final : adt::ListItem {
    explicit UserItem(CachedCursorListUser* listUser) : user(listUser) {}
    CachedCursorListUser* user;
};

uint32_t KeyWord(CachedCursor* const& cursor) { return cursor->cursor_key.hash; }
uint32_t IdWord(CachedCursor* const& cursor) { return static_cast<uint32_t>(cursor->id); }

// Adds the cursor unless the set holds it.
void AddTo(BucketHashSet<CachedCursor*>& set, CachedCursor* cursor, uint32_t (*wordOf)(CachedCursor* const&)) {
    // Growing comes before BucketOf, so that the reference is taken from the table the cursor will
    // go into. One set must always be used with the same wordOf, or a later lookup would search
    // another bucket.
    set.GrowIfFull(wordOf);
    auto& bucket = set.BucketOf(wordOf(cursor));
    for (uint32_t i = 0; i < bucket.count; ++i)
        if (bucket.Items()[i] == cursor) return;
    set.Append(bucket, cursor);
}

// Stops at the first match, so at most one entry goes; when nothing matches the set stays as it
// was.
template <class Matches>
void RemoveFrom(BucketHashSet<CachedCursor*>& set, uint32_t word, Matches matches) noexcept {
    auto& bucket = set.BucketOf(word);
    for (uint32_t i = 0; i < bucket.count; ++i)
        if (matches(bucket.Items()[i])) return set.RemoveAt(bucket, i);
}

size_t SetMemorySize(const BucketHashSet<CachedCursor*>& set) {
    size_t size = 0;
    for (const auto& bucket : set.Buckets()) size += sizeof(CachedCursor*) * bucket.Capacity() + sizeof bucket;
    return size;
}

CachedCursor* Next(CachedCursor* cursor) { return static_cast<CachedCursor*>(cursor->Next()); }

// A cursor out of its list waits in the deferred-free list.
void Orphan(CachedCursor* cursor) noexcept {
    // The list may be destroyed while the cursor still waits, so the pointer back to it is
    // cleared.
    cursor->owner_list = nullptr;
    cursor->orphaned = true;
    DeferCursorFree(cursor);
}

// A cursor out of its list is deleted at once, or orphaned while locked.
void Retire(CachedCursor* cursor) noexcept {
    if (cursor->lock_count > 0)
        Orphan(cursor);
    else
        delete cursor;
}

}  // namespace

CachedCursorList::CachedCursorList(CursorListManager* listManager, int32_t listMode)
    : owner_id(g_listOwnerIds.fetch_add(1, std::memory_order_relaxed)), mode(listMode), manager(listManager) {}

CachedCursorList::~CachedCursorList() {
    Lock lock(CachedCursorMutex(), "CachedCursorList::~CachedCursorList");
    // Users let go before any cursor is deleted. The loop reads Next() after ReleaseCursors
    // returns, so a user must not remove its own registration from inside that call.
    for (auto* item = static_cast<UserItem*>(users.First()); item; item = static_cast<UserItem*>(item->Next()))
        item->user->ReleaseCursors(this);
    users.DeleteAll();
    while (auto* cursor = static_cast<CachedCursor*>(cursors.First())) {
        cursors.Remove(cursor);
        Retire(cursor);
    }
}

size_t CachedCursorList::CursorCount() const noexcept {
    size_t count = 0;
    for (adt::ListItem* item = cursors.First(); item; item = item->Next()) ++count;
    return count;
}

// Both sets file a cursor under a word taken from its key or id. The two must be set before this
// call and stay unchanged while the cursor is listed, or RemoveFromSets could search the wrong
// bucket and leave a pointer behind.
void CachedCursorList::AddToSets(CachedCursor* cursor) {
    AddTo(by_key, cursor, &KeyWord);
    AddTo(by_id, cursor, &IdWord);
}

void CachedCursorList::RemoveFromSets(CachedCursor* cursor) noexcept {
    RemoveFrom(by_key, cursor->cursor_key.hash,
               [&](CachedCursor* other) { return other->cursor_key.Equals(cursor->cursor_key); });
    RemoveFrom(by_id, IdWord(cursor), [&](CachedCursor* other) { return other->id == cursor->id; });
}

CachedCursor* CachedCursorList::FindCursor(const CursorKey& key) {
    const auto& bucket = by_key.BucketOf(key.hash);
    for (uint32_t i = 0; i < bucket.count; ++i)
        if (bucket.Items()[i]->cursor_key.Equals(key)) return bucket.Items()[i];
    return nullptr;
}

CachedCursor* CachedCursorList::FindCursorByID(int32_t cursorId) {
    const auto& bucket = by_id.BucketOf(static_cast<uint32_t>(cursorId));
    for (uint32_t i = 0; i < bucket.count; ++i)
        if (bucket.Items()[i]->id == cursorId) return bucket.Items()[i];
    return nullptr;
}

CachedCursor* CachedCursorList::GetCursor(double ownerId, const CursorKey& key, int32_t ownerUid) {
    if (CachedCursor* cursor = FindCursor(key)) {
        Lock lock(CachedCursorMutex(), "CachedCursorList::GetCursor");
        // The lookup went by key alone; owner and uid only decide the sharing. A cursor made for
        // owner 10 with uid 7 and then asked for by owner 10 with uid 9 gets uid 0, and the test
        // for 0 leaves it so for later callers, the first one included.
        if (cursor->uid != 0 && (cursor->owner_id != ownerId || cursor->uid != ownerUid)) cursor->uid = 0;
        return cursor;
    }
    auto cursor = std::make_unique<CachedCursor>(ownerId, this, ownerUid, mode);
    cursor->id = g_cursorIds.fetch_add(1, std::memory_order_relaxed);
    cursor->cursor_list_owner_id = owner_id;
    cursor->cursor_key.Assign(key);
    AddToSets(cursor.get());
    cursors.AddLast(cursor.get());
    return cursor.release();
}

// A caller that keeps the written-back number and calls again finds the same cursor, as the key is
// built from it. Owner and uid are 0 on each call, so the sharing test in GetCursor changes
// nothing.
CachedCursor* CachedCursorList::GetUniqueCursor(uint32_t& number) {
    if (number == 0) number = NextUniqueNumber();
    CursorKey key;
    key.AddString("unique");
    key.AddInt(static_cast<int32_t>(number));
    return GetCursor(0, key, 0);
}

void CachedCursorList::AddRowToCursors(const NewRowRecord& row) {
    Lock lock(CachedCursorMutex(), "CachedCursor::AddRow");
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor; cursor = Next(cursor)) {
        const CursorKey& key = cursor->cursor_key;
        if (cursor->no_auto_add || key.restricted || key.parent_table < 0) continue;
        // A key whose parent table and parent row are both 0 takes every new row, whatever its
        // master. Otherwise all three values must agree: a key with link 2, table 50 and row 7
        // takes a row with that link and master, but not one whose master row is 8. The IndexOf
        // test keeps a row from being added twice.
        const bool noMaster = key.parent_table == 0 && key.parent_row_id == 0;
        const bool matches = key.parent_data_link == row.link && key.parent_table == row.master_table_id &&
                             key.parent_row_id == row.master_row_id;
        if ((noMaster || matches) && cursor->IndexOf(row.row_id) < 0) cursor->AddRow(row.row_id);
    }
}

bool CachedCursorList::HoldsRow(double rowId) {
    Lock lock(CachedCursorMutex(), "CachedCursor::IndexOf");
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor; cursor = Next(cursor))
        if (cursor->IndexOf(rowId) >= 0) return true;
    return false;
}

void CachedCursorList::OnDataNotification(const DataNotification& notification) {
    const int32_t kind = notification.kind;
    // Other kinds return before the mutex is taken, so they never wait for the receiving thread.
    if (kind != DataNotification::kRowDeleted && kind != DataNotification::kRowIdReplaced &&
        kind != DataNotification::kLinkAdded && kind != DataNotification::kLinkRemoved)
        return;
    Lock lock(CachedCursorMutex(), kind == DataNotification::kRowIdReplaced ? "CachedCursor::ReplaceRowID"
                                                                            : "CachedCursorList::OnDataNotification");
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor; cursor = Next(cursor)) {
        if (kind == DataNotification::kRowDeleted) {
            // IndexOf gives -1 for a cursor without the row, and the index is passed on untested,
            // here and to ReplaceRowID below.
            cursor->DeleteRow(cursor->IndexOf(notification.row_id));
            continue;
        }
        if (kind == DataNotification::kRowIdReplaced) {
            cursor->ReplaceRowID(cursor->IndexOf(notification.row_id), notification.value);
            continue;
        }
        const CursorKey& key = cursor->cursor_key;
        // For the link kinds, value is the master row id. When row 31 is linked to master row 7,
        // an unrestricted cursor with link 2 and parent row 7 of that table gains 31 unless it has
        // it; kLinkRemoved takes it out again.
        if (key.restricted || key.parent_data_link != 2 || key.parent_table != notification.master_table_id ||
            key.parent_row_id != notification.value)
            continue;
        const int32_t at = cursor->IndexOf(notification.row_id);
        if (kind == DataNotification::kLinkAdded && at < 0) cursor->AddRow(notification.row_id);
        if (kind == DataNotification::kLinkRemoved && at >= 0) cursor->DeleteRow(at);
    }
}

void CachedCursorList::RemoveRows(const std::vector<double>& rowIds) {
    Lock lock(CachedCursorMutex(), "CachedCursorList::OnDataNotification");
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor; cursor = Next(cursor))
        cursor->RemoveRows(rowIds);
}

void CachedCursorList::AddUser(CachedCursorListUser* user) {
    Lock lock(CachedCursorMutex(), "CachedCursorList::AddUser");
    // An earlier registration goes first; with two, the destructor and DetachCursor would call the
    // same user twice.
    RemoveUser(user);
    users.AddLast(new UserItem(user));
}

void CachedCursorList::RemoveUser(CachedCursorListUser* user) {
    Lock lock(CachedCursorMutex(), "CachedCursorList::RemoveUser");
    for (auto* item = static_cast<UserItem*>(users.First()); item; item = static_cast<UserItem*>(item->Next()))
        if (item->user == user) {
            users.Remove(item);
            delete item;
            return;
        }
}

void CachedCursorList::DetachCursor(CachedCursor* cursor) {
    Lock lock(CachedCursorMutex(), "CachedCursorList::DetachCursor");
    for (auto* item = static_cast<UserItem*>(users.First()); item;) {
        // Read before the user is asked, because the item is deleted when the user needs the list
        // no more.
        auto* next = static_cast<UserItem*>(item->Next());
        if (item->user->DetachCursor(cursor)) {
            users.Remove(item);
            delete item;
        }
        item = next;
    }
    // A mark made by appending was never counted, so it is left out. The modified flag stays set,
    // so a cursor should pass here just once, on its way out.
    if (cursor->modified && !cursor->modified_by_append && manager) --manager->modified_count;
}

// Must run before the cursor is deleted, as its row ids are read here. Without a rows cache, or
// with one that is not virtual, only the users are detached.
void CachedCursorList::Release(CachedCursor* cursor, CursorRowItems* rowsCache) {
    DetachCursor(cursor);
    if (!rowsCache || !rowsCache->IsVirtual()) return;
    std::vector<double> ids;
    {
        Lock lock(CachedCursorMutex(), "CachedCursor::ClearRowsCache");
        ids = cursor->rows;
    }
    rowsCache->RemoveRowItems(ids);
}

void CachedCursorList::ClearRowsCache(int32_t ownerUid, bool force, CursorRowItems* rowsCache, double ownerId) {
    // The whole walk holds the mutex: the receiving thread changes the states and marks it tests.
    Lock lock(CachedCursorMutex(), "CachedCursor::ClearRowsCache");
    // Runs before the walk, so a cursor orphaned below is not freed by this same call, even if
    // nothing locks it.
    FreeUnlockedDeferredCursors();
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor;) {
        CachedCursor* next = Next(cursor);
        if (!force) {
            // The last test spares cursors foreign in both owner and uid. For ownerId 10 and
            // ownerUid 7, a cursor of owner 20 with uid 9 stays, while one of owner 10 with uid 9
            // does not pass this test, nor does a shared one with uid 0. An ownerUid of 0 switches
            // the test off.
            const bool keeps =
                cursor->modified || cursor->state == CachedCursor::LOADING || keep_cursors ||
                (ownerUid != 0 && cursor->uid != 0 && cursor->owner_id != ownerId && cursor->uid != ownerUid);
            // A private cursor with bound rowsets and no live master is emptied in place and stays
            // listed, so the rowsets keep their cursor.
            const bool shownAlone = mode == 1 && cursor->bound_rowsets != 0 &&
                                    (!cursor->partial_master || cursor->partial_master->orphaned);
            if (shownAlone && !keeps) cursor->Clear(CachedCursor::CLEARED, false);
            if (keeps || shownAlone) {
                cursor = next;
                continue;
            }
        }
        // With force the walk comes straight here, so modified and loading cursors are dropped
        // too.
        RemoveFromSets(cursor);
        Release(cursor, rowsCache);
        cursors.Remove(cursor);
        Orphan(cursor);
        cursor = next;
    }
}

void CachedCursorList::ClearRowsCache(int32_t cursorId, bool force, CursorRowItems* rowsCache) {
    Lock lock(CachedCursorMutex(), "CachedCursor::ClearRowsCache");
    // New cursors are appended, so searching from the end finds recent ones soonest. An unknown id
    // changes nothing, and a loading cursor is not spared. Unlike the walk above, Retire deletes
    // an unlocked cursor at once, so its pointer must not be used afterwards.
    auto* cursor = static_cast<CachedCursor*>(cursors.Last());
    while (cursor && cursor->id != cursorId) cursor = static_cast<CachedCursor*>(cursor->Prev());
    if (!cursor || (cursor->modified && !force)) return;
    Release(cursor, rowsCache);
    RemoveFromSets(cursor);
    cursors.Remove(cursor);
    Retire(cursor);
}

void CachedCursorList::ResetModified(int32_t datamodelId) {
    Lock lock(CachedCursorMutex(), "CachedCursorList::ResetModified");
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor; cursor = Next(cursor)) {
        if (cursor->cursor_key.cursor_type == 1) continue;
        // A modifier of 0 passes for every datamodel; a cursor marked by datamodel 5 is left alone
        // when 4 resets.
        if (cursor->modifier_datamodel != 0 && cursor->modifier_datamodel != datamodelId) continue;
        cursor->ResetModifiedMark();
    }
}

void CachedCursorList::ResetModifiedBy(int32_t datamodelId) {
    Lock lock(CachedCursorMutex(), "CachedCursorList::ResetModifiedBy");
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor; cursor = Next(cursor)) {
        // Stricter than ResetModified: a modifier of 0 does not pass for datamodel 5, and a
        // loading cursor keeps its mark.
        if (cursor->modifier_datamodel != datamodelId || cursor->state == CachedCursor::LOADING) continue;
        cursor->ResetModifiedMark();
    }
}

size_t CachedCursorList::CalcMemorySize() {
    // The sets add only their buckets; the cursors they point to are counted once, through the
    // ordered list.
    size_t size = sizeof(CachedCursorList) + SetMemorySize(by_key) + SetMemorySize(by_id);
    for (auto* cursor = static_cast<CachedCursor*>(cursors.First()); cursor; cursor = Next(cursor))
        size += cursor->CalcMemorySize();
    return size;
}

}  // namespace kivnet
