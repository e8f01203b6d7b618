/*
 * Checks the growable arrays of fixed-size items and the lists built on them: integers, floats,
 * currency, object pointers, strings and blobs. Most tests are tables of cases that fill a fresh
 * list, apply one operation and compare the whole content. They pin down details that callers
 * could depend on: block sizes, inclusive ranges, zeroed new slots, the order of equal items after
 * sorting, and which of several equal items a search returns. A change of algorithm that still
 * sorts or finds correctly can therefore fail here. The last tests cover the free comparison
 * routines and the conversion between bit sets and number lists.
 */
#include "rtl/tools/collections/Arrays.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace kiv {
namespace {

// The vector is sized beforehand because CopyToVector fills the elements that exist and doesn't
// enlarge the vector.
std::vector<int32_t> Items(const TIntegerList& list) {
    std::vector<int32_t> v(static_cast<std::size_t>(list.Count()));
    list.CopyToVector(v);
    return v;
}

// Returns the list it was given, so a call can be used inside a larger expression.
TIntegerList& Fill(TIntegerList& list, std::vector<int32_t> values) {
    list.AssignVector(values);
    return list;
}

TEST(TArray, GrowthFollowsTwiceCountPlusEight) {
    struct Case {
        int adds;
        int allocCount;
    };
    // The block grows only when it is full, to twice the old count plus 8: 0 gives 8, 8 gives 24,
    // 24 gives 56, 56 gives 120 and 120 gives 248. The cases sit on both sides of these steps.
    const Case cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 24}, {24, 24}, {25, 56}, {56, 56}, {57, 120}, {121, 248}};
    for (const Case& c : cases) {
        TIntegerList list;
        // Added one at a time, since a jump past the growth step would allocate just what it
        // needs.
        for (int i = 0; i < c.adds; ++i) list.Add(i);
        EXPECT_EQ(list.Count(), c.adds);
        EXPECT_EQ(list.AllocCount(), c.allocCount) << c.adds << " adds";
    }
}

TEST(TArray, SetCountAndAllocCount) {
    TIntegerList list;
    // From an empty list the growth step is 2 x 0 + 8 = 8, which covers three items, so 8 slots
    // are allocated.
    list.SetCount(3);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(list.AllocCount(), 8);

    // The count is 3, so the usual step would reach only 14.
    list.SetCount(100);  // more than 2 x Count + 8: exactly what is needed
    EXPECT_EQ(list.AllocCount(), 100);
    list.SetCount(2);  // shrinking keeps the block
    EXPECT_EQ(list.AllocCount(), 100);
    list.SetAllocCount(50);  // never shrinks
    EXPECT_EQ(list.AllocCount(), 100);

    // Unlike a shrinking SetCount, Clear gives the block back, and the address becomes null.
    list.Clear();
    EXPECT_EQ(list.AllocCount(), 0);
    EXPECT_EQ(list.ArrayAddress(), nullptr);
    EXPECT_TRUE(list.IsEmpty());

    // Grown slots come back zeroed even when the block held values before.
    Fill(list, {7, 8, 9});
    // The 8 and 9 are still in the kept block after this; without zeroing, the next call would
    // bring them back.
    list.SetCount(1);
    list.SetCount(3);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{7, 0, 0}));
}

TEST(TArray, InsertDeleteAndRanges) {
    struct Case {
        const char* name;
        void (*op)(TIntegerList&);
        std::vector<int32_t> expected;
    };
    // Range bounds are inclusive: DeleteRange(1, 3) removes the three items 1, 2 and 3, and
    // InsertRange(2, 4) opens three zeroed slots that end up at 2, 3 and 4. A last index one below
    // the first means an empty range and changes nothing. Insert accepts Count itself, which
    // appends.
    const Case cases[] = {
        {"Delete first", [](TIntegerList& l) { l.Delete(0); }, {2, 3, 4, 5}},
        {"Delete last", [](TIntegerList& l) { l.Delete(4); }, {1, 2, 3, 4}},
        {"DeleteRange middle", [](TIntegerList& l) { l.DeleteRange(1, 3); }, {1, 5}},
        {"DeleteRange empty", [](TIntegerList& l) { l.DeleteRange(3, 2); }, {1, 2, 3, 4, 5}},
        {"Insert front", [](TIntegerList& l) { l.Insert(0); }, {0, 1, 2, 3, 4, 5}},
        {"Insert at Count appends", [](TIntegerList& l) { l.Insert(5); }, {1, 2, 3, 4, 5, 0}},
        {"InsertRange", [](TIntegerList& l) { l.InsertRange(2, 4); }, {1, 2, 0, 0, 0, 3, 4, 5}},
        {"Swap", [](TIntegerList& l) { l.Swap(0, 4); }, {5, 2, 3, 4, 1}},
        {"Swap same", [](TIntegerList& l) { l.Swap(2, 2); }, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        TIntegerList list;
        Fill(list, {1, 2, 3, 4, 5});
        c.op(list);
        EXPECT_EQ(Items(list), c.expected) << c.name;
    }
}

TEST(TArray, MoveShiftsTheItemsBetween) {
    struct Case {
        // The destination comes first, as in the calls of Move. For {2, 5} the item 6 goes to slot
        // 2 and 3, 4, 5 shift up; for {5, 2} the item 3 goes to the end and 4, 5, 6 shift down.
        int to, from;
        std::vector<int32_t> expected;
    };
    // a b c d e f as 1..6
    const Case cases[] = {{2, 5, {1, 2, 6, 3, 4, 5}},
                          {5, 2, {1, 2, 4, 5, 6, 3}},
                          {0, 5, {6, 1, 2, 3, 4, 5}},
                          {5, 0, {2, 3, 4, 5, 6, 1}},
                          {3, 3, {1, 2, 3, 4, 5, 6}}};
    for (const Case& c : cases) {
        TIntegerList list;
        Fill(list, {1, 2, 3, 4, 5, 6});
        list.Move(c.to, c.from);
        EXPECT_EQ(Items(list), c.expected) << "Move(" << c.to << ", " << c.from << ")";
    }
}

TEST(TArray, LargeItemsMoveThroughTheSpareSlot) {
    constexpr int kSize = 2000;
    TArray array(kSize);
    // Eight items fill the first block of eight slots exactly, so no slot is spare when the move
    // starts.
    array.SetCount(8);
    ASSERT_EQ(array.AllocCount(), 8);
    // Each item is filled with one letter throughout, from a to h, so a partly copied item shows
    // up as a difference between its first and last byte.
    for (int i = 0; i < 8; ++i) std::memset(static_cast<uint8_t*>(array.ArrayAddress()) + i * kSize, 'a' + i, kSize);

    array.Move(0, 7);  // needs a ninth slot: the block grows to exactly Count + 1
    EXPECT_EQ(array.AllocCount(), 9);
    // The move turned abcdefgh into habcdefg; exchanging slots 1 and 7 then gives hgbcdefa.
    array.Swap(1, 7);
    std::string order;
    for (int i = 0; i < 8; ++i) {
        const uint8_t* item = static_cast<const uint8_t*>(array.ArrayAddress()) + i * kSize;
        order += static_cast<char>(item[0]);
        EXPECT_EQ(item[kSize - 1], item[0]);
    }
    EXPECT_EQ(order, "hgbcdefa");
}

TEST(TArray, MisuseIsAnAssertion) {
    TIntegerList list;
    // With three items the last valid index is 2, so 3 is the nearest bad index for reading,
    // writing, deleting and moving. Insert still allows 3, which is why it is tried with 4.
    Fill(list, {1, 2, 3});
    EXPECT_THROW(list.GetItem(3), EAssertionFailed);
    EXPECT_THROW(list.GetItem(-1), EAssertionFailed);
    EXPECT_THROW(list.SetItem(3, 0), EAssertionFailed);
    EXPECT_THROW(list.Delete(3), EAssertionFailed);
    EXPECT_THROW(list.Insert(4), EAssertionFailed);
    EXPECT_THROW(list.Move(0, 3), EAssertionFailed);
    EXPECT_THROW(list.Swap(-1, 0), EAssertionFailed);
    EXPECT_THROW(list.DeleteRange(1, 3), EAssertionFailed);
    // The last bound is inclusive, so 0 to 3 would take in a fourth item that isn't there.
    EXPECT_THROW(list.SortRange([](const void*, const void*, void*) { return 0; }, nullptr, 0, 3), EAssertionFailed);
    // The refused calls have changed nothing: the check comes before any item is touched.
    EXPECT_EQ(Items(list), (std::vector<int32_t>{1, 2, 3}));

    TFloatList floats;
    EXPECT_THROW(list.Assign(floats), EAssertionFailed);  // other item size
    TIntegerList ints;
    TStringSet strings;
    // A string set holds counted strings, so raw integers must not get into its slots.
    EXPECT_THROW(strings.AddArray(ints), EAssertionFailed);
    EXPECT_TRUE(strings.IsEmpty());
}

// Items are key * 100 + payload; the comparison sees the key only.
int CompareKeys(const void* a, const void* b, void* calls) {
    // The context pointer must point to an int; each comparison adds one to it.
    ++*static_cast<int*>(calls);
    // The division drops the payload: 303 and 306 both give key 3, and 9 gives key 0.
    int ka = *static_cast<const int32_t*>(a) / 100;
    int kb = *static_cast<const int32_t*>(b) / 100;
    // Yields 1, 0 or -1 without a subtraction, which could overflow for distant values.
    return (ka > kb) - (ka < kb);
}

// The sort isn't stable, and the exact order of items with equal keys is fixed here. In the last
// case the items of key 1 go in as 101, 104, 107, 111 and come out as 107, 104, 101, 111, neither
// kept nor reversed.
TEST(TArray, SortOrderOfEqualItems) {
    struct Case {
        std::vector<int32_t> items;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{5}, {5}},
        // 8 items: insertion alone, each item moving in front of the equal ones.
        {{0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}},
        // 9 items: partitioned around slot 4 first.
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 4, 0, 1, 2, 3}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}},
        {{300, 101, 202, 303, 104, 205, 306, 107, 208, 9, 310, 111},
         {9, 107, 104, 101, 111, 208, 202, 205, 300, 310, 303, 306}},
    };
    for (const Case& c : cases) {
        TIntegerList list;
        Fill(list, c.items);
        int calls = 0;
        list.SortItems(CompareKeys, &calls);
        EXPECT_EQ(Items(list), c.expected);
        // With no or one item there is nothing to compare, so the callback must not run.
        if (c.items.size() < 2) {
            EXPECT_EQ(calls, 0);
        }
    }
}

TEST(TArray, SortsLargeRandomArrays) {
    // A fixed seed gives the same 5000 numbers in each run, so a failure can be repeated.
    std::mt19937 random(7);
    TIntegerList list;
    for (int i = 0; i < 5000; ++i) list.Add(static_cast<int32_t>(random() % 100000));
    int calls = 0;
    list.SortItems(
        [](const void* a, const void* b, void* n) {
            ++*static_cast<int*>(n);
            int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
            return (x > y) - (x < y);
        },
        &calls);
    std::vector<int32_t> v = Items(list);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(v.size(), 5000u);

    // A sub-range leaves the rest alone.
    TIntegerList part;
    Fill(part, {9, 8, 7, 6, 5, 4, 3, 2, 1});
    // Bounds 2 and 6 are inclusive: the five items 7, 6, 5, 4, 3 are sorted and the two on either
    // side stay. The subtraction in the comparison is good enough for such small values.
    part.SortRange([](const void* a, const void* b, void*) { return *(const int32_t*)a - *(const int32_t*)b; }, nullptr,
                   2, 6);
    EXPECT_EQ(Items(part), (std::vector<int32_t>{9, 8, 3, 4, 5, 6, 7, 2, 1}));
}

TEST(TArray, FindInSortedBisectsThenScans) {
    TIntegerList list;
    Fill(list, {1, 1, 2, 2, 2, 2, 2, 3, 5, 5, 7, 9});
    auto compare = [](const void* a, const void* b, void*) {
        int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
        return (x > y) - (x < y);
    };
    struct Case {
        int32_t sought;
        int index;
    };
    // The index of a repeated value needn't be its first: 2 fills slots 2 to 6, but the middle of
    // 0 to 11 is slot 5, which matches at once. For 1 the search goes on in slots 0 to 4, short
    // enough to scan, and finds slot 0. A value that is absent gives -1, whether it lies below,
    // between or above the items.
    const Case cases[] = {{0, -1}, {1, 0}, {2, 5}, {3, 7}, {4, -1}, {5, 8}, {7, 10}, {8, -1}, {9, 11}, {10, -1}};
    for (const Case& c : cases) EXPECT_EQ(list.FindInSorted(&c.sought, compare, nullptr), c.index) << c.sought;

    // Among equal items: a run of at most 5 is scanned from its start, a longer one bisected.
    const std::pair<int, int> runs[] = {{5, 0}, {6, 2}, {7, 3}, {12, 5}};
    // With six equal items the middle of 0 to 5 is slot 2, with seven it is 3 and with twelve it
    // is 5; five items are scanned and give 0.
    for (auto [length, index] : runs) {
        TIntegerList same;
        same.AssignVector(std::vector<int32_t>(static_cast<std::size_t>(length), 2));
        int32_t two = 2;
        EXPECT_EQ(same.FindInSorted(&two, compare, nullptr), index) << length;
    }

    TIntegerList empty;
    int calls = 0;
    int32_t any = 1;
    // An empty list answers -1 without calling the comparison.
    EXPECT_EQ(empty.FindInSorted(&any, CompareKeys, &calls), -1);
    EXPECT_EQ(calls, 0);
}

TEST(TArray, EqualsAndAssign) {
    TCurrencyList currency;
    TFloatList floats;
    // Stores the bit pattern of the double 1.5 as an integer, so both lists hold the same eight
    // bytes.
    currency.Add(std::bit_cast<int64_t>(1.5));
    floats.Add(1.5);
    EXPECT_TRUE(currency.Equals(floats));  // other classes, same bytes
    floats.Add(2);
    EXPECT_FALSE(currency.Equals(floats));

    TIntegerList ints;
    Fill(ints, {1, 2});
    TCurrencyList wide;
    // On a little-endian machine these eight bytes equal those of the two integers 1 and 2, so
    // comparing memory alone would call the lists equal.
    wide.Add(int64_t{1} | (int64_t{2} << 32));
    EXPECT_FALSE(ints.Equals(wide));  // other item size

    TFloatList copy;
    // A value that Assign has to drop, which shows that it replaces the content and doesn't
    // append.
    copy.Add(99);
    copy.Assign(floats);
    EXPECT_EQ(copy.ToDoubleDynArray(), (std::vector<double>{1.5, 2}));
    EXPECT_TRUE(copy.Equals(floats));
}

TEST(TIntegerList, ListOperations) {
    TIntegerList list;
    Fill(list, {4, 5});
    TIntegerList more;
    Fill(more, {5, 6, 6, 4, 7});
    // Each value is looked up in the list as it grows: 5 and 4 are already there, the first 6 is
    // added, the second 6 finds it, and 7 is added.
    list.AddUnique(more);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(list.IndexOf(6), 2);
    EXPECT_EQ(list.IndexOf(8), -1);
    EXPECT_TRUE(list.Find(7));
    EXPECT_FALSE(list.Find(0));
}

TEST(TIntegerList, CopyToVector) {
    struct Case {
        std::vector<int32_t> items;
        std::size_t vectorSize;
        std::vector<int32_t> expected;
    };
    // If there is room, one 0 is written after the last item and the elements beyond it are left
    // alone. A vector that is full or too small gets as many items as fit and no 0, and an empty
    // one gets nothing.
    const Case cases[] = {
        {{1, 2, 3}, 5, {1, 2, 3, 0, -1}},  // the fifth element keeps its value
        {{1, 2, 3}, 3, {1, 2, 3}},        {{1, 2, 3, 4, 5}, 3, {1, 2, 3}}, {{}, 2, {0, -1}}, {{1}, 0, {}},
    };
    for (const Case& c : cases) {
        TIntegerList list;
        Fill(list, c.items);
        std::vector<int32_t> vector(c.vectorSize, -1);
        list.CopyToVector(vector);
        EXPECT_EQ(vector, c.expected);
    }
}

TEST(TFloatList, NumericComparisonAndInsert) {
    TFloatList list;
    list.Add(0.0);
    list.Add(2.5);
    list.Insert(1, 1.25);
    EXPECT_EQ(list.ToDoubleDynArray(), (std::vector<double>{0, 1.25, 2.5}));
    // Found by numeric comparison: -0.0 equals 0.0 although their bytes differ. Equals, by
    // contrast, goes by the bytes.
    EXPECT_EQ(list.IndexOf(-0.0), 0);
    EXPECT_EQ(list.IndexOf(2.5), 2);
    EXPECT_EQ(list.IndexOf(3), -1);
}

// Adds one to the caller's counter when destroyed; the counter must outlive the object.
struct Tracked {
    explicit Tracked(int* freed) : freed(freed) {}
    ~Tracked() { ++*freed; }
    int* freed;
};

TEST(TObjectList, DeleteItemsDecidesWhoFrees) {
    int freed = 0;
    std::vector<std::unique_ptr<Tracked>> kept;
    {
        TObjectList<Tracked> list;
        for (int i = 0; i < 3; ++i) {
            kept.push_back(std::make_unique<Tracked>(&freed));
            // The list gets a plain pointer while kept stays the owner. DeleteItems is off by
            // default, so neither Delete, Clear nor the end of the list may free anything.
            list.Add(kept.back().get());
        }
        EXPECT_EQ(list.IndexOf(kept[1].get()), 1);
        list.Delete(0);
        list.Clear();
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 0);
    // Frees the three objects and raises the counter, hence the reset for the second half.
    kept.clear();
    freed = 0;

    {
        TObjectList<Tracked> list;
        // From here on the list owns its items, so they must come from new and have no other
        // owner.
        list.DeleteItems = true;
        for (int i = 0; i < 4; ++i) list.Add(new Tracked(&freed));
        list.Delete(1);
        EXPECT_EQ(freed, 1);
        // Three items are left after the Delete; cutting the count to 2 frees the one cut off, and
        // the remaining two go with the list.
        list.SetCount(2);
        EXPECT_EQ(freed, 2);
        EXPECT_THROW(list.GetItem(2), EAssertionFailed);
    }
    EXPECT_EQ(freed, 4);  // the destruction frees the rest
}

TEST(TStringSet, StringsAreCountedAndCompared) {
    TStringSet set;
    set.Add("Alpha");
    set.Add("Alpha");  // no test for duplicates
    set.Add("Привет");
    EXPECT_EQ(set.Count(), 3);
    EXPECT_EQ(set.IndexOf("Alpha"), 0);
    EXPECT_EQ(set.IndexOf("alpha"), -1);
    EXPECT_TRUE(set.Contain("Привет"));

    struct Case {
        const char* value;
        bool contained;
    };
    // ContainText ignores case for ASCII letters only: ALPHA matches Alpha, but привет doesn't
    // match Привет. Part of a string is no match, and the empty string is found only once it has
    // been added.
    const Case cases[] = {{"ALPHA", true}, {"alpha", true},   {"Alph", false},
                          {"", false},     {"привет", false}, {"Привет", true}};
    for (const Case& c : cases) EXPECT_EQ(set.ContainText(c.value), c.contained) << c.value;
    set.Add("");
    EXPECT_TRUE(set.ContainText(""));

    TStringSet copy;
    copy.Add("dropped");
    copy.Assign(set);
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy[2], "Привет");
    EXPECT_TRUE(copy.Equals(set));  // the copies share the same strings
    // Replaces the string in this slot of the copy; the shared string itself isn't modified, so
    // the source keeps Alpha.
    copy.SetItem(0, "Beta");
    EXPECT_FALSE(copy.Equals(set));
    EXPECT_EQ(set[0], "Alpha");

    // Beta goes first, then the range removes Alpha and Привет, which leaves the empty string.
    copy.Delete(0);
    copy.DeleteRange(0, 1);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy[0], "");

    TAnsiStringSet bytes;
    EXPECT_THROW(bytes.AddArray(set), EAssertionFailed);
    // The length is given because the zero byte in the middle would otherwise end the string after
    // one byte.
    bytes.Add(std::string("\xC0\x00\xFF", 3));
    EXPECT_TRUE(bytes.Contain(std::string("\xC0\x00\xFF", 3)));
    TAnsiStringSet bytesCopy;
    bytesCopy.AddArray(bytes);
    EXPECT_EQ(bytesCopy[0].size(), 3u);

    TUnicodeStringList list;
    list.Add("x");
    TUnicodeStringList listCopy;
    listCopy.Assign(list);
    EXPECT_EQ(listCopy.IndexOf("x"), 0);
}

TEST(TStringSet, SortingMovesStringsWithoutCopies) {
    TStringSet set;
    const char* words[] = {"kiwi", "apple", "fig", "banana", "cherry", "date", "grape", "elder", "lime", "mango"};
    // Ten items are more than the eight that insertion alone handles, so the partitioning step
    // moves strings as well.
    for (const char* w : words) set.Add(std::string(w) + " with a text long enough to live on the heap");
    set.SortItems(
        [](const void* a, const void* b, void*) {
            // The callback receives the addresses of the slots, and a slot of this set is a
            // TCountedString, not a std::string.
            return static_cast<const TCountedString*>(a)->Str().compare(static_cast<const TCountedString*>(b)->Str());
        },
        nullptr);
    std::vector<std::string> sorted;
    for (int i = 0; i < set.Count(); ++i) sorted.push_back(set[i]);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(sorted.front().substr(0, 5), "apple");
}

TEST(TBlobSet, KeptInIdOrder) {
    TBlobSet set;
    // Added out of order on purpose: the set places each blob by its ID, so the indexes follow the
    // IDs 1, 3, 5.
    set.SetBlob(5, "five");
    set.SetBlob(1, "one");
    set.SetBlob(3, "three");
    set.SetBlob(3, "THREE");  // replaced in place
    ASSERT_EQ(set.Count(), 3);
    std::vector<int32_t> ids;
    for (int i = 0; i < set.Count(); ++i) ids.push_back(set.GetItem(i)->ID);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 5}));

    struct Case {
        int32_t id;
        bool found;
        const char* blob;
        int index;
    };
    const Case cases[] = {{1, true, "one", 0},  {2, false, "", -1}, {3, true, "THREE", 1},
                          {5, true, "five", 2}, {6, false, "", -1}, {0, false, "", -1}};
    for (const Case& c : cases) {
        // A leftover value shows that a failed lookup empties the output string and doesn't leave
        // it as it was.
        std::string blob = "stale";
        EXPECT_EQ(set.GetBlob(c.id, blob), c.found) << c.id;
        EXPECT_EQ(blob, c.blob);
        EXPECT_EQ(set.IndexOf(c.id), c.index);
    }

    TBlobSet copy;
    copy.Assign(set);
    EXPECT_TRUE(copy.Equals(set));
    // The copy must keep its blobs alive after the source has let go of them.
    set.Clear();
    std::string blob;
    EXPECT_TRUE(copy.GetBlob(5, blob));
    EXPECT_EQ(blob, "five");
    EXPECT_EQ(copy.GetItem(1)->Blob.Str(), "THREE");
}

TEST(Arrays, EqualityRoutines) {
    const int32_t a[] = {1, 2, 3};
    const int32_t b[] = {1, 2, 4};
    EXPECT_TRUE(IsIntArrayEqauls(a, a));
    EXPECT_FALSE(IsIntArrayEqauls(a, b));
    // A matching beginning isn't enough: the lengths 2 and 3 differ.
    EXPECT_FALSE(IsIntArrayEqauls(std::span(a, 2), a));
    EXPECT_TRUE(IsIntArrayEqauls({}, {}));
    const uint8_t x[] = {1, 2}, y[] = {1, 3};
    EXPECT_TRUE(IsByteArrayEqauls(x, x));
    EXPECT_FALSE(IsByteArrayEqauls(x, y));
    EXPECT_TRUE(MemoryEquals(x, y, 1));
    EXPECT_FALSE(MemoryEquals(x, y, 2));
    EXPECT_TRUE(MemoryEquals(nullptr, nullptr, 0));
    // A length of zero or less compares nothing and counts as equal, although the second bytes
    // differ.
    EXPECT_TRUE(MemoryEquals(x, y, -5));
}

TEST(Arrays, BitSets) {
    struct Case {
        std::vector<uint8_t> bits;
        std::vector<int32_t> values;
    };
    // Value n is bit n % 8 of byte n / 8, lowest bit first: 0x80 in byte 1 is 8 + 7 = 15, and 0x02
    // in byte 2 is 16 + 1 = 17. The cases convert both ways because their values ascend and their
    // last byte isn't zero.
    const Case cases[] = {
        {{}, {}}, {{0x05, 0x80}, {0, 2, 15}}, {{0x01}, {0}}, {{0x08, 0x01}, {3, 8}}, {{0x00, 0x00, 0x02}, {17}}};
    for (const Case& c : cases) {
        EXPECT_EQ(BitsToArray(c.bits), c.values);
        EXPECT_EQ(ArrayToBits(c.values), c.bits);
    }
    // Order and repeats don't matter; the largest value, 8, sets the length of two bytes.
    EXPECT_EQ(ArrayToBits(std::vector<int32_t>{8, 3, 8}), (std::vector<uint8_t>{0x08, 0x01}));
    // Zero bytes carry no values, so this input wouldn't come back from the reverse conversion.
    EXPECT_EQ(BitsToArray(std::vector<uint8_t>{0, 0}), (std::vector<int32_t>{}));
    EXPECT_THROW(ArrayToBits(std::vector<int32_t>{3, -1}), EAssertionFailed);
}

}  // namespace
}  // namespace kiv
