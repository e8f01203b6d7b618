// The rowset read on one thread while another fills its cursor as the receiving thread does:
// every copy the rowset takes is a whole state of the cursor, never a torn one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "RowsetTestSource.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;

class RowsetThreadsTest : public RowsetFixture {};

// The filler loads rounds of ids 1..n in chunks, the way reply chunks arrive, marking the cursor
// unsorted every other round; the reader binds and follows the cursor through the rowset's own
// operations and checks that what it sees is a prefix of 1..n.
TEST_F(RowsetThreadsTest, ARowsetFollowsACursorThatAnotherThreadFills) {
    RowsetSource& source = Source(5);
    source.recordWaits = false;
    CachedCursor& cursor = Cursor({}, 1);
    source.cursor = &cursor;

    // KIV_CURSOR_LOAD_SECONDS=N fills for N seconds whatever the rounds (the ThreadSanitizer soak).
    const char* soak = std::getenv("KIV_CURSOR_LOAD_SECONDS");
    const double seconds = soak && *soak ? std::atof(soak) : 0;
    const int rounds = seconds > 0 ? std::numeric_limits<int>::max() : 60;
    constexpr int kRowsPerRound = 400;
    constexpr int kChunk = 40;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t((seconds > 0 ? seconds : 3) * 1000));
    std::atomic<bool> done{false};
    std::thread filler([&] {
        for (int round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
            cursor.Clear(1, false);
            cursor.SetServerUnsorted(round % 2 == 1);
            for (int i = 1; i <= kRowsPerRound; ++i) {
                cursor.AddRow(i);
                if (i % kChunk == 0) std::this_thread::yield();
            }
            cursor.SetComplete();
        }
        done = true;
    });

    int reads = 0;
    bool torn = false;
    while (!done.load() || reads == 0) {
        source.rows->GetRowCount();
        kiv::IDbRow* row = nullptr;
        source.rows->GetRow(0, &row, nullptr);
        if (row) row->Release();
        source.rows->SyncWithCursor(cursor);
        const kivnet::RowEntryList& rows = source.rows->Rows();
        for (int32_t i = 0; i < rows.Count(); ++i)
            if (rows[i].row_id != i + 1) torn = true;
        ++reads;
    }
    filler.join();
    EXPECT_FALSE(torn);
    EXPECT_GT(reads, 0);

    // Once the filler is through, the rowset shows the last round whole.
    source.rows->SyncWithCursor(cursor);
    EXPECT_EQ(source.rows->LoadState(), 2);
    EXPECT_EQ(source.rows->Rows().Count(), kRowsPerRound);
    EXPECT_EQ(source.rows->GetRowCount(), kRowsPerRound);
}

}  // namespace
}  // namespace kivtest
