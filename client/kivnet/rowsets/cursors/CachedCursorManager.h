// The cursor lists of a datamodel tree (or of an isolated datamodel), one for each list key: the
// same list key gives the same list, and inside it the same cursor key the same cursor, whoever
// asks. The private managers of the tree's datamodels register here, so that new rows, clearings
// and the reset after a commit reach their lists too.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/containers/List.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivnet {

class PrivateCachedCursorManager;

class CachedCursorManager final : public CursorListManager {
public:
    struct CursorListItem final : adt::ListItem {
        CursorListItem(CachedCursorManager* manager, const CursorKey& listKey) : key(listKey), list(manager, 0) {}
        CursorKey key;
        CachedCursorList list;
    };

    explicit CachedCursorManager(CursorListNotifications* notificationList) : notifications(notificationList) {}
    CachedCursorManager(const CachedCursorManager&) = delete;
    CachedCursorManager& operator=(const CachedCursorManager&) = delete;
    ~CachedCursorManager() { Clear(); }

    // The list of the key, made (and entered in the notifications for its table) when absent.
    CachedCursorList* GetCursorList(const CursorKey& key);
    void AddRowToCursors(double tableId, const NewRowRecord& row);
    // Forced clearing of the lists whose key carries the number; 0 clears nothing.
    void ClearRowsCacheOf(int32_t uniqueNumber);
    // The lists whose key carries the number leave the notifications and are deleted; 0 removes
    // nothing. True when the given list was one of them.
    bool RemoveListsOf(int32_t uniqueNumber, const CachedCursorList* watched);
    void ClearAllRowsCache(bool force);
    void ResetModified(int32_t datamodelId);
    // Every list leaves the notifications and is deleted.
    void Clear();

    void RegisterPrivateManager(PrivateCachedCursorManager* manager);
    void UnregisterPrivateManager(PrivateCachedCursorManager* manager) noexcept;

    CursorListNotifications* notifications;
    adt::List items;
    std::vector<PrivateCachedCursorManager*> private_managers;

private:
    template <class Visit>
    void ForEachItem(Visit visit) {
        for (adt::ListItem* item = items.First(); item; item = item->Next()) visit(*static_cast<CursorListItem*>(item));
    }
    // The lists of this manager and of every registered private manager.
    template <class Visit>
    void ForEachList(Visit visit);
};

}  // namespace kivnet
