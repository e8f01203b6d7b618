// The order of rows by the host's value getter: keys asked once per row, numbers before lengths
// before NULLs before texts, the direction of each item, hidden rows without keys, rows with fewer
// keys, ties by row id, and cancellation.
#include "kivnet/rowsets/sort/ProviderComparer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SortTestSupport.h"
#include "kivnet/rowsets/sort/SortAlgorithm.h"
#include "kivnet/rowsets/sort/SortCollator.h"

namespace kivnet {
namespace {

using Ids = std::vector<double>;
using Value = kivtest::ValueGetterDouble::Value;

using kivtest::Items;

// The getter is shared by the comparers a test builds, so its counters add up over several calls
// of Order. Googletest builds a new fixture for each test, so they start afresh there.
class ProviderComparerTest : public ::testing::Test {
protected:
    ProviderComparerTest() : collator("ru_RU") {}

    // Each call builds a new comparer and new items, so keys computed in one call can't serve the
    // next, even if the getter's values changed in between. Ids listed in hidden become items with
    // no_keys set.
    Ids Order(const CachedCursor::GetterSort& sort, const Ids& ids, NullSortOrder order = DefaultNullSortOrder(),
              const std::vector<double>& hidden = {}) {
        ProviderComparer comparer(sort, &getter, order, nullptr, collator);
        // Sized once and not grown afterwards: the sort works on pointers into this vector, and a
        // reallocation would leave them dangling.
        std::vector<ProviderSortItem> items(ids.size());
        std::vector<ProviderSortItem*> order_;
        for (size_t i = 0; i < ids.size(); ++i) {
            items[i].row_id = ids[i];
            items[i].no_keys = std::find(hidden.begin(), hidden.end(), ids[i]) != hidden.end();
            order_.push_back(&items[i]);
        }
        LocalQuickSort(
            order_.data(), int32_t(order_.size()),
            [&comparer](ProviderSortItem* a, ProviderSortItem* b) { return comparer.Less(*a, *b); }, [](int32_t) {});
        Ids sorted;
        for (ProviderSortItem* item : order_) sorted.push_back(item->row_id);
        return sorted;
    }

    kivtest::ValueGetterDouble getter;
    SortCollator collator;
};

TEST_F(ProviderComparerTest, KeysAreAskedOncePerRowAndItem) {
    // The first key is id % 4, so 4, 8, 12, 16 and 20 share the smallest value, 0. The second key
    // is the same text everywhere, which leaves those five to the row ids.
    for (double id = 1; id <= 20; ++id) {
        getter.values[{id, 1}] = Value{double(int(id) % 4)};
        getter.values[{id, 2}] = Value{0, u"x"};
    }
    Ids ids;
    for (double id = 20; id >= 1; --id) ids.push_back(id);
    const Ids sorted = Order(Items({{1, true}, {2, true}}), ids);
    // 20 rows times 2 items. The sort compares a row more than once, so a comparer that asked
    // again on each comparison would exceed 40.
    EXPECT_EQ(getter.valueCalls, 40);
    EXPECT_EQ(getter.lengthQuestions, 2) << "once per item";
    ASSERT_EQ(sorted.size(), 20u);
    EXPECT_EQ((Ids{sorted[0], sorted[1], sorted[2], sorted[3], sorted[4]}), (Ids{4, 8, 12, 16, 20}));
}

TEST_F(ProviderComparerTest, NumbersThenLengthsThenNullsThenTextsDecide) {
    // The same pair of texts is tried under kind 2 and kind 1 below: by length "яя" comes before
    // "ааа", by collation after it.
    getter.lengthFirstKinds = {2};
    const struct {
        const char* what;
        Value a;
        Value b;
        int32_t kind;
        bool aFirst;
    } cases[] = {
        {"smaller number", {1, u"я"}, {2, u"а"}, 1, true},
        {"greater number", {3, u"а"}, {2, u"я"}, 1, false},
        {"texts by collation", {0, u"ёж"}, {0, u"Еж"}, 1, false},
        {"texts by collation, equal numbers", {5, u"еж"}, {5, u"Еж"}, 1, true},
        {"shorter text when length first", {0, u"яя"}, {0, u"ааа"}, 2, true},
        {"no length test otherwise", {0, u"яя"}, {0, u"ааа"}, 1, false},
        {"NULL is the largest in mode 0", {0, u"", true}, {0, u"а"}, 1, false},
        {"NULL against NULL: the row ids", {0, u"", true}, {0, u"", true}, 1, true},
        {"equal keys: the row ids", {4, u"б"}, {4, u"б"}, 1, true},
    };
    // Row 1 gets a and row 2 gets b, under the kind of the case. The ids go in as 2, 1, so a tie
    // gives 1, 2 only if the row ids really decide.
    for (const auto& c : cases) {
        getter.values.clear();
        getter.values[{1, c.kind}] = c.a;
        getter.values[{2, c.kind}] = c.b;
        const Ids expected = c.aFirst ? Ids{1, 2} : Ids{2, 1};
        EXPECT_EQ(Order(Items({{c.kind, true}}), {2, 1}, NullSortOrder{0, nullptr}), expected) << c.what;
        // Descending reverses every decision but the tie by row id.
        const bool tie = std::string(c.what).find("row ids") != std::string::npos;
        // A tie is recognised by the words "row ids" in the name of the case. A new tie case needs
        // them too, or the descending check will expect the swapped order.
        const Ids reversed = tie ? Ids{1, 2} : Ids{expected[1], expected[0]};
        EXPECT_EQ(Order(Items({{c.kind, false}}), {2, 1}, NullSortOrder{0, nullptr}), reversed) << c.what << " desc";
    }
}

TEST_F(ProviderComparerTest, NullTextsFollowTheMode) {
    getter.values[{1, 1}] = Value{0, u"б"};
    getter.values[{2, 1}] = Value{0, u"", true};
    getter.values[{3, 1}] = Value{0, u"а"};
    // Without the NULL the texts give 3, 1. Row 2 then goes last or first: mode 0 treats NULL as
    // the largest value, mode 1 as the smallest, and mode 2 keeps it last in both directions.
    const struct {
        int32_t mode;
        bool ascending;
        Ids expected;
    } cases[] = {
        {0, true, {3, 1, 2}},  {0, false, {2, 1, 3}}, {1, true, {2, 3, 1}},
        {1, false, {1, 3, 2}}, {2, true, {3, 1, 2}},  {2, false, {1, 3, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Order(Items({{1, c.ascending}}), {1, 2, 3}, NullSortOrder{c.mode, nullptr}), c.expected)
            << c.mode << c.ascending;
}

TEST_F(ProviderComparerTest, HiddenRowsHaveNullKeysAndAreNeverAsked) {
    getter.values[{1, 1}] = Value{7, u"в"};
    getter.values[{2, 1}] = Value{1, u"а"};
    getter.values[{3, 1}] = Value{9, u"б"};
    EXPECT_EQ(Order(Items({{1, true}}), {1, 2, 3}, NullSortOrder{0, nullptr}, {2}), (Ids{2, 1, 3}))
        << "value 0 comes before 7 and 9";
    // The number stored for row 2 is 1, which would put it first as well, so the order alone can't
    // show that the getter was left out; this check does.
    EXPECT_EQ(getter.asked.count(2), 0u);
}

TEST_F(ProviderComparerTest, ARowWithFewerKeysIsDecidedByTheRowIds) {
    // Both items are marked computed by hand, a without keys and b with one. The comparison finds
    // no pair of keys for the item, so ids 9 and 3 decide and b comes first.
    ProviderComparer comparer(Items({{1, true}}), &getter, DefaultNullSortOrder(), nullptr, collator);
    ProviderSortItem a;
    a.row_id = 9;
    a.computed = true;
    ProviderSortItem b;
    b.row_id = 3;
    b.computed = true;
    b.keys.push_back(ProviderKey{u"а", 1, false, true, false});
    EXPECT_FALSE(comparer.Less(a, b));
    EXPECT_TRUE(comparer.Less(b, a));
    EXPECT_EQ(getter.valueCalls, 0) << "computed items are not asked again";
}

TEST_F(ProviderComparerTest, ACancelledTaskEndsTheComparison) {
    kivtest::NotifyWindowDouble window;
    // With 0 the very first question to the task cancels, so the first Less throws.
    window.task.cancelAfter = 0;
    SortTask task(&window);
    ProviderComparer comparer(Items({{1, true}}), &getter, DefaultNullSortOrder(), &task, collator);
    ProviderSortItem a;
    ProviderSortItem b;
    EXPECT_THROW(comparer.Less(a, b), CancelSort);
}

}  // namespace
}  // namespace kivnet
