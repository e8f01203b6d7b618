/*
 * Keeps a selection of row ids in two vectors, one in the order of adding and one sorted for
 * binary search. Every change must leave both with the same ids, each once and none NaN, since the
 * lookups and Remove rely on it. SelectAll and InvertSelection take the ids from the owning rowset
 * and pass them through TakeIds, which restores these rules in one go. Failures in the noexcept
 * methods are reported asynchronously and not thrown.
 */
#include "kivnet/rowsets/rowset/DbRowList.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <utility>

#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/requests/Error.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivnet {

DbRowList::DbRowList(Rowset& owner) noexcept : owner_(&owner) { owner_->AddRef(); }

DbRowList::~DbRowList() { owner_->Release(); }

DbRowList* DbRowList::Of(kiv::IRowList* list) noexcept { return dynamic_cast<DbRowList*>(list); }

void DbRowList::Assign(kiv::IRowList* other) noexcept {
    DbRowList* from = Of(other);
    // Assigning a list to itself must stop before Clear, which would empty the source as well. A
    // null or foreign list leaves this one empty.
    if (from == this) return;
    Clear();
    if (!from) return;
    try {
        ordered_ids = from->ordered_ids;
        sorted_ids = from->sorted_ids;
    } catch (const std::exception& e) {
        Clear();
        ReportAsyncException(e);
    }
}

void DbRowList::Clear() noexcept {
    ordered_ids.clear();
    sorted_ids.clear();
}

bool DbRowList::Contains(double id) noexcept { return std::binary_search(sorted_ids.begin(), sorted_ids.end(), id); }

// Appends to the ordered ids and inserts at the sorted position: with 30 and 10 held, adding 20
// gives 30, 10, 20 and 10, 20, 30. An id already held changes nothing.
void DbRowList::Add(double id) noexcept {
    if (std::isnan(id)) return;
    const auto at = std::lower_bound(sorted_ids.begin(), sorted_ids.end(), id);
    if (at != sorted_ids.end() && *at == id) return;
    try {
        ordered_ids.push_back(id);
        try {
            sorted_ids.insert(at, id);
        } catch (...) {
            // If the sorted insert fails, the append is taken back so that the two vectors still
            // agree.
            ordered_ids.pop_back();
            throw;
        }
    } catch (const std::exception& e) {
        ReportAsyncException(e);
    }
}

void DbRowList::Remove(double id) noexcept {
    const auto at = std::lower_bound(sorted_ids.begin(), sorted_ids.end(), id);
    if (at == sorted_ids.end() || *at != id) return;
    sorted_ids.erase(at);
    // The search needs no end check: an id found in the sorted vector is in the ordered one too.
    ordered_ids.erase(std::find(ordered_ids.begin(), ordered_ids.end(), id));
}

// The ids given must be sorted ascending, as each held id is looked up among them by binary
// search. Removal keeps the order of what stays, so the sorted vector needs no new sort.
void DbRowList::RemoveAll(const std::vector<double>& sortedIds) {
    const auto listed = [&](double id) { return std::binary_search(sortedIds.begin(), sortedIds.end(), id); };
    ordered_ids.erase(std::remove_if(ordered_ids.begin(), ordered_ids.end(), listed), ordered_ids.end());
    sorted_ids.erase(std::remove_if(sorted_ids.begin(), sorted_ids.end(), listed), sorted_ids.end());
}

void DbRowList::TakeIds(std::vector<double> ids) {
    // NaN goes first, because it compares false with everything and would break the sort.
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](double id) { return std::isnan(id); }), ids.end());
    std::vector<double> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    const auto end = std::unique(sorted.begin(), sorted.end());
    if (end != sorted.end()) {
        // A rowset shows an id once; should it not, the first occurrence stays as Add keeps it.
        sorted.erase(end, sorted.end());
        std::unordered_set<double> seen;
        seen.reserve(sorted.size());
        // insert reports false for an id seen before, so later repeats go: 3, 1, 3 becomes 3, 1
        // here and 1, 3 in the sorted vector.
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&](double id) { return !seen.insert(id).second; }),
                  ids.end());
    }
    // Both vectors are replaced only after all work that can throw, so a failure above leaves the
    // old list whole.
    ordered_ids = std::move(ids);
    sorted_ids = std::move(sorted);
}

void DbRowList::SelectAll() noexcept {
    Clear();
    try {
        std::vector<double> ids;
        owner_->GetRowIds(ids);
        TakeIds(std::move(ids));
    } catch (const std::exception& e) {
        Clear();
        ReportAsyncException(e);
    }
}

void DbRowList::InvertSelection() noexcept {
    try {
        std::vector<double> held;
        // The old ids move aside still sorted, ready for the binary search below. The result holds
        // only what the rowset shows now: with rows 1, 2, 3 and ids 2 and 9 held, it becomes 1, 3
        // and the 9 is gone.
        held.swap(sorted_ids);
        ordered_ids.clear();
        std::vector<double> ids;
        owner_->GetRowIds(ids);
        ids.erase(std::remove_if(ids.begin(), ids.end(),
                                 [&](double id) { return std::binary_search(held.begin(), held.end(), id); }),
                  ids.end());
        TakeIds(std::move(ids));
    } catch (const std::exception& e) {
        Clear();
        ReportAsyncException(e);
    }
}

void DbRowList::GetID(int32_t index, double& id) noexcept {
    // An index out of range gives the id 0, not an error.
    id = index >= 0 && static_cast<size_t>(index) < ordered_ids.size() ? ordered_ids[static_cast<size_t>(index)] : 0;
}

double DbRowList::ListedTableId() const noexcept { return owner_->Source().BasedTableId(); }

bool DbRowList::GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    if (row) *row = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= ordered_ids.size()) return false;
    // The index counts in the selection, not in the rowset, so the id is first turned into its
    // present position there.
    return owner_->GetRow(owner_->IndexOf(ordered_ids[static_cast<size_t>(index)]), row, info);
}

kiv::IDbRowset* DbRowList::ListedRowset() const noexcept { return owner_; }

}  // namespace kivnet
