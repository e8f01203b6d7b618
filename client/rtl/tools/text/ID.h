// Node ids of the metadata tree are doubles holding whole numbers: their display text, the id
// typed into a text, the parts of the server's uniform ids, and random field ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// A whole id in fixed notation without decimals (up to 15 digits), one with a fraction with two
// decimals; "." whatever the locale.
std::string FormatID(double id);
// A whole id as an integer at any size, e.g. in the names the server gives its tables; a value
// with a fraction is rounded.
std::string FormatWholeID(double id);
// The first run of decimal digits in the text, with a "-" just before it; throws Exception
// "Невозможно выделить числовую часть из введенного значения" when the text holds no digit.
double ParseID(std::string_view text);
// "<day as date>:<second of the day>; <three-digit part>; <two-digit part>", the day counted from
// 01.01.2000; a piece that cannot be made is left out.
std::string UniformIDToStr(double id);
// A random number below 16777215 in the low 24 bits and the prefix in the high 8 bits.
int32_t GenerateUniqueFieldID(uint8_t prefix);

}  // namespace kiv
