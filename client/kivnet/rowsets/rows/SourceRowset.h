// What a data source and its datamodel ask of the rowset the source owns. The rowset itself (its
// IDbRowset part, row ids, current row and reload bookkeeping) implements it; the source deletes it.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
}

namespace kivnet {

class CachedCursor;

// What a state slice keeps of a rowset: its saved and seen positions (NaN: no row), its list's
// change number and whether it had neither rows nor a current row.
struct RowsetPositions {
    int32_t saved_index = 0;
    double saved_row_id = 0;
    int32_t seen_index = 0;
    double seen_row_id = 0;
    int32_t id_list_change_no = 0;
    bool was_empty = false;
};

class SourceRowset {
public:
    SourceRowset() = default;
    SourceRowset(const SourceRowset&) = delete;
    SourceRowset& operator=(const SourceRowset&) = delete;
    virtual ~SourceRowset() = default;

    // The part handed to the host; its references keep the datamodel alive.
    virtual kiv::IDbRowset* RowsetInterface() noexcept = 0;
    // 0 without a current row.
    virtual double CurrentRowId() = 0;
    // False when the row is not in the rowset (the current row is kept then).
    virtual bool SetCurrentRowById(double rowId) = 0;
    virtual void GetRowIds(std::vector<double>& ids) = 0;
    virtual int32_t CursorId() = 0;
    // The state byte of every row entry cleared and the reload counter stepped, so that rows are
    // read again.
    virtual void InvalidateRows() = 0;
    // The row list's stamp advanced, so that the host reads the rowset again.
    virtual void AdvanceListStamp() = 0;
    // The rowset's own lines of the state dump, each starting with indent tabs.
    virtual void AppendDebugText(adt::StringBuilder& text, int32_t indent) = 0;

    // A rowset that follows a cached cursor answers these; one that only remembers rows is always
    // loaded and keeps no positions.
    virtual int32_t LoadState() { return 2; }
    // Binds or brings the rowset up to the cursor; true when the rows changed.
    virtual bool SyncWithCursor(CachedCursor&) { return false; }
    // No cursor, no rows, loaded.
    virtual void ClearRows() {}
    // False when the rowset has no consistent position to keep.
    virtual bool KeepPositions(RowsetPositions&) { return false; }
    virtual void RestorePositions(const RowsetPositions&) {}
    // The cursor's rows ordered on the client by the cursor's sort fields, read from the source's
    // rows cache after the records it lacks were loaded; a rowset without a rows cache leaves the
    // order as it is. The rowset is not brought up to the new order here.
    virtual void SortCursorLocally(CachedCursor&) {}
    // The cursor's rows ordered by the host's values of the cursor's getter kinds; every id stays.
    virtual void SortCursorByGetter(CachedCursor&, kiv::ISortValueGetter*) {}
    // The row at the index moved to its place in the cursor's order after its values changed: by
    // the cursor's sort fields, or by the getter's values when a getter is given.
    virtual void PlaceCursorRow(CachedCursor&, int32_t, kiv::ISortValueGetter*) {}
    // The manual order: the row at fromIndex moves to toIndex, the order field of the moved rows
    // rewritten; the failure goes to the error. A rowset that only remembers rows keeps its order.
    virtual void CustomMoveRow(int32_t, int32_t, kiv::IError**) {}

    // What the data source's cursor selection, events and waits ask of a rowset that follows a
    // cursor; the defaults suit one that only remembers rows.
    // State 0 or 1 drops the rows and the cursor binding; 2 marks the rows loaded.
    virtual void SetLoadState(int32_t) {}
    // The rows of the cursor taken over, the binding set to it.
    virtual void BindCursor(CachedCursor&) {}
    // The cursor's change number the rows were last taken with.
    virtual int32_t BoundChangeNo() { return 0; }
    virtual int32_t RowCount() { return 0; }
    // -1 without a current row.
    virtual int32_t CurrentRowIndex() { return -1; }
    // An index outside the rows leaves no current row; a change tells the source (event 3).
    virtual void SetCurrentRowIndex(int32_t) {}
    // The pending preferred index (0 when none) becomes the current one when it is below the
    // row count, else there is none; a change tells the source (event 3).
    virtual void TakePreferredIndex() {}
    // -1 when the row is not in the rowset.
    virtual int32_t RowIndexOf(double) { return -1; }
    virtual void RemoveRowId(double) {}
    // The first entry with the old id takes the new one.
    virtual bool ReplaceRowId(double, double) { return false; }
    // The row is read again from the rows cache the next time it is asked for.
    virtual void RowChanged(double) {}
    // The saved position becomes the current row.
    virtual void SaveCurrentRowPosition() {}
    // The rows, binding, state and positions of another rowset of the same kind taken over.
    virtual void CopyRowsFrom(SourceRowset&) {}
    // Exactly that one row, loaded, without a cursor of its own.
    virtual void ShowOnlyRow(double) {}
    virtual int32_t ListStamp() { return 0; }
    // The rows of one of the library's row lists deleted; the list keeps the rows that stayed.
    virtual void DeleteRows(kiv::IRowList* list, kiv::IError** error) noexcept = 0;
    virtual void SetListStamp(int32_t) {}
};

}  // namespace kivnet
