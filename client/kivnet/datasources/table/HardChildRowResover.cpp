/*
 * Runs row calls on a detail source while its registered masters stand on chosen rows.
 * SetMasterRow collects the pairs; most row calls then go through Positioned, which moves the
 * masters, waits for the detail's cursor and runs a lambda on the detail's rowset. AppendRow takes
 * the stricter PositionMastersChecked instead and gives up when a master cannot be moved. The
 * shared flag positioned_ tells Positioned that the masters already stand where they should.
 * Standard exceptions are logged and do not leave these noexcept methods.
 */
#include "kivnet/datasources/table/HardChildRowResover.h"

#include <exception>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/DataSourceKinds.h"
#include "kivnet/rowsets/rowset/Rowset.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivnet {
namespace {

// An error object of a rowset call let go.
void Drop(kiv::IError*& error) noexcept {
    // The pointer is also set to nil, so that the same variable can be passed to the next rowset
    // call.
    if (error) error->Release();
    error = nullptr;
}

}  // namespace

HardChildRowResover::HardChildRowResover(Datamodel& datamodel, DataSource& detail)
    : datamodel_(&datamodel), detail_(detail) {}

kiv::HRESULT HardChildRowResover::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t HardChildRowResover::Release() noexcept {
    // Kept in a local, since count_ is gone once the object is deleted.
    const uint32_t left = --count_;
    if (left == 0) delete this;
    return left;
}

// The first row registered for a master stays. After (5, 100) a call with (5, 200) answers true
// and leaves 100 in place; ClearMasterRows must come first to give master 5 another row.
bool HardChildRowResover::SetMasterRow(int32_t masterUid, double rowId) noexcept {
    for (const Master& master : masters_)
        if (master.source->Uid() == masterUid) return true;
    DataSource* source = datamodel_->FindDataSourceByUid(masterUid);
    if (!source) return false;
    masters_.push_back({source, rowId});
    return true;
}

template <class Op, class Result>
Result HardChildRowResover::Positioned(Op&& op, Result fallback) noexcept {
    // True only for a call outside any positioning scope. That call alone clears the flag again,
    // also on an exception, so a nested call leaves the outer scope in force.
    const bool temporary = !positioned_;
    try {
        if (temporary) {
            // Set before the masters move: a call that comes back into the resolver during the
            // moves must not start them again.
            positioned_ = true;
            PositionMasters();
        }
        // Comes after the moves, because they can change which rows the detail shows.
        detail_.WaitCurrentCursor(0, 0);
        kiv::IDbRowset* rowset = detail_.RowsetInterface();
        Result result = rowset ? op(*rowset) : fallback;
        if (temporary) positioned_ = false;
        return result;
    } catch (const std::exception& e) {
        if (temporary) positioned_ = false;
        adt::LogWrite(adt::kLogError, e.what());
        return fallback;
    }
}

// A master without a rowset or without the wanted row is passed over and the others are still
// moved, so the detail call goes ahead either way. Each master is waited for only after the
// previous one has moved, since that move can change the rows it shows.
void HardChildRowResover::PositionMasters() {
    for (auto it = masters_.rbegin(); it != masters_.rend(); ++it) {
        DataSource& master = *it->source;
        master.WaitCurrentCursor(0, 0);
        kiv::IDbRowset* rowset = master.RowsetInterface();
        auto* own = dynamic_cast<kivnet::Rowset*>(master.Rowset());
        if (!rowset || !own) continue;
        int32_t index = rowset->IndexOf(it->rowId);
        if (index < 0) continue;
        if (master.AttachedSlice()) {
            if (rowset->GetState() != 2) master.WaitCurrentCursor(0, 0);
        } else {
            if (rowset->GetState() != 2) own->EnsureLoaded(false);
            // A master already on its row is left alone, which spares the notification and keeps a
            // pending preferred index untaken.
            if (index == own->CurrentRowIndex()) continue;
            // May replace index, hence the range check before the move: with 4 rows a preferred
            // index of 6 becomes -1, no current row.
            own->TakePreferredIndex(index);
        }
        // The rowset tells its source of the move (kind 3), as on any change of the current row.
        own->SetCurrentRowIndex(index < own->RowCount() ? index : -1);
    }
}

// Stops at the first failure and does not undo earlier moves: of masters A, B and C, with B's row
// gone, C has moved and A is not tried. Without registered masters the answer is true.
bool HardChildRowResover::PositionMastersChecked() {
    for (auto it = masters_.rbegin(); it != masters_.rend(); ++it) {
        DataSource& master = *it->source;
        master.WaitCurrentCursor(0, 0);
        kiv::IDbRowset* rowset = master.RowsetInterface();
        const int32_t index = rowset ? rowset->IndexOf(it->rowId) : -1;
        if (index < 0) return false;
        kiv::IError* error = nullptr;
        rowset->SetCurrentRow(index, &error);
        if (error) {
            Drop(error);
            return false;
        }
    }
    return true;
}

bool HardChildRowResover::GetRow(int32_t index, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    return Positioned([&](kiv::IDbRowset& rowset) { return rowset.GetRow(index, row, info); }, false);
}

bool HardChildRowResover::GetCurrentRow(kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    return Positioned(
        [&](kiv::IDbRowset& rowset) {
            SourceRowset* own = detail_.Rowset();
            // The current row must be settled before GetCurrentRow reads it. An empty detail, or
            // one that has a current row, is not touched.
            if (own->RowCount() > 0 && own->CurrentRowIndex() < 0) {
                own->SetLoadState(2);
                own->TakePreferredIndex();
            }
            return rowset.GetCurrentRow(row, info);
        },
        false);
}

int32_t HardChildRowResover::GetRowCount() noexcept {
    return Positioned([](kiv::IDbRowset& rowset) { return rowset.GetRowCount(); }, 0);
}

void HardChildRowResover::ClearMasterRows() noexcept {
    // The scope ends with the list; otherwise masters registered next would count as positioned
    // and would not be moved.
    EndPositioning();
    masters_.clear();
}

void HardChildRowResover::ResolveChildRow(kiv::IChildRowResolver* resolver, int32_t masterIndex, kiv::IDbRow** row,
                                          kiv::TRowInfo& info, int32_t detailIndex) noexcept {
    if (!resolver) {
        info = {};
        if (row) *row = nullptr;
        return;
    }
    // The lambda ignores the rowset: the resolver passed in does the reading and needs only the
    // moved masters and the finished wait.
    Positioned(
        [&](kiv::IDbRowset&) {
            resolver->GetChildRow(masterIndex, row, info, detailIndex);
            return true;
        },
        false);
}

int32_t HardChildRowResover::HasChildRows(kiv::IChildRowResolver* resolver, int32_t masterIndex) noexcept {
    if (!resolver) return 0;
    return Positioned([&](kiv::IDbRowset&) { return resolver->HasChildRows(masterIndex); }, 0);
}

void HardChildRowResover::AppendRow(kiv::IDbRow** row, kiv::TRowInfo& info) noexcept {
    // Cleared before anything can fail, so that each early return leaves an empty record and no
    // row.
    info = {};
    if (row) *row = nullptr;
    try {
        // Does not look at positioned_: the masters are moved here even inside a positioning
        // scope.
        if (!PositionMastersChecked()) return;
        kiv::IDbRowset* rowset = detail_.RowsetInterface();
        if (!rowset) return;
        kiv::IError* error = nullptr;
        rowset->AppendRow(row, &info, &error, 0, 0);
        Drop(error);
        rowset->SetCurrentRowByID(info.id, &error);
        Drop(error);
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
    }
}

void HardChildRowResover::DeleteRowById(double rowId) noexcept {
    Positioned(
        [&](kiv::IDbRowset& rowset) {
            // Looked up after the masters have moved, because an index holds only for the rows the
            // detail shows at that moment. An id that is not among them deletes nothing.
            const int32_t index = rowset.IndexOf(rowId);
            if (index < 0) return false;
            kiv::IError* error = nullptr;
            rowset.DeleteRow(index, &error);
            Drop(error);
            return true;
        },
        false);
}

void HardChildRowResover::BeginPositioning() noexcept {
    // Scopes are not counted: a second Begin does nothing, and the first EndPositioning ends the
    // scope for both.
    if (positioned_) return;
    positioned_ = true;
    try {
        PositionMasters();
    } catch (const std::exception& e) {
        adt::LogWrite(adt::kLogError, e.what());
    }
}

void HardChildRowResover::CustomMoveRow(kiv::IDbRowsetSorting* sorting, double fromRowId, double toRowId) noexcept {
    Positioned(
        [&](kiv::IDbRowset& rowset) {
            // Both indexes are taken before the move, from the same order. With rows 10, 20, 30,
            // moving 30 to 10 calls the sorting with 2 and 0.
            const int32_t from = rowset.IndexOf(fromRowId);
            const int32_t to = rowset.IndexOf(toRowId);
            if (from < 0 || to < 0 || !sorting) return false;
            kiv::IError* error = nullptr;
            sorting->CustomMoveRow(from, to, &error);
            Drop(error);
            return true;
        },
        false);
}

bool HardChildRowResover::GetRowById(double rowId, kiv::IDbRow** row, kiv::TRowInfo* info) noexcept {
    return Positioned([&](kiv::IDbRowset& rowset) { return rowset.GetRow(rowset.IndexOf(rowId), row, info); }, false);
}

void RegisterHardChildRowResover() {
    TheDataSourceKinds().hardResolver = [](Datamodel& datamodel, DataSource& source,
                                           kiv::IHardChildRowResolver** resolver) {
        *resolver = new HardChildRowResover(datamodel, source);
    };
}

namespace {

// The kinds table learns the resolver when the library is loaded.
[[maybe_unused]] const bool kRegistered = (RegisterHardChildRowResover(), true);

}  // namespace

}  // namespace kivnet
