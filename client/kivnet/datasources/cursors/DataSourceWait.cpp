/*
 * Holds the calling thread until a data source's cursor has loaded, and binds other rowsets to
 * that cursor. WaitCurrentCursor does the waiting: each pass opens or loads what is missing, here
 * or in the master and mapped sources, then sleeps until its step is over or a cursor changes
 * state. Its clock, sleep and wait cursor come from one shared set of hooks. BindRowset looks up
 * the cursor for the source's key, has it loaded through the borrowed target if need be, and
 * carries the position over.
 */
#include "kivnet/datasources/cursors/DataSourceWait.h"

#include <algorithm>
#include <memory>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/core/Thread.h"
#include "kivnet/adt/host/WaitObject.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace kivnet {
namespace {

DataSourceWaitHooks DefaultHooks() {
    DataSourceWaitHooks hooks;
    hooks.now = [] { return RequestClock(); };
    hooks.sleep = &SleepForCursor;
    hooks.cursorEnter = [] {
        // The handler is asked for at each call, so one that is set later is used too; without one
        // nothing is shown.
        if (adt::WaitHandler* handler = RequestWaitHandler()) handler->WaitCursorEnter();
    };
    hooks.cursorLeave = [] {
        if (adt::WaitHandler* handler = RequestWaitHandler()) handler->WaitCursorLeave();
    };
    return hooks;
}

// Done once the cursor no longer loads.
class CursorLoadWait final : public adt::GenericWaitObject {
public:
    explicit CursorLoadWait(CachedCursor& cursor) noexcept : cursor_(cursor) {}
    bool IsDone() const noexcept override {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursor::GetState");
        // Only LOADING keeps the wait going, so a cursor cleared meanwhile also ends it.
        return cursor_.state != CachedCursor::LOADING;
    }

private:
    CachedCursor& cursor_;
};

// For one open and wait the source works on another rowset, which it does not own.
class BorrowedRowset {
public:
    // The source's own rowset is moved out first, so that reset finds the slot empty and deletes
    // nothing.
    BorrowedRowset(std::unique_ptr<SourceRowset>& slot, SourceRowset& borrowed) noexcept
        : slot_(slot), own_(std::move(slot)) {
        slot_.reset(&borrowed);
    }
    // Release comes before the move back: assigning over the borrowed pointer would delete a
    // rowset that belongs to the caller. As a destructor it also runs when the open or the wait
    // throws.
    ~BorrowedRowset() {
        (void)slot_.release();
        slot_ = std::move(own_);
    }
    BorrowedRowset(const BorrowedRowset&) = delete;
    BorrowedRowset& operator=(const BorrowedRowset&) = delete;

private:
    std::unique_ptr<SourceRowset>& slot_;
    std::unique_ptr<SourceRowset> own_;
};

void LogLongWait(SourceRowset& rowset, const char* label, uint32_t ms) {
    std::string description;
    rowset.RowsetInterface()->GetDescription(description);
    adt::StringBuilder text;
    text.Append("!long wait DataSource::WaitCurrentCursor").Append(description.c_str());
    text.Append(label).AppendInt(static_cast<int32_t>(ms)).Append("ms");
    adt::LogWrite(adt::kLogWarn, text.c_str());
}

}  // namespace

DataSourceWaitHooks& TheDataSourceWaitHooks() noexcept {
    // One set for the whole process, changed without a lock, so replace hooks only while no source
    // is waiting.
    static DataSourceWaitHooks hooks = DefaultHooks();
    return hooks;
}

void ResetDataSourceWaitHooks() { TheDataSourceWaitHooks() = DefaultHooks(); }

void SleepForCursor(uint32_t ms, uint32_t news) {
    adt::Thread* thread = adt::Thread::Current();
    // A sleep of 1,000 ms runs as two slices of 500, with the stop check before each. A sleep of 0
    // still makes one pass, so the check and the look at the signal are not skipped.
    do {
        if (thread) thread->CheckTerminate();
        const uint32_t slice = std::min(ms, WaitLimits::kSliceMs);
        if (CursorStateEvent().WaitForSignalAfter(news, slice)) return;
        ms -= slice;
    } while (ms > 0);
}

void DataSource::WaitCurrentCursor(double rowId, uint32_t limitMs) {
    if (disabled_ || !datamodel_.GetActive() || !rowset_) return;
    // A source without cursors (nor a mapped source that has them) has no load to wait for.
    if (!cursorList_ && !mapped_) return;
    // A source without a master does not enter the loop; it makes sure of its load and returns.
    if (!master_) {
        if (rowset_->LoadState() != 2) EnsureLoaded();
        return;
    }
    if (MasterNotPresent()) master_->WaitCurrentCursor(0, 0);
    if (state_ == 1) EnsureLoaded();

    DataSourceWaitHooks& hooks = TheDataSourceWaitHooks();
    const uint32_t longLimit = rowId == 0 ? WaitLimits::kLongWaitMs : WaitLimits::kLongWaitForRowMs;
    uint32_t step = 0;
    bool started = false;
    uint32_t start = 0;
    bool windowEntered = false;
    bool warned = false;
    while (rowset_->LoadState() != 2) {
        // Read before the pass: a cursor that completes while the pass runs raises the count past
        // news, and the sleep below ends at once instead of missing it.
        const uint32_t news = CursorStateEvent().Signals();
        if (rowset_->CursorId() == 0) Open();
        if (state_ == 2) {
            if (mapped_) mapped_->WaitCurrentCursor(0, 0);
            if (MasterNotPresent())
                master_->WaitCurrentCursor(0, 0);
            else
                EnsureLoaded();
        } else {
            EnsureLoaded();
        }
        if (disabled_) break;
        if (mapped_) Open();
        // A caller who wants one row need not wait for the rest: the wait ends once that row is
        // present with its content cached.
        if (rowId > 0 && rowset_->RowIndexOf(rowId) >= 0 && IsRowContentCached(rowId)) break;
        // A load that completed meanwhile ends the wait without a sleep.
        if (rowset_->LoadState() == 2) break;
        hooks.sleep(step, news);
        // The sleeps grow by 1 ms from 0 up to 1,000, then go on from 200.
        step = NextWaitStep(step);
        if (!started) {
            // The clock starts after the first sleep, so a load that is done by then never reads
            // it.
            start = hooks.now();
            started = true;
            continue;
        }
        if (warned) continue;
        // Unsigned subtraction survives the wrap of the clock: from 4294967290 to 10 gives 16 ms.
        const uint32_t elapsed = hooks.now() - start;
        if (limitMs != 0 && elapsed > limitMs) break;
        if (elapsed > WaitLimits::kWindowAfterMs && !windowEntered) {
            windowEntered = true;
            if (hooks.cursorEnter) hooks.cursorEnter();
        }
        if (elapsed > longLimit) {
            warned = true;
            LogLongWait(*rowset_, "wait: ", elapsed);
        }
    }
    if (warned) LogLongWait(*rowset_, "total wait: ", hooks.now() - start);
    // Paired with cursorEnter through windowEntered, so a short wait touches neither.
    if (windowEntered && hooks.cursorLeave) hooks.cursorLeave();
}

void DataSource::WaitRowsetCursor() {
    if (rowset_ && rowset_->LoadState() == 2) {
        // WaitCurrentCursor does not loop while the load state is 2, so a missing or cleared
        // cursor has to be reopened here first.
        CachedCursor* cursor = GetCursor();
        if (!cursor || CursorStateOf(*cursor) == CachedCursor::CLEARED) Open();
    }
    WaitCurrentCursor(0, 0);
}

void DataSource::EnsureCurrentCursorLoaded() {
    if (!datamodel_.GetActive() || disabled_ || isVirtual_) return;
    CachedCursor* cursor = GetCurrentCachedCursor();
    // A cursor that is still loading counts as present, and the call returns without waiting for
    // it.
    if (cursor && cursor->state != CachedCursor::CLEARED) return;
    Open();
    WaitCurrentCursor(0, 0);
}

void DataSource::BindRowset(SourceRowset& target) {
    // The target counts as not loaded until state 2 is set at the end, after cursor and position
    // are in place.
    target.SetLoadState(0);
    if (IsPersistent()) {
        if (rowset_) target.CopyRowsFrom(*rowset_);
        return;
    }
    if (!rowset_ || !cursorList_) return;
    CursorKey key;
    if (!MakeCursorKey(key)) return;
    AddToCursorKey(key);
    auto find = [this, &key] {
        adt::MutexLock hold(CachedCursorMutex(), "CachedCursorList::FindCursor");
        return cursorList_->FindCursor(key);
    };
    CachedCursor* cursor = find();
    if (!cursor || CursorStateOf(*cursor) == CachedCursor::CLEARED) {
        {
            // The inner block ends the loan before the positions are read below, which have to
            // come from the source's own rowset.
            BorrowedRowset borrowed(rowset_, target);
            Open();
            WaitCurrentCursor(0, 0);
        }
        // The open and the wait may have added or replaced the cursor, so the earlier pointer is
        // not reused.
        cursor = find();
        if (!cursor) cursor = cursorList_->GetCursor(datamodel_.OwnerNodeId(), key, uid_);
    }
    if (CursorStateOf(*cursor) == CachedCursor::LOADING) {
        CursorLoadWait wait(*cursor);
        adt::WaitUntilDone(wait, RequestWaitHandler(), {10, 2000});
    }
    RowsetPositions positions;
    const bool kept = rowset_->KeepPositions(positions);
    target.BindCursor(*cursor);
    target.SetCurrentRowIndex(rowset_->CurrentRowIndex());
    if (kept) target.RestorePositions(positions);
    target.SetLoadState(2);
}

}  // namespace kivnet
