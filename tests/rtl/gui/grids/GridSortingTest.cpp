/*
 * Checks the free functions behind grid sorting and text search without building a grid: header
 * clicks that change a key list, the row sort driven by that list, whole-word matching and the
 * circular walk over cell positions. The sorting and search tests pass lambdas as comparator and
 * predicate, so they also see how the functions call back.
 */
#include "rtl/gui/grids/GridSorting.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(GridSorting, HeaderClicksCycleAndCtrlAppendsOrFlips) {
    // The list is carried from step to step, so an entry's expected keys are the next entry's
    // starting point; inserting or reordering steps changes the results after them.
    TSortKeys keys;
    struct Step {
        int column;
        bool ctrl;
        TSortKeys expected;
    };
    const Step steps[] = {
        {2, false, {{2, false}}},
        {2, false, {{2, true}}},
        {2, false, {}},
        {1, false, {{1, false}}},
        {3, true, {{1, false}, {3, false}}},
        {3, true, {{1, false}, {3, true}}},
        {1, true, {{1, true}, {3, true}}},
        {3, false, {}},  // a descending key clears them all
        {0, true, {{0, false}}},
    };
    int n = 0;
    for (const Step& s : steps) {
        ClickSortKey(keys, s.column, s.ctrl);
        EXPECT_EQ(keys, s.expected) << "step " << n++;
    }
    EXPECT_EQ(SortKeyPosition({{4, false}, {7, true}}, 7), 1);
    EXPECT_EQ(SortKeyPosition({{4, false}}, 7), -1);
}

TEST(GridSorting, KeysDecideInOrderAndDescendingNegates) {
    // Column 0: the tens, column 1: the units.
    std::vector<int32_t> rows{21, 12, 11, 22, 13};
    auto cmp = [](int32_t col, int32_t a, int32_t b, bool) {
        const int x = col == 0 ? a / 10 : a % 10, y = col == 0 ? b / 10 : b % 10;
        return x < y ? -1 : x > y ? 1 : 0;
    };
    // Tens ascending puts 13, 12, 11 before 22, 21; equal tens fall through to the units, which
    // run downwards.
    SortRowsByKeys(rows, {{0, false}, {1, true}}, cmp);
    EXPECT_EQ(rows, (std::vector<int32_t>{13, 12, 11, 22, 21}));
    SortRowsByKeys(rows, {{1, false}, {0, true}}, cmp);
    EXPECT_EQ(rows, (std::vector<int32_t>{21, 11, 22, 12, 13}));
    bool toldDescending = false;
    // This comparator compares upwards and just notes the direction it is told; the sorter itself
    // turns the result round for a descending key.
    SortRowsByKeys(rows, {{0, true}}, [&](int32_t, int32_t a, int32_t b, bool ascending) {
        toldDescending = !ascending;
        return a < b ? -1 : a > b ? 1 : 0;
    });
    EXPECT_TRUE(toldDescending);
    EXPECT_EQ(rows, (std::vector<int32_t>{22, 21, 13, 12, 11})) << "negated even when told the direction";
}

TEST(GridSorting, ContainsTextHonoursCaseAndWholeWords) {
    struct Case {
        const char* text;
        const char* sub;
        TFindOptions options;
        bool found;
    };
    const Case cases[] = {
        {"Таблица цен", "ЦЕН", 0, true},
        {"Таблица цен", "ЦЕН", frMatchCase, false},
        {"Таблица цен", "цен", frWholeWord, true},
        {"Таблица ценная", "цен", frWholeWord, false},
        {"ценная, цен.", "цен", frWholeWord, true},  // the second occurrence stands alone
        {"x1y", "1", frWholeWord, false},
        {"(1)", "1", frWholeWord, true},
        {"abc", "abcd", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsText(QString::fromUtf8(c.text), QString::fromUtf8(c.sub), c.options), c.found)
            << c.text << " / " << c.sub;
}

TEST(GridSorting, TheSearchWrapsAndStopsAtItsStart) {
    std::string visited;
    // Refusing each position forces the full circle; single digits let the visiting order be read
    // from one string.
    auto none = [&](int64_t p) {
        visited += std::to_string(p);
        return false;
    };
    EXPECT_EQ(FindInReadingOrder(2, 0, 4, true, none), -1);
    EXPECT_EQ(visited, "34012");
    visited.clear();
    EXPECT_EQ(FindInReadingOrder(2, 0, 4, false, none), -1);
    EXPECT_EQ(visited, "10432");
    EXPECT_EQ(FindInReadingOrder(3, 0, 4, true, [](int64_t p) { return p == 1; }), 1);
    EXPECT_EQ(FindInReadingOrder(3, 0, 4, true, [](int64_t p) { return p == 3; }), 3) << "the start itself last";
    // A last position below the first means an empty range. The predicate would accept anything,
    // so -1 shows that no position was taken.
    EXPECT_EQ(FindInReadingOrder(0, 0, -1, true, [](int64_t) { return true; }), -1) << "no cells";
    EXPECT_EQ(NotFoundText(QStringLiteral("abc")), QStringLiteral("Не удается найти \"abc\""));
}

}  // namespace
}  // namespace kiv
