// The local sorts' quicksort: the order it leaves for inputs of every shape and size, insertion for
// ranges of at most 7 elements (told by the number of comparisons), and the progress it reports.
#include "kivnet/rowsets/sort/SortAlgorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kivnet {
namespace {

std::vector<int> Shaped(const std::string& shape, int n) {
    std::vector<int> v(static_cast<size_t>(n));
    std::mt19937 random(uint32_t(n) * 7919u + 1u);
    for (int i = 0; i < n; ++i) {
        if (shape == "sorted") v[size_t(i)] = i;
        if (shape == "reversed") v[size_t(i)] = n - i;
        if (shape == "equal") v[size_t(i)] = 4;
        if (shape == "few values") v[size_t(i)] = int(random() % 3);
        if (shape == "random") v[size_t(i)] = int(random() % 1000);
        if (shape == "organ pipe") v[size_t(i)] = std::min(i, n - i);
    }
    return v;
}

TEST(LocalQuickSort, LeavesEveryShapeAndSizeInOrder) {
    for (const std::string shape : {"sorted", "reversed", "equal", "few values", "random", "organ pipe"}) {
        for (int n : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 100, 1000}) {
            std::vector<int> v = Shaped(shape, n);
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            std::vector<int> positions;
            LocalQuickSort(
                v.data(), n, [](int a, int b) { return a < b; }, [&positions](int32_t p) { positions.push_back(p); });
            EXPECT_EQ(v, expected) << shape << " " << n;
            for (int p : positions) EXPECT_TRUE(p >= 0 && p <= n) << shape << " " << n << ": position " << p;
            if (n >= 2) {
                ASSERT_FALSE(positions.empty()) << shape << " " << n;
                EXPECT_EQ(positions.back(), n) << "the last range ends at the end: " << shape << " " << n;
            }
        }
    }
}

TEST(LocalQuickSort, RangesOfAtMostSevenAreSortedByInsertion) {
    // In order, insertion compares each element once with its left neighbour; a partition step
    // compares at least every element with the pivot and then sorts the parts.
    const struct {
        int n;
        bool insertion;
    } cases[] = {{2, true}, {7, true}, {8, false}, {12, false}};
    for (const auto& c : cases) {
        std::vector<int> v = Shaped("sorted", c.n);
        int comparisons = 0;
        LocalQuickSort(
            v.data(), c.n, [&comparisons](int a, int b) { return ++comparisons, a < b; }, [](int32_t) {});
        if (c.insertion)
            EXPECT_EQ(comparisons, c.n - 1) << c.n;
        else
            EXPECT_GT(comparisons, c.n - 1) << c.n;
    }
}

TEST(LocalQuickSort, TheMiddleElementIsThePivot) {
    // Nine elements: the pivot is the one at (9 - 1) / 2. The comparer records what it meets as
    // the second argument first: the first partition's pivot.
    std::vector<int> v = {5, 1, 8, 3, 42, 7, 2, 6, 4};
    std::vector<int> seconds;
    LocalQuickSort(
        v.data(), int32_t(v.size()), [&seconds](int a, int b) { return seconds.push_back(b), a < b; }, [](int32_t) {});
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(seconds.front(), 42);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST(LocalQuickSort, AComparerThatFindsEverythingEqualEndsAndKeepsTheElements) {
    std::vector<int> v = Shaped("random", 200);
    std::vector<int> before = v;
    LocalQuickSort(
        v.data(), int32_t(v.size()), [](int, int) { return false; }, [](int32_t) {});
    std::sort(v.begin(), v.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(v, before);
}

}  // namespace
}  // namespace kivnet
