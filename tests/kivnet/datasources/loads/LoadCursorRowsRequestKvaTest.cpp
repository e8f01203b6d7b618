// Cursor loads against kva's demo: the journal's 10,000 rows into a cursor and its table's rows
// cache, read back by index in windows of 55, and read by another thread while they arrive; the
// staff sorted by a stored field, and by a calculated one that the server cannot sort (the reply
// says so, the cursor drops its sort); a smart reload of the journal.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../../rowsets/RowTestSupport.h"
#include "../CursorRowsTestSupport.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"
#include "kivnet/datasources/loads/SmartLoadCursorRowsRequest.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::CursorRowsRequest;
using kivnet::RowRef;
using kivnet::RowsCache;

constexpr double kDemoDatabase = 400;

// Finds the column through the metadata, then the text through the column's slot, because the
// position in texts is not the column number. A field without a value gives an empty string.
std::string Text(kivnet::Row& row, int32_t fieldId) {
    int32_t column = -1;
    row.Metadata()->IndexOfFieldID(fieldId, column);
    const kivnet::RecordStore& s = row.Store();
    if (!s.HasValue(column)) return {};
    return s.texts[size_t(s.columns[size_t(column)].slot)].c_str();
}

class CursorLoadAtKva : public LiveKvaSuiteTest {
protected:
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        // The cache folder is redirected before the connection and the provider exist, so that
        // whatever they look up through this variable lands in the scratch folder.
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        provider = std::make_unique<kivnet::RowCacheProvider>(listeners);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the provider goes while the connection and the
        // listeners it was built over still exist.
        provider.reset();
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    RowsCache& CacheOf(double table) {
        kivnet::RowsCacheSettings s;
        s.tableId = table;
        s.databaseId = kDemoDatabase;
        RowsCache& cache = *provider->GetRowsCache(s);
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function without a
        // value and this one must return a reference.
        EXPECT_NE(cache.GetTableMetadata(), nullptr) << log->All();
        return cache;
    }
    // The header of a load into the cache: the table and the cache's agent session.
    static CursorRowsRequest::Header HeaderFor(RowsCache& cache, CachedCursor* cursor, double table) {
        // GetTableId fills both variables, but only the session is used; the table in the header
        // is the caller's.
        double tableId = 0;
        int32_t session = -1;
        cache.GetTableId(tableId, session);
        return CursorRowsRequest::Header{nullptr, session, cursor, true, table};
    }
    // A synchronous load of the table with records, sorted by the fields given.
    void LoadTable(RowsCache& cache, CachedCursor& cursor, double table, const std::vector<int32_t>& sort = {}) {
        Held<kivnet::LoadCursorRowsRequest> r(new kivnet::LoadCursorRowsRequest(HeaderFor(cache, &cursor, table)));
        r->SetLink({0, table, 0, 0});
        for (const int32_t field : sort) r->SetSort(field, true, {});
        r->SetReceiver(&cache, nullptr);
        // The header asks for a synchronous load, so the request has ended when Send returns and
        // the checks below need no WaitResult.
        r->Send();
        EXPECT_EQ(r->GetState(), kivnet::Request::kDone) << r->Message().c_str() << log->All();
        EXPECT_EQ(cursor.state, CachedCursor::COMPLETE);
        EXPECT_FALSE(cursor.has_error) << cursor.error_text.c_str();
        // Holds only if each row came with its record: one record is counted for each id in the
        // cursor.
        EXPECT_EQ(r->LoadedRecords(), static_cast<int32_t>(RowsOf(cursor).size()));
    }

    kiv::test::ScratchFolder cache_;
    kivnet::DataNotificationList listeners;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
};

TEST_F(CursorLoadAtKva, TheJournalsRowsArriveInTheCursorAndAreReadByIndex) {
    const double journal = kva_->DemoValue("cursor-journal");
    RowsCache& cache = CacheOf(journal);
    CachedCursor cursor(1, nullptr, 0, 0);
    LoadTable(cache, cursor, journal);
    // IsEmpty returns the number of rows, not a yes or no, and the reader thread below relies on
    // that too.
    ASSERT_EQ(cursor.IsEmpty(), 10000);
    EXPECT_TRUE(cursor.content_loaded);
    // 10,000 is not a multiple of 55: the 182nd window starts at 9955 and std::min cuts it to 45
    // rows.
    for (int32_t first = 0; first < 10000; first += 55) {
        std::vector<double> window;
        for (int32_t i = first; i < std::min(first + 55, 10000); ++i) window.push_back(*cursor.GetRow(i));
        // The whole window is checked before GetRow touches one of its rows, so the load itself
        // must have brought the records, not the reading of this window.
        for (const double id : window) ASSERT_TRUE(cache.IsRecordContentLoaded(id)) << id;
        for (size_t k = 0; k < window.size(); ++k) {
            const double id = window[k];
            // Indexes start at 0 and ids at 1: in the window that starts at 55, the row with k = 0
            // has id 56.
            ASSERT_EQ(id, first + 1 + static_cast<double>(k));  // in id order
            RowRef row = cache.GetRow(id);
            ASSERT_TRUE(row) << id;
            const int i = static_cast<int>(id);
            // The expected values follow from the id, so a record stored under the wrong row shows
            // up: id 9 must have 9992 in field 1 and 10 in field 4.
            EXPECT_EQ(StoredNumber(*row.Get(), 1), 10001 - i);
            EXPECT_EQ(StoredNumber(*row.Get(), 4), i % 10 + 1);
            const std::string text = Text(*row.Get(), 3);
            EXPECT_EQ(text.substr(text.size() - std::to_string(i).size()), std::to_string(i));
        }
    }
}

TEST_F(CursorLoadAtKva, AStoredSortFieldOrdersTheRowsAndACalculatedOneIsLeftToTheClient) {
    const double staff = kva_->DemoValue("cursor-staff");
    RowsCache& cache = CacheOf(staff);
    CachedCursor graded(1, nullptr, 0, 0);
    // The sort is given twice, to the cursor here and to the request through LoadTable. The
    // cursor's own list is the one a reply can empty, as the second half of the test shows.
    graded.sort_fields.Add({0, 5, true});
    LoadTable(cache, graded, staff, {5});
    const std::vector<double> rows = RowsOf(graded);
    ASSERT_EQ(rows.size(), 60u);
    for (size_t k = 1; k < rows.size(); ++k) {
        const int a = static_cast<int>(rows[k - 1]), b = static_cast<int>(rows[k]);
        // The field's order is that of id % 5, with ties in id order: 5, 10 and so on to 60, then
        // 1, 6, 11. The step from 60 to 1 passes because 0 < 1.
        ASSERT_TRUE(a % 5 < b % 5 || (a % 5 == b % 5 && a < b)) << a << " before " << b;
    }
    EXPECT_FALSE(graded.server_unsorted);
    EXPECT_EQ(graded.sort_fields.entries.size(), 1u);

    CachedCursor bonus(1, nullptr, 0, 0);
    bonus.sort_fields.Add({0, 6, true});
    LoadTable(cache, bonus, staff, {6});
    EXPECT_EQ(RowsOf(bonus).size(), 60u);
    // The load still succeeds with all 60 rows; only the mark is set and the sort field is gone
    // from the cursor.
    EXPECT_TRUE(bonus.server_unsorted);
    EXPECT_TRUE(bonus.sort_fields.entries.empty());
}

TEST_F(CursorLoadAtKva, AReaderThreadReadsTheCursorWhileTheReceivingThreadFillsIt) {
    const double journal = kva_->DemoValue("cursor-journal");
    RowsCache& cache = CacheOf(journal);
    CachedCursor cursor(1, nullptr, 0, 0);
    CursorRowsRequest::Header header = HeaderFor(cache, &cursor, journal);
    // With a synchronous load Send would return only at the end; here the wait is a separate step,
    // WaitResult.
    header.synchronous = false;
    Held<kivnet::LoadCursorRowsRequest> r(new kivnet::LoadCursorRowsRequest(header));
    r->SetLink({0, journal, 0, 0});
    r->SetReceiver(&cache, nullptr);
    std::atomic<bool> stop{false};
    // The reader counts what it finds wrong, and the test thread judges the totals after the join.
    std::atomic<int32_t> reads{0}, disorder{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const int32_t n = cursor.IsEmpty();
            // The rows grow in id order: the last one seen is the count itself.
            if (n > 0) {
                const std::optional<double> last = cursor.GetRow(n - 1);
                // More rows may arrive between the count and the read, but index n - 1 keeps its
                // row: after a count of 250, index 249 must hold at least id 250. An empty result
                // is passed over.
                if (last && *last < n) disorder.fetch_add(1);
            }
            if (cursor.server_unsorted || cursor.virtual_records) disorder.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    r->Send();
    EXPECT_TRUE(r->WaitResult(true));
    stop = true;
    // The thread uses locals by reference, so it must be joined before they go. Nothing between
    // its start and this line may return early, since destroying a joinable std::thread terminates
    // the program; hence EXPECT and not ASSERT above.
    reader.join();
    EXPECT_EQ(r->GetState(), kivnet::Request::kDone);
    EXPECT_EQ(cursor.IsEmpty(), 10000);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(disorder.load(), 0);
}

TEST_F(CursorLoadAtKva, ASmartReloadReplacesTheRowsAtTheEnd) {
    const double journal = kva_->DemoValue("cursor-journal");
    RowsCache& cache = CacheOf(journal);
    CachedCursor cursor(1, nullptr, 0, 0);
    // Negative ids cannot be mistaken for the journal's 1 to 10,000. Had they survived the reload,
    // the count would be 10,002 instead of the 10,000 asserted below.
    for (double id : {-1.0, -2.0}) cursor.AddRow(id);
    Held<kivnet::SmartLoadCursorRowsRequest> r(
        new kivnet::SmartLoadCursorRowsRequest(HeaderFor(cache, &cursor, journal)));
    r->SetLink({0, journal, 0, 0});
    r->SetReceiver(&cache, nullptr);
    r->Send();
    EXPECT_EQ(r->GetState(), kivnet::Request::kDone) << r->Message().c_str();
    const std::vector<double> rows = RowsOf(cursor);
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows.front(), 1);
    EXPECT_EQ(rows.back(), 10000);
    EXPECT_EQ(cursor.state, CachedCursor::COMPLETE);
}

}  // namespace
}  // namespace kivtest
