/*
 * Pins the behaviour of two open hash sets, one of 32-bit integers and one of doubles: their slot
 * counts while growing, their special members and the independence of copies. Growth and
 * AgreesWithStdSet are templates that run the same steps on either set, with a function that turns
 * a number into a member. The exact slot counts depend on the list of sizes checked in the first
 * test, so a change to that list also moves the later expectations.
 */
#include "rtl/tools/collections/ZvCollections.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace kiv {
namespace {

TEST(ZvCollections, FindNextHashSizeAndHash) {
    // The next size is strictly greater than the argument: 28 gives 29, but 29 already gives 59.
    const std::pair<int, int> cases[] = {{0, 29},
                                         {28, 29},
                                         {29, 59},
                                         {58, 59},
                                         {59, 127},
                                         {8630387, 17260781},
                                         {17260780, 17260781},
                                         {17260781, 34521563}};
    for (auto [n, size] : cases) EXPECT_EQ(ZvCollections::FindNextHashSize(n), size) << n;
    EXPECT_EQ(ZvCollections::DoubleHashCode(1.0), 0x3FF00000u);
    EXPECT_EQ(ZvCollections::DoubleHashCode(-0.0), 0u);
}

// The Add (1-based) after which the slot count changed -> the new slot count.
template <class Set, class Value>
std::map<int, int> Growth(int adds, Value (*valueOf)(int)) {
    Set set;
    std::map<int, int> growth;
    int slots = 0;
    for (int i = 1; i <= adds; ++i) {
        EXPECT_TRUE(set.Add(valueOf(i)));
        if (set.SlotCount() != slots) growth[i] = slots = set.SlotCount();
    }
    EXPECT_EQ(set.Count(), adds);
    for (int i = 1; i <= adds; ++i) EXPECT_TRUE(set.Contains(valueOf(i))) << i;
    return growth;
}

TEST(ZvIntegerSet, SlotCountsAsItGrows) {
    auto growth = Growth<ZvIntegerSet, int32_t>(1100, [](int i) { return static_cast<int32_t>(i * 7919); });
    // 58 slots; 59 when an Add finds 29 members, 127 at 30, then whenever half the slots are used.
    const std::map<int, int> expected = {{1, 58},    {30, 59},    {31, 127},   {64, 257},
                                         {129, 521}, {261, 1049}, {525, 2099}, {1050, 4201}};
    EXPECT_EQ(growth, expected);
}

TEST(ZvDoubleSet, SlotCountsAsItGrows) {
    auto growth = Growth<ZvDoubleSet, double>(800, [](int i) { return i * 0.25; });
    // Here each count is twice a size: 58 = 2 * 29, 118 = 2 * 59. Growth comes before half the
    // slots are used, as the 24th Add finds 23 members in 58 slots.
    const std::map<int, int> expected = {{1, 58},     {24, 118},   {47, 254},  {98, 514},
                                         {195, 1042}, {393, 2098}, {789, 4198}};
    EXPECT_EQ(growth, expected);
}

TEST(ZvIntegerSet, ZeroDuplicatesAndClear) {
    ZvIntegerSet set;
    EXPECT_FALSE(set.Contains(0));
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.Count(), 0);
    EXPECT_TRUE(set.Add(0));
    EXPECT_TRUE(set.Contains(0));
    EXPECT_EQ(set.Count(), 1);
    EXPECT_FALSE(set.Add(0));
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.Add(-1));  // probed from 4294967295
    EXPECT_FALSE(set.Add(-1));
    EXPECT_TRUE(set.Add(std::numeric_limits<int32_t>::min()));
    EXPECT_EQ(set.Count(), 3);
    EXPECT_TRUE(set.Contains(-1));
    EXPECT_FALSE(set.Contains(1));

    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Contains(0));
    EXPECT_FALSE(set.Contains(-1));
    // Clear gives up the slots as well, so the Add below has to allocate them again.
    EXPECT_EQ(set.SlotCount(), 0);
    EXPECT_TRUE(set.Add(5));
    EXPECT_EQ(set.Count(), 1);  // counting starts again
    EXPECT_FALSE(set.Contains(0));
}

TEST(ZvIntegerSet, ZeroCountsTowardsGrowth) {
    ZvIntegerSet set;
    set.Add(0);
    // With 0 this makes 29 members, though only 28 of them are non-zero.
    for (int i = 1; i <= 28; ++i) set.Add(i);
    EXPECT_EQ(set.SlotCount(), 58);
    set.Add(29);  // finds 29 members
    EXPECT_EQ(set.SlotCount(), 59);
}

TEST(ZvIntegerSet, InitSizesTheSlots) {
    struct Case {
        int itemCount;
        int slots;
    };
    // 23 items still fit the smallest array and 24 do not. The slot counts are again doubled
    // sizes, such as 254 = 2 * 127.
    const Case cases[] = {{0, 58}, {23, 58}, {24, 118}, {100, 254}, {1000, 4198}};
    for (const Case& c : cases) {
        ZvIntegerSet set;
        set.Init(c.itemCount);
        EXPECT_EQ(set.SlotCount(), c.slots) << c.itemCount;
        EXPECT_TRUE(set.IsEmpty());
    }
}

TEST(ZvIntegerSet, CopiesShareUntilOneChanges) {
    ZvIntegerSet a;
    for (int i = 1; i <= 10; ++i) a.Add(i);
    ZvIntegerSet b = a;
    EXPECT_TRUE(b.Contains(10));
    // The first change to a shared copy must separate it, or 11 would also appear in a.
    EXPECT_TRUE(b.Add(11));
    EXPECT_FALSE(a.Contains(11));
    EXPECT_EQ(a.Count(), 10);
    EXPECT_EQ(b.Count(), 11);
    a.Add(12);
    EXPECT_FALSE(b.Contains(12));
    // Clear must drop only b's own state and leave the members of a alone.
    b.Clear();
    EXPECT_TRUE(a.Contains(5));
}

// Random adds and lookups against std::set; value(k) maps a number to a member.
template <class Set, class Value>
void AgreesWithStdSet(Value (*value)(int64_t)) {
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(11);
    Set set;
    std::set<Value> oracle;
    for (int i = 0; i < 20000; ++i) {
        // The remainder is taken unsigned and shifted afterwards, giving -25000 to 24999. 20000
        // draws from 50000 numbers bring repeats, so refused Adds are tested too.
        Value v = value(static_cast<int64_t>(random() % 50000) - 25000);
        ASSERT_EQ(set.Add(v), oracle.insert(v).second) << v;
    }
    EXPECT_EQ(set.Count(), static_cast<int>(oracle.size()));
    // The range goes 1000 beyond the drawn numbers on both sides, so some of these lookups must
    // miss.
    for (int64_t k = -26000; k < 26000; k += 3) ASSERT_EQ(set.Contains(value(k)), oracle.count(value(k)) == 1) << k;
}

TEST(ZvIntegerSet, AgreesWithStdSet) {
    // The product is formed in 64 bits and may exceed int32_t: 25000 * 86371 = 2159275000. The
    // cast wraps it modulo 2^32, and because the factor is odd, different k still give different
    // members.
    AgreesWithStdSet<ZvIntegerSet, int32_t>([](int64_t k) { return static_cast<int32_t>(k * 86371); });
}

TEST(ZvDoubleSet, AgreesWithStdSet) {
    // The half keeps the values away from 0, even for k = 0.
    AgreesWithStdSet<ZvDoubleSet, double>([](int64_t k) { return k * 1000.0 + 0.5; });
}

TEST(ZvDoubleSet, ZeroNaNAndCopies) {
    ZvDoubleSet set;
    EXPECT_FALSE(set.Contains(0.0));
    EXPECT_TRUE(set.Add(-0.0));
    EXPECT_FALSE(set.Add(0.0));  // 0 and -0 are one member
    EXPECT_TRUE(set.Contains(0.0));
    EXPECT_TRUE(set.Add(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(set.Add(std::bit_cast<double>(uint64_t{0x7FF0000000000001})));  // every NaN is one
    EXPECT_TRUE(set.Contains(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(set.Add(1e300));
    EXPECT_TRUE(set.Add(-1e-300));
    EXPECT_TRUE(set.Add(std::numeric_limits<double>::infinity()));
    // The members are zero, NaN, 1e300, -1e-300 and infinity; the refused Adds must not have been
    // counted.
    EXPECT_EQ(set.Count(), 5);
    EXPECT_FALSE(set.Contains(1e299));

    ZvDoubleSet copy = set;
    copy.Add(2.5);
    EXPECT_FALSE(set.Contains(2.5));
    EXPECT_EQ(set.Count(), 5);

    // Zero must be forgotten along with the others, while the copy made earlier keeps its members.
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Contains(0.0));
    EXPECT_TRUE(copy.Contains(1e300));
}

}  // namespace
}  // namespace kiv
