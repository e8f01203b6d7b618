// The managers of cursor lists: one list per list key entered once in the notifications, private
// lists of mode 1, and the operations that reach the lists of the private managers too.
#include "kivnet/rowsets/cursors/CachedCursorManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/PrivateCachedCursorManager.h"

namespace kivnet {
namespace {

// The notification list as the managers use it, with a count of every entry made.
struct Notifications : CursorListNotifications {
    // The map is keyed by list, so a second entry of one list would overwrite the first unseen.
    // The adds counter is what reveals it.
    void AddCursorList(double tableId, CachedCursorList* list) override {
        ++adds;
        tables[list] = tableId;
    }
    void RemoveCursorList(CachedCursorList* list) noexcept override { tables.erase(list); }
    int adds = 0;
    std::map<CachedCursorList*, double> tables;
};

// Table and unique number are written twice: into the key through the Add calls and into the plain
// fields. The scripted flag goes into its field alone, so it doesn't add a value to the key; a
// list made from a scripted key has keep_cursors set.
CursorKey ListKey(double table, int32_t unique = 0, bool scripted = false) {
    CursorKey key;
    key.AddInt64(table);
    key.AddInt(unique);
    key.table_id = table;
    key.unique_number = unique;
    key.scripted = scripted;
    return key;
}

// Repeated calls build equal keys, so a test that wants a second cursor in the same list must add
// a value to the key first, as the clearing test does with AddInt(1).
CursorKey NoMaster() {
    CursorKey key;
    key.Set(0, 0, {}, 0, false);
    return key;
}

class CachedCursorManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { adt::StartStaticObjects(); }
    // A fixture member, so each test starts with an empty map and a zero count, and the object
    // outlives the managers, which are locals of the test bodies and hold its address.
    Notifications notifications;
};

TEST_F(CachedCursorManagerTest, TheSameListKeyGivesTheSameListEnteredOnce) {
    CachedCursorManager manager(&notifications);
    CachedCursorList* list = manager.GetCursorList(ListKey(10, 0, true));
    EXPECT_EQ(manager.GetCursorList(ListKey(10, 0, true)), list);
    CachedCursorList* other = manager.GetCursorList(ListKey(11));
    EXPECT_NE(other, list);
    // Three requests made two lists, so the repeated key must not have entered its list again.
    EXPECT_EQ(notifications.adds, 2);
    EXPECT_EQ(notifications.tables.at(list), 10);
    EXPECT_EQ(list->table_id, 10);
    EXPECT_TRUE(list->keep_cursors);
    EXPECT_FALSE(other->keep_cursors);
    EXPECT_EQ(list->mode, 0);
    EXPECT_EQ(list->owner_uid, 0);
    EXPECT_EQ(list->manager, &manager);
    // Owner ids are consecutive, which also shows that the repeated request for the first list
    // used up no id.
    EXPECT_EQ(other->owner_id, list->owner_id + 1);
    manager.Clear();
    EXPECT_TRUE(notifications.tables.empty());
}

TEST_F(CachedCursorManagerTest, APrivateListHasModeOneAndTheSourcesSettings) {
    // With a null second argument the private manager belongs to no shared manager and must still
    // create, enter and delete lists by itself.
    PrivateCachedCursorManager privateManager(&notifications, nullptr);
    CachedCursorList* list = privateManager.CreateList(20, true, 7);
    EXPECT_EQ(list->mode, 1);
    EXPECT_EQ(list->owner_uid, 7);
    EXPECT_EQ(list->table_id, 20);
    EXPECT_TRUE(list->keep_cursors);
    EXPECT_EQ(list->manager, &privateManager);
    EXPECT_EQ(notifications.tables.at(list), 20);
    // Nothing in this call names a mode; the cursor takes mode 1 from its list.
    EXPECT_EQ(list->GetCursor(0, NoMaster(), 7)->mode, 1);
    // Same table, yet a list of its own: deleting the first must leave this one in the
    // notifications.
    CachedCursorList* second = privateManager.CreateList(20, false, 8);
    privateManager.DeleteList(list);
    EXPECT_EQ(notifications.tables.count(list), 0u);
    EXPECT_EQ(notifications.tables.count(second), 1u);
}

TEST_F(CachedCursorManagerTest, NewRowsReachEveryListOfTheTableIncludingPrivateOnes) {
    CachedCursorManager manager(&notifications);
    PrivateCachedCursorManager privateManager(&notifications, &manager);
    // The constructor has already registered the private manager, so this is a second
    // registration. If it were stored twice, row 5 would be appended twice to the isolated cursor.
    manager.RegisterPrivateManager(&privateManager);
    CachedCursor* shared = manager.GetCursorList(ListKey(10))->GetCursor(0, NoMaster(), 0);
    CachedCursor* otherTable = manager.GetCursorList(ListKey(11))->GetCursor(0, NoMaster(), 0);
    CachedCursor* isolated = privateManager.CreateList(10, false, 3)->GetCursor(0, NoMaster(), 3);
    manager.AddRowToCursors(10, {5, 0, 0, 0});
    EXPECT_EQ(shared->rows, std::vector<double>{5});
    EXPECT_EQ(isolated->rows, std::vector<double>{5}) << "once, though registered twice";
    EXPECT_TRUE(otherTable->rows.empty());
    // One call must undo both registrations; otherwise row 6 would still reach the isolated
    // cursor.
    manager.UnregisterPrivateManager(&privateManager);
    manager.AddRowToCursors(10, {6, 0, 0, 0});
    EXPECT_EQ(isolated->rows, std::vector<double>{5});
}

TEST_F(CachedCursorManagerTest, ClearingByUniqueNumberForcesOnlyTheListsOfThatNumber) {
    CachedCursorManager manager(&notifications);
    CachedCursorList* numbered = manager.GetCursorList(ListKey(10, 9));
    CachedCursorList* plain = manager.GetCursorList(ListKey(10));
    // A modified cursor survives an unforced clearing, so its disappearance proves force. The mark
    // is set on the field directly and leaves the managers' counts alone.
    for (CachedCursorList* list : {numbered, plain}) list->GetCursor(0, NoMaster(), 0)->modified = true;
    // The plain list has unique number 0 and still holds its modified cursor at the end, so 0
    // forces no list, not even those that carry it.
    manager.ClearRowsCacheOf(0);
    EXPECT_EQ(numbered->CursorCount(), 1u);
    manager.ClearRowsCacheOf(9);
    EXPECT_EQ(numbered->CursorCount(), 0u) << "forced: even a modified cursor goes";
    EXPECT_EQ(plain->CursorCount(), 1u);
}

TEST_F(CachedCursorManagerTest, ClearingAllReachesThePrivateListsAndHonoursForce) {
    CachedCursorManager manager(&notifications);
    PrivateCachedCursorManager privateManager(&notifications, &manager);
    CachedCursorList* shared = manager.GetCursorList(ListKey(10));
    CachedCursorList* isolated = privateManager.CreateList(10, false, 3);
    // Each list gets one modified and one unmodified cursor under different keys. The unforced
    // pass takes the unmodified one, 2 to 1, and the forced pass takes the rest, 1 to 0.
    for (CachedCursorList* list : {shared, isolated}) {
        list->GetCursor(0, NoMaster(), 0)->modified = true;
        CursorKey other = NoMaster();
        other.AddInt(1);
        list->GetCursor(0, other, 0);
    }
    manager.ClearAllRowsCache(false);
    EXPECT_EQ(shared->CursorCount(), 1u);
    EXPECT_EQ(isolated->CursorCount(), 1u);
    manager.ClearAllRowsCache(true);
    EXPECT_EQ(shared->CursorCount(), 0u);
    EXPECT_EQ(isolated->CursorCount(), 0u);
}

TEST_F(CachedCursorManagerTest, ResetModifiedClearsTheMarksAndEveryCount) {
    CachedCursorManager manager(&notifications);
    PrivateCachedCursorManager privateManager(&notifications, &manager);
    CachedCursor* shared = manager.GetCursorList(ListKey(10))->GetCursor(0, NoMaster(), 0);
    CachedCursor* isolated = privateManager.CreateList(10, false, 3)->GetCursor(0, NoMaster(), 0);
    // Kind 0 counts in the manager of the cursor's own list, so each manager stands at 1 and not
    // at 2.
    shared->SetModified(4, 0);
    isolated->SetModified(4, 0);
    EXPECT_EQ(manager.modified_count, 1);
    EXPECT_EQ(privateManager.modified_count, 1);
    // Set away from the true count of 1 to tell a reset from a subtraction: taking one cursor off
    // 5 would leave 4, but 0 is expected.
    privateManager.modified_count = 5;  // whatever it counted
    manager.ResetModified(4);
    EXPECT_FALSE(shared->modified);
    EXPECT_FALSE(isolated->modified);
    EXPECT_EQ(manager.modified_count, 0);
    EXPECT_EQ(privateManager.modified_count, 0);
}

TEST_F(CachedCursorManagerTest, ADetachedPrivateListLeavesTheManagersAndTheirPasses) {
    CachedCursorManager manager(&notifications);
    PrivateCachedCursorManager privateManager(&notifications, &manager);
    CachedCursorList* kept = privateManager.CreateList(10, false, 3);
    CachedCursorList* leaving = privateManager.CreateList(11, false, 4);
    CachedCursor* cursor = leaving->GetCursor(0, NoMaster(), 0);
    cursor->SetModified(4, 0);
    ASSERT_EQ(privateManager.modified_count, 1);
    // Ownership passes to the returned item, which holds the list as a member. The pointer named
    // leaving is therefore valid for as long as detached lives.
    std::unique_ptr<PrivateCachedCursorManager::CursorListItem> detached = privateManager.DetachList(leaving);
    ASSERT_TRUE(detached);
    EXPECT_EQ(&detached->list, leaving);
    EXPECT_EQ(privateManager.modified_count, 0) << "its modified cursor no longer counted";
    EXPECT_EQ(leaving->manager, nullptr);
    EXPECT_EQ(notifications.tables.count(leaving), 0u);
    EXPECT_EQ(notifications.tables.count(kept), 1u);
    // A forced clearing would take even this modified cursor, so a count of 1 shows that the pass
    // did not visit the detached list.
    manager.ClearAllRowsCache(true);
    EXPECT_EQ(leaving->CursorCount(), 1u) << "the tree's clearing passes it by";
    EXPECT_EQ(privateManager.DetachList(leaving), nullptr) << "not the manager's any more";
}

// Clear runs while the private manager is still alive. Locals die in reverse order, so that
// manager ends after the shared one has forgotten it and before the shared one is destroyed.
TEST_F(CachedCursorManagerTest, ClearForgetsThePrivateManagersAndTheLists) {
    CachedCursorManager manager(&notifications);
    PrivateCachedCursorManager privateManager(&notifications, &manager);
    manager.GetCursorList(ListKey(10));
    manager.Clear();
    EXPECT_TRUE(manager.private_managers.empty());
    EXPECT_TRUE(manager.items.IsEmpty());
    EXPECT_TRUE(notifications.tables.empty());
}

TEST_F(CachedCursorManagerTest, APrivateManagerStandsRegisteredWhileItLives) {
    CachedCursorManager manager(&notifications);
    {
        PrivateCachedCursorManager privateManager(&notifications, &manager);
        EXPECT_EQ(manager.private_managers, std::vector<PrivateCachedCursorManager*>{&privateManager});
    }
    EXPECT_TRUE(manager.private_managers.empty());
    // No expectation follows: a pointer left in private_managers would be followed here into a
    // destroyed object.
    manager.AddRowToCursors(10, {5, 0, 0, 0});  // reaches no freed manager

    // A manager that goes first lets go of it: the private one's end touches nothing freed.
    auto first = std::make_unique<CachedCursorManager>(&notifications);
    PrivateCachedCursorManager survivor(&notifications, first.get());
    first.reset();
    EXPECT_EQ(survivor.registry, nullptr);
}

}  // namespace
}  // namespace kivnet
