/*
 * Checks the waits for rowsets and their current rows, the wait cursor and the task groups against
 * a fake clock, so that waits of many seconds run at once. A wait calls WaitLoaded on the rowset
 * double, which moves g_now on; the double's state and row count follow from that time, and the
 * onWait hook lets a test act in the middle of a wait. The fixture installs an environment that
 * routes clock, cursor, modal level and task listener to its own members, and removes it again at
 * the end. Results are read from the log text, the recorded tasks and the cursor counters. The
 * waits' environment is global, so only one fixture may be active at a time.
 */
#include "rtl/gui/forms/Waiters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/NullRowOperations.h"
#include "../../../support/NullRowsetOperations.h"
#include "../../tools/CountedDouble.h"
#include "../../tools/QtApplication.h"
#include "../../tools/TempLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

using namespace kiv;
using test::Count;
using test::TempLog;

namespace {

// Registered during static initialization, before the tests run, so that a QCoreApplication is
// there for them. GoogleTest takes ownership of the environment object, and the pointer exists
// only to make the call possible at namespace scope.
[[maybe_unused]] auto* const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication<QCoreApplication>);

// The fake time in milliseconds, shared by the environment's tickCount and the rowset doubles. It
// moves only where a test or WaitLoaded adds to it, so a wait that never called WaitLoaded would
// see no time pass.
uint32_t g_now = 0;

class RowDouble : public kivtest::NullRowOperations<test::CountedDouble<IDbRow>> {
public:
    // 2 stands for a loaded row, which is the default; a test sets 1 to have a row that is still
    // loading.
    int32_t state = 2;
    int32_t GetState() noexcept override { return state; }
    void GetID(double& id) noexcept override { id = 1; }
    int32_t IndexOfField(int32_t) noexcept override { return -1; }
    bool SetBlobFile(int32_t, const std::vector<uint8_t>&, int64_t) noexcept override { return false; }
    int32_t GetColState(int32_t) noexcept override { return 0; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, IError**) noexcept override { return false; }
    bool GetInt(int32_t, int32_t&, bool&) noexcept override { return false; }
    bool GetDouble(int32_t, double&, bool&) noexcept override { return false; }
    bool GetString(int32_t, char*, int32_t, bool&) noexcept override { return false; }
    bool GetUnicode(int32_t, char16_t*, int32_t, bool&) noexcept override { return false; }
};

// A rowset whose load moves on with the fake clock: WaitLoaded advances it by the time asked, and
// the script decides the state and the row count from the time passed since the wait began.
class RowsetDouble : public kivtest::NullRowsetOperations<test::CountedDouble<IDbRowset>> {
public:
    uint32_t completeAt = 0;    // ms after the start; the state is 1 before
    int32_t finalState = 2;     // the state from completeAt on
    int32_t rowsPerSecond = 0;  // rows while loading
    bool stale = false;
    bool failed = false;
    std::vector<uint8_t> requestState;
    ComPtr<RowDouble> row;
    int waitLoadedCalls = 0;
    std::function<void(uint32_t)> onWait;  // called after each WaitLoaded with the time passed
    // Taken when the double is constructed, not at the first wait call. A test can therefore add
    // to g_now after creating the rowset to have part of the load already behind it.
    uint32_t start = g_now;

    uint32_t Passed() const { return g_now - start; }
    bool GetCurrentRow(IDbRow** out, TRowInfo*) noexcept override {
        *out = row.Get();
        // The caller gets a reference of its own and has to release it. Without a row the out
        // pointer is null and the result is false.
        if (row) row->AddRef();
        return row.Get() != nullptr;
    }
    int32_t GetState() noexcept override { return Passed() >= completeAt ? finalState : 1; }
    // The division comes first, so rows arrive in whole-second batches: with 10 rows per second
    // there are 10 rows at 1,999 ms and 20 at 2,000 ms.
    int32_t GetRowCount() noexcept override { return static_cast<int32_t>(Passed() / 1000) * rowsPerSecond; }
    void GetCurrentRowInfo(TRowInfo& info) noexcept override { info.index = row ? 0 : -1; }
    bool IsFailed() noexcept override { return failed; }
    // Gives the texts whether or not the rowset has failed. A test that expects empty details
    // thereby shows that the wait goes by IsFailed before it uses them.
    void GetErrorText(std::string& text, std::string& details) noexcept override {
        text = "сбой";
        details = "подробности сбоя";
    }
    void GetDescription(std::string& d) noexcept override { d = "Заказы"; }
    // The clock moves before onWait runs, so the hook sees the time at the end of the step. The
    // function is noexcept, so nothing may throw out of a hook, a failing at(0) on the list of
    // shown tasks included.
    void WaitLoaded(uint32_t ms) noexcept override {
        ++waitLoadedCalls;
        g_now += ms;
        if (onWait) onWait(Passed());
    }
    bool IsCursorStale() noexcept override { return stale; }
    bool GetServerRequestState(std::vector<uint8_t>& state) noexcept override {
        state = requestState;
        return !state.empty();
    }
};

struct Shown {
    TTaskType type;
    // A plain pointer that holds no reference: use it only while the wait that created the task is
    // still running, as the onWait hooks do.
    ITask* task;
    int32_t delay;
    std::vector<std::string> lines;
    int idles = 0;
};

class Descriptor : public TImplements<TInterfacedObject, ITaskDescriptor> {
public:
    explicit Descriptor(Shown& s) : s_(s) {}
    void AppendLog(const std::vector<std::string>& lines) noexcept override {
        s_.lines.insert(s_.lines.end(), lines.begin(), lines.end());
    }
    void CollapseLog() noexcept override {}
    bool ShowWaitWindow() noexcept override { return false; }
    // Counts the passes in which the wait gave the task window a turn.
    void Idle() noexcept override { ++s_.idles; }
    void Invalidate() noexcept override {}
    void Sync() noexcept override {}
    void ReportError(IError*) noexcept override {}
    void ReportCancel() noexcept override {}

private:
    // Refers to an entry owned by the listener, so the listener has to outlive the descriptors it
    // hands out.
    Shown& s_;
};

class Listener : public TImplements<TInterfacedObject, ITaskListener> {
public:
    // Records the request before it creates the descriptor, because the descriptor writes into
    // that record. The reference added here belongs to the caller.
    HRESULT CreateTaskDescriptor(TTaskType type, ITask* task, int32_t delay, ITaskDescriptor** out) noexcept override {
        shown.push_back(std::make_unique<Shown>(Shown{type, task, delay, {}}));
        *out = new Descriptor(*shown.back());
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT GetCurrentTask(ITaskDescriptor** out) noexcept override {
        *out = nullptr;
        return S_OK;
    }
    // Held by unique_ptr so that each record keeps its address when the vector grows; descriptors
    // refer to the records directly.
    std::vector<std::unique_ptr<Shown>> shown;
};

class WaitersTest : public ::testing::Test {
protected:
    WaitersTest() {
        g_now = 100000;
        TWaitersEnvironment env;
        // These lambdas read the fixture's members at the time of each call, so a change to
        // modalLevel or listener in the middle of a test takes effect without setting the
        // environment again.
        env.tickCount = [] { return g_now; };
        env.showWaitCursor = [this] { ++cursorShows; };
        env.restoreCursor = [this] { ++cursorRestores; };
        env.modalLevel = [this] { return modalLevel; };
        env.taskListener = [this] { return ComPtr<ITaskListener>(listener); };
        SetWaitersEnvironment(env);
    }
    // The destructor's body runs before the members are destroyed, so the global environment lets
    // go of its lambdas, which captured this, while what they refer to still exists.
    ~WaitersTest() override { SetWaitersEnvironment({}); }

    ComPtr<RowsetDouble> Rowset(uint32_t completeAt) {
        ComPtr<RowsetDouble> r(new RowsetDouble());
        r->completeAt = completeAt;
        return r;
    }
    std::string Log() const { return TempLog::Read(log.LogFolder() + "Kiv.log"); }

    TempLog log;
    ComPtr<Listener> listener{new Listener()};
    int cursorShows = 0, cursorRestores = 0, modalLevel = 0;
};

TEST_F(WaitersTest, AQuickLoadChangesNeitherCursorNorLog) {
    auto r = Rowset(80);
    WaitRowset(r.Get(), 10000);
    EXPECT_EQ(cursorShows, 0);
    EXPECT_EQ(GetWaitCursorDepth(), 0);
    EXPECT_TRUE(listener->shown.empty());
    EXPECT_EQ(Log().find("wait ds"), std::string::npos);
    // Two calls for 80 ms mean a step of at least 40 ms; a loop with smaller steps would fail
    // here.
    EXPECT_LE(r->waitLoadedCalls, 2);
}

TEST_F(WaitersTest, ALongLoadLogsOnceAndShowsTheTaskFedWithRequestStates) {
    auto r = Rowset(12000);
    // The request state is a tagged byte stream. The string put under tag 2 has to come out again
    // as the text of the wait task.
    TMemoryTaggedWriter w;
    w.PutString(2, "Чтение записей");
    r->requestState = w.ToByteArray();
    int depthDuring = -1;
    std::string taskText, taskCaption;
    r->onWait = [&](uint32_t passed) {
        // Acts at exactly 5,000 ms: late enough for the task to exist and well before the load
        // ends at 12,000. If the steps missed that time, depthDuring would stay -1 and the check
        // below would fail.
        if (passed != 5000) return;
        depthDuring = GetWaitCursorDepth();
        taskText = listener->shown.at(0)->task->GetText();
        taskCaption = listener->shown.at(0)->task->GetCaption();
    };
    WaitRowset(r.Get(), 10000);
    const std::string text = Log();
    // The limit passed in is 10,000 ms, and the line carries the time of the first step beyond it,
    // 10,050. The wait goes on for almost two seconds more without a second line.
    EXPECT_EQ(Count(text, "long wait ds: Заказы  wait: 10050 ms."), 1u) << text;
    EXPECT_EQ(Count(text, "long wait ds:"), 1u);
    EXPECT_EQ(Count(text, "end wait ds: Заказы "), 1u);
    EXPECT_LT(text.find("long wait ds:"), text.find("end wait ds:"));
    EXPECT_EQ(cursorShows, 1);
    EXPECT_EQ(depthDuring, 1);
    EXPECT_EQ(taskText, "Чтение записей");
    EXPECT_EQ(GetWaitCursorDepth(), 0);
    ASSERT_EQ(listener->shown.size(), 1u);
    EXPECT_EQ(listener->shown[0]->type, TTaskType::ttServer);
    EXPECT_EQ(listener->shown[0]->delay, 0);
    EXPECT_EQ(taskCaption, "Ожидание данных");
    // The task lives from just after 3 s to 12 s. In steps of 50 ms that makes about 180 turns, so
    // the bound of 100 leaves room.
    EXPECT_GT(listener->shown[0]->idles, 100);
    EXPECT_EQ(GetWaitTaskCount(), 0);
}

TEST_F(WaitersTest, TheTaskComesJustAfterThreeSeconds) {
    // The boundary is exclusive: a load finished at 3,000 ms creates no task, and one finished at
    // 3,100 ms does. Neither is long enough to be logged under the default limit.
    auto r = Rowset(3000);
    WaitRowset(r.Get());
    EXPECT_TRUE(listener->shown.empty());
    auto r2 = Rowset(3100);
    WaitRowset(r2.Get());
    EXPECT_EQ(listener->shown.size(), 1u);
    EXPECT_EQ(Log().find("wait ds"), std::string::npos);
}

struct FailCase {
    const char* name;
    int32_t state;
    bool failed;
    const char* className;
    const char* text;
    const char* details;
};

// Runs a load that ends after 200 ms in a state other than 2. State 0 and state 3 give different
// exception classes and texts, and the details are filled only if the rowset also reports failure.
class WaitersFailTest : public WaitersTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(WaitersFailTest, RaisesWithDescriptionAndDetails) {
    const FailCase& c = GetParam();
    auto r = Rowset(200);
    r->finalState = c.state;
    r->failed = c.failed;
    try {
        WaitRowset(r.Get());
        FAIL() << "no exception";
    } catch (const DetailedException& e) {
        EXPECT_STREQ(e.ClassName(), c.className);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.ExtraText(), "Заказы");
        EXPECT_EQ(e.Detailing(), c.details);
    }
    // The exception must not leave the cursor depth raised, or the hourglass would stay on for
    // later waits.
    EXPECT_EQ(GetWaitCursorDepth(), 0);
    // The other waits end quietly on the same rowset.
    WaitCurrentRecord(r.Get());
    // No rows ever load here, so row 5 can't end the wait by being reached; it ends because the
    // rowset is no longer loading.
    WaitRowsetRow(r.Get(), 5);
}

INSTANTIATE_TEST_SUITE_P(States, WaitersFailTest,
                         ::testing::Values(FailCase{"Inactive", 0, false, "RowsetInactiveError",
                                                    "Источник данных не активен", ""},
                                           FailCase{"InactiveFailed", 0, true, "RowsetInactiveError",
                                                    "Источник данных не активен", "подробности сбоя"},
                                           FailCase{"Failed", 3, true, "DetailedException",
                                                    "Ошибка при работе с источником данных", "подробности сбоя"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CancelCase {
    const char* name;
    bool failed;
    const char* className;
    const char* extra;
    const char* details;
};

// Cancels a 60 s load at 4 s. Without a failure the silent exception class carries the description
// in its details; with one, the description moves to the extra text and the details hold the
// rowset's error.
class WaitersCancelTest : public WaitersTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(WaitersCancelTest, CancellingTheTaskRaisesTheCancelError) {
    const CancelCase& c = GetParam();
    auto r = Rowset(60000);
    r->failed = c.failed;
    r->onWait = [&](uint32_t passed) {
        // The task appears only after 3 s, so an earlier time would find nothing at index 0.
        if (passed == 4000) listener->shown.at(0)->task->Cancel();
    };
    try {
        WaitRowset(r.Get());
        FAIL() << "no exception";
    } catch (const DetailedException& e) {
        EXPECT_STREQ(e.ClassName(), c.className);
        EXPECT_EQ(e.Text(), "Запрос отменен пользователем");
        EXPECT_EQ(e.ExtraText(), c.extra);
        EXPECT_EQ(e.Detailing(), c.details);
    }
    // The wait stops at the step in which the cancel came, with no further call to WaitLoaded.
    EXPECT_EQ(r->Passed(), 4000u);
    EXPECT_EQ(GetWaitCursorDepth(), 0);
    EXPECT_EQ(GetWaitTaskCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rowsets, WaitersCancelTest,
    ::testing::Values(CancelCase{"Loading", false, "SilentUserCancelException", "[$!|@#2]", "Заказы"},
                      CancelCase{"Failed", true, "DetailedException", "Заказы", "подробности сбоя"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitersTest, ATaskNoWindowTookIsNoCancel) {
    // With no listener there is nobody to take the task when the 3 s mark passes. The wait must
    // then run on to the end of the load instead of treating this as a cancel.
    listener.Reset();
    auto r = Rowset(5000);
    WaitRowset(r.Get());
    EXPECT_EQ(r->Passed(), 5000u);
}

TEST_F(WaitersTest, ASecondWaitTaskLogsTheNestedWaiter) {
    TWaitRowsetTask first(nullptr, nullptr);
    EXPECT_EQ(Log().find("Oops! Nested("), std::string::npos);
    {
        TWaitRowsetTask second(nullptr, nullptr);
        EXPECT_EQ(GetWaitTaskCount(), 2);
    }
    // The number in the line is the count of tasks that already existed, 1 here, while the task
    // count including the new one is 2.
    EXPECT_EQ(Count(Log(), "Oops! Nested(1) Waiter"), 1u);
    EXPECT_EQ(GetWaitTaskCount(), 1);
}

TEST_F(WaitersTest, WaitRowsetRowReturnsAtOnceBelowTheLoadedCountUnlessStale) {
    auto r = Rowset(20000);
    r->rowsPerSecond = 10;
    g_now += 1000;  // 10 rows loaded
    WaitRowsetRow(r.Get(), 9);
    EXPECT_EQ(r->waitLoadedCalls, 0);
    WaitRowsetRow(r.Get(), -3);
    EXPECT_EQ(r->waitLoadedCalls, 0);
    WaitRowsetRow(r.Get(), 15);  // the 16th row comes after 2 s
    EXPECT_EQ(r->Passed(), 2000u);
    r->stale = true;
    WaitRowsetRow(r.Get(), 0);  // a refetch waits for the whole load
    EXPECT_EQ(r->Passed(), 20000u);
    const std::string text = Log();
    // The wait for row 15 lasted 1 s and logged nothing. Both lines come from the stale wait,
    // which runs from 2,000 to 20,000 ms: one at its first step past 3 s, the other with the total
    // of 18,000 at the end.
    EXPECT_EQ(Count(text, "long WaitRowsetRow ds: Заказы  wait: 3050 ms."), 1u) << text;
    EXPECT_EQ(Count(text, "long WaitRowsetRow ds: Заказы  total wait: 18000 ms."), 1u) << text;
    EXPECT_EQ(listener->shown.size(), 1u);
    EXPECT_EQ(GetWaitTaskCount(), 0);
}

TEST_F(WaitersTest, WaitCurrentRecordWaitsForTheRowToLoad) {
    // The record wait begins when the rowset completes at 1 s; its line comes from 3,001 ms on.
    for (uint32_t loadedAt : {4000u, 4100u}) {
        auto r = Rowset(1000);
        r->row = ComPtr<RowDouble>(new RowDouble());
        r->row->state = 1;
        r->onWait = [&](uint32_t passed) {
            if (passed >= loadedAt) r->row->state = 2;
        };
        ComPtr<IDbRow> row = WaitCurrentRow(r.Get());
        EXPECT_EQ(row.Get(), r->row.Get());
        EXPECT_EQ(r->Passed(), loadedAt);
    }
    const std::string text = Log();
    // Both lines belong to the second pass. In the first the record wait lasts 4,000 - 1,000 =
    // 3,000 ms and stays silent; in the second it lasts 3,100 ms, noted at 3,050 and again at the
    // end.
    EXPECT_EQ(Count(text, "long WaitCurrentRow"), 2u) << text;
    EXPECT_EQ(Count(text, "long WaitCurrentRow ds: Заказы  wait: 3050 ms."), 1u) << text;
    EXPECT_EQ(Count(text, "long WaitCurrentRow ds: Заказы  total wait: 3100 ms."), 1u) << text;
}

TEST_F(WaitersTest, GetRowCountAndRowIndexWaitForTheLoad) {
    auto r = Rowset(2000);
    r->rowsPerSecond = 3;
    // The count is taken after the load ends at 2,000 ms: 2 full seconds times 3 rows. Without the
    // wait it would be 0.
    EXPECT_EQ(GetRowCount(r.Get()), 6);
    TRowInfo info;
    auto r2 = Rowset(500);
    WaitCurrentRowIndex(r2.Get(), info);
    EXPECT_EQ(info.index, -1);
    EXPECT_EQ(r2->Passed(), 500u);
    // A null rowset is accepted and the call simply returns.
    WaitCurrentRowIndex(nullptr, info);
}

TEST_F(WaitersTest, TheCursorIsRestored300msAfterTheDepthFalls) {
    WaitCursorEnter();
    WaitCursorEnter();
    // Only the step from depth 0 to 1 shows the cursor; the nested enter just raises the depth.
    EXPECT_EQ(cursorShows, 1);
    WaitCursorLeave();
    g_now += 1000;
    WaitCursorTimerTick();
    EXPECT_EQ(cursorRestores, 0);  // depth 1
    WaitCursorLeave();
    g_now += 299;
    WaitCursorTimerTick();
    EXPECT_EQ(cursorRestores, 0);
    g_now += 1;
    WaitCursorTimerTick();
    EXPECT_EQ(cursorRestores, 1);
    // Once restored, the cursor is left alone by later ticks until it has been shown again.
    g_now += 1000;
    WaitCursorTimerTick();
    EXPECT_EQ(cursorRestores, 1);
    // The depth is already 0, so a leave without its enter is an assertion failure and not a
    // negative depth.
    EXPECT_THROW(WaitCursorLeave(), EAssertionFailed);
}

// A row of the task-group table: an action, then the count, whether the group hourglass holds the
// cursor depth, and whether the cursor timer may restore the cursor.
struct GroupStep {
    const char* action;  // "enter", "leave", "modal+", "modal-", "idle" (after 150 ms)
    int count;
    int depth;
};

// The hourglass is on while the group count exceeds an idle level. Opening the modal form at count
// 2 sets that level to 2, so the third group turns the hourglass on and leaving it turns it off.
// Closing the form at count 2 lowers the level to 1, and the hourglass returns until the count
// falls to 1.
TEST_F(WaitersTest, TaskGroupsShowTheHourglassByTheModalLevel) {
    const std::vector<GroupStep> steps = {
        {"enter", 1, 0},                     // within 100 ms of the change
        {"idle", 1, 1},                      // the group runs: hourglass
        {"enter", 2, 1},  {"modal+", 2, 0},  // a modal form opened: the level becomes the count
        {"enter", 3, 0},  {"idle", 3, 1},    // a group above the modal level
        {"leave", 2, 0},                     // back at the idle level
        {"modal-", 2, 1},                    // the form closed: idle level count - 1
        {"leave", 1, 0},  {"leave", 0, 0},  {"idle", 0, 0},
    };
    // Each reference holds its group open, and destroying it leaves the group, so pop_back leaves
    // the one entered last.
    std::vector<std::unique_ptr<TTasksGroupRef>> refs;
    int n = 0;
    for (const GroupStep& s : steps) {
        const std::string a = s.action;
        if (a == "enter") refs.push_back(EnterTasksGroup());
        if (a == "leave") refs.pop_back();
        if (a == "modal+") ++modalLevel;
        if (a == "modal-") --modalLevel;
        // Enter and leave are checked at once, with no time passed. The other actions move the
        // clock 150 ms, beyond the 100 ms limit, and call Idle, which is where a new modal level
        // is noticed.
        if (a != "enter" && a != "leave") {
            g_now += 150;
            Idle(0);
        }
        EXPECT_EQ(GetTasksGroupCount(), s.count) << "step " << n;
        EXPECT_EQ(GetWaitCursorDepth(), s.depth) << "step " << n;
        ++n;
    }
    g_now += 400;
    WaitCursorTimerTick();
    // The depth fell to 0 three times in the table, but this test ticks the cursor timer only
    // here, so there is a single restore.
    EXPECT_EQ(cursorRestores, 1);
}

}  // namespace
