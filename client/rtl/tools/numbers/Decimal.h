// Decimal numbers held as a 64-bit mantissa and an exponent of ten, made from floating-point
// numbers with at most 16 significant digits, and their plain text form.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

struct TDecimal {
    static constexpr int16_t kInfinityExp = 32767;  // with value 0
    static constexpr int16_t kNaNExp = -32768;      // with value 0

    int64_t value = 0;  // the number is value x 10^exp
    int16_t exp = 0;

    constexpr TDecimal() = default;
    constexpr TDecimal(int64_t mantissa, int16_t exponent) : value(mantissa), exp(exponent) {}
    explicit TDecimal(double x) { Assign(x); }

    void Assign(double x);
    bool IsFinite() const noexcept { return exp != kInfinityExp && exp != kNaNExp; }
    bool IsNaN() const noexcept { return exp == kNaNExp; }
    // NaN and +infinity for the special records.
    double ToDouble() const noexcept;
    // "NaN", "Inf", or the digits with "." and never an exponent.
    std::string ToString() const;

    // NaN counts as an absent operand: NaN + x is x.
    friend TDecimal operator+(TDecimal a, TDecimal b);
    friend TDecimal operator-(TDecimal a, TDecimal b) { return a + -b; }
    friend TDecimal operator*(TDecimal a, TDecimal b);
    // Infinity when b is zero, whatever a is.
    friend TDecimal operator/(TDecimal a, TDecimal b);
    friend TDecimal operator-(TDecimal a) {
        a.value = static_cast<int64_t>(0 - static_cast<uint64_t>(a.value));
        return a;
    }
};

void DoubleToDecimal(TDecimal& d, double x);

}  // namespace kiv
