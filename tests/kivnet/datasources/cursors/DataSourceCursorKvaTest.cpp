// Data-source cursors loaded from kva's demo: the departments (master) and their staff (detail,
// by the staff's department field) follow the master's current row; a second staff source on
// the same key takes a field change and an appended row by event; a refresh of kind 1 loads
// again from kva, and a kind-4 refresh with unsaved changes refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../../../support/ScratchFolders.h"
#include "../../LiveConnection.h"
#include "../CursorRowsTestSupport.h"
#include "CursorTestSources.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/datasources/cursors/DataSourceCursor.h"
#include "kivnet/datasources/loads/LoadCursorRowsRequest.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;

// CacheOf puts this database in each request, so its settings differ by table id alone.
constexpr double kDemoDatabase = 400;

// The demo's staff rows of a department: row i belongs to department i % 10 + 1 unless i is a
// multiple of 15.
std::vector<double> StaffOf(double department) {
    // Department 1 gets 10, 20, 40 and 50, as 30 and 60 are multiples of 15; department 2 gets all
    // of 1, 11, 21, 31, 41 and 51. The list ascends, so comparing it with a rowset checks the
    // order too.
    std::vector<double> rows;
    for (int i = 1; i <= 60; ++i)
        if (i % 15 != 0 && i % 10 + 1 == static_cast<int>(department)) rows.push_back(i);
    return rows;
}

// Sources made by KvaSource fill their cursors through a loader that sends a real request, while
// the datamodel, the shared cursor list and the key handling are those of CursorTree. A load
// therefore runs from EnsureLoaded or a wait through StartCursorLoad to the loader, and the filled
// cursor is bound on return.
class DataSourceCursorAtKva : public LiveKvaSuiteTest, protected CursorTree {
protected:
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        // The last argument replaces a cache home that is already set; this comes before the
        // connection and the provider are made.
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        Connect(kva_->Port());
        provider = std::make_unique<kivnet::RowCacheProvider>(cacheListeners);
        StartTree();
        departments = kva_->DemoValue("cursor-departments");
        staff = kva_->DemoValue("cursor-staff");
    }
    void TearDown() override {
        // The sources go before the provider, because they keep pointers to the caches it handed
        // out.
        StopTree();
        provider.reset();
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    kivnet::RowsCache& CacheOf(double table) {
        kivnet::RowsCacheSettings s;
        s.tableId = table;
        s.databaseId = kDemoDatabase;
        return *provider->GetRowsCache(s);
    }
    // The source's cursors load from kva: the whole table under the root, else the rows whose
    // reference field holds the master's current row.
    CursorSource& KvaSource(int32_t uid, double table, CursorSource* master = nullptr) {
        CursorSource& source = Source(uid, table, master);
        kivnet::RowsCache& cache = CacheOf(table);
        source.SetRowsCache(&cache);
        const double masterTable = master ? master->BasedTableId() : 0;
        // The lambda keeps a reference to the cache and a pointer to the fixture, so the source
        // must not outlive either.
        source.loader = [this, &cache, table, masterTable](CachedCursor& cursor, double masterRow) {
            double tableId = 0;
            int32_t session = -1;
            // Only the session is taken from this call; the request uses the captured table id.
            cache.GetTableId(tableId, session);
            Held<kivnet::LoadCursorRowsRequest> r(
                new kivnet::LoadCursorRowsRequest({nullptr, session, &cursor, true, table}));
            // With department 2 current the link is {1, staff, departments, 2}; under the root it
            // is {0, table, 0, 0}.
            r->SetLink({masterTable != 0 ? 1 : 0, table, masterTable, masterRow});
            r->SetReceiver(&cache, nullptr);
            r->Send();
            // StartCursorLoad binds the cursor as soon as the loader returns, so the request has
            // to be done by now, not merely sent.
            EXPECT_EQ(r->GetState(), kivnet::Request::kDone) << r->Message().c_str() << log->All();
            // Counts the requests of all sources in the test together, which lets a test prove
            // that a cursor was reused.
            ++requests;
        };
        return source;
    }

    kiv::test::ScratchFolder cache_;
    // Declared before the provider, which is given it, and so destroyed after it.
    kivnet::DataNotificationList cacheListeners;
    std::unique_ptr<kivnet::RowCacheProvider> provider;
    double departments = 0;
    double staff = 0;
    int requests = 0;
};

TEST_F(DataSourceCursorAtKva, ADetailFollowsItsMastersCurrentRow) {
    CursorSource& master = KvaSource(5, departments);
    CursorSource& detail = KvaSource(6, staff, &master);

    // State 1 marks the master's rowset as not loaded, so the detail can make no key from it.
    master.rows->SetState(1);
    detail.Open();
    EXPECT_EQ(detail.State(), 1) << "the master has no row: no key";
    EXPECT_EQ(detail.GetCursor(), nullptr);

    Load(master);
    ASSERT_EQ(Ids(*master.rows).size(), 10u);
    ASSERT_EQ(master.rows->CurrentRowId(), 1);
    detail.notified.clear();
    detail.EnsureLoaded();
    detail.WaitCurrentCursor(0, 0);
    EXPECT_EQ(Ids(*detail.rows), StaffOf(1));
    CachedCursor* first = detail.GetCurrentCachedCursor();
    ASSERT_NE(first, nullptr);

    // The argument is an index, not a row id: index 1 is department 2.
    master.rows->SetCurrentRow(1, nullptr);
    EXPECT_EQ(detail.notified, (std::vector<int32_t>{0}));
    EXPECT_EQ(detail.State(), kivnet::DSS_WAITING_PARENT);
    EXPECT_EQ(detail.rows->GetState(), 1);
    detail.WaitCurrentCursor(0, 0);
    EXPECT_EQ(Ids(*detail.rows), StaffOf(2));
    EXPECT_NE(detail.GetCurrentCachedCursor(), first);
    EXPECT_FALSE(detail.GetCurrentCachedCursor()->cursor_key.Equals(first->cursor_key));

    // Going back to department 1 makes the same key again, so the list finds the first cursor and
    // no request is sent.
    const int before = requests;
    master.rows->SetCurrentRow(0, nullptr);
    detail.WaitCurrentCursor(0, 0);
    EXPECT_EQ(Ids(*detail.rows), StaffOf(1));
    EXPECT_EQ(requests, before) << "the cursor of department 1 was kept";
}

TEST_F(DataSourceCursorAtKva, ASecondSourceOnTheTableTakesAFieldChangeAndAnAppendedRow) {
    CursorSource& a = KvaSource(5, staff);
    CursorSource& b = KvaSource(6, staff);
    CursorSource& below = Source(7, departments, &b);
    // The order matters: a loads the cursor of the key both share, and b finds it complete and
    // binds it without running its own loader.
    Load(a);
    a.WaitCurrentCursor(0, 0);
    Load(b);
    ASSERT_EQ(Ids(*a.rows).size(), 60u);
    EXPECT_EQ(Ids(*b.rows), Ids(*a.rows)) << "one cursor, loaded once";
    EXPECT_EQ(requests, 1);
    a.Listen();
    b.Listen();
    below.notified.clear();

    const int32_t removals = b.rows->RemovalCount();
    a.Notify(1, 4);
    EXPECT_EQ(b.rows->RemovalCount(), removals + 1);
    EXPECT_EQ(below.notified, (std::vector<int32_t>{0}));

    // Row 1000 is announced at index 60, just past the 60 rows loaded, so it ends up last.
    EXPECT_TRUE(a.OnDataChanged(7, 1000, 60));
    EXPECT_EQ(Ids(*b.rows).size(), 61u);
    EXPECT_EQ(Ids(*b.rows).back(), 1000);
}

TEST_F(DataSourceCursorAtKva, AKindOneRefreshLoadsAgainAndKindFourKeepsUnsavedChanges) {
    CursorSource& master = KvaSource(5, departments);
    CursorSource& detail = KvaSource(6, staff, &master);
    Load(master);
    master.WaitCurrentCursor(0, 0);
    Load(detail);
    detail.WaitCurrentCursor(0, 0);
    ASSERT_EQ(Ids(*detail.rows), StaffOf(1));

    const int before = requests;
    detail.RefreshCursor(1, 0);
    detail.WaitCurrentCursor(0, 0);
    // One request more, not two: the master's cursor is not loaded again.
    EXPECT_EQ(requests, before + 1);
    EXPECT_EQ(Ids(*detail.rows), StaffOf(1));
    EXPECT_TRUE(detail.RefreshLog().empty());

    detail.Notify(1, 4);  // the current row edited
    ASSERT_TRUE(detail.GetCurrentCachedCursor()->modified);
    detail.RefreshCursor(4, 0);
    EXPECT_EQ(requests, before + 1);
    ASSERT_EQ(detail.RefreshLog().size(), 1u);
    // The clock is not replaced in this suite, so the text is searched for behind its date, not
    // compared from the start.
    EXPECT_NE(detail.RefreshLog()[0].find("DatasourceRefreshFailed(4):  current cursor is modified"), std::string::npos)
        << detail.RefreshLog()[0];
}

TEST_F(DataSourceCursorAtKva, TheRowsCacheAnswersWhetherARowsContentIsThere) {
    CursorSource& a = KvaSource(5, staff);
    Load(a);
    // The source has a rows cache, so the base answers from the records the request brought, not
    // from cachedRows.
    a.WaitCurrentCursor(7, 0);
    EXPECT_TRUE(a.IsRowContentCached(7)) << "the load brought the records";
    EXPECT_TRUE(a.FindRowInCaches(7, nullptr));
    EXPECT_FALSE(a.IsRowContentCached(99999));
    EXPECT_FALSE(a.FindRowInCaches(99999, nullptr)) << "no other cache of the tree has it";
}

}  // namespace
}  // namespace kivtest
