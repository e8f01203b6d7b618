// Synchronous waits of GUI code for a rowset of the network library: until it is loaded, until its
// current row is loaded, or until a given row is there. A wait shows the hourglass after 100 ms, a
// cancellable wait task fed with the server's request state after 3 s, and logs waits that last
// long. The unit also keeps the client's wait-cursor depth and the task-group counter, which shows
// the hourglass while groups of tasks run, and restores the normal cursor shortly after the last
// wait ends. Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/core/tasks/Tasks.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

class RowsetInactiveError : public DetailedException {
public:
    using DetailedException::DetailedException;
    const char* ClassName() const noexcept override { return "RowsetInactiveError"; }
};

// What the waits take from their surroundings; tests replace it. Empty members take the defaults.
struct TWaitersEnvironment {
    std::function<uint32_t()> tickCount;                  // the system tick count in milliseconds
    std::function<void()> showWaitCursor;                 // Qt's override cursor, the hourglass
    std::function<void()> restoreCursor;                  // drops that override cursor
    std::function<int()> modalLevel;                      // the number of modal windows shown
    std::function<ComPtr<ITaskListener>()> taskListener;  // the kernel's wait window
};
// Replaces the surroundings and resets the unit's state (depth, groups, tasks counted).
void SetWaitersEnvironment(TWaitersEnvironment environment);

// Waits until the rowset is complete; the second value has no effect. Raises RowsetInactiveError
// for an inactive rowset, DetailedException for a failed one, and the cancel error when the user
// cancels the wait task (SilentUserCancelException, or DetailedException when the rowset failed).
void WaitRowset(IDbRowset* rowset, int32_t unused = 10000);
// The current row info; when its index is negative, waits for the rowset and reads it again.
void WaitCurrentRowIndex(IDbRowset* rowset, TRowInfo& info);
// The current row, waiting for the rowset and then for the row when it is not loaded.
ComPtr<IDbRow> WaitCurrentRow(IDbRowset* rowset);
// The row count after waiting for the rowset.
int32_t GetRowCount(IDbRowset* rowset);
// Waits until the rowset is complete and its current row (if any) is loaded. Ends quietly on an
// inactive or failed rowset; raises only on cancellation.
void WaitCurrentRecord(IDbRowset* rowset);
// Waits until the row of that index (negative taken as 0) is there or the rowset is complete;
// a stale cursor waits for the whole refetch. Ends quietly on an inactive or failed rowset.
void WaitRowsetRow(IDbRowset* rowset, int32_t index);

// The task a long wait shows ("Ожидание данных"); its action names the data source in an alert and
// appends that text to the clipboard. Creating one while others live logs the call stack.
class TWaitRowsetTask : public TTask {
public:
    TWaitRowsetTask(ComPtr<ITaskListener> listener, ComPtr<IDbRowset> rowset);
    ~TWaitRowsetTask() override;

private:
    ComPtr<IDbRowset> rowset_;
};

// The number of living wait tasks.
int GetWaitTaskCount();

void WaitCursorEnter();
// The hourglass without a depth of its own: the cursor timer restores the normal cursor once no
// wait holds a depth.
void SetWaitCursor();
// A depth that is not positive fails the assertion "WaitCursorDepth<=0".
void WaitCursorLeave();
int32_t GetWaitCursorDepth();
// What the cursor timer does every 100 ms: restores the normal cursor once the depth has been 0
// for 300 ms and no more task groups run than at the idle level, then runs Idle.
void WaitCursorTimerTick();

// While held, the task-group count is one higher.
class TTasksGroupRef {
public:
    TTasksGroupRef();
    ~TTasksGroupRef();
    TTasksGroupRef(const TTasksGroupRef&) = delete;
    TTasksGroupRef& operator=(const TTasksGroupRef&) = delete;
};
[[nodiscard]] std::unique_ptr<TTasksGroupRef> EnterTasksGroup();
int GetTasksGroupCount();
// The task-group hourglass check at that tick (0: now).
void Idle(uint32_t tick = 0);

}  // namespace kiv
