// The rowset's entry list: growth steps, resizing that keeps or clears entries, insertion and
// removal at an index, and copies.
#include "kivnet/rowsets/ids/RowEntryList.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivtest {
namespace {

using kivnet::RowEntryList;

// Collects the ids in list order, so one comparison checks both the order and the count; the two
// flags are left out.
std::vector<double> Ids(const RowEntryList& list) {
    std::vector<double> ids;
    for (int32_t i = 0; i < list.Count(); ++i) ids.push_back(list[i].row_id);
    return ids;
}

TEST(RowEntryList, AppendingGrowsToTwiceTheCountPlusEight) {
    RowEntryList list;
    std::vector<int32_t> capacities;
    // Growth happens when an append finds the list full: 0 gives 8, 8 gives 2 * 8 + 8 = 24, 24
    // gives 56 and 56 gives 120. Sixty appends are enough to pass the last step.
    for (int32_t i = 0; i < 60; ++i) {
        const int32_t before = list.Capacity();
        list.Append(i);
        if (list.Capacity() != before) capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 24, 56, 120}));
    EXPECT_EQ(list.Count(), 60);
    EXPECT_FALSE(list[59].requested || list[59].pending);
}

TEST(RowEntryList, ResizeKeepsEntriesAndClearsTheNewOnes) {
    RowEntryList list;
    list.Append(5);
    list[0].requested = true;
    list[0].pending = true;
    struct Case {
        int32_t n;
        int32_t count, capacity;
    } cases[] = {
        {3, 3, 8},        // within the first growth
        {100, 100, 100},  // past max(2 * 3 + 8, 100)
        {10, 10, 100},    // smaller: the storage stays
        {0, 0, 100},     {120, 120, 120},
    };
    // The cases share one list and depend on their order: each starts from the count and capacity
    // the one before it left.
    for (const Case& c : cases) {
        list.Resize(c.n);
        EXPECT_EQ(list.Count(), c.count) << c.n;
        EXPECT_EQ(list.Capacity(), c.capacity) << c.n;
    }
    // Entry 0 once held id 5 with both flags set. Resize(0) dropped it, and growing again to 120
    // must show a cleared entry, not the old contents.
    for (int32_t i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].row_id, 0) << i;
        EXPECT_FALSE(list[i].requested || list[i].pending) << i;
    }

    RowEntryList kept;
    kept.Append(5);
    kept[0].requested = true;
    kept.Resize(30);
    EXPECT_EQ(kept[0].row_id, 5) << "the old entries survive a growth";
    EXPECT_TRUE(kept[0].requested);
    EXPECT_EQ(kept.Capacity(), 30) << "max(2 * 1 + 8, 30)";
}

TEST(RowEntryList, InsertAndRemoveMoveTheLaterEntries) {
    RowEntryList list;
    for (const double id : {1.0, 2.0, 3.0}) list.Append(id);
    list.Insert(1, 9);
    EXPECT_EQ(Ids(list), (std::vector<double>{1, 9, 2, 3}));
    list.Insert(10, 8);
    list.Insert(-1, 7);
    EXPECT_EQ(Ids(list), (std::vector<double>{1, 9, 2, 3, 8, 7})) << "out of range appends";
    list.RemoveAt(0);
    // Five entries are left here, so 6 and -1 are both out of range. Removal ignores such an
    // index, whereas insertion appends.
    list.RemoveAt(6);
    list.RemoveAt(-1);
    EXPECT_EQ(Ids(list), (std::vector<double>{9, 2, 3, 8, 7}));

    RowEntryList copy(list);
    copy[0].pending = true;
    EXPECT_EQ(Ids(copy), Ids(list));
    EXPECT_FALSE(list[0].pending) << "a copy of its own";
    // Assignment replaces the contents and carries the flags along with the ids.
    list = copy;
    EXPECT_TRUE(list[0].pending);
}

}  // namespace
}  // namespace kivtest
