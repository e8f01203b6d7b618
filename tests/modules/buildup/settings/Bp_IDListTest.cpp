#include "modules/buildup/settings/Bp_IDList.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace buildup {
namespace {

std::vector<int32_t> Ids(const TIDList& list) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetItem(i));
    return out;
}

TIDList Of(std::initializer_list<int32_t> ids) {
    TIDList list;
    for (int32_t id : ids) list.AddID(id);
    return list;
}

TEST(Bp_IDList, EditsFindAndUniqueAdds) {
    TIDList list = Of({5, 7, 5});
    list.InsertID(9, 1);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{5, 9, 7, 5}));
    EXPECT_EQ(list.IndexOf(5), 0);
    EXPECT_EQ(list.IndexOf(8), -1);
    EXPECT_TRUE(list.FindID(7));
    EXPECT_FALSE(list.FindID(8));
    list.RemoveID(5);  // the first only
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{9, 7, 5}));
    list.RemoveID(42);  // missing: nothing changes
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{9, 7, 5}));
    list.AddUniqueID(0);
    list.AddUniqueID(7);
    list.AddUniqueID(3);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{9, 7, 5, 3}));
    list.AddUnique(Of({3, 0, 11, 9, 12, 11}));
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{9, 7, 5, 3, 11, 12}));
    list.AddUnique(list);  // with itself: nothing new
    EXPECT_EQ(list.Count(), 6);
}

// Ids of opposite sign near the limits: their difference does not fit 32 bits, so an order by it
// would put them wrongly.
TEST(Bp_IDList, SortsAscendingAcrossTheWholeRange) {
    const std::vector<std::vector<int32_t>> cases = {
        {3, 1, 2},
        {INT_MAX, INT_MIN, 0},
        {-2, INT_MAX, INT_MIN + 1, 1, -INT_MAX},
        {},
    };
    for (const auto& ids : cases) {
        TIDList list;
        for (int32_t id : ids) list.AddID(id);
        list.Sort();
        std::vector<int32_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Ids(list), sorted);
    }
}

}  // namespace
}  // namespace buildup
