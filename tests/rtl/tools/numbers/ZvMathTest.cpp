#include "rtl/tools/numbers/ZvMath.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>

namespace kiv {
namespace {

TEST(ZvMath, ExtendedPower10) {
    EXPECT_EQ(ExtendedPower10(0), 1.0L);
    EXPECT_EQ(ExtendedPower10(27), 1e27L);
    EXPECT_EQ(ExtendedPower10(-1), 0.1L);
    EXPECT_EQ(ExtendedPower10(-30), 1e-30L);
    EXPECT_EQ(ExtendedPower10(338), 1e338L);  // beyond the double range
    EXPECT_EQ(ExtendedPower10(-400), 1e-400L);
    EXPECT_EQ(ExtendedPower10(1000), 1e1000L);
    EXPECT_TRUE(std::isinf(ExtendedPower10(5000)));
    EXPECT_EQ(ExtendedPower10(-5000), 0.0L);
}

TEST(ZvMath, SimpleRoundToHalfAwayWithTolerance) {
    struct Case {
        double value;
        int digit;
        double expected;
    };
    const Case cases[] = {
        {1.005, -2, 1.01},  // 100.49999999999999: the fraction is above 0.4999999
        {0.12499995, -2, 0.12}, {0.1249999995, -2, 0.13}, {-2.345, -2, -2.35}, {2.5, 0, 3}, {-2.5, 0, -3}, {2.4, 0, 2},
        {1234.5678, 1, 1230},   {1250, 2, 1300},          {0, -2, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(static_cast<double>(SimpleRoundTo(c.value, c.digit)), c.expected)
            << c.value << " at " << c.digit;
}

TEST(ZvMath, RoundToHalvesToEven) {
    struct Case {
        long double value;
        int8_t digit;
        double expected;
    };
    const Case cases[] = {
        {2.5L, 0, 2},       {3.5L, 0, 4},     {-2.5L, 0, -2},  {2.6L, 0, 3},    {0.125L, -2, 0.12},
        {0.375L, -2, 0.38}, {1.005, -2, 1.0}, {1250, 2, 1200}, {1350, 2, 1400}, {-0.0625L, -3, -0.062},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(static_cast<double>(RoundTo(c.value, c.digit)), c.expected) << static_cast<double>(c.value);

    // Pending exception flags are cleared without raising them.
    volatile double big = DBL_MAX;
    volatile double overflow = big * 2;
    (void)overflow;
    ASSERT_TRUE(std::fetestexcept(FE_OVERFLOW));
    RoundTo(1, 0);
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
}

}  // namespace
}  // namespace kiv
