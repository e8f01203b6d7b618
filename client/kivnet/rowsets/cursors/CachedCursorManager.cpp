/*
 * Finds a list by a linear walk over its items and passes row, clearing and reset calls on to the
 * lists. Each item owns its list, while private managers are held as plain pointers and must
 * unregister before they are destroyed. The notifications are given plain pointers to the lists,
 * so a list leaves them before it is deleted.
 */
#include "kivnet/rowsets/cursors/CachedCursorManager.h"

#include <algorithm>
#include <memory>

#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"

namespace kivnet {

template <class Visit>
void CachedCursorManager::ForEachList(Visit visit) {
    ForEachItem([&](CursorListItem& item) { visit(item.list); });
    for (PrivateCachedCursorManager* manager : private_managers) manager->ForEachList(visit);
}

CachedCursorList* CachedCursorManager::GetCursorList(const CursorKey& key) {
    for (adt::ListItem* item = items.First(); item; item = item->Next()) {
        auto* owner = static_cast<CursorListItem*>(item);
        if (owner->key.Equals(key)) return &owner->list;
    }
    auto item = std::make_unique<CursorListItem>(this, key);
    // The list sits inside its heap-allocated item, so the pointer given out holds until
    // RemoveListsOf or Clear deletes that item.
    CachedCursorList& list = item->list;
    list.table_id = key.table_id;
    // With a scripted key, an unforced clearing of the whole list drops none of its cursors.
    list.keep_cursors = key.scripted;
    items.AddLast(item.release());
    if (notifications) notifications->AddCursorList(list.table_id, &list);
    return &list;
}

void CachedCursorManager::AddRowToCursors(double tableId, const NewRowRecord& row) {
    ForEachList([&](CachedCursorList& list) {
        if (list.table_id == tableId) list.AddRowToCursors(row);
    });
}

void CachedCursorManager::ClearRowsCacheOf(int32_t uniqueNumber) {
    if (uniqueNumber == 0) return;
    // Walks this manager's own lists only, not those of private managers. No rows cache is given,
    // so row items are left alone.
    ForEachItem([&](CursorListItem& item) {
        if (item.key.unique_number == uniqueNumber) item.list.ClearRowsCache(0, true, nullptr, 0);
    });
}

bool CachedCursorManager::RemoveListsOf(int32_t uniqueNumber, const CachedCursorList* watched) {
    if (uniqueNumber == 0) return false;
    bool removedWatched = false;
    for (adt::ListItem* item = items.First(); item;) {
        adt::ListItem* next = item->Next();
        auto* entry = static_cast<CursorListItem*>(item);
        if (entry->key.unique_number == uniqueNumber) {
            // Tested before the delete, so the caller learns that its pointer is no longer valid.
            if (&entry->list == watched) removedWatched = true;
            if (notifications) notifications->RemoveCursorList(&entry->list);
            items.Remove(item);
            delete entry;
        }
        item = next;
    }
    return removedWatched;
}

void CachedCursorManager::ClearAllRowsCache(bool force) {
    // Owner uid 0 switches off the test for foreign owners, so that rule keeps no cursor here.
    ForEachList([&](CachedCursorList& list) { list.ClearRowsCache(0, force, nullptr, 0); });
}

void CachedCursorManager::ResetModified(int32_t datamodelId) {
    ForEachList([&](CachedCursorList& list) { list.ResetModified(datamodelId); });
    adt::MutexLock lock(CachedCursorMutex(), "CachedCursorManager::ResetModified");
    // DetachCursor counts down under the same mutex.
    for (PrivateCachedCursorManager* manager : private_managers) manager->modified_count = 0;
    modified_count = 0;
}

void CachedCursorManager::Clear() {
    if (notifications) ForEachItem([&](CursorListItem& item) { notifications->RemoveCursorList(&item.list); });
    // The private managers live on, so their pointers back are cleared before this manager can go.
    for (PrivateCachedCursorManager* manager : private_managers) manager->registry = nullptr;
    std::vector<PrivateCachedCursorManager*>().swap(private_managers);
    items.DeleteAll();
}

void CachedCursorManager::RegisterPrivateManager(PrivateCachedCursorManager* manager) {
    // A second entry would make ForEachList visit the same lists twice.
    if (std::find(private_managers.begin(), private_managers.end(), manager) == private_managers.end())
        private_managers.push_back(manager);
}

void CachedCursorManager::UnregisterPrivateManager(PrivateCachedCursorManager* manager) noexcept {
    std::erase(private_managers, manager);
}

}  // namespace kivnet
