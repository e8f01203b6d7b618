// The private cursor lists of one datamodel: one list (mode 1) for each of its data sources that
// share no cursors, made the first time such a source asks and entered in the datamodel tree's
// notification list like a shared list. It stands registered in the tree's cursor manager while
// it lives, so that new rows, clearings and the reset after a commit reach its lists too.
#pragma once

#include <cstdint>
#include <memory>

#include "kivnet/adt/containers/List.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace kivnet {

class CachedCursorManager;

class PrivateCachedCursorManager final : public CursorListManager {
public:
    struct CursorListItem final : adt::ListItem {
        explicit CursorListItem(PrivateCachedCursorManager* manager) : list(manager, 1) {}
        CachedCursorList list;
    };

    // Registers itself in the registry (nil: none).
    PrivateCachedCursorManager(CursorListNotifications* notificationList, CachedCursorManager* registry);
    PrivateCachedCursorManager(const PrivateCachedCursorManager&) = delete;
    PrivateCachedCursorManager& operator=(const PrivateCachedCursorManager&) = delete;
    ~PrivateCachedCursorManager();

    // The list of one data source: its table, its scripted mode (the list keeps its cursors) and
    // its uid.
    CachedCursorList* CreateList(double tableId, bool scripted, int32_t sourceUid);
    // The source is gone: its list leaves the notifications and is deleted.
    void DeleteList(CachedCursorList* list);
    // The source's datamodel closes while its loads may still fill the list's cursors: the list
    // leaves the notifications and this manager (its modified cursors no longer counted here) and
    // goes to the caller, who deletes it once nothing fills it. Nil for a list not of this manager.
    std::unique_ptr<CursorListItem> DetachList(CachedCursorList* list);

    template <class Visit>
    void ForEachList(Visit visit) {
        for (adt::ListItem* item = items.First(); item; item = item->Next())
            visit(static_cast<CursorListItem*>(item)->list);
    }

    CursorListNotifications* notifications;
    adt::List items;
    // The manager it stands registered in; cleared when that manager lets go of it first.
    CachedCursorManager* registry;
};

}  // namespace kivnet
