/*
 * Puts row ids into sorted order in two ways. The whole-list sorts gather every row, run a
 * quicksort under a cancellable task and write the result back last; the two methods that place
 * one row binary-search a list taken to be in order already. Each way exists for row fields,
 * through RowComparer, and for host values, through ProviderComparer. The cursor or entry list is
 * rewritten only once the new id order is complete, so a cancel or an exception while collecting
 * or comparing leaves the order alone. Cursor methods take the CachedCursorLock first and the
 * cursor mutex later, inside RewriteCursor.
 */
#include "kivnet/rowsets/sort/LocalSort.h"

#include <algorithm>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/NamedMutex.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/rowsets/sort/ProviderComparer.h"
#include "kivnet/rowsets/sort/RowComparer.h"
#include "kivnet/rowsets/sort/SortAlgorithm.h"
#include "kivnet/rowsets/sort/SortCollator.h"
#include "kivnet/rowsets/sort/SortSources.h"

namespace kivnet {

namespace {

// A row of a sort by fields; no row: a row the local filter hides.
struct SortPair {
    double id = 0;
    // Borrowed: for a pair made by AddRow, the matching RowRef in CollectedRows::held must outlive
    // every use of this pointer.
    kiv::IDbRow* row = nullptr;
};

// The pairs and the references that keep their rows alive while the sort runs.
struct CollectedRows {
    std::vector<SortPair> pairs;
    // May be shorter than pairs, because SortCursor adds hidden rows to pairs alone; an index into
    // one is no index into the other.
    std::vector<RowRef> held;

    // False when the cache lacks the row.
    bool AddRow(SortRows& rows, double id) {
        RowRef row = rows.GetSortRow(id);
        if (!row) return false;
        // The raw pointer has to be taken before the reference is moved into held.
        pairs.push_back({id, row.Get()});
        held.push_back(std::move(row));
        return true;
    }
};

// The comparison of placing one row, whose few comparisons read the rows themselves.
struct PairLess {
    RowComparer& comparer;
    bool operator()(const SortPair& a, const SortPair& b) const { return comparer.Less(a.row, b.row); }
};

// Orders pointers, so the sort swaps addresses and each item stays put with its keys. The items
// are not const because Less fills in their keys on first use.
struct ItemLess {
    ProviderComparer& comparer;
    bool operator()(ProviderSortItem* a, ProviderSortItem* b) const { return comparer.Less(*a, *b); }
};

// Only writes the log record, with the exception's text after the line break; passing the failure
// on is left to the handler that calls it.
void LogSortFailure(SortDatamodel& datamodel, int32_t uid, size_t count, const adt::Exception& e) {
    adt::StringBuilder line;
    line.Append("Ошибка локальной сортировки:  форма: ").AppendDouble(datamodel.OwnerNodeId());
    line.Append(", uid: ").AppendInt(uid);
    line.Append(", recordCount: ").AppendInt(static_cast<int32_t>(count));
    line.Append("\n");
    adt::AppendExceptionText(e, line);
    adt::LogWrite(adt::kLogError, line.c_str());
}

// Runs the sort of a whole list under its task: false when the user cancelled it. A library
// failure is logged and thrown on.
template <class Body>
bool RunWholeListSort(SortDatamodel& datamodel, int32_t uid, size_t count, Body&& body) {
    try {
        // Declared inside the try block, so the task is already destroyed when either handler runs
        // and the failure is logged after it has ended.
        SortTask task(datamodel.SortNotifyWindow());
        task.SetRange(static_cast<int32_t>(count));
        body(task);
        return true;
    } catch (const CancelSort&) {
        // The body was left midway, so its output may be unset; callers must test the result
        // before they use the ids or the order.
        return false;
    } catch (const adt::Exception& e) {
        LogSortFailure(datamodel, uid, count, e);
        // Rethrows the same exception object. Exceptions of types not caught here pass through
        // without a log record.
        throw;
    }
}

// Sorts the vector in place; a task that tests false simply gets no positions.
template <class T, class Less>
void SortWithProgress(std::vector<T>& items, Less less, const SortTask& task) {
    LocalQuickSort(items.data(), static_cast<int32_t>(items.size()), less, [&task](int32_t position) {
        if (task) task.SetPosition(position);
    });
}

// The ids of the pairs in the order of their fields: each row's values are read once, then the
// keyed items are sorted, each comparison giving what the rows' comparison would.
std::vector<double> SortPairsByKeys(const std::vector<SortPair>& pairs, RowComparer& comparer, const SortTask& task) {
    std::vector<kiv::IDbRow*> rows;
    rows.reserve(pairs.size());
    // Kept in the order of pairs, since the index in each keyed item is used below to find its
    // pair again.
    for (const SortPair& p : pairs) rows.push_back(p.row);
    std::vector<RowComparer::KeyedItem> items = comparer.ReadKeys(rows);
    SortWithProgress(
        items,
        [&comparer](const RowComparer::KeyedItem& a, const RowComparer::KeyedItem& b) {
            return comparer.LessKeyed(a, b);
        },
        task);
    std::vector<double> ids;
    ids.reserve(items.size());
    // With pair ids 50, 60, 70 and items sorted to the indexes 2, 0, 1, the result is 70, 50, 60.
    for (const RowComparer::KeyedItem& item : items) ids.push_back(pairs[item.index].id);
    return ids;
}

// The cursor's new order, written as one change: readers see the old rows or the new ones.
template <class Ids>
void RewriteCursor(CachedCursor& cursor, const Ids& ids, bool setSortedFilter, bool allRows) {
    // Held from Clear to SetComplete, because in between the cursor holds only part of its rows.
    adt::MutexLock lock(CachedCursorMutex(), "LocalSort::RewriteCursor");
    cursor.Clear(CachedCursor::LOADING, false);
    for (const auto& item : ids) cursor.AddRow(item);
    if (setSortedFilter) {
        // An order over all rows does not depend on the filter, so none is recorded; otherwise the
        // filter that decided which rows counted as hidden is kept with the order.
        if (allRows)
            cursor.sorted_filter.clear();
        else
            cursor.sorted_filter = cursor.filter_bytes;
    }
    cursor.SetComplete();
}

std::vector<double> IdsOf(const std::vector<SortPair>& pairs) {
    std::vector<double> ids;
    ids.reserve(pairs.size());
    for (const SortPair& p : pairs) ids.push_back(p.id);
    return ids;
}

// Reads through the pointers, so the vector that owns the items must still be alive.
std::vector<double> IdsOf(const std::vector<ProviderSortItem*>& items) {
    std::vector<double> ids;
    ids.reserve(items.size());
    for (const ProviderSortItem* item : items) ids.push_back(item->row_id);
    return ids;
}

// The pointers stay valid only while the vector is not resized; callers size it fully beforehand.
std::vector<ProviderSortItem*> PointersTo(std::vector<ProviderSortItem>& items) {
    std::vector<ProviderSortItem*> pointers;
    pointers.reserve(items.size());
    for (ProviderSortItem& item : items) pointers.push_back(&item);
    return pointers;
}

// The entries' earlier flags are not carried over, and the list gets shorter when ids has fewer
// rows than before.
void RebuildEntries(std::vector<RowEntry>& entries, const std::vector<double>& ids) {
    entries.clear();
    entries.reserve(ids.size());
    for (const double id : ids) entries.push_back({id, true, false});
}

}  // namespace

void LocalSort::SortCursor(CachedCursor& cursor, int32_t uid, SortDatamodel& datamodel, SortRows& rows,
                           const NullSortOrder& nullOrder, bool allRows) {
    CachedCursorLock lock(&cursor);
    // The result is used as a number: a cursor giving 0 or 1 has nothing to reorder and is not
    // rewritten.
    if (cursor.IsEmpty() < 2) return;
    std::vector<RowEntry> listed;
    cursor.EnumerateRows(listed);
    CollectedRows collected;
    collected.pairs.reserve(listed.size());
    collected.held.reserve(listed.size());
    for (const RowEntry& entry : listed) {
        if (entry.requested || allRows) {
            if (!collected.AddRow(rows, entry.row_id)) continue;
        } else {
            // A hidden row is not looked up in the cache, so its id stays in the cursor even if
            // the cache lacks the row.
            collected.pairs.push_back({entry.row_id, nullptr});
        }
        // Tested after each added pair, while the cursor is still untouched.
        TestSortMemory(static_cast<uint32_t>(collected.pairs.size()));
    }
    std::vector<double> ids;
    const bool sorted = RunWholeListSort(datamodel, uid, collected.pairs.size(), [&](const SortTask& task) {
        SortCollator collator;
        RowComparer comparer(uid, cursor.sort_fields, datamodel, nullOrder, &task, collator);
        ids = SortPairsByKeys(collected.pairs, comparer, task);
    });
    // On a cancel ids is still empty; going on would clear the cursor.
    if (!sorted) return;
    RewriteCursor(cursor, ids, true, allRows);
}

void LocalSort::SortCursorByGetter(SortDatamodel& datamodel, int32_t uid, CachedCursor& cursor,
                                   const CachedCursor::GetterSort& items, kiv::ISortValueGetter* getter,
                                   const NullSortOrder& nullOrder, bool allRows) {
    CachedCursorLock lock(&cursor);
    if (cursor.IsEmpty() < 2) return;
    std::vector<RowEntry> listed;
    cursor.EnumerateRows(listed);
    // Sized once, as order below points into it and each item keeps its own keys during the sort.
    std::vector<ProviderSortItem> sortItems(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        sortItems[i].row_id = listed[i].row_id;
        // With allRows false, an entry whose requested is false gets no_keys true; with allRows
        // true, no entry does.
        sortItems[i].no_keys = !(listed[i].requested || allRows);
    }
    std::vector<ProviderSortItem*> order = PointersTo(sortItems);
    // Comes before the comparer exists, so the getter is prepared before the first key is asked of
    // it.
    if (getter) getter->Prepare();
    const bool sorted = RunWholeListSort(datamodel, uid, order.size(), [&](const SortTask& task) {
        SortCollator collator;
        ProviderComparer comparer(items, getter, nullOrder, &task, collator);
        SortWithProgress(order, ItemLess{comparer}, task);
    });
    if (!sorted) return;
    RewriteCursor(cursor, IdsOf(order), true, allRows);
}

void LocalSort::PlaceRow(int32_t rowIndex, CachedCursor& cursor, SortSource& source, SortRows& rows,
                         const NullSortOrder& nullOrder) {
    CachedCursorLock lock(&cursor);
    std::vector<double> ids;
    cursor.GetCursorRows(ids);
    // Has to precede the loop: a row that still cannot be fetched there is left out of the
    // rewritten cursor.
    rows.LoadMissingRecords(ids);
    CollectedRows others;
    others.pairs.reserve(ids.size());
    others.held.reserve(ids.size());
    RowRef moving;
    for (size_t i = 0; i < ids.size(); ++i) {
        // The moving row is kept out of the others, whose order must not depend on its changed
        // values.
        if (static_cast<int32_t>(i) == rowIndex) {
            moving = rows.GetSortRow(ids[i]);
            continue;
        }
        if (!others.AddRow(rows, ids[i])) continue;
        TestSortMemory(static_cast<uint32_t>(others.pairs.size()));
    }
    // Also covers an index outside the list, negative ones included, since the loop then never
    // meets it. The cursor keeps its order.
    if (!moving) return;
    SortCollator collator;
    // No task is passed: placing one row shows no progress and cannot be cancelled.
    RowComparer comparer(source.SortUid(), cursor.sort_fields, source.SortModel(), nullOrder, nullptr, collator);
    const SortPair placed{ids[static_cast<size_t>(rowIndex)], moving.Get()};
    // Needs the others to be in this comparer's order already. With ids 10, 20, 30 and rowIndex 1,
    // the others are 10 and 30; if row 20 now sorts after 30, the search gives the end and the
    // cursor becomes 10, 30, 20.
    const auto at = std::lower_bound(others.pairs.begin(), others.pairs.end(), placed, PairLess{comparer});
    others.pairs.insert(at, placed);
    // The recorded sorted_filter is not reassigned, as moving one row does not sort the list under
    // a new filter.
    RewriteCursor(cursor, IdsOf(others.pairs), false, false);
}

void LocalSort::PlaceRowByGetter(int32_t rowIndex, CachedCursor& cursor, const CachedCursor::GetterSort& items,
                                 kiv::ISortValueGetter* getter, const NullSortOrder& nullOrder) {
    CachedCursorLock lock(&cursor);
    std::vector<double> ids;
    cursor.GetCursorRows(ids);
    // Checked before any work: later code indexes by rowIndex unconditionally, and an id of 0 is
    // not placed.
    if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= ids.size() || ids[static_cast<size_t>(rowIndex)] == 0) return;
    if (getter) getter->Prepare();
    std::vector<ProviderSortItem> sortItems(ids.size());
    std::vector<ProviderSortItem*> others;
    others.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        // no_keys stays false, so hidden rows are asked for their real values here too.
        sortItems[i].row_id = ids[i];
        if (static_cast<int32_t>(i) == rowIndex) continue;
        others.push_back(&sortItems[i]);
        TestSortMemory(static_cast<uint32_t>(others.size()));
    }
    SortCollator collator;
    ProviderComparer comparer(items, getter, nullOrder, nullptr, collator);
    ProviderSortItem* placed = &sortItems[static_cast<size_t>(rowIndex)];
    // Keys are computed only for rows the search meets: among 1000 others that is about 10 of them
    // plus the placed row, not the whole list.
    const auto at = std::lower_bound(others.begin(), others.end(), placed, ItemLess{comparer});
    others.insert(at, placed);
    RewriteCursor(cursor, IdsOf(others), false, false);
}

void LocalSort::SortByFields(std::vector<RowEntry>& entries, const CachedCursor::SortFields& sortFields,
                             SortDatamodel& datamodel, int32_t uid, SortRows& rows, const NullSortOrder& nullOrder) {
    if (entries.size() < 2) return;
    CollectedRows collected;
    collected.pairs.reserve(entries.size());
    collected.held.reserve(entries.size());
    for (const RowEntry& entry : entries) {
        // An entry the cache cannot supply drops out of the rebuilt list, but remains if the sort
        // is cancelled.
        if (!collected.AddRow(rows, entry.row_id)) continue;
        TestSortMemory(static_cast<uint32_t>(collected.pairs.size()));
    }
    std::vector<double> ids;
    const bool sorted = RunWholeListSort(datamodel, uid, collected.pairs.size(), [&](const SortTask& task) {
        SortCollator collator;
        RowComparer comparer(uid, sortFields, datamodel, nullOrder, &task, collator);
        ids = SortPairsByKeys(collected.pairs, comparer, task);
    });
    // After a cancel the entries keep their order, flags and count.
    if (sorted) RebuildEntries(entries, ids);
}

void LocalSort::SortByProvider(std::vector<RowEntry>& entries, const GetterSortContext& getter,
                               SortDatamodel& datamodel, int32_t uid) {
    if (entries.size() < 2) return;
    std::vector<ProviderSortItem> sortItems(entries.size());
    // Every id gets an item and no_keys stays false, so unlike SortByFields this sort never loses
    // an entry.
    for (size_t i = 0; i < entries.size(); ++i) sortItems[i].row_id = entries[i].row_id;
    std::vector<ProviderSortItem*> order = PointersTo(sortItems);
    if (getter.getter) getter.getter->Prepare();
    const bool sorted = RunWholeListSort(datamodel, uid, order.size(), [&](const SortTask& task) {
        SortCollator collator;
        ProviderComparer comparer(getter.sort, getter.getter, getter.null_order, &task, collator);
        SortWithProgress(order, ItemLess{comparer}, task);
    });
    if (sorted) RebuildEntries(entries, IdsOf(order));
}

}  // namespace kivnet
