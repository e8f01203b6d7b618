// Waiting for a data source's cursor with the clock and the sleep replaced: the sleep schedule,
// the wait window after 100 ms, the long-wait warnings after 10,000 ms (row id 0) or 2,000 ms (a
// row id) after which no limit ends the wait, a time limit, a row that ends the wait early, and a
// load completed by another thread.
#include "kivnet/datasources/cursors/DataSourceWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CursorTestSources.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;

// Time moves only when the code under test sleeps, so each wait gives the same passes on every run
// and takes no real time. The fixture leaves the cursor loading; a test ends the wait through a
// limit, a row, or a completion made in onSleep.
class DataSourceWaitTest : public CursorWorld {
protected:
    void SetUp() override {
        CursorWorld::SetUp();
        kivnet::DataSourceWaitHooks& hooks = kivnet::TheDataSourceWaitHooks();
        hooks.now = [this] { return now; };
        hooks.sleep = [this](uint32_t ms, uint32_t) {
            sleeps.push_back(ms);
            now += ms;
            // Called after the clock has moved, so the callback sees the time at the end of this
            // sleep.
            if (onSleep) onSleep();
        };
        hooks.cursorEnter = [this] { enteredAt.push_back(now); };
        hooks.cursorLeave = [this] { ++leaves; };
        source = &Source(5, 7);
        source->data[0] = {1, 2};
        // Set before Load, so that the cursor stays in its loading state and there is something to
        // wait for.
        source->completeAtOnce = false;
        Load(*source);  // the cursor is made and loads
    }
    CachedCursor* Cursor() { return source->GetCursor(); }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> texts;
        for (const LoggedLine& line : log->Lines())
            if (line.level == 2 && line.text.find("!long wait") == 0) texts.push_back(line.text);
        return texts;
    }

    // Starts above zero, so that a wait measuring the clock itself instead of the difference would
    // show.
    uint32_t now = 5000;
    std::vector<uint32_t> sleeps;
    std::vector<uint32_t> enteredAt;
    int leaves = 0;
    std::function<void()> onSleep;
    CursorSource* source = nullptr;
};

// The limit has to be exceeded, not just reached: 1 + ... + 24 is exactly 300 and the wait goes on
// for one more sleep. The window likewise stays closed at 1 + ... + 13 = 91.
TEST_F(DataSourceWaitTest, ALimitEndsTheWaitAfterTheFirstPassPastIt) {
    source->WaitCurrentCursor(0, 300);
    // Sleeps 0, 1, 2 ...; the clock starts after the first: 1 + ... + 25 = 325 is the first above 300.
    std::vector<uint32_t> expected;
    for (uint32_t ms = 0; ms <= 25; ++ms) expected.push_back(ms);
    EXPECT_EQ(sleeps, expected);
    EXPECT_EQ(enteredAt, (std::vector<uint32_t>{5000 + 105})) << "1 + ... + 14 = 105: the first above 100";
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(source->rows->GetState(), 1) << "the host sees the rowset still loading";
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(DataSourceWaitTest, ALongWaitWarnsOnceAndThenNoLimitEndsIt) {
    struct Case {
        double rowId;
        uint32_t limit;
        const char* first;  // the first pass above the long-wait limit
    };
    // Both limits lie above their warning threshold, so the warning comes first. For row id 0, 1 +
    // ... + 140 = 9870 is still below 10,000 and 141 more gives 10011; for a row id, 1 + ... + 62
    // = 1953 and 63 more gives 2016.
    const Case cases[] = {{0, 10500, "wait: 10011ms"}, {7, 2500, "wait: 2016ms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        sleeps.clear();
        enteredAt.clear();
        leaves = 0;
        const uint32_t start = now;
        // The old capture is destroyed before the new one is made, so the two are not alive
        // together and the second case counts its own warnings only.
        log.reset();
        log = std::make_unique<LogCapture>();
        CachedCursor* cursor = Cursor();
        ASSERT_NE(cursor, nullptr);
        // The case before has completed the cursor, so both the cursor and the rowset are put back
        // to loading.
        cursor->Clear(CachedCursor::LOADING, false);
        source->rows->SetState(1);
        // The load completes long after the limit: only the warning stopped the limit's check.
        onSleep = [&] {
            // The first pass above 12,000 is 1 + ... + 155 = 12090, well past either limit. The
            // state check keeps the later passes from completing the cursor again.
            if (now - start > 12000 && cursor->state != CachedCursor::COMPLETE) cursor->SetComplete();
        };
        source->WaitCurrentCursor(c.rowId, c.limit);
        EXPECT_EQ(source->rows->GetState(), 2);
        const std::vector<std::string> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0].rfind("!long wait DataSource::WaitCurrentCursor"), 0u);
        EXPECT_NE(warnings[0].find(c.first), std::string::npos) << warnings[0];
        const std::string total = "total wait: " + std::to_string(now - start) + "ms";
        EXPECT_NE(warnings[1].find("total wait: "), std::string::npos) << warnings[1];
        EXPECT_NE(warnings[1].find(total), std::string::npos) << warnings[1] << " / " << total;
        EXPECT_EQ(enteredAt.size(), 1u);
        EXPECT_EQ(leaves, 1);
        // The callback refers to locals of this loop pass, so it is dropped before they go away.
        onSleep = nullptr;
    }
}

// Sleep number n lasts n ms up to 1000, then the step restarts at 200 and grows by one again. The
// limit of 0 means no limit, so the wait ends through the completion in the 1003rd sleep.
TEST_F(DataSourceWaitTest, TheStepGrowsTo1000AndFallsBackTo200) {
    CachedCursor* cursor = Cursor();
    ASSERT_NE(cursor, nullptr);
    onSleep = [&] {
        if (sleeps.size() == 1003) cursor->SetComplete();
    };
    source->WaitCurrentCursor(0, 0);
    ASSERT_EQ(sleeps.size(), 1003u);
    EXPECT_EQ(sleeps[0], 0u);
    EXPECT_EQ(sleeps[1], 1u);
    EXPECT_EQ(sleeps[1000], 1000u);
    EXPECT_EQ(sleeps[1001], 200u);
    EXPECT_EQ(sleeps[1002], 201u);
    EXPECT_EQ(Warnings().size(), 2u);
    EXPECT_EQ(source->rows->GetState(), 2);
}

TEST_F(DataSourceWaitTest, ARowInTheRowsetWithItsContentEndsTheWait) {
    // Gives row 2 its content. Row 1 is in the rowset as well but has none, which is why the
    // second wait has to sleep.
    source->cachedRows[2] = 1;
    source->WaitCurrentCursor(2, 300);
    EXPECT_TRUE(sleeps.empty()) << "the row came with the first chunk";
    EXPECT_EQ(source->rows->GetState(), 1);

    source->WaitCurrentCursor(1, 50);
    EXPECT_FALSE(sleeps.empty()) << "row 1 has no content yet: the limit ends the wait";
}

TEST_F(DataSourceWaitTest, ADisabledSourceOrALoadedRowsetDoesNotWait) {
    CachedCursor* cursor = Cursor();
    cursor->SetComplete();
    source->WaitCurrentCursor(0, 0);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(source->rows->GetState(), 2);

    source->SetDisabled(true);
    // The first part left the rowset loaded, which would end the wait by itself. Back in the
    // loading state, only the disabled flag can explain the missing sleep.
    source->rows->SetState(1);
    source->WaitCurrentCursor(0, 0);
    EXPECT_TRUE(sleeps.empty());

    CursorSource& bare = Source(8, 9);
    bare.SetCursorList(nullptr);
    bare.rows->SetState(1);
    bare.WaitCurrentCursor(0, 0);
    EXPECT_TRUE(sleeps.empty()) << "a source without cursors has nothing to wait for";
}

TEST_F(DataSourceWaitTest, ALoadCompletedByAnotherThreadEndsTheWait) {
    // Brings back the real clock and sleep, because here a second thread has to wake the wait.
    kivnet::ResetDataSourceWaitHooks();
    kivnet::DataSourceWaitHooks& hooks = kivnet::TheDataSourceWaitHooks();
    std::mutex mutex;
    std::condition_variable asleep;
    bool sleeping = false;
    // Copied before the hook is replaced; the wrapper would otherwise call itself.
    const auto defaultSleep = hooks.sleep;
    hooks.sleep = [&](uint32_t ms, uint32_t news) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sleeping = true;
        }
        asleep.notify_one();
        // Called after the lock is released, so that the loader can take the mutex while this
        // thread sleeps.
        defaultSleep(ms, news);
    };
    CachedCursor* cursor = Cursor();
    std::thread loader([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Holds the load back until the wait has reached its first sleep. The flag covers a
        // notification sent before this thread starts waiting.
        asleep.wait(lock, [&] { return sleeping; });
        // Added before the completion, so that row 3 is there when the wait ends.
        cursor->AddRow(3);
        cursor->SetComplete();
    });
    source->WaitCurrentCursor(0, 0);
    loader.join();
    EXPECT_EQ(source->rows->GetState(), 2);
    EXPECT_EQ(Ids(*source->rows), (std::vector<double>{1, 2, 3}));
}

TEST_F(DataSourceWaitTest, ASleepEndsAtOnceWhenACursorChangedSinceTheCountSeen) {
    // Read before the change, so the sleep can tell that the count has moved on and returns even
    // though the signal came before it began.
    const uint32_t seen = kivnet::CursorStateEvent().Signals();
    Cursor()->SetComplete();
    kivnet::SleepForCursor(600000, seen);  // would take ten minutes unwoken
    EXPECT_GT(kivnet::CursorStateEvent().Signals(), seen);
}

}  // namespace
}  // namespace kivtest
