// Two threads on the cursors of one list: one plays the receiving thread (reloads locked master
// cursors with related rows spread over parts and completes them), the other reads rows, enumerates,
// binds partial cursors, takes and releases locks and clears the list. Afterwards every row stands
// once in its cursor and its part, and every orphan is freed after the last clearing (the host's
// allocator counts the blocks).
//
// It runs KIV_CURSOR_LOAD_SECONDS seconds (3 when unset; 30 for a long run by hand).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorList.h"

namespace kivnet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMasterKeys = 12;
constexpr int32_t kParts = 7;
constexpr int32_t kRowsPerLoad = 300;

std::chrono::milliseconds RunTime() {
    const char* text = std::getenv("KIV_CURSOR_LOAD_SECONDS");
    const double seconds = text && *text ? std::atof(text) : 3.0;
    return std::chrono::milliseconds(static_cast<int64_t>((seconds > 0 ? seconds : 3.0) * 1000));
}

CursorKey MasterKey(int32_t n) {
    CursorKey key;
    key.AddString("master");
    key.AddInt(n);
    return key;
}

KeyRecord PartKey(int32_t part) { return KeyRecord{{uint8_t(part), 0, 0, 1}, 0}; }

CursorKey PartialKey(int32_t master, int32_t part) {
    CursorKey key;
    key.AddString("detail");
    key.AddInt(master);
    key.AddInt(part);
    key.key = PartKey(part);
    return key;
}

// A locked master cursor handed to the receiving thread, with the first id of its load.
struct Job {
    std::unique_ptr<CachedCursorLock> lock;
    double firstId;
};

class Jobs {
public:
    bool TryPush(Job& job) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (jobs_.size() >= 16) return false;
        jobs_.push_back(std::move(job));
        ready_.notify_one();
        return true;
    }
    bool Pop(Job& job) {
        std::unique_lock<std::mutex> guard(mutex_);
        ready_.wait_for(guard, std::chrono::milliseconds(20), [&] { return !jobs_.empty(); });
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        return true;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        jobs_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
};

struct Manager : CursorListManager {};

class CachedCursorLoadTest : public kivtest::HostHeapTest {
protected:
    static void SetUpTestSuite() { adt::StartStaticObjects(); }
};

// The rows of the load, each once and in order, in the cursor and spread over its parts.
bool LoadIsWhole(CachedCursor& cursor, double firstId) {
    adt::MutexLock lock(CachedCursorMutex(), "CachedCursorLoadTest::LoadIsWhole");
    if (cursor.rows.size() != size_t(kRowsPerLoad)) return false;
    for (int32_t i = 0; i < kRowsPerLoad; ++i)
        if (cursor.rows[size_t(i)] != firstId + i) return false;
    for (int32_t p = 0; p < kParts; ++p) {
        CachedCursor::CursorPart* part = cursor.FindPart(PartKey(p));
        if (!part) return false;
        std::vector<double> expected;
        for (int32_t i = p; i < kRowsPerLoad; i += kParts) expected.push_back(firstId + i);
        if (part->rows != expected) return false;
        if (part->cursor && part->cursor->rows != expected) return false;
    }
    return true;
}

TEST_F(CachedCursorLoadTest, LoadsReadsLocksAndClearingsMeetUnderTheCursorMutex) {
    Manager manager;
    auto list = std::make_unique<CachedCursorList>(&manager, 0);
    Jobs jobs;
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0}, broken{0};

    std::thread receiver([&] {
        while (!stop.load()) {
            Job job;
            if (!jobs.Pop(job)) continue;
            CachedCursor* cursor = job.lock->Cursor();
            cursor->Clear(CachedCursor::LOADING, true);
            for (int32_t i = 0; i < kRowsPerLoad; ++i) cursor->AddRelatedRow(job.firstId + i, PartKey(i % kParts));
            cursor->SetContentLoaded(kRowsPerLoad);
            cursor->SetComplete();
            if (!LoadIsWhole(*cursor, job.firstId)) ++broken;
            ++loads;
            job.lock->Detach();
        }
    });

    const Clock::time_point end = Clock::now() + RunTime();
    double nextId = 1;
    size_t reads = 0;
    for (int32_t round = 0; Clock::now() < end; ++round) {
        const int32_t n = round % kMasterKeys;
        CachedCursor* master = list->GetCursor(0, MasterKey(n), 0);
        Job job{std::make_unique<CachedCursorLock>(master), nextId};
        if (jobs.TryPush(job)) nextId += kRowsPerLoad;

        // A detail source binds its partial cursor to the master, unless the part still mirrors an
        // earlier partial cursor that a clearing dropped (that binding would be refused and logged).
        const int32_t p = round % kParts;
        CachedCursor* partial = list->GetCursor(0, PartialKey(n, p), 0);
        bool bindable;
        {
            adt::MutexLock lock(CachedCursorMutex(), "CachedCursorLoadTest::Bind");
            CachedCursor::CursorPart* part = master->FindPart(PartKey(p));
            bindable = !part || !part->cursor || part->cursor == partial;
        }
        if (bindable) master->AddPartialCursor(0, partial);

        // Readers.
        CachedCursor* other = list->FindCursor(MasterKey((round * 5) % kMasterKeys));
        if (other) {
            CachedCursorLock lock(other);
            std::vector<double> rows;
            other->GetCursorRows(rows);
            std::vector<RowEntry> entries;
            other->EnumerateRows(entries);
            CachedCursorRowsIterator iterator(*other);
            reads += rows.size() + entries.size() + size_t(iterator.remaining) + size_t(other->IsEmpty());
            other->GetRow(0);
            other->IndexOf(nextId - 1);
            other->CalcMemorySize();
        }

        // Clearings: loading and locked cursors stay or wait in the deferred list.
        if (round % 500 == 499) list->ClearRowsCache(0, round % 2000 == 1999, nullptr, 0);
        if (round % 50 == 0) std::this_thread::yield();
    }
    stop = true;
    receiver.join();
    jobs.Clear();

    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(broken.load(), 0) << "of " << loads.load() << " loads";
    EXPECT_GT(DeferredCursorCount(), 0u) << "the last clearing dropped no cursor";
    list->ClearRowsCache(0, true, nullptr, 0);  // every cursor into the deferred list
    list->ClearRowsCache(0, true, nullptr, 0);  // and, all unlocked, freed
    EXPECT_EQ(DeferredCursorCount(), 0u);
    list.reset();
}

}  // namespace
}  // namespace kivnet
