/*
 * Checks how a growing array sizes its blocks, shifts its elements and behaves when memory is
 * refused. The fixture's host records the size of each request and the blocks still live, so the
 * tests see allocations as well as contents. The last test puts the variant with built-in room
 * through the same growth and shows when it first turns to the host.
 */
#include "kivnet/adt/containers/GenericVector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/containers/InPlaceArray.h"

namespace {

class GenericVectorTest : public kivtest::HostHeapTest {
protected:
    static std::vector<uint64_t> Items(const adt::Vector<uint64_t>& v) { return {v.begin(), v.end()}; }
};

// A full vector grows to its capacity plus half of it plus 8: 0 gives 8, 8 gives 8+4+8=20, then
// 38, 65 and 65+32+8=105. The 66th element is the first that does not fit in 65, hence the loop
// bound.
TEST_F(GenericVectorTest, AppendGrowsByHalfPlusEight) {
    adt::Vector<uint64_t> v;
    std::vector<uint32_t> capacities;
    for (uint64_t i = 0; i < 66; ++i) {
        v.Append(i);
        if (capacities.empty() || capacities.back() != v.Capacity()) capacities.push_back(v.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 20, 38, 65, 105}));
    EXPECT_EQ(v.Count(), 66u);
    for (uint32_t i = 0; i < 66; ++i) EXPECT_EQ(v[i], i);
}

TEST_F(GenericVectorTest, SetCountBeyondTheCapacityTakesAFreshExactBlock) {
    adt::Vector<uint64_t> v;
    v.Reserve(4);
    v.Append(1);
    v.SetCount(10);
    EXPECT_EQ(v.Capacity(), 10u);
    EXPECT_EQ(v.Count(), 10u);
    // Each block costs 16 bytes beyond its elements: 48 for four items, 96 for ten. Growth by
    // Append would have asked for more than ten. One live block shows that the old one was given
    // back.
    EXPECT_EQ(host.requests, (std::vector<int32_t>{4 * 8 + 16, 10 * 8 + 16}));
    EXPECT_EQ(host.live.size(), 1u);
    v.SetCount(3);
    EXPECT_EQ(v.Capacity(), 10u);
    EXPECT_EQ(v.Count(), 3u);
}

TEST_F(GenericVectorTest, MoveItemShiftsTheElementsBetween) {
    struct Case {
        uint32_t to, from;
        std::vector<uint64_t> result;
    };
    for (const Case& c : {Case{0, 3, {'D', 'A', 'B', 'C'}}, Case{3, 0, {'B', 'C', 'D', 'A'}},
                          Case{1, 2, {'A', 'C', 'B', 'D'}}, Case{2, 2, {'A', 'B', 'C', 'D'}}}) {
        adt::Vector<uint64_t> v;
        for (uint64_t x : {'A', 'B', 'C', 'D'}) v.Append(x);
        v.MoveItem(c.to, c.from);
        EXPECT_EQ(Items(v), c.result) << c.to << " <- " << c.from;
    }
    adt::Vector<uint64_t> v;
    v.Append(1);
    // With one element the valid index is 0; an index equal to the count must already throw.
    EXPECT_THROW(v.MoveItem(0, 1), std::exception);
    EXPECT_THROW(v[1], std::exception);
}

TEST_F(GenericVectorTest, ACopyHasExactlyTheElements) {
    adt::Vector<uint64_t> v;
    for (uint64_t x : {5, 6, 7}) v.Append(x);
    adt::Vector<uint64_t> copy(v);
    EXPECT_EQ(copy.Capacity(), 3u);
    EXPECT_EQ(Items(copy), Items(v));
    EXPECT_NE(copy.Data(), v.Data());
    adt::Vector<uint64_t> empty, emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Data(), nullptr);
}

TEST_F(GenericVectorTest, AFailedReserveLeavesTheVectorAsItWas) {
    adt::Vector<uint64_t> v;
    v.Append(9);
    void* block = v.Data();
    // The refusal covers just the Reserve below; the block address, capacity and element are then
    // compared with those from before it.
    host.RefuseAfter(0);
    EXPECT_THROW(v.Reserve(100), std::bad_alloc);
    host.RefuseAfter(-1);
    EXPECT_EQ(v.Data(), block);
    EXPECT_EQ(v.Capacity(), 8u);
    EXPECT_EQ(v[0], 9u);
    v.Clear();
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(v.Count(), 0u);
}

TEST_F(GenericVectorTest, AnInPlaceArrayAllocatesOnlyWhenItOutgrowsItsRoom) {
    adt::InPlaceArray<uint32_t, 4> a;
    for (uint32_t i = 0; i < 4; ++i) a.Append(i);
    EXPECT_TRUE(a.IsInPlace());
    EXPECT_TRUE(host.requests.empty());
    a.Append(4);
    EXPECT_FALSE(a.IsInPlace());
    // The first heap block has room for 8, as for an empty vector, and not the 4+2+8=14 that
    // growth from four would give.
    EXPECT_EQ(a.Capacity(), 8u);
    a.RemoveAt(0);
    ASSERT_EQ(a.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(a[i], i + 1);
    EXPECT_THROW(a[4], std::exception);
}

}  // namespace
