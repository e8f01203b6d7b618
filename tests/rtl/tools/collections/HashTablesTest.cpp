/*
 * Checks the hash functions for texts and numbers first, then the containers: tables of linked
 * entry objects, bucketed maps and sets, and sets that probe an array of slots. Many checks pin
 * exact bucket counts, slot counts and walk orders, so a change to a growth threshold or to the
 * point where a chain is linked fails here even if lookups still work. The linked tables own their
 * entries: a test hands one over with Add, and the table deletes it on Clear or destruction unless
 * it has left the table before. The tests build their own containers and have just TestEntry and
 * WalkOrder as common helpers.
 */
#include "rtl/tools/collections/HashTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

TEST(HashTables, FindNextHashSize) {
    // The result is strictly greater than n while the list of sizes still has such a value, so 30
    // gives 31 but 31 gives 67. From the last size, 1147921, onwards n itself comes back.
    const std::pair<int, int> cases[] = {{-5, 31},           {0, 31},           {30, 31},          {31, 67},
                                         {66, 67},           {67, 137},         {573953, 1147921}, {1147920, 1147921},
                                         {1147921, 1147921}, {2000000, 2000000}};
    for (auto [n, size] : cases) EXPECT_EQ(FindNextHashSize(n), size) << n;
}

TEST(HashTables, StringHashCodeOverUtf16CodeUnits) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
        uint32_t hash;
    };
    // The hash starts at 1; a code unit shifts it left by one bit and is then XORed in. For "ab":
    // 2 ^ 0x61 = 0x63, then 0xC6 ^ 0x62 = 0xA4. An empty text keeps the starting 1.
    const Case cases[] = {
        {"", u"", 1},
        {"a", u"a", 0x63},
        {"ab", u"ab", 0xA4},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), 0x63},  // up to the first U+0000
        {"Я", u"Я", 2 ^ 0x42F},
        {"\xF0\x9F\x98\x80", u"\U0001F600", ((2u ^ 0xD83D) << 1) ^ 0xDE00},  // a surrogate pair
        {"€x", u"€x", ((2u ^ 0x20AC) << 1) ^ 'x'},
    };
    for (const Case& c : cases) {
        // Both encodings of a text must give one hash, so a text outside the basic plane has to be
        // hashed as its two surrogates and not as one code point.
        EXPECT_EQ(StringHashCode(c.utf8), c.hash) << c.utf8;
        EXPECT_EQ(UnicodeHashCode(c.utf16), c.hash) << c.utf8;
    }
    EXPECT_EQ(TextHashCode(u"ab"), 0xA4u);
    EXPECT_EQ(TextHashCode(nullptr), 1u);
    // A long text wraps modulo 2^32 and stays the same between the forms.
    std::string longText(100, 'z');
    EXPECT_EQ(StringHashCode(longText), UnicodeHashCode(std::u16string(100, u'z')));
    // Bytes that begin no valid sequence count as U+FFFD each.
    EXPECT_EQ(StringHashCode("\xFF"), 2u ^ 0xFFFD);
    // Two bytes give two replacement units here, not one for the whole broken sequence.
    EXPECT_EQ(StringHashCode("\xC0\x80"), ((2u ^ 0xFFFD) << 1) ^ 0xFFFD);  // overlong
    EXPECT_EQ(StringHashCode("\xE2\x82"), ((2u ^ 0xFFFD) << 1) ^ 0xFFFD);  // cut short
}

TEST(HashTables, NumberHashCode) {
    EXPECT_EQ(NumberHashCode(1.0), 0x3FF00000u);
    EXPECT_EQ(NumberHashCode(0.0), 0u);
    EXPECT_EQ(NumberHashCode(-0.0), 0u);  // the same key as 0.0
    EXPECT_EQ(NumberHashCode(-1.0), 0xBFF00000u);
    // A NaN with other payload bits than quiet_NaN(). Hashing its raw bits would give a different
    // result, so NaNs must be brought to one form first.
    double otherNaN = std::bit_cast<double>(uint64_t{0x7FF0000000000123});
    EXPECT_EQ(NumberHashCode(otherNaN), NumberHashCode(std::numeric_limits<double>::quiet_NaN()));
    // The two 32-bit halves are XORed: 1 ^ 2 = 3. For 1.0 the low half is zero, which leaves the
    // high half 0x3FF00000.
    EXPECT_EQ(NumberHashCode(std::bit_cast<double>(uint64_t{0x0000000100000002})), 3u);
}

// An entry with a chosen hash and a probe of its destruction.
class TestEntry : public THashEntry {
public:
    // The counter behind freed is borrowed and must outlive the entry, because the destructor
    // writes to it. With nullptr nothing is counted.
    TestEntry(uint32_t hash, int name, int* freed = nullptr) : hash_(hash), name_(name), freed_(freed) {}
    ~TestEntry() override {
        if (freed_) ++*freed_;
    }
    uint32_t GetHashCode() const override { return hash_; }
    int name() const { return name_; }

private:
    uint32_t hash_;
    int name_;
    int* freed_;
};

std::vector<int> WalkOrder(const THashTable& table) {
    std::vector<int> names;
    // The cast is unchecked, so the table passed in may hold nothing but TestEntry objects.
    table.ForEach([&](THashEntry* e) { names.push_back(static_cast<TestEntry*>(e)->name()); });
    return names;
}

TEST(THashTable, GrowthAlongTheTableOfSizes) {
    TNumberHashTable table;
    EXPECT_EQ(table.BucketCount(), 31);
    std::map<int, int> growth;  // the Add (1-based) that changed the bucket count -> new count
    int buckets = table.BucketCount();
    for (int i = 1; i <= 4500; ++i) {
        table.Add(new TNumberHashEntry(i));
        // Records the number of the Add together with the new count, and moves buckets on so that
        // the next change is measured from there.
        if (table.BucketCount() != buckets) growth[i] = buckets = table.BucketCount();
    }
    // From 67 buckets on, an Add grows the table when it finds more than two entries per bucket:
    // the 136th finds 135 > 2 * 67. The first step comes later than that rule would give, when the
    // 69th Add finds 68 entries in 31 buckets.
    const std::map<int, int> expected = {{69, 67},     {136, 137},   {276, 277},  {556, 557},
                                         {1116, 1117}, {2236, 2237}, {4476, 4481}};
    EXPECT_EQ(growth, expected);
    EXPECT_EQ(table.Count(), 4500);
    for (int i = 1; i <= 4500; i += 97) ASSERT_NE(table.Find(i), nullptr) << i;
}

TEST(THashTable, WalkOrderAfterInsertsRehashAndUnlinks) {
    // 0, 2077 and 4154 share bucket 0 with both 31 and 67 buckets; 1 is alone in bucket 1.
    THashTable table;
    auto* a = new TestEntry(0, 1);
    // 2077 is 31 * 67 and 4154 is twice that, so the remainder is 0 for both bucket counts and the
    // chain stays together through the rehash.
    auto* b = new TestEntry(2077, 2);
    auto* c = new TestEntry(4154, 3);
    auto* d = new TestEntry(1, 4);
    table.Add(a);
    table.Add(d);
    table.Add(b);
    table.Add(c);
    EXPECT_EQ(WalkOrder(table), (std::vector<int>{3, 2, 1, 4}));  // newest first in a chain
    // The argument is a hash, reduced modulo the bucket count: 31 % 31 leads to bucket 0, whose
    // head is the entry added last.
    EXPECT_EQ(table.FirstEntry(31), c);
    EXPECT_EQ(c->Next(), b);

    // With the four entries above this makes 69 Adds, just enough for the first growth. The last
    // one, named 164, is the entry that triggers it.
    for (int i = 0; i < 65; ++i) table.Add(new TestEntry(30, 100 + i));  // bucket 30 in both sizes
    ASSERT_EQ(table.BucketCount(), 67);
    std::vector<int> order = WalkOrder(table);
    // The rehash (made by the 69th Add, before it links its entry) reversed each chain.
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
    // Before the rehash this chain ran from 163 down to 100. Reversed it starts with 100, and 164,
    // linked afterwards, goes in front of it.
    EXPECT_EQ(std::vector<int>(order.begin() + 4, order.begin() + 7), (std::vector<int>{164, 100, 101}));
    EXPECT_EQ(order.back(), 163);

    // Unlink hands ownership back to the caller, so b has to be deleted here; the table will no
    // longer do it.
    table.Unlink(b);
    EXPECT_EQ(b->HashTable(), nullptr);
    EXPECT_EQ(b->Next(), nullptr);
    delete b;
    delete a;  // an entry freed by its user leaves its table first
    EXPECT_EQ(table.Count(), 67);
    order = WalkOrder(table);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 2), (std::vector<int>{3, 4}));
}

TEST(THashTable, ClearAndDestructionFreeTheEntries) {
    int freed = 0;
    {
        THashTable table;
        for (int i = 0; i < 100; ++i) table.Add(new TestEntry(static_cast<uint32_t>(i), i, &freed));
        // 100 entries are past the growth at the 69th Add and short of the one at the 136th.
        ASSERT_EQ(table.BucketCount(), 67);
        table.Clear();
        EXPECT_EQ(freed, 100);
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(table.BucketCount(), 31);
        table.Clear();  // nothing to do
        // These entries are left in the table, so its destructor at the end of the block must free
        // them: 100 + 5 = 105.
        for (int i = 0; i < 5; ++i) table.Add(new TestEntry(static_cast<uint32_t>(i), i, &freed));
    }
    EXPECT_EQ(freed, 105);
}

TEST(THashTable, MisuseIsAnAssertion) {
    THashTable one, other;
    auto* e = new TestEntry(5, 1);
    one.Add(e);
    EXPECT_THROW(one.Add(e), EAssertionFailed);
    EXPECT_THROW(other.Add(e), EAssertionFailed);
    EXPECT_THROW(other.Unlink(e), EAssertionFailed);
    // The refused calls must leave the entry linked once in its first table, or it would be freed
    // twice or not at all.
    EXPECT_EQ(one.Count(), 1);

    TNumberHashTable numbers;
    auto* n = new TNumberHashEntry(1);
    numbers.Add(n);
    // The key decides the bucket. Changing it while the entry is linked would leave the entry in a
    // chain where Find no longer looks, so it has to be unlinked first.
    EXPECT_THROW(n->SetKey(2), EAssertionFailed);
    EXPECT_EQ(n->Key(), 1);
    numbers.Unlink(n);
    n->SetKey(2);
    numbers.Add(n);
    EXPECT_EQ(numbers.Find(2), n);
    EXPECT_EQ(numbers.Find(1), nullptr);
}

TEST(TNumberHashTable, FindByNodeId) {
    TNumberHashTable table;
    auto* zero = new TNumberHashEntry(0.0);
    auto* first = new TNumberHashEntry(12345.0);
    auto* second = new TNumberHashEntry(12345.0);
    auto* nan = new TNumberHashEntry(std::numeric_limits<double>::quiet_NaN());
    table.Add(zero);
    table.Add(first);
    table.Add(second);
    table.Add(nan);
    EXPECT_EQ(table.Find(0.0), zero);
    EXPECT_EQ(table.Find(-0.0), zero);       // one key, one bucket
    EXPECT_EQ(table.Find(12345.0), second);  // the latest of equal keys
    // NaN compares unequal even to itself, so Find needs its own rule for it besides the common
    // hash.
    EXPECT_EQ(table.Find(std::bit_cast<double>(uint64_t{0x7FF8000000000001})), nan);
    EXPECT_EQ(table.Find(12346.0), nullptr);
    // Deleting the newer entry takes it out of the chain and uncovers the older one with the same
    // key.
    delete second;
    EXPECT_EQ(table.Find(12345.0), first);
}

TEST(TNumberHashTable, LockIsReentrantAndGuardsThreads) {
    TNumberHashTable table;
    table.BeginFind();
    // Add and Find take the same lock that BeginFind holds. Without reentrancy this thread would
    // block on itself here.
    table.Add(new TNumberHashEntry(1));  // the holder may add and find meanwhile
    EXPECT_NE(table.Find(1), nullptr);
    // The lock must be released before the threads start, or their Adds would wait for it while
    // this thread waits in join.
    table.EndFind();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&table, t] {
            // The key ranges of the threads do not overlap, so a lost or damaged insertion shows
            // up in the count: 4 * 2000 + 1 = 8001.
            for (int i = 0; i < 2000; ++i) table.Add(new TNumberHashEntry(1000000.0 * (t + 1) + i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(table.Count(), 8001);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 2000; i += 111) EXPECT_NE(table.Find(1000000.0 * (t + 1) + i), nullptr);
}

TEST(TStringHashSet, AddContainsRemoveAndGrowth) {
    TStringHashSet set;
    EXPECT_FALSE(set.Contains("x"));
    EXPECT_FALSE(set.Remove("x"));
    // Buckets are allocated by the first Add; until then Contains and Remove must cope with having
    // none.
    EXPECT_EQ(set.BucketCount(), 0);
    EXPECT_TRUE(set.Add("x"));
    EXPECT_FALSE(set.Add("x"));
    EXPECT_FALSE(set.Contains("X"));
    EXPECT_EQ(set.BucketCount(), 31);
    // Together with "x" this makes 62 members, exactly two per bucket, which is still allowed.
    for (int i = 1; i < 62; ++i) set.Add("s" + std::to_string(i));
    EXPECT_EQ(set.Count(), 62);
    EXPECT_EQ(set.BucketCount(), 31);
    set.Add("s62");  // the 63rd member
    EXPECT_EQ(set.BucketCount(), 67);
    for (int i = 1; i <= 62; ++i) EXPECT_TRUE(set.Contains("s" + std::to_string(i)));

    EXPECT_TRUE(set.Remove("x"));
    EXPECT_FALSE(set.Contains("x"));
    EXPECT_FALSE(set.Remove("x"));
    EXPECT_EQ(set.Count(), 62);

    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.BucketCount(), 0);
    EXPECT_FALSE(set.Contains("s1"));
}

TEST(TStringHashSet, BatchAddGrowsOnceToTheNeededSize) {
    TStringHashSet set;
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) texts.push_back("t" + std::to_string(i % 90));  // 10 repeats
    set.Add(texts);
    EXPECT_EQ(set.Count(), 90);
    // The size is chosen from the length of the batch before repeats are known. Adding the 90
    // distinct texts one by one would have stopped at 67 buckets.
    EXPECT_EQ(set.BucketCount(), 137);  // the first size above 100
    for (int i = 0; i < 90; ++i) EXPECT_TRUE(set.Contains("t" + std::to_string(i)));
    set.Add(std::vector<std::string>{"t1", "new"});
    EXPECT_EQ(set.Count(), 91);
    EXPECT_EQ(set.BucketCount(), 137);
}

TEST(TStringHashSet, RemoveFromASharedBucket) {
    // 31 buckets: find texts sharing a bucket.
    TStringHashSet set;
    std::vector<std::string> same;
    for (int i = 0; same.size() < 3; ++i) {
        std::string s = "k" + std::to_string(i);
        // Three members cause no growth, so the set keeps 31 buckets and these texts really meet
        // in bucket 7. The number 7 is arbitrary.
        if (StringHashCode(s) % 31 == 7) same.push_back(s);
    }
    for (const auto& s : same) set.Add(s);
    EXPECT_TRUE(set.Remove(same[0]));
    EXPECT_FALSE(set.Contains(same[0]));
    EXPECT_TRUE(set.Contains(same[1]));
    EXPECT_TRUE(set.Contains(same[2]));
}

TEST(TIntegerHashMap, BucketOrderDuplicatesAndRemoval) {
    TIntegerHashMap map;
    int values[6];
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_FALSE(map.Remove(1));
    EXPECT_EQ(map.BucketCount(), 0);
    const int32_t keys[] = {31, 0, -1, 1, 62};
    // Only the addresses of values serve as payload; the integers are never read.
    for (int i = 0; i < 5; ++i) map.Add(keys[i], &values[i]);
    EXPECT_EQ(map.BucketCount(), 31);
    ASSERT_EQ(4294967295u % 31, 3u);  // -1 is taken unsigned: bucket 3

    auto order = [&map] {
        std::vector<int32_t> k;
        for (const auto& pair : map.ToArray()) k.push_back(pair.key);
        return k;
    };
    // Pairs come out bucket by bucket, and in the order of insertion within a bucket: 31, 0 and 62
    // in bucket 0, then 1 in bucket 1 and -1 in bucket 3.
    EXPECT_EQ(order(), (std::vector<int32_t>{31, 0, 62, 1, -1}));
    EXPECT_EQ(map.Find(-1), &values[2]);

    map.Add(0, &values[5]);  // a second pair of key 0
    EXPECT_EQ(map.Count(), 6);
    EXPECT_EQ(map.Find(0), &values[1]);
    // Bucket 0 holds 31, 0, 62, 0 at this point. The newer 0 moves to the front, which changes
    // which of the equal keys Find meets first.
    EXPECT_TRUE(map.Remove(31));  // the bucket's last pair fills the hole
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 0, 62, 1, -1}));
    EXPECT_EQ(map.Find(0), &values[5]);  // now first in its bucket
    // Removes just the first match. 62, now the last pair, moves into its place and the older 0
    // remains.
    EXPECT_TRUE(map.Remove(0));
    EXPECT_EQ(map.Find(0), &values[1]);
    EXPECT_EQ(order(), (std::vector<int32_t>{62, 0, 1, -1}));
    EXPECT_EQ(map.Count(), 4);

    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find(62), nullptr);
}

TEST(TIntegerHashMap, Growth) {
    TIntegerHashMap map;
    std::map<int, int> growth;
    int buckets = 0;
    for (int i = 1; i <= 600; ++i) {
        map.Add(i, nullptr);
        if (map.BucketCount() != buckets) growth[i] = buckets = map.BucketCount();
    }
    // The Add that brings the map above two pairs per bucket grows it: 63 > 2 * 31, 135 > 2 * 67.
    // THashTable takes its step to 137 one Add later.
    EXPECT_EQ(growth, (std::map<int, int>{{1, 31}, {63, 67}, {135, 137}, {275, 277}, {555, 557}}));
    EXPECT_EQ(map.ToArray().size(), 600u);
    // The stored values are nullptr, which is also what Find returns for a missing key, so
    // presence is checked through Remove.
    for (int i = 1; i <= 600; ++i) ASSERT_EQ(map.Remove(i), true) << i;
    EXPECT_EQ(map.Count(), 0);
}

TEST(TStringHashMap, ExactKeys) {
    TStringHashMap map;
    int a = 0, b = 0;
    map.Add("Name", &a);
    map.Add("name", &b);
    EXPECT_EQ(map.Find("Name"), &a);
    EXPECT_EQ(map.Find("name"), &b);
    EXPECT_EQ(map.Find("NAME"), nullptr);
    EXPECT_TRUE(map.Remove("Name"));
    EXPECT_EQ(map.Find("Name"), nullptr);
    EXPECT_EQ(map.Find("name"), &b);
}

TEST(TIntegerHashSet, ZeroIsAFlag) {
    TIntegerHashSet set;
    EXPECT_FALSE(set.Contains(0));
    EXPECT_TRUE(set.Add(0));
    EXPECT_FALSE(set.Add(0));
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.Contains(0));
    EXPECT_TRUE(set.InternalContainZero());
    // A slot holding 0 means empty, so the member 0 is kept outside the slots and a set with
    // nothing else needs no array.
    EXPECT_EQ(set.SlotCount(), 0);  // 0 takes no slot
    EXPECT_TRUE(set.Add(-7));
    EXPECT_FALSE(set.Add(-7));
    EXPECT_EQ(set.Count(), 2);

    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_FALSE(set.Contains(0));
    EXPECT_FALSE(set.Contains(-7));
    set.Add(5);
    EXPECT_EQ(set.SlotCount(), 67);
}

TEST(TIntegerHashSet, GrowthStaysBelowOneThird) {
    struct Case {
        int adds;  // distinct non-zero keys
        int slots;
    };
    // Three times the member count must stay below the slot count: 22 * 3 = 66 fits 67, while 23 *
    // 3 = 69 does not. Growth from 67 goes straight to 277, past 137. The last case goes beyond
    // the largest size that FindNextHashSize lists.
    const Case cases[] = {{1, 67},     {22, 67},      {23, 277},     {92, 277},         {93, 1117},       {372, 1117},
                          {373, 4481}, {1494, 17929}, {5977, 71741}, {382640, 1147921}, {382641, 2295873}};
    for (const Case& c : cases) {
        TIntegerHashSet set;
        for (int i = 1; i <= c.adds; ++i) set.Add(i);
        EXPECT_EQ(set.SlotCount(), c.slots) << c.adds;
        EXPECT_EQ(set.Count(), c.adds);
        EXPECT_TRUE(set.Contains(c.adds));
        // A lookup of an absent key ends at an empty slot, so it relies on the array never filling
        // up.
        EXPECT_FALSE(set.Contains(c.adds + 1));
    }
    // 0 counts towards the growth threshold.
    TIntegerHashSet withZero;
    withZero.Add(0);
    // 0 and 21 others make 22 members, the most that 67 slots take.
    for (int i = 1; i <= 21; ++i) withZero.Add(i);
    EXPECT_EQ(withZero.SlotCount(), 67);
    withZero.Add(22);
    EXPECT_EQ(withZero.SlotCount(), 277);
}

TEST(TIntegerHashSet, CollisionsProbeUpwardAndWrap) {
    // Keys whose probe starts at the last of 67 slots.
    std::vector<int32_t> keys;
    // The keys are hashed as doubles, hence NumberHashCode. Three members are too few to make the
    // set grow, so the remainder by 67 stays valid.
    for (int32_t k = 1; keys.size() < 3; ++k)
        if (NumberHashCode(k) % 67 == 66) keys.push_back(k);
    TIntegerHashSet set;
    for (int32_t k : keys) set.Add(k);
    const std::vector<int32_t>& slots = set.InternalTable();
    ASSERT_EQ(slots.size(), 67u);
    EXPECT_EQ(slots[66], keys[0]);
    // Slot 66 is taken, so the second key wraps to slot 0 and the third goes on to slot 1. The
    // order of insertion decides the places.
    EXPECT_EQ(slots[0], keys[1]);
    EXPECT_EQ(slots[1], keys[2]);
    for (int32_t k : keys) EXPECT_TRUE(set.Contains(k));
}

TEST(TDoubleHashSet, ZeroNaNAndNodeIds) {
    TDoubleHashSet set;
    EXPECT_TRUE(set.Add(-0.0));
    EXPECT_FALSE(set.Add(0.0));  // one member
    EXPECT_TRUE(set.Contains(0.0));
    EXPECT_TRUE(set.Add(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(set.Add(std::bit_cast<double>(uint64_t{0xFFF8000000000005})));
    EXPECT_TRUE(set.Contains(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(set.Count(), 2);
    for (int i = 1; i <= 1000; ++i) EXPECT_TRUE(set.Add(i * 1e6 + 0.5));
    EXPECT_FALSE(set.Add(500e6 + 0.5));
    EXPECT_EQ(set.Count(), 1002);
    // 1002 * 3 = 3006 is too much for 1117 slots and fits the next step, 4481.
    EXPECT_EQ(set.SlotCount(), 4481);
    EXPECT_FALSE(set.Contains(500e6));
}

}  // namespace
}  // namespace kiv
