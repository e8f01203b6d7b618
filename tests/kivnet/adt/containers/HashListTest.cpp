/*
 * Checks a chained hash table that owns its items: when it adds buckets, where a new item lands in
 * its chain and what clearing leaves behind. Entries count their own births and deaths in a
 * global, and the fixture's host shows the blocks still live. Together they tell deleted items
 * from a kept bucket table.
 */
#include "kivnet/adt/containers/HashList.h"

#include <gtest/gtest.h>

#include <set>

#include "../../CountingMemoryManager.h"

namespace {

// Shared by the tests of the process, so the zero expected after Clear also needs earlier lists to
// have deleted their entries.
int alive = 0;

struct Entry : adt::HashListItem {
    explicit Entry(uint32_t k) : key(k) { ++alive; }
    ~Entry() override { --alive; }
    // The multiplier is odd, so the product modulo 2^32 differs for different keys; only equal
    // keys share a code.
    uint32_t HashCode() const override { return key * 2654435761u; }
    uint32_t key;
};

class HashListTest : public kivtest::HostHeapTest {
protected:
    // Every item sits in the chain of its hash code, and each once.
    static std::set<uint32_t> Keys(const adt::HashList& list) {
        std::set<uint32_t> keys;
        for (uint32_t key = 0; key < 1000; ++key)
            for (adt::HashListItem* i = list.Chain(Entry(key).HashCode()); i; i = i->Next())
                if (static_cast<Entry*>(i)->key == key) keys.insert(key);
        return keys;
    }
};

// The limit is two items per bucket: 29 buckets hold 58, the 59th item moves the list to 59
// buckets with a limit of 118, and the 119th to 127.
TEST_F(HashListTest, GrowsThroughThePrimesKeepingTwoItemsPerBucket) {
    adt::HashList list;
    EXPECT_EQ(list.Chain(1), nullptr);
    list.Add(new Entry(0));
    EXPECT_EQ(list.BucketCount(), 29u);
    EXPECT_EQ(list.Threshold(), 58u);
    for (uint32_t k = 1; k < 58; ++k) list.Add(new Entry(k));
    EXPECT_EQ(list.BucketCount(), 29u);
    EXPECT_EQ(list.Count(), 58u);

    list.Add(new Entry(58));
    EXPECT_EQ(list.BucketCount(), 59u);
    EXPECT_EQ(list.Threshold(), 118u);
    std::set<uint32_t> expected;
    for (uint32_t k = 0; k <= 58; ++k) expected.insert(k);
    EXPECT_EQ(Keys(list), expected);

    for (uint32_t k = 59; k < 119; ++k) list.Add(new Entry(k));
    EXPECT_EQ(list.BucketCount(), 127u);
}

TEST_F(HashListTest, AnItemGoesToTheFrontOfItsChain) {
    adt::HashList list;
    auto* first = new Entry(3);
    auto* second = new Entry(3);
    list.Add(first);
    // Key 4 has to fall in another chain than key 3, or it would stand between second and first.
    list.Add(new Entry(4));
    list.Add(second);
    EXPECT_EQ(list.Chain(second->HashCode()), second);
    EXPECT_EQ(second->Next(), first);
}

TEST_F(HashListTest, ClearDeletesTheItemsAndKeepsTheBuckets) {
    {
        adt::HashList list;
        for (uint32_t k = 0; k < 10; ++k) list.Add(new Entry(k));
        list.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(list.BucketCount(), 29u);
        // The one block left is the bucket table; the ten entries have given theirs back.
        EXPECT_EQ(host.live.size(), 1u);
        list.Add(new Entry(1));
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace
