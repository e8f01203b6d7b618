/*
 * Remembers the row positions of a data source and its dependants and puts them back later.
 * Storing marks each source of the tree with the slice and keeps the positions in the source
 * itself, so a source serves one slice at a time and a newer one takes its place. Restoring walks
 * the tree again, passes over branches marked with another slice, and counts as library work
 * meanwhile, which disallows the wait window.
 */
#include "kivnet/datasources/cursors/StateSlice.h"

#include <atomic>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/requests/RequestSettings.h"

namespace kivnet {
namespace {

std::atomic<int32_t> g_busy{0};

}  // namespace

int32_t LibraryBusyCount() noexcept { return g_busy.load(std::memory_order_acquire); }

LibraryBusy::LibraryBusy() noexcept {
    g_busy.fetch_add(1, std::memory_order_acq_rel);
    SetWaitWindowAllowed(false);
}

LibraryBusy::~LibraryBusy() {
    // fetch_sub returns the count before the decrease: of two nested objects the first to go sees
    // 2, the last sees 1 and allows the window again.
    if (g_busy.fetch_sub(1, std::memory_order_acq_rel) == 1) SetWaitWindowAllowed(true);
}

void DataSource::StoreOwnSlice(StateSlice& slice) {
    attachedSlice_ = &slice;
    sliceStamp_ = 0;
    notRestorable_ = false;
    sliceEmpty_ = false;
    if (rowset_ && lookupFlag_ == 0) {
        if (rowset_->KeepPositions(slicePositions_)) {
            sliceStamp_ = slicePositions_.id_list_change_no;
            sliceEmpty_ = slicePositions_.was_empty;
        } else {
            notRestorable_ = true;
        }
    }
    OnStoreStateSlice();
}

void DataSource::StoreStateSlice(StateSlice& slice) {
    StoreOwnSlice(slice);
    for (DataSource* dependant : dependants_) dependant->StoreStateSlice(slice);
}

void DataSource::RestoreRowsetPosition() {
    if (!rowset_) return;
    if (rowset_->LoadState() != 2) WaitCurrentCursor(0, 0);
    rowset_->RestorePositions(slicePositions_);
    if (sliceEmpty_) rowset_->TakePreferredIndex();
    rowset_->SetListStamp(sliceStamp_);
}

void DataSource::RestoreSliceTree(StateSlice& slice, bool own) {
    if (attachedSlice_ != &slice) return;
    // The root is restored without waiting, while a dependant may first wait for its load.
    if (own) {
        if (rowset_ && !notRestorable_) {
            rowset_->RestorePositions(slicePositions_);
            if (sliceEmpty_) rowset_->TakePreferredIndex();
            rowset_->SetListStamp(sliceStamp_);
        }
    } else if (notRestorable_) {
        RestoreStateSlice();
    } else {
        RestoreRowsetPosition();
    }
    for (DataSource* dependant : dependants_) dependant->RestoreSliceTree(slice, false);
    attachedSlice_ = nullptr;
}

void DataSource::DetachSlice(StateSlice& slice) noexcept {
    if (attachedSlice_ == &slice) attachedSlice_ = nullptr;
    for (DataSource* dependant : dependants_) dependant->DetachSlice(slice);
}

void DataSource::StateSlice::Attach() {
    if (source_) source_->StoreStateSlice(*this);
}

int32_t DataSource::StateSlice::Restore() noexcept {
    DataSource* source = source_;
    // Cleared first, so a second Restore does nothing and the destructor has nothing to detach.
    source_ = nullptr;
    if (!source || source->attachedSlice_ != this) return LibraryBusyCount();
    {
        LibraryBusy busy;
        try {
            source->RestoreSliceTree(*this, true);
        } catch (const std::exception& e) {
            // The walk may have stopped halfway; sources not yet reached must not keep a pointer
            // to this slice.
            source->DetachSlice(*this);
            adt::LogWrite(adt::kLogError, e.what());
        }
    }
    return LibraryBusyCount();
}

DataSource::StateSlice::~StateSlice() {
    if (source_) source_->DetachSlice(*this);
}

}  // namespace kivnet
