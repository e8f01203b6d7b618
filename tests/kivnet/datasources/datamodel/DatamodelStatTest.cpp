/*
 * Checks the memory statistics that DatamodelStat gathers for single datamodels and for all of
 * them together. The test builds a top datamodel with a sharing and an isolated child, puts one
 * cursor into each of the tree's two cursor managers, and compares the counts and byte sizes.
 * Cursors belong to the tree's shared data, so they must be counted at the top and not again at a
 * child on the same tree.
 */
#include "kivnet/datasources/datamodel/DatamodelStat.h"

#include <gtest/gtest.h>

#include <memory>

#include "../DatasourceTestKinds.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"

namespace kivtest {
namespace {

using kivnet::Datamodel;
using kivnet::DatamodelStat;

kivnet::CursorKey Key(double table) {
    kivnet::CursorKey key;
    key.AddInt64(table);
    key.table_id = table;
    return key;
}

kivnet::CursorKey NoMaster() {
    kivnet::CursorKey key;
    key.Set(0, 0, {}, 0, false);
    return key;
}

TEST_F(DatamodelTest, TheMemoryStatisticsCountTheTreesCursorManagersAndCursors) {
    Datamodel& top = Top();
    Datamodel& sharing = Child(top);
    Datamodel& isolated = Child(top, true);
    kivnet::DatamodelSharedData& tree = top.GetRootSharedData();
    // The shared manager is made first because the private one is given a pointer to it; both are
    // given the address of the tree's notifications.
    tree.cursors = std::make_unique<kivnet::CachedCursorManager>(&tree.notifications);
    kivnet::CachedCursor* shared = tree.cursors->GetCursorList(Key(10))->GetCursor(1, NoMaster(), 0);
    tree.privateCursors = std::make_unique<kivnet::PrivateCachedCursorManager>(&tree.notifications, tree.cursors.get());
    kivnet::CachedCursor* own = tree.privateCursors->CreateList(11, false, 5)->GetCursor(1, NoMaster(), 0);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(own, nullptr);

    struct Case {
        const char* what;
        Datamodel& datamodel;
        int32_t cursors;
        size_t memory;
    };
    const Case cases[] = {
        {"the top with its manager and the nested one", top, 2,
         sizeof(kivnet::CachedCursorManager) + sizeof(kivnet::PrivateCachedCursorManager) + shared->CalcMemorySize() +
             own->CalcMemorySize()},
        {"a child on its parent's tree adds only itself", sharing, 0, 0},
        {"an isolated child without cursors yet", isolated, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::TDmStat stat;
        DatamodelStat::AddMemoryStat(c.datamodel, stat);
        EXPECT_EQ(stat.dmCount, 1);
        EXPECT_EQ(stat.cursorCount, c.cursors);
        EXPECT_EQ(stat.cursorsMemory, static_cast<int32_t>(c.memory));
        EXPECT_EQ(stat.rowCacheCount, 0) << "no rows caches made";
        EXPECT_EQ(stat.rowsMemory, 0);
    }
    kiv::TDmStat all;
    DatamodelStat::AddAll(all);
    // Three datamodels but only two cursors: the sharing child does not add the tree's cursors a
    // second time.
    EXPECT_EQ(all.dmCount, 3);
    EXPECT_EQ(all.cursorCount, 2);
    // Taken down in the reverse order of making, so the private manager never outlives the shared
    // one it was given.
    tree.privateCursors.reset();
    tree.cursors.reset();
}

}  // namespace
}  // namespace kivtest
