/*
 * Blocks a caller until a data source's rowset is loaded and keeps the host informed when that
 * takes long. WaitCurrentCursor settles the master first, then repeats a cycle of opening or
 * loading, testing for an early end and sleeping on the cursor state event. Clock, sleep and the
 * host's wait cursor come through one replaceable set of hooks. The two other waits reopen a
 * missing or cleared cursor and then use the same cycle.
 */
#include "kivnet/datasources/DataSourceWait.h"

#include <algorithm>

#include "kivnet/adt/LogHook.h"
#include "kivnet/adt/StringBuilder.h"
#include "kivnet/adt/Thread.h"
#include "kivnet/adt/WaitObject.h"
#include "kivnet/datasources/DataSource.h"
#include "kivnet/datasources/DataSourceCursor.h"
#include "kivnet/datasources/Datamodel.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/CachedCursor.h"

namespace kivnet {
namespace {

DataSourceWaitHooks DefaultHooks() {
    DataSourceWaitHooks hooks;
    hooks.now = [] { return RequestClock(); };
    hooks.sleep = &SleepForCursor;
    hooks.cursorEnter = [] {
        if (adt::WaitHandler* handler = RequestWaitHandler()) handler->WaitCursorEnter();
    };
    hooks.cursorLeave = [] {
        if (adt::WaitHandler* handler = RequestWaitHandler()) handler->WaitCursorLeave();
    };
    return hooks;
}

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
    static DataSourceWaitHooks hooks = DefaultHooks();
    return hooks;
}

void ResetDataSourceWaitHooks() { TheDataSourceWaitHooks() = DefaultHooks(); }

// Sleeps in slices so that a terminated thread notices it between them. Even ms 0 makes one
// termination check and one look at the event, and min keeps the subtraction from wrapping below
// zero.
void SleepForCursor(uint32_t ms, uint32_t news) {
    adt::Thread* thread = adt::Thread::Current();
    do {
        if (thread) thread->CheckTerminate();
        const uint32_t slice = std::min(ms, WaitLimits::kSliceMs);
        if (CursorStateEvent().WaitForSignalAfter(news, slice)) return;
        ms -= slice;
    } while (ms > 0);
}

void DataSource::WaitCurrentCursor(double rowId, uint32_t limitMs) {
    if (disabled_ || !datamodel_.GetActive() || !rowset_) return;
    // A source without a master has its load ensured here and does not enter the waiting loop.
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
        // Taken before the state is examined: a load that finishes between the tests and the sleep
        // then counts as news and ends the sleep.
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
        // A caller after one row need not wait for the full load; the row being listed with its
        // content cached is enough.
        if (rowId > 0 && rowset_->RowIndexOf(rowId) >= 0 && IsRowContentCached(rowId)) break;
        // A load that completed meanwhile ends the wait without a sleep.
        if (rowset_->LoadState() == 2) break;
        hooks.sleep(step, news);
        step = NextWaitStep(step);
        // The clock starts after the first sleep, so that sleep is not part of the elapsed time.
        if (!started) {
            start = hooks.now();
            started = true;
            continue;
        }
        if (warned) continue;
        // Unsigned subtraction stays right when the clock wraps: start 4294967290 and now 10 give
        // 16.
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
    if (windowEntered && hooks.cursorLeave) hooks.cursorLeave();
}

void DataSource::WaitRowsetCursor() {
    if (rowset_ && rowset_->LoadState() == 2) {
        CachedCursor* cursor = GetCursor();
        if (!cursor || CursorStateOf(*cursor) == CachedCursor::CLEARED) Open();
    }
    WaitCurrentCursor(0, 0);
}

void DataSource::EnsureCurrentCursorLoaded() {
    if (!datamodel_.GetActive() || disabled_ || isVirtual_) return;
    CachedCursor* cursor = GetCurrentCachedCursor();
    if (cursor && cursor->state != CachedCursor::CLEARED) return;
    Open();
    WaitCurrentCursor(0, 0);
}

}  // namespace kivnet
