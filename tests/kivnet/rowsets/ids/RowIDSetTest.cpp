// The set of visible ids: buckets by the XOR of an id's halves, growth at 83 along the prime table,
// floating comparison, clearing that keeps the table.
#include "kivnet/rowsets/ids/RowIDSet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kivnet {
namespace {

TEST(RowIDSetTest, TheWordOfAnIdIsTheXorOfItsHalves) {
    const struct {
        double id;
        uint32_t word;
    } cases[] = {{0, 0}, {1, 0x3FF00000u}, {2, 0x40000000u}, {-1, 0xBFF00000u}, {1.5, 0x3FF80000u}};
    for (const auto& c : cases) EXPECT_EQ(RowIDSet::WordOf(c.id), c.word) << c.id;
}

TEST(RowIDSetTest, AddAnswersWhetherTheIdIsNew) {
    RowIDSet set;
    EXPECT_TRUE(set.Add(5));
    EXPECT_FALSE(set.Add(5));
    // A NaN equals nothing, itself included: it is never found.
    EXPECT_TRUE(set.Add(std::nan("")));
    EXPECT_FALSE(set.Contains(std::nan("")));
    EXPECT_TRUE(set.Contains(5));
    EXPECT_FALSE(set.Contains(6));
}

TEST(RowIDSetTest, TheTableGrowsAt83AlongThePrimeTable) {
    RowIDSet set;
    EXPECT_EQ(set.BucketCount(), 31u);
    EXPECT_EQ(set.Threshold(), 83u);
    // Count, bucket count and threshold after each growth point: 31 -> 59 -> 127 -> 257.
    const struct {
        uint32_t count, buckets, threshold;
    } steps[] = {{83, 31, 83}, {84, 59, 118}, {118, 59, 118}, {119, 127, 254}, {254, 127, 254}, {255, 257, 514}};
    double next = 1;
    for (const auto& step : steps) {
        while (set.Count() < step.count) ASSERT_TRUE(set.Add(next++));
        EXPECT_EQ(set.BucketCount(), step.buckets) << step.count;
        EXPECT_EQ(set.Threshold(), step.threshold) << step.count;
    }
    for (double id = 1; id < next; ++id) EXPECT_TRUE(set.Contains(id)) << id;
}

TEST(RowIDSetTest, ABucketBeyondFourIdsKeepsThemAll) {
    RowIDSet set;
    // Ids 31 x k apart in their words fall into one bucket of 31.
    std::vector<double> ids;
    for (double id = 1; ids.size() < 20; ++id)
        if (RowIDSet::WordOf(id) % 31 == RowIDSet::WordOf(1) % 31) ids.push_back(id);
    for (const double id : ids) EXPECT_TRUE(set.Add(id));
    for (const double id : ids) EXPECT_TRUE(set.Contains(id));
    EXPECT_EQ(set.Count(), 20u);
}

TEST(RowIDSetTest, ClearingEmptiesTheSetAndKeepsItsTable) {
    RowIDSet set;
    for (double id = 1; id <= 100; ++id) set.Add(id);
    ASSERT_EQ(set.BucketCount(), 59u);
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Contains(1));
    EXPECT_EQ(set.BucketCount(), 59u);
    EXPECT_TRUE(set.Add(1));
}

}  // namespace
}  // namespace kivnet
