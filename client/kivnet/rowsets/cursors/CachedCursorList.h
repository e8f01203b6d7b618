// The cursors of one list key: data sources of a datamodel tree ask a list for the cursor of their
// cursor key, and two sources whose keys are equal share one cursor, so the rows are loaded once
// and shown twice. The list follows the datamodel's data-change notifications of its table and
// drops cursors by the rules of ClearRowsCache; a dropped cursor that a request or a sort still
// locks waits in the process-wide deferred-free list until a later clearing finds it unlocked.
//
// A list is used on its datamodel's thread; it takes the cursor mutex where it touches cursors,
// which the receiving thread fills at the same time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivnet/adt/containers/List.h"
#include "kivnet/rowsets/ids/BucketHashSet.h"
#include "kivnet/rowsets/cursors/CursorKey.h"

namespace kivnet {

class CachedCursor;
class CachedCursorList;

// A load request that fills a cursor of a list.
class CachedCursorListUser {
public:
    // The list goes away (nil: every list): the user lets go of every cursor of it.
    virtual void ReleaseCursors(CachedCursorList* list) = 0;
    // Lets go of the cursor; true when the user needs the list no more.
    virtual bool DetachCursor(CachedCursor* cursor) = 0;

protected:
    ~CachedCursorListUser() = default;
};

// What owns lists: the cursors of its lists that are modified other than by appending.
class CursorListManager {
public:
    int32_t modified_count = 0;

protected:
    ~CursorListManager() = default;
};

// Where the managers enter their lists to receive the data-change notifications of a table (the
// datamodel tree's notification list).
class CursorListNotifications {
public:
    // An earlier entry of the list is removed first.
    virtual void AddCursorList(double tableId, CachedCursorList* list) = 0;
    virtual void RemoveCursorList(CachedCursorList* list) noexcept = 0;

protected:
    ~CursorListNotifications() = default;
};

// The rows cache whose row items go with the cursors a clearing drops.
class CursorRowItems {
public:
    // A virtual or private cache: its row items live only with the cursors that show them.
    virtual bool IsVirtual() const noexcept = 0;
    virtual void RemoveRowItems(const std::vector<double>& ids) = 0;

protected:
    ~CursorRowItems() = default;
};

// A data-change notification as a list reads it.
struct DataNotification {
    enum Kind : int32_t { kRowDeleted = 2, kRowIdReplaced = 3, kLinkAdded = 5, kLinkRemoved = 6 };
    int32_t kind = 0;
    double row_id = 0;
    double master_table_id = 0;
    double value = 0;  // kind 3: the new row id; kinds 5 and 6: the master row id
};

// A row new in the table, for the cursors that show such rows.
struct NewRowRecord {
    double row_id = 0;
    double master_table_id = 0;
    double master_row_id = 0;
    int32_t link = 0;
};

class CachedCursorList {
public:
    // Owner id from the process-wide counter (1 first).
    CachedCursorList(CursorListManager* listManager, int32_t listMode);
    CachedCursorList(const CachedCursorList&) = delete;
    CachedCursorList& operator=(const CachedCursorList&) = delete;
    ~CachedCursorList();

    CachedCursor* FindCursor(const CursorKey& key);
    CachedCursor* FindCursorByID(int32_t cursorId);
    // The cursor of the key, made when absent; a second owner or uid makes it shared (uid 0).
    CachedCursor* GetCursor(double ownerId, const CursorKey& key, int32_t ownerUid);
    // A private cursor under "unique" and the number; 0 takes a fresh number, written back.
    CachedCursor* GetUniqueCursor(uint32_t& number);
    void AddRowToCursors(const NewRowRecord& row);
    // The id is in one of the list's cursors.
    bool HoldsRow(double rowId);
    void OnDataNotification(const DataNotification& notification);
    // The deletions of kind 2 of these rows at once: each cursor loses them in one pass.
    void RemoveRows(const std::vector<double>& rowIds);
    void DetachCursor(CachedCursor* cursor);
    // Drops the cursors that no rule keeps.
    void ClearRowsCache(int32_t ownerUid, bool force, CursorRowItems* rowsCache, double ownerId);
    // Drops one cursor.
    void ClearRowsCache(int32_t cursorId, bool force, CursorRowItems* rowsCache);
    void ResetModified(int32_t datamodelId);
    // After a commit of that datamodel: the marks of the cursors it modified that are not loading.
    void ResetModifiedBy(int32_t datamodelId);
    size_t CalcMemorySize();

    // Registers a user once (under the cursor mutex).
    void AddUser(CachedCursorListUser* user);
    // Its registration, when there is one (under the cursor mutex).
    void RemoveUser(CachedCursorListUser* user);
    size_t CursorCount() const noexcept;

    int32_t owner_id;
    double table_id = 0;
    int32_t owner_uid = 0;
    adt::List cursors;
    adt::List users;
    int32_t mode;
    bool keep_cursors = false;
    CursorListManager* manager;
    BucketHashSet<CachedCursor*> by_key;
    BucketHashSet<CachedCursor*> by_id;

private:
    void AddToSets(CachedCursor* cursor);
    void RemoveFromSets(CachedCursor* cursor) noexcept;
    // Detaches the users and takes the cursor's row items from a virtual or private rows cache.
    void Release(CachedCursor* cursor, CursorRowItems* rowsCache);
};

}  // namespace kivnet
