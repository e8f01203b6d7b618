#include "rtl/gui/grids/SmartGridModel.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kiv {
namespace {

double Sum(const std::vector<double>& p) { return std::accumulate(p.begin(), p.end(), 0.0); }

TEST(SmartGridProportions, NormalizingDividesByAPositiveSum) {
    std::vector<double> p{1, 3};
    NormalizeProportions(p);
    EXPECT_EQ(p, (std::vector<double>{0.25, 0.75}));
    std::vector<double> zero{0, 0};
    NormalizeProportions(zero);
    EXPECT_EQ(zero, (std::vector<double>{0, 0}));
}

TEST(SmartGridProportions, MeasuresArePositiveMeansRaisedToTheHeader) {
    // Row 0 is the header; rows 1..4 the data.
    struct Case {
        std::vector<int32_t> measures;
        int32_t expected;
    };
    const Case cases[] = {
        {{10, 20, 0, 40, -5}, 34},  // mean of 20 and 40, plus 4
        {{50, 20, 0, 40, 0}, 54},   // the header is wider
        {{0, 0, 0, 0, 0}, 4},       // nothing positive at all
        {{7, 0, 0, 0, 0}, 11},      // only the header measures
        {{0, 3, 4, 0, 0}, 7},       // integer mean (3 + 4) div 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasuredColumnWidth(0, 1, 5, [&](int32_t row, int32_t) { return c.measures[row]; }), c.expected);
}

TEST(SmartGridProportions, WidthsShareTheRoomLeftByFixedColumns) {
    // Client 400, line 1: column 1 keeps 99 pixels, leaving 300 for 0.5 of the total.
    const auto w = ProportionalWidths({0.25, 0.5, 0.25}, {10, 99, 10}, {1}, 400, 1, 20);
    EXPECT_EQ(w, (std::vector<int32_t>{149, 99, 149}));
    EXPECT_EQ(ProportionalWidths({0.01, 0.99}, {0, 0}, {}, 400, 1, 24), (std::vector<int32_t>{24, 395}))
        << "never below the default width";
    EXPECT_EQ(ProportionalWidths({1.0, 0.0}, {50, 50}, {0}, 400, 1, 24), (std::vector<int32_t>{50, 24}))
        << "fixed columns holding everything leave the default";
}

TEST(SmartGridProportions, DraggingKeepsTheSumAtOne) {
    std::vector<double> p{0.25, 0.25, 0.5};
    DragProportions(p, 2, 100, 400);  // the last column: the others scale together
    EXPECT_NEAR(Sum(p), 1.0, 1e-12);
    EXPECT_NEAR(p[2], 0.25, 1e-12);
    EXPECT_NEAR(p[0], p[1], 1e-12);
    EXPECT_NEAR(p[0], 0.375, 1e-12);

    std::vector<double> q{0.5, 0.3, 0.2};
    DragProportions(q, 0, 100, 400);  // the first: later columns scaled by (1 - L) / R
    EXPECT_NEAR(q[0], 0.25, 1e-12);
    EXPECT_NEAR(q[1] / q[2], 1.5, 1e-12);
    EXPECT_NEAR(Sum(q), 1.0, 1e-12);

    std::vector<double> r{0.5, 0, 0};
    DragProportions(r, 0, 200, 400);  // nothing after it: shared evenly
    EXPECT_NEAR(r[1], 0.25, 1e-12);
    EXPECT_NEAR(r[2], 0.25, 1e-12);
}

TEST(SmartGridSorting, TheMapCoversTheDataRowsAndTheHeaderStays) {
    const std::vector<int32_t> values{0, 30, 10, 20};  // row 0 is the header
    const auto map = SortMap(4, {{0, false}}, [&](int32_t, int32_t a, int32_t b, bool) {
        return values[static_cast<size_t>(a)] - values[static_cast<size_t>(b)];
    });
    EXPECT_EQ(map, (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(MapSortedRow(map, 0, 1), 0);
    EXPECT_EQ(MapSortedRow(map, 1, 1), 2);
    EXPECT_EQ(MapSortedRow(map, 3, 1), 1);
    EXPECT_EQ(MapSortedRow({}, 3, 1), 3) << "unsorted";
    EXPECT_EQ(MapSortedRow(map, 2, 0), 2) << "no header, no map";
}

}  // namespace
}  // namespace kiv
