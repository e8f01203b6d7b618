// Rows a host chooses itself and the refreshes the rowset asks of its source: clearing, adding a
// row of the cache, removing by index, the refresh refused while the rowset is not loaded, the
// refresh on a changed cache, invalidating and the load that does not wait for the parents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RowsetTestSource.h"
#include "kivnet/datasources/cursors/DataSourceEvents.h"
#include "kivnet/rowsets/rowset/Rowset.h"

namespace kivtest {
namespace {

using kivnet::CachedCursor;

// Hand edits change the rowset and its cursor together and mark the rowset as edited, so the tests
// compare the ids of both after each step. The later tests leave the source unbound or unloaded to
// see what a refresh or a load does then.
class RowsetHandEditsTest : public RowsetFixture {
protected:
    RowsetSource& Bound(const std::vector<double>& ids, int32_t current) {
        // The id grows with the number of sources already made, so a test that calls this in a
        // loop gets a fresh source each time and not one changed by an earlier case.
        RowsetSource& source = Source(static_cast<int32_t>(5 + sources.size()));
        source.cursor = &Cursor(ids);
        source.rows->AssignCursor(*source.cursor, true);
        source.rows->SetCurrentIndex(current);
        // Cleared after the current row is set, so that only the edit under test is seen.
        source.notified.clear();
        return source;
    }
};

TEST_F(RowsetHandEditsTest, ClearingEmptiesTheRowsetAndItsCursor) {
    RowsetSource& source = Bound({1, 2, 3}, 1);
    // Clearing three rows must raise the stamp by exactly one: it counts changes of the list, not
    // rows.
    const int32_t stamp = source.rows->IdListChangeNo();
    source.rows->Clear();
    EXPECT_TRUE(source.rows->HandEdited());
    EXPECT_TRUE(Ids(*source.rows).empty());
    EXPECT_TRUE(CursorIds(*source.cursor).empty());
    EXPECT_EQ(source.rows->CurrentIndex(), -1);
    // No position is left to return to: the saved index is -1 and the saved id is NaN, which has
    // to be tested with isnan because NaN does not equal itself.
    EXPECT_EQ(source.rows->SavedPosition().index, -1);
    EXPECT_TRUE(std::isnan(source.rows->SavedPosition().row_id));
    EXPECT_EQ(source.rows->IdListChangeNo(), stamp + 1);
    EXPECT_EQ(source.notified, std::vector<int32_t>{3});
}

TEST_F(RowsetHandEditsTest, RemovingByIndexKeepsTheCurrentRowInRange) {
    // A savedId of NaN means that the saved position must stay as it was, not that it becomes NaN.
    // Removing index 0 while 1 is current keeps the index at 1, which now shows id 3 instead of 2,
    // so listeners are told. Removing a row after the current one changes nothing for it and is
    // silent. An index past the end removes nothing but still marks the rowset as edited.
    struct Case {
        const char* name;
        int32_t current, removed;
        std::vector<double> ids;
        int32_t currentAfter;
        bool notified;
        double savedId;
    } cases[] = {
        {"the current last row", 2, 2, {1, 2}, 1, true, 2},
        {"a row before the current one", 1, 0, {2, 3}, 1, true, NAN},
        {"a row after the current one", 0, 1, {1, 3}, 0, false, NAN},
        {"past the end", 0, 3, {1, 2, 3}, 0, false, NAN},
    };
    for (const Case& c : cases) {
        RowsetSource& source = Bound({1, 2, 3}, c.current);
        // The position before the removal may itself be NaN, so the check below tests for NaN
        // first and compares the numbers only otherwise.
        const double savedBefore = source.rows->SavedPosition().row_id;
        source.rows->RemoveRowAt(c.removed);
        EXPECT_TRUE(source.rows->HandEdited()) << c.name;
        EXPECT_EQ(Ids(*source.rows), c.ids) << c.name;
        EXPECT_EQ(CursorIds(*source.cursor), c.ids) << c.name;
        EXPECT_EQ(source.rows->CurrentIndex(), c.currentAfter) << c.name;
        EXPECT_EQ(source.notified, c.notified ? std::vector<int32_t>{3} : std::vector<int32_t>{}) << c.name;
        if (std::isnan(c.savedId))
            EXPECT_TRUE(std::isnan(savedBefore) ? std::isnan(source.rows->SavedPosition().row_id)
                                                : source.rows->SavedPosition().row_id == savedBefore)
                << c.name << ": the saved position stays";
        else
            EXPECT_EQ(source.rows->SavedPosition().row_id, c.savedId) << c.name;
    }
    // With the only row gone there is no neighbour to move to, so the current index and the saved
    // position are both emptied.
    RowsetSource& only = Bound({7}, 0);
    only.rows->RemoveRowAt(0);
    EXPECT_EQ(only.rows->CurrentIndex(), -1);
    EXPECT_EQ(only.rows->SavedPosition().index, -1);
    EXPECT_TRUE(std::isnan(only.rows->SavedPosition().row_id));
}

TEST_F(RowsetHandEditsTest, AddingARowAppendsItToTheRowsetAndTheCursor) {
    // Starts without rows and without a current row, so that the first row added has to become the
    // current one.
    RowsetSource& source = Bound({}, -1);
    source.rows->AddRowFromCache(4, nullptr, nullptr);
    EXPECT_TRUE(source.rows->HandEdited());
    EXPECT_EQ(Ids(*source.rows), std::vector<double>{4});
    EXPECT_EQ(CursorIds(*source.cursor), std::vector<double>{4});
    EXPECT_EQ(source.rows->CurrentIndex(), 0) << "no current row before";
    EXPECT_EQ(source.rows->SavedPosition().row_id, 4);
    EXPECT_EQ(source.notified, std::vector<int32_t>{3});

    source.notified.clear();
    // The current row already exists now, so adding 5 leaves it alone and reports nothing. Adding
    // 4 a second time is ignored in the rowset and in the cursor.
    source.rows->AddRowFromCache(5, nullptr, nullptr);
    source.rows->AddRowFromCache(4, nullptr, nullptr);
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{4, 5})) << "an id already there changes nothing";
    EXPECT_EQ(CursorIds(*source.cursor), (std::vector<double>{4, 5}));
    EXPECT_TRUE(source.notified.empty());
    // The change number is a sum of the rowset's own stamp and the cursor's, so a change on either
    // side shows in it.
    EXPECT_EQ(source.rows->GetChangeNo(), source.rows->IdListChangeNo() + source.cursor->change_no);
}

TEST_F(RowsetHandEditsTest, ARefreshOfAnUnloadedRowsetIsRefusedWithOneText) {
    // A fixed clock makes the logged text predictable to the last character, since each entry
    // begins with the date.
    kivnet::RefreshReasonClock() = [] { return kivnet::LocalTimeStamp{2026, 12, 19, 0, 0, 0, 0}; };
    RowsetSource& source = Source(5);
    source.rows->Refresh(3);
    ASSERT_EQ(source.RefreshLog().size(), 1u);
    EXPECT_EQ(source.RefreshLog().front(), "19-12-2026 RowsetRefreshFailed(3): incomplete rowset state");
    EXPECT_EQ(source.rows->IdListChangeNo(), 0) << "nothing refreshed";

    // The log still has its single entry from kind 3, and the stamp now grows, which shows that
    // this refresh was carried out.
    source.rows->Refresh(2);
    EXPECT_EQ(source.RefreshLog().size(), 1u) << "kind 2 goes to the source whatever the state";
    EXPECT_GT(source.rows->IdListChangeNo(), 0);
    kivnet::ResetRefreshReasonClock();
}

TEST_F(RowsetHandEditsTest, ARefreshIfChangedWaitsForTheLoad) {
    RowsetSource& source = Source(5);
    // Nothing is loaded yet, so the call must leave both the stamp and the log alone; unlike a
    // refresh of kind 3, it does not record a refusal.
    const int32_t stamp = source.rows->IdListChangeNo();
    source.rows->RefreshIfChanged();
    EXPECT_EQ(source.rows->IdListChangeNo(), stamp);
    EXPECT_TRUE(source.RefreshLog().empty());
}

TEST_F(RowsetHandEditsTest, InvalidatingSendsTheSourceToSelectWithoutItsCursor) {
    RowsetSource& source = Bound({1, 2}, 0);
    // The ids disappear at once, and the source and the rowset both go to state 1.
    source.rows->Invalidate();
    EXPECT_EQ(source.State(), 1);
    EXPECT_EQ(source.rows->LoadState(), 1);
    EXPECT_TRUE(Ids(*source.rows).empty());
}

TEST_F(RowsetHandEditsTest, TheLoadThatDoesNotWaitBindsTheCursor) {
    RowsetSource& source = Source(5);
    // The cursor is only placed in the source, not assigned to the rowset, so the ids checked
    // below can come only from the load.
    source.cursor = &Cursor({3, 4});
    source.SetToSelect();
    EXPECT_TRUE(source.rows->LoadAsync());
    EXPECT_EQ(Ids(*source.rows), (std::vector<double>{3, 4}));
    EXPECT_FALSE(source.IsSynchronousLoad()) << "the override is cleared after";
}

}  // namespace
}  // namespace kivtest
