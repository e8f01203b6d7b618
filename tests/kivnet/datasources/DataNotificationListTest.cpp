// The notification list of a datamodel tree: an event reaches the listeners of its table only, in
// the order they entered, never its sender; a listener stands under one table and leaves once.
#include "kivnet/datasources/DataNotificationList.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivtest {
namespace {

using kivnet::SourceChange;

// The listeners of a test share one vector, so it shows the order of the calls across all of them.
// It is held by reference and has to be declared before the listeners.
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
    // Table 7 is entered as c, a, b, so the expected 3, 1, 2 can't be mistaken for the order of
    // the ids or of the declarations.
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
    // Without a sender all three hear the event. With a as sender just 1 drops out, and d changes
    // nothing because it stands under table 8.
    const Case cases[] = {{nullptr, {3, 1, 2}}, {&a, {3, 2}}, {&d, {3, 1, 2}}};
    for (const Case& k : cases) {
        heard.clear();
        list.Send(event, k.sender);
        EXPECT_EQ(heard, k.heard);
    }
    heard.clear();
    event.tableId = 9;
    list.Send(event);
    EXPECT_TRUE(heard.empty());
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
    EXPECT_EQ(list.Count(), 2u);
    list.Remove(&a);
    // The second removal finds no entry and must not touch b, so the count stays at 1.
    list.Remove(&a);
    EXPECT_EQ(list.Count(), 1u);
    SourceChange event;
    // Table 8 had a as its sole listener and is silent now. The send to table 7 then reaches b
    // alone, which shows that the move left no entry of a behind.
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
    // Takes itself and the other listener off the list from inside its own call, while Send is
    // still going through the entries. It is entered first, so the other has not had its turn yet.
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
    // The three pointers have no initial value and must be set before the first Send.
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
    // Entering b again takes heard from {1} to {1, 2}. An entry of leaving that was still active
    // would have added another 1.
    list.Add(7, &b);
    list.Send(event);
    EXPECT_EQ(heard, (std::vector<int>{1, 2})) << "the cleared entries were dropped";
}

}  // namespace
}  // namespace kivtest
