// Rounding of floating-point numbers at a decimal digit. The arguments and results are x87
// extended numbers (long double on x86-64), the precision the stored results were made in.
#pragma once

#include <cstdint>

namespace kiv {

// 10^n correctly rounded to the extended format.
long double ExtendedPower10(int n);

// The multiple of 10^ADigit nearest to AValue, halves to the even neighbour; pending
// floating-point exception flags are cleared first without raising them.
long double RoundTo(long double AValue, int8_t ADigit);

// Half away from zero at the digit 10^ADigit, with a tolerance: a fraction from 0.4999999 up
// (taken in double precision) rounds up. ADigit -2 rounds to hundredths.
long double SimpleRoundTo(long double AValue, int ADigit);

}  // namespace kiv
