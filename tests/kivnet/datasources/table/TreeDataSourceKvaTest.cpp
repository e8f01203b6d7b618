// Tree sources over kva's staff ("Сотрудники") and departments ("Подразделения"): the root comes
// from another rowset with that rowset's rows cache, keys its one-row cursor, follows the tree
// rowset's current row and comes back with a state slice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "kivnet/datasources/table/TreeDataSource.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace kivtest {
namespace {

using kivnet::TreeDataSource;
using Bytes = std::vector<uint8_t>;

// Drives a tree source whose root is taken from the staff's or the departments' rowset, and checks
// that root, current row, cursor and rows cache agree after each change. Load activates the
// datamodel, LoadedStaff then fills the staff's rows cache, and Map gives the interface through
// which a test sets the root. The order matters, since a root the rows cache does not hold is
// dropped. Rowsets and maps got through the helpers gather in held_, and TearDown gives them back
// before the suite's own teardown.
class TreeDataSourceKvaTest : public DatamodelKvaSuite {
protected:
    void SetUp() override {
        StartWithDirectories();
        kivnet::RegisterTreeDataSource();
    }
    void TearDown() override {
        for (kiv::IUnknown* held : held_) held->Release();
        DatamodelKvaSuite::TearDown();
    }
    // The staff (uid 2), the departments (uid 5) and trees of the staff under the staff from uid
    // 3 on (the staff's content stamp gives each tree a unique number of its own).
    void Load(int32_t trees) {
        Bytes bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(2));
        Element(bytes, 151, Double(staff));
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(5));
        Element(bytes, 151, Double(departments));
        // Load(1) makes the tree with uid 3, Load(2) those with uids 3 and 4; they differ in
        // nothing but the uid.
        for (int32_t i = 0; i < trees; ++i) {
            Kind(bytes, 6, 2);
            Element(bytes, 1, Int32(3 + i));
            Element(bytes, 151, Double(staff));
        }
        // A fatal failure in here returns from Load only, so each test wraps its call to Load in
        // the same macro to stop as well.
        ASSERT_NO_FATAL_FAILURE(Activate(bytes));
    }
    // Each call adds an entry to held_, so a rowset asked for twice is also released twice;
    // callers must not release it themselves.
    kiv::IDbRowset& Rowset(int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        dm->GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        held_.push_back(rowset);
        return *rowset;
    }
    // The cast is to a reference, so a source of another kind under the uid throws std::bad_cast
    // instead of yielding null.
    TreeDataSource& Tree(int32_t uid = 3) { return dynamic_cast<TreeDataSource&>(*dm->FindDataSourceByUid(uid)); }
    // The tree's map, from its rowset.
    kiv::IDbRowsetMap& Map(int32_t uid = 3) {
        kiv::IDbRowsetMap* map = nullptr;
        EXPECT_TRUE(Rowset(uid).GetRowsetMap(&map));
        EXPECT_NE(map, nullptr);
        held_.push_back(map);
        return *map;
    }
    // The staff's rowset loaded, every row's record read into its rows cache.
    kiv::IDbRowset& LoadedStaff() {
        kiv::IDbRowset& rows = Rowset(2);
        EXPECT_EQ(rows.GetRowCount(), 60);
        for (int32_t i = 0; i < rows.GetRowCount(); ++i) {
            kiv::IDbRow* row = nullptr;
            // The row itself is given back at once: the loop is run for what the read leaves in
            // the cache, where a later root is looked up.
            EXPECT_TRUE(rows.GetRow(i, &row, nullptr));
            if (row) row->Release();
        }
        return rows;
    }
    double CurrentId(kiv::IDbRowset& rowset) {
        kiv::TRowInfo info;
        rowset.GetCurrentRowInfo(info);
        return info.id;
    }

    // Holds one reference per entry, as IUnknown so that rowsets and maps can share the list.
    std::vector<kiv::IUnknown*> held_;
};

TEST_F(TreeDataSourceKvaTest, TheRootComesFromTheRowsetsCurrentRow) {
    ASSERT_NO_FATAL_FAILURE(Load(1));
    kiv::IDbRowset& staffRows = LoadedStaff();
    kiv::IDbRowset& tree = Rowset(3);
    kiv::IDbRowsetMap& map = Map();
    EXPECT_EQ(Tree().GetSourceType(), 5);
    EXPECT_EQ(map.GetUid(), 3);
    kiv::IDbRowsetMap* none = nullptr;
    EXPECT_FALSE(staffRows.GetRowsetMap(&none)) << "only a tree has a map";
    EXPECT_EQ(none, nullptr);

    staffRows.SetCurrentRow(4, nullptr);
    const double id = CurrentId(staffRows);
    map.SetRootFromRowset(&staffRows);
    double root = 0;
    map.GetRootRow(root);
    EXPECT_EQ(root, id);
    EXPECT_EQ(RowIds(Tree()), std::vector<double>{id});
    EXPECT_EQ(CurrentId(tree), id);
    EXPECT_EQ(Tree().GetRowsCache(), dm->FindDataSourceByUid(2)->GetRowsCache()) << "the staff's cache is borrowed";
    EXPECT_EQ(Tree().State(), 0);

    // With index -1 the staff has no current row, so taking the root from it again gives root 0
    // and leaves the tree empty.
    dm->FindDataSourceByUid(2)->Rowset()->SetCurrentRowIndex(-1);
    map.SetRootFromRowset(&staffRows);
    map.GetRootRow(root);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(tree.GetRowCount(), 0);
}

TEST_F(TreeDataSourceKvaTest, ARootOutsideTheRowsCacheOrAForeignRowsetGivesNoRows) {
    ASSERT_NO_FATAL_FAILURE(Load(1));
    kiv::IDbRowset& staffRows = LoadedStaff();
    kiv::IDbRowsetMap& map = Map();
    map.SetRootRow(12, &staffRows);
    ASSERT_EQ(RowIds(Tree()), std::vector<double>{12});
    map.SetRootRow(987654, &staffRows);
    // Starts at -1 so that the 0 expected below has to come from GetRootRow.
    double root = -1;
    map.GetRootRow(root);
    EXPECT_EQ(root, 0) << "a root the rows cache does not hold is dropped";
    EXPECT_EQ(Rowset(3).GetRowCount(), 0);
    map.SetRootRow(12, nullptr);
    map.GetRootRow(root);
    EXPECT_EQ(root, 0) << "no rowset of the library: nothing happens";
}

TEST_F(TreeDataSourceKvaTest, TreesOfOneRootWithTheirOwnNumbersKeepTheirOwnCursors) {
    ASSERT_NO_FATAL_FAILURE(Load(2));
    kiv::IDbRowset& staffRows = LoadedStaff();
    Map(3).SetRootRow(7, &staffRows);
    Map(4).SetRootRow(7, &staffRows);
    // Both trees have root 7 over the same table, so their unique numbers are what keeps the
    // cursor ids apart.
    ASSERT_NE(Tree(3).UniqueNumber(), Tree(4).UniqueNumber());
    EXPECT_NE(Tree(3).GetCursorId(), Tree(4).GetCursorId());
    EXPECT_NE(Tree(3).GetCursorId(), 0);
    EXPECT_EQ(RowIds(Tree(3)), std::vector<double>{7});
    EXPECT_EQ(RowIds(Tree(4)), std::vector<double>{7});
    // The same tree asked again finds its cursor.
    const int32_t cursor = Tree(3).GetCursorId();
    Tree(3).Open();
    EXPECT_EQ(Tree(3).GetCursorId(), cursor);
}

TEST_F(TreeDataSourceKvaTest, MovingTheTreesCurrentRowMovesTheRoot) {
    ASSERT_NO_FATAL_FAILURE(Load(1));
    kiv::IDbRowset& staffRows = LoadedStaff();
    kiv::IDbRowset& tree = Rowset(3);
    kiv::IDbRowsetMap& map = Map();
    map.SetRootRow(3, &staffRows);
    // A row the host adds to the tree's rows.
    kivnet::CachedCursor* cursor = Tree().GetCurrentCachedCursor();
    ASSERT_NE(cursor, nullptr);
    cursor->AddRow(5);
    // The rowset learns of the added row through this call; its rows are then 3 and 5.
    Tree().Rowset()->SyncWithCursor(*cursor);
    ASSERT_EQ(tree.GetRowCount(), 2);
    double root = 0;
    // The roots expected are 3, 5 and 5: the last step moves onto the row that is already the
    // root.
    for (const int32_t index : {0, 1, 1}) {
        tree.SetCurrentRow(index, nullptr);
        map.GetRootRow(root);
        EXPECT_EQ(root, index == 0 ? 3 : 5) << "the row the tree stands on is the root";
    }
    EXPECT_EQ(tree.GetRowCount(), 2) << "moving onto the root again changes nothing";
}

TEST_F(TreeDataSourceKvaTest, ARestoredStateSliceShowsTheKeptRootWithTheKeptCache) {
    ASSERT_NO_FATAL_FAILURE(Load(1));
    kiv::IDbRowset& staffRows = LoadedStaff();
    kiv::IDbRowset& departmentRows = Rowset(5);
    ASSERT_GT(departmentRows.GetRowCount(), 2);
    kiv::IDbRowsetMap& map = Map();
    map.SetRootRow(9, &staffRows);
    kivnet::RowsCache* staffCache = Tree().GetRowsCache();
    kiv::IDbRowsetState* slice = nullptr;
    // The slice is asked of the staff's rowset, yet restoring it brings back the tree's root too.
    staffRows.GetStateSlice(&slice);
    ASSERT_NE(slice, nullptr);
    // Moves the tree to another table's row, so that both its root and its borrowed cache differ
    // from what the slice kept.
    map.SetRootRow(2, &departmentRows);
    ASSERT_EQ(Tree().GetRowsCache(), dm->FindDataSourceByUid(5)->GetRowsCache());
    ASSERT_EQ(RowIds(Tree()), std::vector<double>{2});
    slice->Restore();
    slice->Release();
    double root = 0;
    map.GetRootRow(root);
    EXPECT_EQ(root, 9);
    // The cache is compared as well, because the id 9 alone does not tell which table's row is
    // meant.
    EXPECT_EQ(Tree().GetRowsCache(), staffCache);
    EXPECT_EQ(RowIds(Tree()), std::vector<double>{9});
}

}  // namespace
}  // namespace kivtest
