// The client's copy of one server cursor: the ordered row ids a data source's query gave, with what
// the client did to them since (appends, inserts, moves, deletes, a local filter, the modified
// mark). Only ids live here; the rows' contents stay in the table's rows cache.
//
// A master cursor that holds the detail rows of many master rows spreads them over parts keyed by
// key bytes, and a part may be bound to the partial cursor of one detail source, which then mirrors
// the part's rows; one request so loads the details of many master rows.
//
// One process-wide recursive mutex guards every cursor, every cursor list's users and the cursor
// locks; each operation enters it under "CachedCursor::" and its name. The callers' threads and the
// receiving thread that reads the load replies meet here. A private cursor (mode 1) is double
// buffered: while it loads, new rows go to pending_rows and the old rows stay readable until the
// load completes. Invalid state changes throw adt::Exception "Invalid cursor state at ..."; the
// mutex is left on the way out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/containers/HashList.h"
#include "kivnet/adt/containers/List.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/rowsets/cursors/CursorKey.h"
#include "kivnet/rowsets/ids/RowEntry.h"
#include "kivnet/rowsets/ids/RowIDSet.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class CachedCursorList;
class CachedCursorListUser;

// The mutex of all cached cursors (a library static object).
adt::NamedMutex& CachedCursorMutex();
// Signalled whenever a cursor completes or is cleared, so that a wait for a load wakes at once.
adt::Event& CursorStateEvent() noexcept;

class CachedCursor : public adt::ListItem {
public:
    enum State : int32_t { CLEARED = 0, LOADING = 1, COMPLETE = 2 };

    // The order the rows follow: entries of the data sources' fields, the local-sort flag and the
    // uid that stands in for the entries' own (0: none).
    struct SortFields {
        std::vector<kiv::TSortFieldInfo> entries;
        bool local = false;
        int32_t alias_uid = 0;

        void Add(const kiv::TSortFieldInfo& entry) { entries.push_back(entry); }
        // -1 when no entry has both.
        int32_t IndexOf(int32_t fieldId, int32_t uid) const noexcept;
        // The entries and the local flag.
        void Assign(const SortFields& other);
        // Assign, with every uid oldUid made newUid.
        void CopyWithUid(int32_t oldUid, int32_t newUid, const SortFields& other);
        bool Equals(const std::vector<kiv::TSortFieldInfo>& other) const noexcept;
        void Clear() noexcept;
    };

    // The sort through the host's value getter: the data source's {kind, ascending} items and a
    // word kept with them; empty when the rows follow sort_fields.
    struct GetterSort {
        struct Item {
            int32_t kind = 0;
            bool ascending = false;
        };
        std::vector<Item> items;
        uintptr_t word = 0;  // the identity of the getter the items belong to
    };

    // A part of a master cursor, hashed by the first 4 key bytes.
    class CursorPart final : public adt::HashListItem {
    public:
        explicit CursorPart(const KeyRecord& keyRecord) : key(keyRecord) {}
        ~CursorPart() override = default;
        uint32_t HashCode() const override { return HashOf(key); }
        static uint32_t HashOf(const KeyRecord& key) noexcept;

        KeyRecord key;
        CachedCursor* cursor = nullptr;  // the bound partial cursor
        std::vector<double> rows;
        std::vector<double> pending_rows;
    };

    // State 2, empty; the change number from the counter. The list sets id, cursor_list_owner_id and
    // the key.
    CachedCursor(double ownerId, CachedCursorList* ownerList, int32_t ownerUid, int32_t listMode);
    ~CachedCursor() override;

    // Loading states.
    void Clear(int32_t newState, bool clearFilter);
    void InternalSetLoading();
    void BeginLoading();
    void SetComplete();
    void SetContentLoaded(int32_t loadedCount);

    // Rows.
    void AddRow(double rowId);
    void AddRelatedRow(double rowId, const KeyRecord& keyRecord);
    // Inside the rows inserts at index and answers it; at or past the end (or before the start)
    // appends and answers the last index.
    int32_t InsertRow(double rowId, int32_t index);
    // The id at second goes to first; the ids between move by one place.
    void MoveRow(int32_t first, int32_t second);
    // From the last id back: the ids appended last are found first. -1 when absent.
    int32_t IndexOf(double rowId);
    bool DeleteRow(int32_t index);
    bool RemoveRow(double rowId);
    bool RemoveRow(double rowId, int32_t hint);
    // RemoveRow of each id in one pass over the rows: the same rows go; false when none was held.
    bool RemoveRows(const std::vector<double>& rowIds);
    void ReplaceRowID(int32_t index, double newId);
    void GetCursorRows(std::vector<double>& out);
    // The number of rows; 0 is empty.
    int32_t IsEmpty();
    std::optional<double> GetRow(int32_t index);
    // The rows the filter lets through, both flags clear.
    void GetRecList(std::vector<RowEntry>& out);
    // Appends every row with its visible mark in requested (nothing while a filter host is set and
    // no visible set was ever made).
    void EnumerateRows(std::vector<RowEntry>& out);
    // Moves a row of a partial cursor to the part of its new key record; false when it stays.
    bool UpadateRowPosition(const KeyRecord& keyRecord, double rowId);

    // Local filter and marks.
    void SetLocalFilter(kiv::ILocalDataFilterHost* host, const void* bytes, size_t size, kiv::IRowIDArray* ids);
    void ClearFilter();
    // kind 1: by appending; kind 2: nothing.
    void SetModified(int32_t datamodelId, int32_t kind);
    // The modified marks cleared, the caller holding the cursor mutex; a mark other than by appending
    // leaves its manager's count.
    void ResetModifiedMark() noexcept;
    void SetServerUnsorted(bool flag);
    void SetVirtualRecords(bool flag);
    void SetCursorUser(CachedCursorListUser* user);

    // Parts and partial cursors. FindPart and GetPart run under the mutex of their caller; a hit
    // further down its chain moves to the chain's front.
    CursorPart* FindPart(const KeyRecord& keyRecord);
    CursorPart* GetPart(const KeyRecord& keyRecord);
    void SetRowPosition(double rowId);
    // Refused and logged when the cursor has another live master or its part another cursor.
    void AddPartialCursor(double formId, CachedCursor* cursor);

    void Dump(adt::StringBuilder& out);
    size_t CalcMemorySize();

    // The client sorts a cursor of at most this many rows when asked to check.
    static constexpr int32_t kLocalSortLimit = 5120;
    // Without check true; with it false for a cursor of more than kLocalSortLimit rows.
    static bool CanSortLocally(CachedCursor& cursor, bool check);

    int32_t id = 0;
    int32_t state = COMPLETE;
    int32_t mode = 0;
    SortFields sort_fields;
    GetterSort getter_sort;
    std::vector<uint8_t> sorted_filter;
    CursorKey cursor_key;
    bool has_error = false;
    adt::String error_text;
    adt::String error_detail;
    int32_t cursor_list_owner_id = 0;
    double owner_id = 0;
    int32_t uid = 0;
    int32_t load_time = 0;
    // Set by a load's reader while rowsets read it without the mutex (as server_unsorted).
    std::atomic<bool> virtual_records{false};
    bool no_auto_add = false;
    bool kept = false;
    kiv::ILocalDataFilterHost* filter_host = nullptr;
    std::vector<uint8_t> filter_bytes;
    bool filter_disabled = false;
    bool orphaned = false;
    std::atomic<bool> server_unsorted{false};
    bool modified = false;
    bool modified_by_append = false;
    int32_t modifier_datamodel = 0;
    int32_t bound_rowsets = 0;
    int32_t lock_count = 0;
    CachedCursorList* owner_list = nullptr;
    CachedCursor* partial_master = nullptr;
    std::vector<CursorPart*> parts;  // owned through part_index
    adt::HashList part_index;
    std::vector<double> rows;
    std::vector<double> pending_rows;
    RowIDSet* visible_ids = nullptr;
    bool content_loaded = false;
    CachedCursorListUser* cursor_user = nullptr;
    int32_t change_no = 0;
    int32_t clear_count = 0;

private:
    void TakeChangeNo() noexcept;
    bool LoadingPrivately() const noexcept { return mode == 1 && state == LOADING; }
    std::vector<double>& FillingRows() noexcept { return mode == 1 ? pending_rows : rows; }
    void ReportBinding(const char* text, double formId);
    void Unbind(CachedCursor* cursor) noexcept;
};

// A copy of a cursor's rows, walked without the mutex.
class CachedCursorRowsIterator {
public:
    explicit CachedCursorRowsIterator(CachedCursor& cursor);

    std::vector<double> ids;
    const double* current = nullptr;
    int32_t remaining = 0;
};

// A lock on a cursor: while one lives the cursor is never deleted, only orphaned by its list.
class CachedCursorLock {
public:
    explicit CachedCursorLock(CachedCursor* cursor);
    ~CachedCursorLock() { Detach(); }
    CachedCursorLock(const CachedCursorLock&) = delete;
    CachedCursorLock& operator=(const CachedCursorLock&) = delete;

    // Lets the cursor go (once).
    void Detach();
    CachedCursor* Cursor() const noexcept { return cursor_; }

private:
    CachedCursor* cursor_;
};

// The cursors that left their lists while locked, oldest first, and the step of every clearing
// that deletes the unlocked ones at its head. The first two run under the caller's cursor mutex.
void DeferCursorFree(CachedCursor* cursor) noexcept;
void FreeUnlockedDeferredCursors() noexcept;
size_t DeferredCursorCount() noexcept;

}  // namespace kivnet
