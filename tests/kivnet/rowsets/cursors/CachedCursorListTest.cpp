// A cursor list: finding and sharing cursors by key, unique cursors, the hash sets' growth, new rows
// and data-change notifications, the users of the list, and the rules by which cursors leave it,
// with the deferred deletion of cursors still locked.
#include "kivnet/rowsets/cursors/CachedCursorList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"

namespace kivnet {
namespace {

using Ids = std::vector<double>;

// Holds the count of modified cursors for all lists made with it, so a test reads the count here
// and not from a list.
struct Manager : CursorListManager {};

// Different numbers give different keys, and the same number gives an equal key each time, which
// lets tests look a cursor up again without keeping its key.
CursorKey KeyOf(int32_t n) {
    CursorKey key;
    key.AddInt(n);
    return key;
}

// A load request as the list sees it.
struct User : CachedCursorListUser {
    // The answer given to DetachCursor() decides whether the list keeps this user: true means it
    // is done and is unregistered, false means it is asked again next time.
    explicit User(bool done = true) : answer(done) {}
    bool DetachCursor(CachedCursor* cursor) override {
        detached.push_back(cursor);
        return answer;
    }
    void ReleaseCursors(CachedCursorList* list) override { released.push_back(list); }
    bool answer;
    std::vector<CachedCursor*> detached;
    std::vector<CachedCursorList*> released;
};

// A shared rows cache: its row items stay.
struct SharedRowItems : CursorRowItems {
    // Saying it is not virtual should keep the list from calling RemoveRowItems(); the ids are
    // recorded to show that no call came.
    bool IsVirtual() const noexcept override { return false; }
    void RemoveRowItems(const std::vector<double>& ids) override {
        removed.insert(removed.end(), ids.begin(), ids.end());
    }
    Ids removed;
};

class CachedCursorListTest : public kivtest::HostHeapTest {
protected:
    // Runs once, ahead of the first test, and not per test as the heap checks do.
    static void SetUpTestSuite() { adt::StartStaticObjects(); }
    void TearDown() override {
        // Whatever a test orphaned is freed before the heap is checked.
        lists_.clear();
        // Deferred cursors belong to no list and are deleted while some list is being cleared, so
        // an empty list is made just to run a clearing. The fixture's lists go first because
        // destroying them can add to the deferred cursors, and the base check comes last because
        // it looks at what is left on the heap.
        CachedCursorList sweeper(&manager, 0);
        sweeper.ClearRowsCache(0, true, nullptr, 0);
        ASSERT_EQ(DeferredCursorCount(), 0u);
        HostHeapTest::TearDown();
    }

    CachedCursorList& NewList(int32_t mode) {
        // Held by pointer, so references returned earlier stay valid when the vector grows.
        lists_.push_back(std::make_unique<CachedCursorList>(&manager, mode));
        return *lists_.back();
    }
    void DropList(CachedCursorList& list) {
        // Destroys the list in the middle of a test; the reference passed in is dangling
        // afterwards.
        std::erase_if(lists_, [&](const std::unique_ptr<CachedCursorList>& l) { return l.get() == &list; });
    }
    static Ids Rows(CachedCursor& cursor) {
        Ids ids;
        cursor.GetCursorRows(ids);
        return ids;
    }

    // Outlives the lists, which hold its address.
    Manager manager;

private:
    std::vector<std::unique_ptr<CachedCursorList>> lists_;
};

TEST_F(CachedCursorListTest, TheSameKeyFindsTheSameCursorAndAnotherOrderAnother) {
    CachedCursorList& list = NewList(0);
    CursorKey a, b, c;
    // Both keys get the same parts in the same order, while c below gets them reversed. The parts
    // count in sequence, so c is a different key.
    for (CursorKey* key : {&a, &b}) {
        key->AddInt(1);
        key->AddString("x");
    }
    c.AddString("x");
    c.AddInt(1);
    // GetCursor() creates a cursor on a miss and returns the existing one on a hit, so the three
    // calls leave two cursors.
    CachedCursor* cursor = list.GetCursor(5, a, 3);
    EXPECT_EQ(list.GetCursor(5, b, 3), cursor);
    EXPECT_NE(list.GetCursor(5, c, 3), cursor);
    EXPECT_EQ(list.FindCursor(b), cursor);
    EXPECT_EQ(list.FindCursorByID(cursor->id), cursor);
    EXPECT_EQ(list.FindCursorByID(cursor->id + 100), nullptr);
    EXPECT_EQ(list.CursorCount(), 2u);
    EXPECT_EQ(cursor->cursor_list_owner_id, list.owner_id);
    EXPECT_TRUE(cursor->cursor_key.Equals(a));
    EXPECT_EQ(cursor->owner_list, &list);
}

TEST_F(CachedCursorListTest, CursorIdsAndListOwnerIdsCountUp) {
    CachedCursorList& first = NewList(0);
    CachedCursorList& second = NewList(1);
    EXPECT_GE(first.owner_id, 1);
    // Owner ids come from a counter shared by the lists, and so do cursor ids below: the two
    // cursors get neighbouring ids although they are in different lists.
    EXPECT_EQ(second.owner_id, first.owner_id + 1);
    CachedCursor* a = first.GetCursor(0, KeyOf(1), 0);
    // The same key in another list gives another cursor, since a list searches its own sets alone.
    CachedCursor* b = second.GetCursor(0, KeyOf(1), 0);
    EXPECT_GE(a->id, 1);
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_EQ(b->mode, 1);
    EXPECT_EQ(b->state, CachedCursor::COMPLETE);
}

TEST_F(CachedCursorListTest, ASecondOwnerOrUidMakesTheCursorShared) {
    struct Case {
        double owner;
        int32_t uid;
        // A uid of 0 marks a shared cursor. Asking again as owner 5 with uid 3 leaves 3; changing
        // either the owner to 6 or the uid to 4 turns it to 0.
        int32_t after;
    } cases[] = {{5, 3, 3}, {6, 3, 0}, {5, 4, 0}};
    for (const Case& c : cases) {
        // A new list per case, because a cursor that has become shared would carry its uid of 0
        // into the next one.
        CachedCursorList& list = NewList(0);
        CachedCursor* cursor = list.GetCursor(5, KeyOf(1), 3);
        EXPECT_EQ(list.GetCursor(c.owner, KeyOf(1), c.uid), cursor);
        EXPECT_EQ(cursor->uid, c.after) << c.owner << "/" << c.uid;
    }
}

TEST_F(CachedCursorListTest, AUniqueCursorTakesAFreshNumberForZero) {
    CachedCursorList& list = NewList(0);
    // Passed by reference both ways: zero asks for a fresh number, which is written back, and any
    // other value is taken as the number to find.
    uint32_t number = 0;
    CachedCursor* cursor = list.GetUniqueCursor(number);
    EXPECT_NE(number, 0u);
    uint32_t same = number;
    EXPECT_EQ(list.GetUniqueCursor(same), cursor);
    EXPECT_EQ(same, number);
    uint32_t another = 0;
    EXPECT_NE(list.GetUniqueCursor(another), cursor);
    EXPECT_NE(another, number);
    EXPECT_EQ(cursor->owner_id, 0);
    EXPECT_EQ(cursor->uid, 0);
    // The number becomes part of an ordinary key, the text "unique" followed by the integer, so
    // unique cursors live in the same sets as the rest.
    CursorKey key;
    key.AddString("unique");
    key.AddInt(static_cast<int32_t>(number));
    EXPECT_TRUE(cursor->cursor_key.Equals(key));
}

TEST_F(CachedCursorListTest, BothSetsGrowAt83AndStillFindEveryCursor) {
    CachedCursorList& list = NewList(0);
    std::vector<CachedCursor*> made;
    for (int32_t i = 0; i < 83; ++i) made.push_back(list.GetCursor(0, KeyOf(i), 0));
    // With 83 cursors both sets still have their first 31 buckets; more make them grow to 127. The
    // new threshold of 254 lies above the 200 made here, so the sets grow once.
    EXPECT_EQ(list.by_key.BucketCount(), 31u);
    EXPECT_EQ(list.by_id.BucketCount(), 31u);
    for (int32_t i = 83; i < 200; ++i) made.push_back(list.GetCursor(0, KeyOf(i), 0));
    EXPECT_EQ(list.by_key.BucketCount(), 127u);
    EXPECT_EQ(list.by_id.Threshold(), 254u);
    // Growing spreads the entries over new buckets, so each cursor is looked up again by key and
    // by id.
    for (int32_t i = 0; i < 200; ++i) {
        EXPECT_EQ(list.FindCursor(KeyOf(i)), made[size_t(i)]);
        EXPECT_EQ(list.FindCursorByID(made[size_t(i)]->id), made[size_t(i)]);
    }
    // This form with three arguments drops one cursor by its id; the form with four clears a whole
    // list by uid and owner. The cursor has to leave both sets, or one of them would keep a
    // pointer to a deleted cursor.
    list.ClearRowsCache(made[7]->id, false, nullptr);
    EXPECT_EQ(list.FindCursor(KeyOf(7)), nullptr);
    EXPECT_EQ(list.by_key.Count(), 199u);
    EXPECT_EQ(list.by_id.Count(), 199u);
    EXPECT_EQ(list.FindCursor(KeyOf(8)), made[8]);
}

TEST_F(CachedCursorListTest, NewRowsReachTheCursorsThatShowSuchRows) {
    struct Case {
        const char* name;
        // A key without a master takes any new row. With one, the table, the row and the link must
        // all match the new row's 10, 20 and 2. The values of a default key, -1, match nothing.
        double parentTable, parentRow;
        int32_t link;
        bool restricted, noAutoAdd;
        bool added;
    } cases[] = {
        {"no master", 0, 0, 0, false, false, true},           {"matching master", 10, 20, 2, false, false, true},
        {"other master row", 10, 21, 2, false, false, false}, {"other link", 10, 20, 1, false, false, false},
        {"default key", -1, -1, -1, false, false, false},     {"restricted", 0, 0, 0, true, false, false},
        {"no auto add", 0, 0, 0, false, true, false},
    };
    CachedCursorList& list = NewList(0);
    std::vector<CachedCursor*> cursors;
    int32_t n = 0;
    for (const Case& c : cases) {
        CursorKey key = KeyOf(n++);
        key.Set(c.parentTable, c.parentRow, {}, c.link, c.restricted);
        CachedCursor* cursor = list.GetCursor(0, key, 0);
        // Not part of the key, so it is set on the cursor after it is made.
        cursor->no_auto_add = c.noAutoAdd;
        cursor->rows = {1};
        cursors.push_back(cursor);
    }
    // Row 5 is appended where the rules allow it, giving {1, 5}. Row 1 is in all the cursors
    // already and must not appear twice.
    list.AddRowToCursors({5, 10, 20, 2});
    list.AddRowToCursors({1, 10, 20, 2});  // present already
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Rows(*cursors[i]), cases[i].added ? (Ids{1, 5}) : Ids{1}) << cases[i].name;
}

TEST_F(CachedCursorListTest, NotificationsDeleteReplaceAndFollowLinks) {
    CachedCursorList& list = NewList(0);
    CachedCursor* plain = list.GetCursor(0, KeyOf(1), 0);
    CursorKey linkedKey = KeyOf(2);
    linkedKey.Set(10, 20, {}, 2, false);
    CachedCursor* linked = list.GetCursor(0, linkedKey, 0);
    CursorKey otherLinkKey = KeyOf(3);
    otherLinkKey.Set(10, 20, {}, 1, false);
    CachedCursor* otherLink = list.GetCursor(0, otherLinkKey, 0);
    CursorKey otherMasterKey = KeyOf(4);
    otherMasterKey.Set(10, 21, {}, 2, false);
    CachedCursor* otherMaster = list.GetCursor(0, otherMasterKey, 0);
    // All four start with the same rows, so any difference later comes from their master and link.
    for (CachedCursor* c : {plain, linked, otherLink, otherMaster}) c->rows = {1, 2, 3};

    // Replacing an id and deleting a row ignore the master: they touch every cursor that holds the
    // row. The new id 9 takes the place of 2, so the order of the rows is kept.
    list.OnDataNotification({DataNotification::kRowIdReplaced, 2, 0, 9});
    EXPECT_EQ(Rows(*plain), (Ids{1, 9, 3})) << "replaced in place";
    list.OnDataNotification({DataNotification::kRowDeleted, 1, 0, 0});
    EXPECT_EQ(Rows(*plain), (Ids{9, 3}));
    // The change number must stand still when a notification concerns a row the cursor does not
    // hold, since nothing in it has changed.
    const int32_t change = plain->change_no;
    list.OnDataNotification({DataNotification::kRowDeleted, 77, 0, 0});
    EXPECT_EQ(plain->change_no, change);

    // Link notifications reach cursors whose master is table 10, row 20 and whose link is 2. The
    // second, equal one adds nothing, so {9, 3} becomes {9, 3, 5} and not {9, 3, 5, 5}.
    list.OnDataNotification({DataNotification::kLinkAdded, 5, 10, 20});
    list.OnDataNotification({DataNotification::kLinkAdded, 5, 10, 20});
    EXPECT_EQ(Rows(*linked), (Ids{9, 3, 5}));
    for (CachedCursor* c : {plain, otherLink, otherMaster}) EXPECT_EQ(Rows(*c), (Ids{9, 3}));
    list.OnDataNotification({DataNotification::kLinkRemoved, 3, 10, 20});
    EXPECT_EQ(Rows(*linked), (Ids{9, 5}));
    EXPECT_EQ(Rows(*otherMaster), (Ids{9, 3}));
    // Row 9 is in all the cursors, so acting on this kind by mistake would show.
    list.OnDataNotification({7, 9, 10, 20});  // not a kind lists follow
    EXPECT_EQ(Rows(*linked), (Ids{9, 5}));
}

TEST_F(CachedCursorListTest, UsersThatAreDoneLeaveWhenACursorIsDetached) {
    CachedCursorList& list = NewList(0);
    CachedCursor* cursor = list.GetCursor(0, KeyOf(1), 0);
    User done(true), staying(false);
    cursor->SetCursorUser(&done);
    // Registering twice must not lead to two calls; the single entry in detached below depends on
    // it.
    cursor->SetCursorUser(&done);  // once
    cursor->SetCursorUser(&staying);
    // Raises the manager's count to 1, so the check after detaching can show that the mark was
    // taken off and the count with it.
    cursor->SetModified(1, 0);
    ASSERT_EQ(manager.modified_count, 1);
    list.DetachCursor(cursor);
    EXPECT_EQ(done.detached.size(), 1u);
    EXPECT_EQ(manager.modified_count, 0);
    list.DetachCursor(cursor);
    EXPECT_EQ(done.detached.size(), 1u) << "unregistered";
    EXPECT_EQ(staying.detached.size(), 2u);
    // The cursor must not keep pointing at a local user that ends with this test.
    cursor->cursor_user = nullptr;
    // A destroyed list calls ReleaseCursors() on the users still registered. They are locals and
    // end before TearDown() clears the lists, so the list has to go while they exist.
    DropList(list);  // before its users go
    EXPECT_EQ(staying.released.size(), 1u);
    EXPECT_TRUE(done.released.empty());
}

TEST_F(CachedCursorListTest, ClearingKeepsWhatItsRulesKeep) {
    struct Case {
        const char* name;
        bool modified, loading, keepCursors, force;
        // The uid and owner rule spares a cursor when three things hold: its uid is not 0, the
        // asked uid differs and the asked owner differs. Cursor 4/1 asked as 5/2 stays; matching
        // in either one, or a cursor uid of 0, is enough to drop it.
        int32_t cursorUid, askedUid;
        double cursorOwner, askedOwner;
        bool dropped;
    } cases[] = {
        {"plain", false, false, false, false, 0, 0, 0, 0, true},
        {"modified", true, false, false, false, 0, 0, 0, 0, false},
        {"modified, forced", true, false, false, true, 0, 0, 0, 0, true},
        {"loading", false, true, false, false, 0, 0, 0, 0, false},
        {"kept list", false, false, true, false, 0, 0, 0, 0, false},
        {"kept list, forced", false, false, true, true, 0, 0, 0, 0, true},
        {"another source's", false, false, false, false, 4, 5, 1, 2, false},
        {"the same uid", false, false, false, false, 5, 5, 1, 2, true},
        {"the same owner", false, false, false, false, 4, 5, 2, 2, true},
        {"a shared cursor", false, false, false, false, 0, 5, 1, 2, true},
    };
    for (const Case& c : cases) {
        CachedCursorList& list = NewList(0);
        list.keep_cursors = c.keepCursors;
        CachedCursor* cursor = list.GetCursor(c.cursorOwner, KeyOf(1), c.cursorUid);
        // Set directly and not through SetModified(), so the manager's count is left alone.
        cursor->modified = c.modified;
        if (c.loading) cursor->state = CachedCursor::LOADING;
        list.ClearRowsCache(c.askedUid, c.force, nullptr, c.askedOwner);
        EXPECT_EQ(list.FindCursor(KeyOf(1)) == nullptr, c.dropped) << c.name;
        EXPECT_EQ(list.CursorCount(), c.dropped ? 0u : 1u) << c.name;
        // The pointer is still good after the drop: clearing a whole list moves the cursor to the
        // deferred ones, and a later clearing deletes it.
        EXPECT_EQ(cursor->orphaned, c.dropped) << c.name;
    }
}

TEST_F(CachedCursorListTest, APrivateCursorShownAloneIsClearedAndStays) {
    struct Case {
        const char* name;
        // The cursor is cleared in place when the list's mode is 1, a rowset is bound to it and it
        // has no master that is still live. If one of these fails, it is dropped like any other.
        int32_t mode, rowsets;
        bool master, orphanedMaster;
        bool cleared, dropped;
    } cases[] = {
        {"shown, no master", 1, 1, false, false, true, false},
        {"shown, orphaned master", 1, 1, true, true, true, false},
        {"shown, live master", 1, 1, true, false, false, true},
        {"not shown", 1, 0, false, false, false, true},
        {"shared list", 0, 1, false, false, false, true},
    };
    for (const Case& c : cases) {
        CachedCursorList& list = NewList(c.mode);
        CachedCursor* master = list.GetCursor(0, KeyOf(1), 0);
        // The modified mark makes the clearing pass the master by, so it is still there when its
        // partial cursor is judged.
        master->modified = true;  // stays
        CursorKey key = KeyOf(2);
        key.key = KeyRecord{{1}, 0};
        CachedCursor* cursor = list.GetCursor(0, key, 0);
        cursor->rows = {1, 2};
        if (c.master) master->AddPartialCursor(0, cursor);
        // Set by hand: the master remains in its list and merely looks orphaned to the partial
        // cursor.
        master->orphaned = c.orphanedMaster;
        cursor->bound_rowsets = c.rowsets;
        list.ClearRowsCache(0, false, nullptr, 0);
        EXPECT_EQ(cursor->orphaned, c.dropped) << c.name;
        if (!c.dropped) {
            EXPECT_EQ(cursor->state, c.cleared ? CachedCursor::CLEARED : CachedCursor::COMPLETE) << c.name;
        }
        if (c.cleared) {
            // A cleared cursor does not report itself as empty; its state is what tells it apart.
            EXPECT_EQ(cursor->IsEmpty(), 0) << c.name;
        }
        // The marks set by hand are taken back, so the master leaves with its list as an ordinary
        // cursor.
        master->orphaned = false;
        master->modified = false;
    }
}

TEST_F(CachedCursorListTest, ALockedDroppedCursorWaitsUntilUnlockedAndAnotherClearing) {
    CachedCursorList& list = NewList(0);
    CachedCursorList& other = NewList(0);
    CachedCursor* cursor = list.GetCursor(0, KeyOf(1), 0);
    // Deferred cursors are counted across lists, so the checks below are relative to the count
    // taken here.
    const size_t deferred = DeferredCursorCount();
    const size_t blocks = host.LiveCount();
    // Held by pointer so that the lock can be released in the middle of the test.
    auto lock = std::make_unique<CachedCursorLock>(cursor);
    list.ClearRowsCache(0, true, nullptr, 0);
    EXPECT_TRUE(cursor->orphaned);
    EXPECT_EQ(cursor->owner_list, nullptr);
    EXPECT_EQ(DeferredCursorCount(), deferred + 1);
    // Any list's clearing goes through the deferred cursors, whichever list they came from; a
    // locked one is passed over and stays.
    other.ClearRowsCache(0, false, nullptr, 0);
    EXPECT_EQ(DeferredCursorCount(), deferred + 1) << "still locked";
    // Being orphaned must not stop a request that still holds the lock from writing its rows.
    cursor->AddRow(3);  // still usable by its request
    lock.reset();
    EXPECT_EQ(host.LiveCount(), blocks) << "not freed before a clearing runs";
    // The cursor goes now that two things have happened: it was unlocked, and a clearing ran after
    // that.
    other.ClearRowsCache(0, false, nullptr, 0);
    EXPECT_EQ(DeferredCursorCount(), deferred);
    EXPECT_LT(host.LiveCount(), blocks);
}

TEST_F(CachedCursorListTest, TheDeferredWalkStopsAtTheFirstLockedCursor) {
    CachedCursorList& list = NewList(0);
    CachedCursor* first = list.GetCursor(0, KeyOf(1), 0);
    list.GetCursor(0, KeyOf(2), 0);
    CachedCursorLock lock(first);
    // Drops both cursors, so the locked one stands ahead of the unlocked one among the deferred.
    list.ClearRowsCache(0, true, nullptr, 0);
    const size_t deferred = DeferredCursorCount();
    // The list is empty by now; this call matters for its walk over the deferred cursors alone.
    list.ClearRowsCache(0, true, nullptr, 0);
    EXPECT_EQ(DeferredCursorCount(), deferred) << "the unlocked one waits behind the locked one";
    // Gives up the lock before the end of its scope, so the next walk passes the first cursor and
    // frees both, hence the difference of 2.
    lock.Detach();
    list.ClearRowsCache(0, true, nullptr, 0);
    EXPECT_EQ(DeferredCursorCount(), deferred - 2);
}

TEST_F(CachedCursorListTest, DroppingOneCursorDeletesItAtOnceUnlessLocked) {
    CachedCursorList& list = NewList(0);
    CachedCursor* modified = list.GetCursor(0, KeyOf(1), 0);
    modified->modified = true;
    CachedCursor* locked = list.GetCursor(0, KeyOf(2), 0);
    CachedCursor* plain = list.GetCursor(0, KeyOf(3), 0);
    // Ends with the test body, before TearDown() runs the clearing that has to delete this cursor.
    CachedCursorLock lock(locked);
    const size_t deferred = DeferredCursorCount();
    const size_t blocks = host.LiveCount();

    // Without force, a modified cursor survives being dropped by id too.
    list.ClearRowsCache(modified->id, false, nullptr);
    EXPECT_EQ(list.FindCursorByID(modified->id), modified);
    list.ClearRowsCache(plain->id, false, nullptr);
    // Looked up by a fresh key, because plain is a dangling pointer after the drop.
    EXPECT_EQ(list.FindCursor(KeyOf(3)), nullptr);
    EXPECT_LT(host.LiveCount(), blocks) << "deleted at once";
    EXPECT_EQ(DeferredCursorCount(), deferred);
    // Dropping by id deletes at once, but a lock still turns that into a deferred deletion.
    list.ClearRowsCache(locked->id, false, nullptr);
    EXPECT_TRUE(locked->orphaned);
    EXPECT_EQ(DeferredCursorCount(), deferred + 1);
    // Force overrides the modified mark, and with this the list is empty: the locked cursor left
    // it when it was orphaned.
    list.ClearRowsCache(modified->id, true, nullptr);
    EXPECT_EQ(list.CursorCount(), 0u);
    list.ClearRowsCache(12345678, true, nullptr);  // absent: nothing
}

TEST_F(CachedCursorListTest, ADroppedCursorTakesItsRowItemsFromAVirtualRowsCache) {
    CachedCursorList& list = NewList(0);
    RowsCache virtualCache(true);
    // The cache gets items 1, 2 and 3. Dropping a takes 1 and 3 with it, so 2 remains for the
    // later steps.
    for (const double id : {1.0, 2.0, 3.0}) virtualCache.InsertRowItem(id, {}, true);
    SharedRowItems shared;
    CachedCursor* a = list.GetCursor(0, KeyOf(1), 0);
    a->rows = {1, 3};
    list.ClearRowsCache(a->id, false, &virtualCache);
    ASSERT_EQ(virtualCache.RowItems().size(), 1u);
    EXPECT_EQ(virtualCache.RowItems()[0].id, 2);
    CachedCursor* b = list.GetCursor(0, KeyOf(2), 0);
    b->rows = {2};
    // The cache passed here is not virtual, so b goes while item 2 stays in both caches; c then
    // repeats the step with the virtual one and takes item 2 away.
    list.ClearRowsCache(0, false, &shared, 0);
    EXPECT_TRUE(shared.removed.empty());
    CachedCursor* c = list.GetCursor(0, KeyOf(3), 0);
    c->rows = {2};
    list.ClearRowsCache(0, false, &virtualCache, 0);
    EXPECT_TRUE(virtualCache.RowItems().empty());
}

TEST_F(CachedCursorListTest, ResetModifiedClearsTheMarksOfTheDatamodelAndOfNone) {
    CachedCursorList& list = NewList(0);
    struct Case {
        int32_t modifier, kind;
        bool isVirtual;
        bool reset;
    } cases[] = {{5, 0, false, true}, {6, 0, false, false}, {5, 1, false, true}, {5, 0, true, false}};
    std::vector<CachedCursor*> cursors;
    int32_t n = 0;
    for (const Case& c : cases) {
        CursorKey key = KeyOf(n++);
        if (c.isVirtual) key.SetVirtual(1);
        CachedCursor* cursor = list.GetCursor(0, key, 0);
        cursor->SetModified(c.modifier, c.kind);
        cursors.push_back(cursor);
    }
    CachedCursor* none = list.GetCursor(0, KeyOf(100), 0);
    none->SetModified(5, 0);
    // A second datamodel changes the modifier to 0, and the cursor still counts once.
    none->SetModified(6, 0);  // modified by two: modifier 0
    // Five cursors are marked but the count is 4, because the mark of kind 1 is not counted.
    // Resetting clears three marks, one of them that uncounted one, so the count falls by 2.
    ASSERT_EQ(manager.modified_count, 4);
    list.ResetModified(5);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cursors[i]->modified, !cases[i].reset) << i;
    EXPECT_FALSE(none->modified);
    EXPECT_EQ(manager.modified_count, 2);
    EXPECT_EQ(cursors[1]->modifier_datamodel, 6);
}

TEST_F(CachedCursorListTest, ResetModifiedByClearsOnlyTheDatamodelsOwnMarksOfCursorsNotLoading) {
    CachedCursorList& list = NewList(0);
    struct Case {
        int32_t modifier;  // 0: modified by two datamodels
        bool loading;
        bool isVirtual;
        // Unlike ResetModified(), this call spares a mark shared by two datamodels and a cursor
        // that is loading, and it does clear a virtual cursor.
        bool reset;
    } cases[] = {{5, false, false, true},
                 {6, false, false, false},
                 {5, true, false, false},
                 {0, false, false, false},
                 {5, false, true, true}};
    std::vector<CachedCursor*> cursors;
    int32_t n = 0;
    for (const Case& c : cases) {
        CursorKey key = KeyOf(n++);
        if (c.isVirtual) key.SetVirtual(1);
        CachedCursor* cursor = list.GetCursor(0, key, 0);
        cursor->SetModified(c.modifier == 0 ? 5 : c.modifier, 0);
        // The second mark, from another datamodel, turns the modifier into 0.
        if (c.modifier == 0) cursor->SetModified(6, 0);
        // Set after the mark, so the cursor is both modified and loading when the reset comes.
        if (c.loading) cursor->state = CachedCursor::LOADING;
        cursors.push_back(cursor);
    }
    const int32_t before = manager.modified_count;
    list.ResetModifiedBy(5);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cursors[i]->modified, !cases[i].reset) << i;
        if (cases[i].reset) {
            EXPECT_EQ(cursors[i]->modifier_datamodel, 0) << i;
        }
    }
    // The first and last cases are reset, both marked with kind 0 and so both counted.
    EXPECT_EQ(manager.modified_count, before - 2);
    // Takes the loading state back before the list is destroyed in TearDown().
    for (CachedCursor* cursor : cursors) cursor->state = CachedCursor::COMPLETE;
}

TEST_F(CachedCursorListTest, TheMemoryFigureAddsTheSetsAndEveryCursor) {
    CachedCursorList& list = NewList(0);
    // A bucket counts as its own structure plus room for four pointers, whether or not they are
    // used. Two sets of 31 buckets therefore give 62 of these even for an empty list.
    const size_t perBucket = sizeof(BucketHashSet<CachedCursor*>::Bucket) + 4 * sizeof(CachedCursor*);
    EXPECT_EQ(list.CalcMemorySize(), sizeof(CachedCursorList) + 2 * 31 * perBucket);
    CachedCursor* cursor = list.GetCursor(0, KeyOf(1), 0);
    // Gives the cursor a row, so its own share is measured with contents. One cursor does not make
    // the sets grow, which leaves their part of the sum unchanged.
    cursor->AddRow(1);
    EXPECT_EQ(list.CalcMemorySize(), sizeof(CachedCursorList) + 2 * 31 * perBucket + cursor->CalcMemorySize());
}

TEST_F(CachedCursorListTest, ADestroyedListReleasesItsUsersAndOrphansLockedCursors) {
    CachedCursorList& list = NewList(0);
    CachedCursor* locked = list.GetCursor(0, KeyOf(1), 0);
    list.GetCursor(0, KeyOf(2), 0);
    User user;
    locked->SetCursorUser(&user);
    // Cuts the cursor's pointer to the local user; the list still has the user registered and has
    // to call it.
    locked->cursor_user = nullptr;
    auto lock = std::make_unique<CachedCursorLock>(locked);
    const size_t deferred = DeferredCursorCount();
    // Taken before the drop and used for comparison alone, since the list no longer exists when it
    // is read.
    CachedCursorList* address = &list;
    DropList(list);
    EXPECT_EQ(user.released, std::vector<CachedCursorList*>{address});
    EXPECT_TRUE(locked->orphaned);
    // The list held two cursors, yet the count rises by one: the unlocked cursor was freed with
    // the list, and the locked one was left for a later clearing.
    EXPECT_EQ(DeferredCursorCount(), deferred + 1);
    // Unlocked before TearDown(), whose clearing can then delete the orphan.
    lock.reset();
}

}  // namespace
}  // namespace kivnet
