/*
 * Owns list items that each embed one cursor list, and keeps them in step with the notification
 * list and the registry. A list is entered in the notifications when it is made and withdrawn
 * before it is deleted or handed over, so that no notification reaches a list that is gone.
 */
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"

#include <memory>

#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"

namespace kivnet {

PrivateCachedCursorManager::PrivateCachedCursorManager(CursorListNotifications* notificationList,
                                                       CachedCursorManager* registryManager)
    : notifications(notificationList), registry(registryManager) {
    if (registry) registry->RegisterPrivateManager(this);
}

// The registry lets go first, then each list leaves the notifications, and only then are the items
// freed, since the lists live inside them.
PrivateCachedCursorManager::~PrivateCachedCursorManager() {
    if (registry) registry->UnregisterPrivateManager(this);
    ForEachList([&](CachedCursorList& list) {
        if (notifications) notifications->RemoveCursorList(&list);
    });
    items.DeleteAll();
}

CachedCursorList* PrivateCachedCursorManager::CreateList(double tableId, bool scripted, int32_t sourceUid) {
    auto item = std::make_unique<CursorListItem>(this);
    CachedCursorList& list = item->list;
    list.table_id = tableId;
    list.keep_cursors = scripted;
    list.owner_uid = sourceUid;
    if (notifications) notifications->AddCursorList(tableId, &list);
    // Ownership passes to items here; the returned pointer stays good until the item is deleted,
    // as the list is a member of it.
    items.AddLast(item.release());
    return &list;
}

void PrivateCachedCursorManager::DeleteList(CachedCursorList* list) {
    for (adt::ListItem* item = items.First(); item; item = item->Next()) {
        auto* owner = static_cast<CursorListItem*>(item);
        // Callers know only the embedded list, so its item is found by address; a list from
        // elsewhere matches nothing and is left alone.
        if (&owner->list != list) continue;
        if (notifications) notifications->RemoveCursorList(list);
        items.Remove(owner);
        delete owner;
        return;
    }
}

std::unique_ptr<PrivateCachedCursorManager::CursorListItem> PrivateCachedCursorManager::DetachList(
    CachedCursorList* list) {
    for (adt::ListItem* item = items.First(); item; item = item->Next()) {
        auto* owner = static_cast<CursorListItem*>(item);
        if (&owner->list != list) continue;
        if (notifications) notifications->RemoveCursorList(list);
        items.Remove(owner);
        for (adt::ListItem* c = list->cursors.First(); c; c = c->Next()) {
            const auto* cursor = static_cast<const CachedCursor*>(c);
            // Cursors modified by append are not taken off: of one unmodified, one appended to and
            // one otherwise modified, the count drops by 1.
            if (cursor->modified && !cursor->modified_by_append) --modified_count;
        }
        // The detached list may outlive this manager, so it must not keep pointing to it.
        list->manager = nullptr;
        return std::unique_ptr<CursorListItem>(owner);
    }
    return nullptr;
}

}  // namespace kivnet
