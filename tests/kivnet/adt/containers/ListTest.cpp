/*
 * Checks a doubly linked list whose items carry their own links. Each item writes its name to a
 * global record when destroyed, so a test can tell unlinking from deletion and read the order of
 * deletions. Removing an item hands it back to the caller, while DeleteAll and the list's
 * destructor delete what is still linked.
 */
#include "kivnet/adt/containers/List.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../CountingMemoryManager.h"

namespace {

std::vector<char> deleted;

struct Item : adt::ListItem {
    explicit Item(char n) : name(n) {}
    ~Item() override { deleted.push_back(name); }
    char name;
};

class ListTest : public kivtest::HostHeapTest {
protected:
    void SetUp() override {
        HostHeapTest::SetUp();
        // The record outlives a test, so names left by earlier tests must go first.
        deleted.clear();
    }
    // Walks the list once by Next and once by Prev; a link broken in one direction makes the two
    // strings differ.
    static std::string Names(const adt::List& list) {
        std::string forward, backward;
        for (adt::ListItem* i = list.First(); i; i = i->Next()) forward += static_cast<Item*>(i)->name;
        for (adt::ListItem* i = list.Last(); i; i = i->Prev()) backward.insert(0, 1, static_cast<Item*>(i)->name);
        EXPECT_EQ(forward, backward);
        return forward;
    }
};

TEST_F(ListTest, ItemsAreLinkedBothWaysAndRemovedWithoutDeletion) {
    adt::List list;
    auto* b = new Item('b');
    auto* c = new Item('c');
    list.AddLast(b);
    list.AddLast(c);
    list.AddFirst(new Item('a'));
    EXPECT_EQ(Names(list), "abc");
    // Three items take three blocks: the links live in the items and the list allocates nothing.
    EXPECT_EQ(host.live.size(), 3u);

    list.Remove(b);
    EXPECT_EQ(Names(list), "ac");
    EXPECT_EQ(b->Next(), nullptr);
    EXPECT_EQ(b->Prev(), nullptr);
    EXPECT_TRUE(deleted.empty());
    delete b;

    list.Remove(c);
    EXPECT_EQ(Names(list), "a");
    delete c;
}

TEST_F(ListTest, RemovingTheOnlyItemLeavesTheListEmpty) {
    adt::List list;
    // An item on the stack must be unlinked before the list dies, as the list's destructor would
    // delete it.
    Item only('x');
    list.AddLast(&only);
    list.Remove(&only);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(ListTest, DeleteAllAndTheDestructorDeleteFrontToBack) {
    {
        adt::List list;
        for (char n : std::string("pqr")) list.AddLast(new Item(n));
        list.DeleteAll();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(std::string(deleted.begin(), deleted.end()), "pqr");
        // These two are left linked for the destructor at the end of the scope.
        for (char n : std::string("st")) list.AddLast(new Item(n));
    }
    EXPECT_EQ(std::string(deleted.begin(), deleted.end()), "pqrst");
}

}  // namespace
