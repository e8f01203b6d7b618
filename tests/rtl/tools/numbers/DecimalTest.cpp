#include "rtl/tools/numbers/Decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiv {
namespace {

constexpr TDecimal kNaN(0, TDecimal::kNaNExp);
constexpr TDecimal kInf(0, TDecimal::kInfinityExp);

void ExpectRecord(const TDecimal& d, int64_t value, int exp, const std::string& what) {
    EXPECT_EQ(d.value, value) << what;
    EXPECT_EQ(d.exp, exp) << what;
}

TEST(TDecimal, ConversionFromDouble) {
    struct Case {
        double x;
        int64_t value;
        int exp;
    };
    const Case cases[] = {
        {1.5, 15, -1},
        {0.1, 1, -1},
        {123.456, 123456, -3},
        {1.0 / 3, 333333333333333, -15},
        {1e12, 1, 12},
        {-7.25, -725, -2},
        {1.0, 1, 0},
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {1e16, 10000000000000000, 0},  // exponent 0: left as it is
        {2.675, 2675, -3},
        // Exactly half-way at the 16th digit: halves go to the even neighbour.
        {123456789012.65625, 1234567890126562, -4},
        {123456789012.34375, 1234567890123438, -4},
        {12345678901234567.0, 12345678901234568, 0},  // the digit estimate is one short: 17 digits
        // The scaled value is rounded to the 64-bit mantissa of the extended format first;
        // rounding the exact product would give ...151 and ...951.
        {717.6534295681505, 71765342956815, -11},
        {384761.9631449515, 384761963144952, -9},
        {std::numeric_limits<double>::denorm_min(), 494065645841247, -338},
        {std::numeric_limits<double>::min(), 22250738585072, -321},
        {std::numeric_limits<double>::max(), 17976931348623157, 292},
        {std::numeric_limits<double>::infinity(), 0, TDecimal::kInfinityExp},
        {-std::numeric_limits<double>::infinity(), 0, TDecimal::kInfinityExp},
        {std::numeric_limits<double>::quiet_NaN(), 0, TDecimal::kNaNExp},
    };
    for (const Case& c : cases) {
        TDecimal d(c.x);
        ExpectRecord(d, c.value, c.exp, std::to_string(c.x));
        TDecimal assigned(5, 5);
        DoubleToDecimal(assigned, c.x);
        ExpectRecord(assigned, c.value, c.exp, "DoubleToDecimal");
    }
    EXPECT_TRUE(TDecimal(1.5).IsFinite());
    EXPECT_FALSE(kInf.IsFinite());
    EXPECT_FALSE(kNaN.IsFinite());
    EXPECT_TRUE(kNaN.IsNaN());
    EXPECT_FALSE(kInf.IsNaN());
}

TEST(TDecimal, TextForm) {
    struct Case {
        TDecimal d;
        const char* text;
    };
    const Case cases[] = {
        {TDecimal(15, 2), "1500"},
        {TDecimal(15, -1), "1.5"},
        {TDecimal(-5, -3), "-0.005"},
        {TDecimal(123, -3), "0.123"},
        {TDecimal(40, -1), "4.0"},
        {TDecimal(0, -4), "0"},
        {TDecimal(7, 0), "7"},
        {TDecimal(std::numeric_limits<int64_t>::min(), 0), "-9223372036854775808"},
        {TDecimal(1e16), "10000000000000000"},
        {TDecimal(1e-7), "0.0000001"},
        {kNaN, "NaN"},
        {kInf, "Inf"},
        {-kInf, "Inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.d.ToString(), c.text);
}

TEST(TDecimal, ToDouble) {
    EXPECT_EQ(TDecimal(15, -1).ToDouble(), 1.5);
    EXPECT_EQ(TDecimal(1, 12).ToDouble(), 1e12);
    EXPECT_EQ(TDecimal(0.1).ToDouble(), 0.1);
    EXPECT_EQ(TDecimal(123.456).ToDouble(), 123.456);
    EXPECT_EQ(TDecimal(494065645841247, -338).ToDouble(), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(kNaN.ToDouble()));
    EXPECT_EQ(kInf.ToDouble(), std::numeric_limits<double>::infinity());
}

TEST(TDecimal, Arithmetic) {
    struct Case {
        const char* what;
        TDecimal result;
        int64_t value;
        int exp;
        const char* text;
    };
    const Case cases[] = {
        // Equal exponents add without normalizing.
        {"1.5 + 2.5", TDecimal(1.5) + TDecimal(2.5), 40, -1, "4.0"},
        {"1.5 - 2.5", TDecimal(1.5) - TDecimal(2.5), -10, -1, "-1.0"},
        {"1.5 + 2", TDecimal(1.5) + TDecimal(2.0), 35, -1, "3.5"},
        {"2 + 1.5", TDecimal(2.0) + TDecimal(1.5), 35, -1, "3.5"},
        // A gap of 12 still scales the mantissa; 13 goes through floating point.
        {"0.1 + 1e11", TDecimal(0.1) + TDecimal(1e11), 1000000000001, -1, "100000000000.1"},
        {"0.1 + 1e12", TDecimal(0.1) + TDecimal(1e12), 10000000000001, -1, "1000000000000.1"},
        // 17 digits by scaling; through floating point (gap 13) 16 of them survive.
        {"gap 12", TDecimal(123456789012345, -14) + TDecimal(9999, -2), 10122456789012345, -14, "101.22456789012345"},
        {"gap 13", TDecimal(123456789012345, -15) + TDecimal(9999, -2), 1001134567890123, -13, "100.1134567890123"},
        {"1e-5 + 1e12", TDecimal(1e-5) + TDecimal(1e12), 1, 12, "1000000000000"},  // 16 digits at most
        {"NaN + 5", kNaN + TDecimal(5.0), 5, 0, "5"},
        {"5 - NaN", TDecimal(5.0) - kNaN, 5, 0, "5"},
        {"NaN + NaN", kNaN + kNaN, 0, TDecimal::kNaNExp, "NaN"},
        // Mantissas whose sum leaves 64 bits go through floating point.
        {"9e18 + 9e18", TDecimal(9000000000000000000, 0) + TDecimal(9000000000000000000, 0), 18, 18,
         "18000000000000000000"},
        {"-(1.5)", -TDecimal(1.5), -15, -1, "-1.5"},
        {"1.5 * 2.5", TDecimal(1.5) * TDecimal(2.5), 375, -2, "3.75"},
        {"0.1 * 0.1", TDecimal(0.1) * TDecimal(0.1), 1, -2, "0.01"},
        {"-4 * 25", TDecimal(-4.0) * TDecimal(25.0), -1, 2, "-100"},
        {"1 / 3", TDecimal(1.0) / TDecimal(3.0), 333333333333333, -15, "0.333333333333333"},
        {"7.5 / 2.5", TDecimal(7.5) / TDecimal(2.5), 3, 0, "3"},
        {"1 / 8", TDecimal(1.0) / TDecimal(8.0), 125, -3, "0.125"},
        {"1 / 0", TDecimal(1.0) / TDecimal(0.0), 0, TDecimal::kInfinityExp, "Inf"},
        {"0 / 0", TDecimal(0.0) / TDecimal(0.0), 0, TDecimal::kInfinityExp, "Inf"},
    };
    for (const Case& c : cases) {
        ExpectRecord(c.result, c.value, c.exp, c.what);
        EXPECT_EQ(c.result.ToString(), c.text) << c.what;
    }
}

}  // namespace
}  // namespace kiv
