// The notification list of a datamodel tree: an event reaches the listeners of its table only, in
// the order they entered, never its sender; events sent at once reach each listener together; a
// listener stands under one table and leaves once. The tree's cursor lists stand in it too and
// follow the deletions, replaced ids and links of their table.
#include "kivnet/datasources/datamodel/DataNotificationList.h"

#include <gtest/gtest.h>

#include <vector>

#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/cursors/CachedCursorManager.h"

namespace kivtest {
namespace {

using kivnet::SourceChange;

// Writes its id into a vector shared with the other listeners of a test, so one vector shows both
// who was told and in which order.
struct Listener final : kivnet::SourceChangeListener {
    Listener(int id, std::vector<int>& heard) : id(id), heard(heard) {}
    void OnSourceChange(const SourceChange&) override { heard.push_back(id); }
    int id;
    std::vector<int>& heard;
};

TEST(DataNotificationListTest, AnEventReachesTheOtherListenersOfItsTableInEntryOrder) {
    std::vector<int> heard;
    Listener a(1, heard), b(2, heard), c(3, heard), d(4, heard);
    kivnet::DataNotificationList list;
    // Entered as c, a, b with the ids 3, 1, 2, so that entry order cannot be mistaken for id order
    // or for the order of declaration.
    list.Add(7, &c);
    list.Add(8, &d);
    list.Add(7, &a);
    list.Add(7, &b);
    SourceChange event;
    event.tableId = 7;

    struct Case {
        const kivnet::SourceChangeListener* sender;
        std::vector<int> heard;
    };
    // Without a sender all three listeners of table 7 hear the event. With a as sender its id 1
    // drops out. The sender d stands under table 8, so leaving it out takes nobody away from table
    // 7.
    const Case cases[] = {{nullptr, {3, 1, 2}}, {&a, {3, 2}}, {&d, {3, 1, 2}}};
    for (const Case& k : cases) {
        heard.clear();
        list.Send(event, k.sender);
        EXPECT_EQ(heard, k.heard);
    }
    heard.clear();
    // No listener stands under table 9, and an event for such a table is simply dropped.
    event.tableId = 9;
    list.Send(event);
    EXPECT_TRUE(heard.empty());
}

TEST(DataNotificationListTest, EventsSentAtOnceReachEachOtherListenerWholeInTheirOrder) {
    std::vector<int> heard;
    // Keeps the row ids per listener instead of in the shared vector, because this test is about
    // the sequence that one listener sees.
    struct Recorder final : kivnet::SourceChangeListener {
        void OnSourceChange(const SourceChange& event) override { rows.push_back(event.rowId); }
        std::vector<double> rows;
    } first, second;
    Listener sender(9, heard);
    kivnet::DataNotificationList list;
    list.Add(7, &first);
    list.Add(7, &sender);
    list.Add(7, &second);
    // Row 3 goes before row 1, so a list that sorted or reversed the events would be noticed. The
    // sender stands between the two recorders and must be passed over without cutting off the
    // second one.
    list.Send(std::vector<SourceChange>{{SourceChange::kRowGone, 7, 3}, {SourceChange::kRowGone, 7, 1}}, &sender);
    EXPECT_EQ(first.rows, (std::vector<double>{3, 1}));
    EXPECT_EQ(second.rows, (std::vector<double>{3, 1}));
    EXPECT_TRUE(heard.empty()) << "not the sender";
    list.Send(std::vector<SourceChange>{});
    EXPECT_EQ(first.rows.size(), 2u) << "nothing sent, nothing heard";
}

TEST(DataNotificationListTest, AListenerStandsUnderOneTableAndLeavesOnce) {
    std::vector<int> heard;
    Listener a(1, heard), b(2, heard);
    kivnet::DataNotificationList list;
    list.Add(7, &a);
    list.Add(7, &b);
    list.Add(8, &a);  // moves to table 8
    EXPECT_TRUE(list.Contains(8, &a));
    EXPECT_FALSE(list.Contains(7, &a));
    // Two entries and not three: entering a under table 8 took its entry under table 7 away.
    EXPECT_EQ(list.Count(), 2u);
    list.Remove(&a);
    // Removing a listener that is no longer in the list does nothing; in particular it must not
    // take b out.
    list.Remove(&a);
    EXPECT_EQ(list.Count(), 1u);
    SourceChange event;
    event.tableId = 8;
    list.Send(event);
    EXPECT_TRUE(heard.empty());
    event.tableId = 7;
    list.Send(event);
    EXPECT_EQ(heard, (std::vector<int>{2}));
}

TEST(DataNotificationListTest, AListenerThatLeavesBeforeItsTurnIsNotTold) {
    std::vector<int> heard;
    kivnet::DataNotificationList list;
    Listener b(2, heard);
    // Takes itself and the listener after it out during its own turn, while Send is still going
    // through the entries. The list therefore has to bear removals in the middle of a send and
    // look at an entry again before calling it.
    struct Leaving final : kivnet::SourceChangeListener {
        kivnet::DataNotificationList* list;
        kivnet::SourceChangeListener* other;
        std::vector<int>* heard;
        void OnSourceChange(const SourceChange&) override {
            heard->push_back(1);
            list->Remove(this);
            list->Remove(other);
        }
    } leaving;
    leaving.list = &list;
    leaving.other = &b;
    leaving.heard = &heard;
    list.Add(7, &leaving);
    list.Add(7, &b);
    SourceChange event;
    event.tableId = 7;
    list.Send(event);
    EXPECT_EQ(heard, (std::vector<int>{1})) << "a listener that left may be gone already";
    EXPECT_EQ(list.Count(), 0u);
    // A listener may enter again after it left. It is told once by the next send, which shows that
    // no old entry of it was kept.
    list.Add(7, &b);
    list.Send(event);
    EXPECT_EQ(heard, (std::vector<int>{1, 2})) << "the cleared entries were dropped";
}

class DataNotificationListCursorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { adt::StartStaticObjects(); }
    // Reads the ids through GetCursorRows, not from the rows member that the tests fill directly.
    static std::vector<double> Rows(kivnet::CachedCursor& cursor) {
        std::vector<double> ids;
        cursor.GetCursorRows(ids);
        return ids;
    }
};

TEST_F(DataNotificationListCursorTest, TheCursorsOfTheTableFollowItsRowChanges) {
    kivnet::DataNotificationList list;
    kivnet::CachedCursorManager manager(&list);
    kivnet::CursorKey key;
    key.table_id = 7;
    key.AddInt(1);
    // Both keys are for table 7, but linkedKey also carries the link values 10 and 20. Link events
    // are matched against these, while deletions and replaced ids concern both cursors.
    kivnet::CursorKey linkedKey = key;
    linkedKey.AddInt(2);
    linkedKey.Set(10, 20, {}, 2, false);
    kivnet::CachedCursorList* cursors = manager.GetCursorList(key);
    kivnet::CachedCursor* plain = cursors->GetCursor(0, key, 0);
    kivnet::CachedCursor* linked = cursors->GetCursor(0, linkedKey, 0);
    plain->rows = linked->rows = {1, 2, 3};

    struct Case {
        const char* name;
        SourceChange event;
        std::vector<double> plain, linked;
    };
    // The cases build on each other, since the cursors are not filled again between them: row 3
    // becomes 30 in the fourth case and stays 30 in the later ones. A link event acts on the
    // linked cursor when its last two values are 10 and 20. So row 5 is appended there, row 6 with
    // 10 and 21 is not, and unlinking row 1 leaves it in the plain cursor.
    const Case cases[] = {
        {"a changed row stays", {SourceChange::kContentChanged, 7, 2}, {1, 2, 3}, {1, 2, 3}},
        {"another table's deletion", {SourceChange::kRowGone, 8, 2}, {1, 2, 3}, {1, 2, 3}},
        {"deleted", {SourceChange::kRowGone, 7, 2}, {1, 3}, {1, 3}},
        {"id replaced", {SourceChange::kIdReplaced, 7, 3, 30}, {1, 30}, {1, 30}},
        {"linked to the master", {SourceChange::kRowsLinked, 7, 5, 0, false, 0, 0, 10, 20}, {1, 30}, {1, 30, 5}},
        {"linked to another master", {SourceChange::kRowsLinked, 7, 6, 0, false, 0, 0, 10, 21}, {1, 30}, {1, 30, 5}},
        {"unlinked", {SourceChange::kRowsUnlinked, 7, 1, 0, false, 0, 0, 10, 20}, {1, 30}, {30, 5}},
    };
    for (const Case& k : cases) {
        list.Send(k.event);
        EXPECT_EQ(Rows(*plain), k.plain) << k.name;
        EXPECT_EQ(Rows(*linked), k.linked) << k.name;
    }

    manager.Clear();  // the lists leave the notification list before they go
    EXPECT_EQ(list.Count(), 0u);
    // The entries are gone, so this deletion reaches nobody; an entry left behind would lead the
    // send to a list that no longer exists.
    list.Send({SourceChange::kRowGone, 7, 30});
}

TEST_F(DataNotificationListCursorTest, DeletionsSentAtOnceLeaveTheCursorsAsDeletingEach) {
    // In the first case {1, 2, 3, 4} loses 4 and 1, and {5, 1, 2} loses 1; row 9 is in neither and
    // changes nothing. In the second, {5, 1, 2} loses 2 and has no row 3 to replace.
    const struct {
        const char* name;
        std::vector<SourceChange> events;
        std::vector<double> plain, other;
    } cases[] = {
        {"deleted, one absent",
         {{SourceChange::kRowGone, 7, 4}, {SourceChange::kRowGone, 7, 9}, {SourceChange::kRowGone, 7, 1}},
         {2, 3},
         {5, 2}},
        {"a deletion beside an id replaced",
         {{SourceChange::kRowGone, 7, 2}, {SourceChange::kIdReplaced, 7, 3, 30}},
         {1, 30, 4},
         {5, 1}},
    };
    for (const auto& c : cases) {
        kivnet::DataNotificationList list;
        // Declared after the list it points to, so that it is destroyed before it.
        kivnet::CachedCursorManager manager(&list);
        kivnet::CursorKey key;
        key.table_id = 7;
        kivnet::CursorKey otherKey = key;
        otherKey.AddInt(2);
        kivnet::CachedCursorList* cursors = manager.GetCursorList(key);
        kivnet::CachedCursor* plain = cursors->GetCursor(0, key, 0);
        kivnet::CachedCursor* other = cursors->GetCursor(0, otherKey, 0);
        plain->rows = {1, 2, 3, 4};
        other->rows = {5, 1, 2};
        list.Send(c.events);
        EXPECT_EQ(Rows(*plain), c.plain) << c.name;
        EXPECT_EQ(Rows(*other), c.other) << c.name;
        manager.Clear();
    }
}

TEST_F(DataNotificationListCursorTest, AListStandsOnceInEntryOrderBesideTheSources) {
    std::vector<int> heard;
    Listener before(1, heard), after(2, heard);
    kivnet::DataNotificationList list;
    list.Add(7, &before);
    kivnet::CachedCursorManager manager(&list);
    kivnet::CursorKey key;
    key.table_id = 7;
    kivnet::CachedCursorList* cursors = manager.GetCursorList(key);
    list.AddCursorList(7, cursors);  // a second entry replaces the first
    list.Add(7, &after);
    // The entries are before, the cursor list and after. GetCursorList had already entered the
    // cursor list, and AddCursorList did not add another.
    EXPECT_EQ(list.Count(), 3u);
    // The sources read the cursor as the list left it: the list's turn comes in entry order.
    kivnet::CachedCursor* cursor = cursors->GetCursor(0, key, 0);
    cursor->rows = {4};
    struct Reader final : kivnet::SourceChangeListener {
        void OnSourceChange(const SourceChange&) override { seen = cursor->rows.size(); }
        kivnet::CachedCursor* cursor = nullptr;
        // Starts at a count the test cannot produce, so a reader that was not called does not pass
        // for one that saw an empty cursor.
        size_t seen = 99;
    } reader;
    reader.cursor = cursor;
    list.Add(7, &reader);
    list.Send({SourceChange::kRowGone, 7, 4});
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(reader.seen, 0u);
    list.RemoveCursorList(cursors);
    // Four entries stood in the list with the reader. The first call takes one out, and the
    // repeated call finds nothing more to remove.
    list.RemoveCursorList(cursors);
    EXPECT_EQ(list.Count(), 3u);
    manager.Clear();
}

}  // namespace
}  // namespace kivtest
