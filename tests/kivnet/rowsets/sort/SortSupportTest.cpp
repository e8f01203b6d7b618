// What both local-sort comparers share: the NULL rule of each mode, the default text order, the
// task's texts and cancellation, and the memory test at and past its limit with a fake total.
#include "kivnet/rowsets/sort/SortSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../CountingMemoryManager.h"
#include "SortTestSupport.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/core/CodePages.h"

namespace kivnet {
namespace {

TEST(CompareNulls, EachModePlacesTheNullAsItSays) {
    // Negative: the first value (a) comes first.
    const struct {
        int32_t mode;
        bool ascending;
        int nullFirst;  // a NULL, b a value
    } cases[] = {
        {0, true, 1},  {0, false, -1},  // the largest value: last ascending, first descending
        {1, true, -1}, {1, false, 1},   // the smallest value
        {2, true, 1},  {2, false, 1},   // last in both directions
        {7, true, 1},  {7, false, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareNulls(c.mode, true, false, c.ascending), c.nullFirst) << c.mode << c.ascending;
        EXPECT_EQ(CompareNulls(c.mode, false, true, c.ascending), -c.nullFirst) << c.mode << c.ascending;
        EXPECT_EQ(CompareNulls(c.mode, true, true, c.ascending), 0) << c.mode << c.ascending;
        EXPECT_EQ(CompareNulls(c.mode, false, false, c.ascending), 0) << c.mode << c.ascending;
    }
}

TEST(NullSortOrder, TheDefaultIsModeTwoWithTheByteWeightOrder) {
    const NullSortOrder order = DefaultNullSortOrder();
    EXPECT_EQ(order.mode, 2);
    EXPECT_EQ(order.compare_text, &adt::CompareTextCaseless);
    // А (0xC0) and а (0xE0) weigh the same; A and a do not.
    EXPECT_EQ(CompareTexts(order, "\xC0", "\xE0"), 0);
    EXPECT_LT(CompareTexts(order, "A", "a"), 0);
    EXPECT_EQ(CompareTexts(NullSortOrder{}, "\xC0", "\xE0"), 0) << "no comparer: the byte-weight order";
    const NullSortOrder wordSort{0, &adt::CompareTextByWeight};
    EXPECT_LT(CompareTexts(wordSort, "Z", "0"), 0) << "letters before digits";
}

TEST(SortTask, TellsTheWindowItsTextsAndActivatesCancellable) {
    kivtest::NotifyWindowDouble window;
    {
        SortTask task(&window);
        ASSERT_TRUE(task);
        task.SetRange(12);
        task.SetPosition(5);
        EXPECT_NO_THROW(task.CheckCancelled());
        EXPECT_EQ(window.task.refs, 1u);
    }
    const std::vector<std::string> expected = {"Caption Сортировка записей источника", "Text локальная сортировка",
                                               "Activate 10", "Range 0 12"};
    EXPECT_EQ(window.task.calls, expected);
    EXPECT_EQ(window.task.positions, std::vector<int32_t>{5});
    EXPECT_EQ(window.task.refs, 0u) << "released with the holder";
}

TEST(SortTask, ThrowsCancelSortOnceTheUserCancelled) {
    kivtest::NotifyWindowDouble window;
    window.task.cancelAfter = 2;
    SortTask task(&window);
    EXPECT_NO_THROW(task.CheckCancelled());
    EXPECT_NO_THROW(task.CheckCancelled());
    EXPECT_THROW(task.CheckCancelled(), CancelSort);
}

TEST(SortTask, WithoutAWindowNothingIsShownOrCancelled) {
    SortTask task(nullptr);
    EXPECT_FALSE(task);
    task.SetRange(3);
    EXPECT_NO_THROW(task.CheckCancelled());
}

using SortMemory = kivtest::HostHeapTest;

TEST_F(SortMemory, IsTestedAtEachTenThousandthRowAgainstTheLimit) {
    const struct {
        int32_t total;
        uint32_t collected;
        bool fails;
    } cases[] = {
        {1572864000, 10000, false},  // at the limit
        {1572864001, 10000, true},   // one past it
        {1572864001, 9999, false},   // between two tests
        {1572864001, 20000, true},  {1572864001, 0, false}, {2147483647, 30000, true},
    };
    for (const auto& c : cases) {
        host.SetAllocatedTotal(c.total);
        if (!c.fails) {
            EXPECT_NO_THROW(TestSortMemory(c.collected)) << c.total << " " << c.collected;
            continue;
        }
        try {
            TestSortMemory(c.collected);
            ADD_FAILURE() << c.total << " " << c.collected << ": no failure";
        } catch (const adt::Exception& e) {
            EXPECT_STREQ(e.what(), "Недостаточно памяти для сортировки источника");
        }
    }
}

}  // namespace
}  // namespace kivnet
