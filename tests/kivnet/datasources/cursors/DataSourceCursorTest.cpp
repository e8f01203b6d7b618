// Selecting and binding a data source's cursor: the keys the base makes (golden words), a detail
// that follows its master's current row, event 9 down the tree, and a disabled source.
#include "kivnet/datasources/cursors/DataSourceCursor.h"

#include <gtest/gtest.h>

#include "CursorTestSources.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;
using kivnet::CursorKey;

// Checks how a source gets from its master's current row to a bound cursor: a key is made, the
// shared list is asked for the cursor of that key, and the source's rowset is bound to it or left
// in state 1 until a load. Cursors stay in the list under their keys, so sources with equal keys
// share one and a detail finds its earlier ones again. Open selects and EnsureLoaded loads, and a
// detail needs its master loaded first. The counters and the notified lists of the sources show
// what was loaded and who was told.
class DataSourceCursorTest : public CursorWorld {};

TEST_F(DataSourceCursorTest, KeysAreTheRootMarkerOrTheMastersRowThenTheTable) {
    // A key without parts: adler has 1, the start value of Adler-32, and the parent fields hold
    // -1, which differs from the row id 0 of a rowset without a row.
    const CursorKey empty;
    EXPECT_EQ(empty.adler, 1u);
    EXPECT_EQ(empty.hash, 0u);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.parent_table, -1.0);
    EXPECT_EQ(empty.parent_row_id, -1.0);
    EXPECT_EQ(empty.parent_data_link, -1);

    CursorSource& top = Source(5, 7);
    top.data[0] = {42, 43};
    CursorSource& detail = Source(6, 7, &top);
    top.Open();
    // The master has to be loaded before the keys are made, as the detail's key starts with the
    // master's current row id, 42.
    top.EnsureLoaded();
    ASSERT_EQ(top.rows->CurrentRowId(), 42);

    struct Case {
        CursorSource* source;
        // The low half of adler is 1 plus the sum of the bytes. For the top source that is 1 + 452
        // ("root") + 92 (7.0) = 545 = 0x0221, for the detail 1 + 133 (42.0) + 92 = 226 = 0x00e2.
        // The high half depends on the order of the bytes, so swapped parts would fail here.
        uint32_t adler, hash;
        int32_t length, count;
    };
    // "root" + 7.0 and 42.0 + 7.0, as 8-byte doubles.
    const Case cases[] = {{&top, 0x130b0221u, 0xcc00005cu, 12, 2}, {&detail, 0x057a00e2u, 0x680000a2u, 16, 2}};
    for (const Case& c : cases) {
        CursorKey key;
        // The parent's part goes in first and the table second; count is 2 after both calls, and
        // length is 4 + 8 for the top and 8 + 8 for the detail.
        ASSERT_TRUE(c.source->MakeCursorKey(key)) << c.source->Uid();
        c.source->AddToCursorKey(key);
        EXPECT_EQ(key.adler, c.adler) << c.source->Uid();
        EXPECT_EQ(key.hash, c.hash) << c.source->Uid();
        EXPECT_EQ(key.length, c.length) << c.source->Uid();
        EXPECT_EQ(key.count, c.count) << c.source->Uid();
    }
}

TEST_F(DataSourceCursorTest, AMasterWithoutARowThatIsNotLoadedGivesNoKey) {
    CursorSource& top = Source(5, 7);
    CursorSource& detail = Source(6, 8, &top);
    top.rows->SetState(1);
    CursorKey key;
    EXPECT_FALSE(detail.MakeCursorKey(key));
    EXPECT_EQ(detail.GetCursor(), nullptr);
    // Only the master's own state becomes 0; its rowset still has no row, so there is still no key
    // and the sync leaves the detail in state 1.
    top.SetStateForTest(0);
    detail.SyncCursorState();
    EXPECT_EQ(detail.State(), 1);
    EXPECT_EQ(detail.rows->GetState(), 1);

    top.rows->SetState(2);  // loaded, still without a row: the row id 0 gives no key either
    CursorKey loaded;
    EXPECT_FALSE(detail.MakeCursorKey(loaded));
}

TEST_F(DataSourceCursorTest, ADetailFollowsItsMastersCurrentRowAndReusesTheCursorsOfEarlierRows) {
    CursorSource& top = Source(5, 7);
    top.data[0] = {10, 20};
    CursorSource& detail = Source(6, 8, &top);
    detail.data[10] = {1, 2};
    detail.data[20] = {3};

    top.Open();
    EXPECT_EQ(top.State(), 1);
    EXPECT_TRUE(top.EnsureLoaded());
    ASSERT_EQ(Ids(*top.rows), (std::vector<double>{10, 20}));
    ASSERT_EQ(top.State(), 0);
    detail.Open();
    // Open looks for a cursor but loads none, so the detail stays in state 1 until EnsureLoaded.
    EXPECT_EQ(detail.State(), 1) << "no cursor for the key yet";
    EXPECT_TRUE(detail.EnsureLoaded());
    EXPECT_EQ(Ids(*detail.rows), (std::vector<double>{1, 2}));
    CachedCursor* first = detail.GetCurrentCachedCursor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(detail.GetCursor(), first);

    // Opening and loading have already told the detail something; clearing leaves just the events
    // of the move below.
    detail.notified.clear();
    top.rows->SetCurrentRow(1, nullptr);
    EXPECT_EQ(detail.notified, (std::vector<int32_t>{0})) << "the master's move reaches the detail";
    EXPECT_EQ(detail.State(), kivnet::DSS_WAITING_PARENT);
    EXPECT_EQ(detail.rows->GetState(), 1);
    EXPECT_TRUE(detail.EnsureLoaded());
    EXPECT_EQ(Ids(*detail.rows), (std::vector<double>{3}));
    CachedCursor* second = detail.GetCurrentCachedCursor();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->cursor_key.Equals(first->cursor_key));

    // Index 0 is row 10 again, whose key leads back to the first cursor. The loads stay at 2, one
    // for row 10 and one for row 20.
    top.rows->SetCurrentRow(0, nullptr);
    EXPECT_TRUE(detail.EnsureLoaded());
    EXPECT_EQ(Ids(*detail.rows), (std::vector<double>{1, 2}));
    EXPECT_EQ(detail.GetCurrentCachedCursor(), first);
    EXPECT_EQ(detail.loads, 2) << "the cursor of row 10 was kept";
}

TEST_F(DataSourceCursorTest, OpenTellsTheDependantsThenTheListeners) {
    std::vector<int32_t> order;
    CursorSource& top = Source(5, 7);
    top.data[0] = {10};
    CursorSource& dependant = Source(6, 8, &top);
    CursorSource& listener = Source(7, 9);
    top.AddListener(listener);
    // Both sources write their uids to one list, so it shows the order across them: the dependant
    // 6 before the listener 7.
    dependant.order = listener.order = &order;
    top.Open();
    EXPECT_EQ(order, (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(dependant.notified, (std::vector<int32_t>{9}));
}

TEST_F(DataSourceCursorTest, ACursorStillUnstartedLeavesTheSourceToSelectAgain) {
    CursorSource& top = Source(5, 7);
    CursorKey key;
    ASSERT_TRUE(top.MakeCursorKey(key));
    top.AddToCursorKey(key);
    // The cursor is taken from the list under the key the source itself makes, so the sync below
    // finds this very object.
    CachedCursor* cursor = list->GetCursor(1, key, 5);
    // A new cursor of the list is complete and empty and would be bound as a source without rows;
    // CLEARED makes it one whose load has not started.
    cursor->Clear(CachedCursor::CLEARED, false);
    top.SyncCursorState();
    EXPECT_EQ(top.State(), 1);
    EXPECT_EQ(top.rows->CursorId(), 0);

    // The steps of a load by hand: mark it as loading, add the rows, then complete it, after which
    // the sync binds it.
    cursor->Clear(CachedCursor::LOADING, false);
    cursor->AddRow(4);
    cursor->SetComplete();
    top.SyncCursorState();
    EXPECT_EQ(top.State(), 0);
    EXPECT_EQ(top.rows->CursorId(), cursor->id);
    EXPECT_EQ(Ids(*top.rows), (std::vector<double>{4}));
    const int32_t stamp = top.rows->IdListChangeNo();
    top.SyncCursorState();
    EXPECT_EQ(top.rows->IdListChangeNo(), stamp + 1) << "bound already: only the stamp advances";
}

TEST_F(DataSourceCursorTest, ADisabledSourceShowsNoDataAndAnInactiveDatamodelLoadsNothing) {
    CursorSource& top = Source(5, 7);
    top.data[0] = {10};
    top.SetDisabled(true);
    top.Open();
    EXPECT_EQ(top.State(), kivnet::DSS_WAITING_PARENT);
    EXPECT_FALSE(top.EnsureLoaded());
    EXPECT_EQ(top.rows->GetState(), 0);
    EXPECT_EQ(top.loads, 0);

    // Enabled again and put in state 1, the source would load on EnsureLoaded; the inactive
    // datamodel is then the one thing that holds it back.
    top.SetDisabled(false);
    top.SetStateForTest(1);
    datamodel->SetActive(false, nullptr);
    top.EnsureLoaded();
    EXPECT_EQ(top.loads, 0);
    datamodel->SetActive(true, nullptr);
}

TEST_F(DataSourceCursorTest, AnExplicitRowListBecomesAPersistentCursorWithoutSortFields) {
    CursorSource& source = Source(5, 7);
    CursorSource& dependant = Source(6, 8, &source);
    // Given so that the test can see it dropped: the rows keep the order of the list.
    source.SetSortFields({{5, 3, true}});
    // The index 2 counts in the list after the deleted row is left out: {5, 6, 7, 8} becomes {5,
    // 7, 8}, and index 2 is row 8, not 7.
    source.TakeRowList({5, 6, 7, 8}, 2, [](double id) { return id == 6; });
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{5, 7, 8})) << "a row deleted elsewhere is left out";
    EXPECT_EQ(source.rows->CurrentRowId(), 8);
    EXPECT_TRUE(source.IsPersistent());
    EXPECT_EQ(source.State(), 0);
    EXPECT_TRUE(source.SortFieldList().empty());
    EXPECT_EQ(dependant.notified, (std::vector<int32_t>{0, 0})) << "the current row moved, then the list changed";

    CachedCursor* first = source.GetCurrentCachedCursor();
    // With -1 no row is preferred, and without a predicate no row is left out.
    source.TakeRowList({9}, -1);
    EXPECT_EQ(source.GetCurrentCachedCursor(), first) << "the private cursor is used again";
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{9}));
    EXPECT_EQ(source.rows->CurrentRowId(), 9) << "the preferred index, 0 when none is pending";
}

TEST_F(DataSourceCursorTest, AMappedSourceShowsTheOtherSourcesRowsAndTakesItsSortAsItsOwn) {
    CursorSource& origin = Source(5, 7);
    origin.data[0] = {10, 20, 30};
    origin.SetSortFields({{5, 3, true}, {0, 4, false}});
    Load(origin);
    // Moves off the first row, so that the mapped source showing row 20 proves the current row was
    // taken over and not just defaulted to the first.
    origin.rows->SetCurrentRow(1, nullptr);
    kivnet::CachedCursorList otherList(&manager, 0);
    // Made by hand because Source would give it the shared list; with a list of its own, the
    // change to the origin's list can be seen.
    sources.push_back(std::make_unique<CursorSource>(*datamodel, 9, 7, &otherList));
    CursorSource& mapped = *sources.back();
    mapped.SetMaster(*datamodel->Root());
    CursorSource& below = Source(11, 8, &mapped);

    mapped.MapToSource(origin);
    EXPECT_EQ(mapped.MappingKind(), 1);
    EXPECT_EQ(mapped.CursorList(), list.get());
    EXPECT_EQ(Ids(*mapped.rows), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(mapped.rows->CurrentRowId(), 20);
    EXPECT_EQ(mapped.State(), origin.State());
    ASSERT_EQ(mapped.SortFieldList().size(), 2u);
    EXPECT_EQ(mapped.SortFieldList()[0].uid, 9) << "the origin's uid becomes this one";
    EXPECT_EQ(mapped.SortFieldList()[1].uid, 0);
    EXPECT_EQ(below.notified, (std::vector<int32_t>{0}));
    EXPECT_EQ(mapped.loads, 0) << "nothing of its own is loaded";
    // The vector outlives otherList, which ends with this test, so the sources made around it go
    // now: first the dependant (uid 11), then its master (uid 9).
    sources.pop_back();
    sources.pop_back();
}

TEST_F(DataSourceCursorTest, ASecondRowsetIsBoundToTheCursorOfTheKeyAtTheCurrentRow) {
    CursorSource& top = Source(5, 7);
    top.data[0] = {10, 20, 30};
    CursorSource& detail = Source(6, 8, &top);
    detail.data[10] = {1, 2};
    detail.data[20] = {3, 4};
    Load(top);
    top.rows->SetCurrentRow(1, nullptr);

    kivnet::Rowset second(top);
    // The source is loaded already, so its cursor is found by the key, and the second rowset takes
    // the current row 20 along with the rows.
    top.BindRowset(second);
    EXPECT_EQ(Ids(second), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(second.CurrentRowId(), 20);
    EXPECT_EQ(second.GetState(), 2);
    EXPECT_EQ(second.CursorId(), top.rows->CursorId());

    // The detail has no cursor for row 20 yet: it is opened and loaded through the second rowset.
    kivnet::Rowset other(detail);
    // While this call runs, the source works on the given rowset, so the load binds that one. The
    // detail was never opened, and its own rowset remains empty.
    detail.BindRowset(other);
    EXPECT_EQ(Ids(other), (std::vector<double>{3, 4}));
    EXPECT_EQ(detail.loads, 1);
    EXPECT_EQ(Ids(*detail.rows), (std::vector<double>{})) << "the source's own rowset is left as it was";
}

TEST_F(DataSourceCursorTest, ACursorInAnotherOrderIsSortedHereUnlessASharedOneIsTooLarge) {
    struct Case {
        bool shared;
        int32_t rows;
        bool bound;
    };
    // A source with a private cursor sorts it even at 6000 rows. A shared cursor is sorted up to
    // and including 5120 rows; at 5121 it is left alone and the source stays in state 1.
    const Case cases[] = {{false, 6000, true}, {true, 5120, true}, {true, 5121, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shared << " " << c.rows);
        // The sources go before the list, as each holds a pointer to it.
        sources.clear();
        list = std::make_unique<kivnet::CachedCursorList>(&manager, 0);
        CursorSource& source = Source(5, 7);
        for (int32_t i = 1; i <= c.rows; ++i) source.data[0].push_back(i);
        Load(source);
        CachedCursor* cursor = source.GetCurrentCachedCursor();
        ASSERT_NE(cursor, nullptr);
        // Set after the load, so the cursor's order and the source's differ; the state 1 below
        // makes the sync choose a cursor anew.
        source.SetSortFields({{5, 3, false}});
        source.shareCursors = c.shared;
        source.rows->SetState(1);
        source.SyncCursorState();
        EXPECT_EQ(source.rows->CursorId() == cursor->id, c.bound);
        EXPECT_EQ(source.State(), c.bound ? 0 : 1);
        EXPECT_EQ(cursor->sort_fields.Equals(source.SortFieldList()), c.bound) << "the order is copied to sort it";
    }
}

}  // namespace
}  // namespace kivtest
