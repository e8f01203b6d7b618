// Decimal numbers made from floating-point values by the host's own number formatting, so that a
// value the library turns into a decimal reads as the host would print it (15 significant digits,
// 17 above 10^12) and not as the binary value's full expansion.
#pragma once

#include <cstdint>

#include "kivnet/adt/core/AdtString.h"

namespace adt {

// A decimal number as the decimal arithmetic library lays one out: the coefficient's digits (no
// leading zeros; "0" for zero), the exponent of ten it is scaled by, and the sign and special bits.
struct DecimalNumber {
    static constexpr uint8_t kNegative = 0x80;
    static constexpr uint8_t kInfinity = 0x40;
    static constexpr uint8_t kNaN = 0x20;
    static constexpr uint8_t kSignallingNaN = 0x10;
    // What a value that is no finite number carries.
    static constexpr uint8_t kSpecial = kInfinity | kNaN | kSignallingNaN;
    // The number's own context: the digits a coefficient may hold.
    static constexpr int32_t kPrecision = 34;

    int32_t digits = 1;
    int32_t exponent = 0;
    uint8_t bits = 0;
    String coefficient = "0";
};

// Writes the host's text of a value; the start-up installs one that asks the host's string manager.
using NumberTextHook = void (*)(double value, String& out);
void SetNumberTextHook(NumberTextHook hook) noexcept;

class DecimalText {
public:
    // Infinities and not-a-number give a number with the special bits; any other value is written
    // by the number-text hook and that text read back ([-]digits[.digits][E[-]digits]). Without a
    // hook, or given a text that is no number of the context, it is misuse of the library.
    static void FromDouble(DecimalNumber& out, double value);
};

}  // namespace adt
