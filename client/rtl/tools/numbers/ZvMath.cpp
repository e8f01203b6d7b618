#include "rtl/tools/numbers/ZvMath.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace kiv {

// The results must be those of the 80-bit x87 format with its 64-bit mantissa, which GCC's
// long double is on x86-64 (rounding to nearest, ties to even, in the default environment).
// Elsewhere long double is another format and the last digits would differ: refuse to build.
static_assert(std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::radix == 2,
              "long double must be the x87 extended format");

namespace {
constexpr int kTableRange = 400;

long double ParsePower10(int n) {
    // strtold rounds correctly; the text has no decimal separator, so the locale plays no part.
    std::string text = "1e" + std::to_string(n);
    return std::strtold(text.c_str(), nullptr);
}
}  // namespace

// Up to 10^27 (2^27 x 5^27, and 5^27 < 2^64) the powers are exact.
long double ExtendedPower10(int n) {
    if (n < -kTableRange || n > kTableRange) return ParsePower10(n);
    static const auto table = [] {
        std::array<long double, 2 * kTableRange + 1> t{};
        for (int i = -kTableRange; i <= kTableRange; ++i)
            t[static_cast<std::size_t>(i + kTableRange)] = ParsePower10(i);
        return t;
    }();
    return table[static_cast<std::size_t>(n + kTableRange)];
}

long double RoundTo(long double AValue, int8_t ADigit) {
    std::feclearexcept(FE_ALL_EXCEPT);
    // Scaling by the exact power (up to 10^27) keeps halves such as 0.125 at -2 exact.
    if (ADigit < 0) {
        long double f = ExtendedPower10(-ADigit);
        return std::rint(AValue * f) / f;
    }
    long double f = ExtendedPower10(ADigit);
    return std::rint(AValue / f) * f;
}

long double SimpleRoundTo(long double AValue, int ADigit) {
    double f = static_cast<double>(ExtendedPower10(-ADigit));
    double y = std::fabs(static_cast<double>(AValue * f));
    double i = std::trunc(y);
    if (y - i >= 0.4999999) i += 1;
    long double result = static_cast<long double>(i) / f;
    return AValue < 0 ? -result : result;
}

}  // namespace kiv
