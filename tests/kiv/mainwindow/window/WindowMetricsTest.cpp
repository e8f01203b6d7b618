/*
 * Runs the arithmetic that places windows over tables of made-up monitors, without opening a
 * window. Rectangles go in and come out as left, top, right and bottom edges, and a window that is
 * moved keeps its size. The three functions differ in what they ask for: one wants a strip of the
 * window to stay visible, one wants the whole window on one monitor, and one works out first
 * bounds from the screen area and a minimum size.
 */
#include "kiv/mainwindow/window/WindowMetrics.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(WindowMetrics, FitsSavedBoundsOntoTheMonitors) {
    const std::vector<TRect> one = {{0, 0, 1920, 1040}};
    const std::vector<TRect> two = {{0, 0, 1920, 1040}, {1920, 0, 3200, 1024}};
    struct Case {
        const char* what;
        std::vector<TRect> monitors;
        TRect bounds, want;
    };
    // A left edge of 1910 moves to 1920 - 64 = 1856 and the right edge moves with it; on the other
    // side the right edge goes from 10 to 64. With no monitors the bounds come back unchanged.
    const Case cases[] = {
        {"inside stays", one, {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"off every monitor goes to 0, 0", one, {3000, 3000, 3800, 3600}, {0, 0, 800, 600}},
        {"10 px onto the right edge keeps 64", one, {1910, 100, 2710, 700}, {1856, 100, 2656, 700}},
        {"10 px onto the left edge keeps 64", one, {-790, 100, 10, 700}, {-736, 100, 64, 700}},
        {"a negative top becomes 0", one, {100, -50, 900, 550}, {100, 0, 900, 600}},
        {"the right monitor's own edge", two, {3190, 100, 3990, 700}, {3136, 100, 3936, 700}},
        {"between two monitors stands", two, {1500, 100, 2300, 700}, {1500, 100, 2300, 700}},
        {"no monitors at all", {}, {5000, 5000, 5800, 5600}, {5000, 5000, 5800, 5600}},
    };
    for (const Case& c : cases) {
        const TRect r = FitWindowToMonitors(c.bounds, c.monitors);
        EXPECT_EQ(r.Left, c.want.Left) << c.what;
        EXPECT_EQ(r.Top, c.want.Top) << c.what;
        EXPECT_EQ(r.Right, c.want.Right) << c.what;
        EXPECT_EQ(r.Bottom, c.want.Bottom) << c.what;
    }
}

TEST(WindowMetrics, KeepsAPlacedWindowWhollyOnOneMonitor) {
    const std::vector<TRect> two = {{0, 0, 1920, 1040}, {1920, 0, 3200, 1024}};
    struct Case {
        const char* what;
        TRect bounds, want;
    };
    // A window across the seam goes to the monitor that holds more of it: 1800 to 2200 has 120 on
    // the left one and 280 on the right, so it starts at 1920. Below the right monitor, the top
    // becomes 1024 - 550 = 474.
    const Case cases[] = {
        {"inside stays", {100, 100, 500, 650}, {100, 100, 500, 650}},
        {"centred on an unplaced frame", {-150, -260, 250, 290}, {0, 0, 400, 550}},
        {"off every monitor, nearest the right one", {4000, 200, 4400, 750}, {2800, 200, 3200, 750}},
        {"below the right monitor", {2000, 1500, 2400, 2050}, {2000, 474, 2400, 1024}},
        {"mostly on the right monitor", {1800, 100, 2200, 650}, {1920, 100, 2320, 650}},
        {"larger than the monitor keeps its top left", {-100, -100, 2100, 1200}, {0, 0, 2200, 1300}},
    };
    for (const Case& c : cases) {
        const TRect r = KeepOnMonitor(c.bounds, two);
        EXPECT_EQ(r.Left, c.want.Left) << c.what;
        EXPECT_EQ(r.Top, c.want.Top) << c.what;
        EXPECT_EQ(r.Right, c.want.Right) << c.what;
        EXPECT_EQ(r.Bottom, c.want.Bottom) << c.what;
    }
    const TRect none = KeepOnMonitor({-5, -5, 5, 5}, {});
    EXPECT_EQ(none.Left, -5);
}

TEST(WindowMetrics, AFirstStartTakesMostOfTheScreenCentred) {
    struct Case {
        const char* what;
        TRect area, want;
    };
    // Four fifths of 1920 by 1040 is 1536 by 832, which leaves margins of 192 and 104. For 800 by
    // 600 that would be 640 by 480, so the minimum of 700 by 500 is centred instead.
    const Case cases[] = {
        {"a full HD screen", {0, 0, 1920, 1040}, {192, 104, 1728, 936}},
        {"a screen right of another", {1920, 24, 3200, 1024}, {2048, 124, 3072, 924}},
        {"four fifths below the minimum takes the minimum", {0, 0, 800, 600}, {50, 50, 750, 550}},
        {"a screen below the minimum is filled", {0, 0, 640, 480}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const TRect r = FirstStartBounds(c.area, 700, 500);
        EXPECT_EQ(r.Left, c.want.Left) << c.what;
        EXPECT_EQ(r.Top, c.want.Top) << c.what;
        EXPECT_EQ(r.Right, c.want.Right) << c.what;
        EXPECT_EQ(r.Bottom, c.want.Bottom) << c.what;
    }
}

}  // namespace
}  // namespace kiv
