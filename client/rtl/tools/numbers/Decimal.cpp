#include "rtl/tools/numbers/Decimal.h"

#include <bit>
#include <cmath>
#include <limits>

#include "rtl/tools/numbers/ZvMath.h"

namespace kiv {

namespace {

// Strips trailing decimal zeros of a record whose exponent is not 0 (eight at a time, then one
// at a time); a zero mantissa gets the exponent 0.
void Normalize(TDecimal& d) {
    if (d.exp == 0) return;
    if (d.value == 0) {
        d.exp = 0;
        return;
    }
    while (d.value % 100000000 == 0) {
        d.value /= 100000000;
        d.exp = static_cast<int16_t>(d.exp + 8);
    }
    while (d.value % 10 == 0) {
        d.value /= 10;
        d.exp = static_cast<int16_t>(d.exp + 1);
    }
}

TDecimal FromDouble(double x) {
    TDecimal d;
    DoubleToDecimal(d, x);
    return d;
}

TDecimal Normalized(int64_t value, int exp) {
    TDecimal d(value, static_cast<int16_t>(exp));
    Normalize(d);
    return d;
}

}  // namespace

// The scaling runs in x87 extended precision (long double on x86-64, checked where
// ExtendedPower10 is defined): the product is rounded to a 64-bit mantissa before it is rounded
// to an integer, so values whose 16th digit is a 5 round as they always did.
void DoubleToDecimal(TDecimal& d, double x) {
    d = TDecimal();
    if (x == 0) return;
    if (std::isinf(x)) {
        d.exp = TDecimal::kInfinityExp;
        return;
    }
    if (std::isnan(x)) {
        d.exp = TDecimal::kNaNExp;
        return;
    }
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int e = static_cast<int>((bits >> 52) & 0x7FF);
    if (e == 0) e -= std::countl_zero(bits & ((uint64_t{1} << 52) - 1)) - 12;  // subnormal
    // Digits before the point, estimated with 19728 / 65536 for log10 2.
    int32_t k = (static_cast<int32_t>(e - 1023) * 19728 >> 16) + 1;
    int b = k < 12 ? 15 : 16;
    long double scaled = static_cast<long double>(x) * ExtendedPower10(b - k);
    d.value = std::llrint(scaled);
    d.exp = static_cast<int16_t>(k - b);
    Normalize(d);
}

void TDecimal::Assign(double x) { DoubleToDecimal(*this, x); }

double TDecimal::ToDouble() const noexcept {
    if (exp == kNaNExp) return std::numeric_limits<double>::quiet_NaN();
    if (exp == kInfinityExp) return std::numeric_limits<double>::infinity();
    long double v = static_cast<long double>(value);
    return static_cast<double>(exp < 0 ? v / ExtendedPower10(-exp) : v * ExtendedPower10(exp));
}

std::string TDecimal::ToString() const {
    if (exp == kNaNExp) return "NaN";
    if (exp == kInfinityExp) return "Inf";
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (magnitude == 0) return "0";
    std::string digits = std::to_string(magnitude);
    std::string sign = value < 0 ? "-" : "";
    int n = static_cast<int>(digits.size());
    if (exp >= 0) return sign + digits + std::string(static_cast<std::size_t>(exp), '0');
    if (-exp < n)
        return sign + digits.substr(0, static_cast<std::size_t>(n + exp)) + "." +
               digits.substr(static_cast<std::size_t>(n + exp));
    return sign + "0." + std::string(static_cast<std::size_t>(-exp - n), '0') + digits;
}

TDecimal operator+(TDecimal a, TDecimal b) {
    if (a.IsNaN()) return b;
    if (b.IsNaN()) return a;
    int64_t sum;
    if (a.exp == b.exp) {
        // Equal exponents add without normalizing (1.5 + 2.5 shows 4.0).
        if (!__builtin_add_overflow(a.value, b.value, &sum)) return TDecimal(sum, a.exp);
    } else {
        const TDecimal& low = a.exp < b.exp ? a : b;
        const TDecimal& high = a.exp < b.exp ? b : a;
        int s = high.exp - low.exp;
        int64_t factor = s <= 12 ? static_cast<int64_t>(ExtendedPower10(s)) : std::numeric_limits<int64_t>::max();
        int64_t scaled;
        if (std::fabs(static_cast<long double>(high.value) * factor) <= 1e17L &&
            !__builtin_mul_overflow(high.value, factor, &scaled) && !__builtin_add_overflow(low.value, scaled, &sum))
            return Normalized(sum, low.exp);
    }
    // Exponents too far apart or a mantissa that would overflow: through floating point.
    return FromDouble(a.ToDouble() + b.ToDouble());
}

TDecimal operator*(TDecimal a, TDecimal b) {
    TDecimal t = FromDouble(static_cast<double>(static_cast<long double>(a.value) * static_cast<long double>(b.value)));
    return Normalized(t.value, static_cast<int16_t>(a.exp + t.exp + b.exp));
}

TDecimal operator/(TDecimal a, TDecimal b) {
    if (b.value == 0) return TDecimal(0, TDecimal::kInfinityExp);
    TDecimal t = FromDouble(static_cast<double>(static_cast<long double>(a.value) / static_cast<long double>(b.value)));
    return TDecimal(1, static_cast<int16_t>(a.exp - b.exp)) * t;
}

}  // namespace kiv
