// Colour values and their conversion to and from RGB and HSL triples. A colour is 0x00BBGGRR for
// an RGB colour; 0xFF000000 + index names a system colour, 0x1FFFFFFF is no colour and 0x20000000
// the default colour.
#pragma once

#include <cstdint>

namespace kiv {

using TColor = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWhite = 0x00FFFFFF;

// Each channel 0..1.
struct TRGB {
    double R = 0, G = 0, B = 0;
};
// Each 0..1, the hue as a fraction of the full circle.
struct THSL {
    double H = 0, S = 0, L = 0;
};

// The 0x00BBGGRR value of a colour: a system colour takes its value from the client's palette of
// system colours (the classic desktop scheme), no colour and the default colour count as black.
TColor ColorToRGB(TColor color) noexcept;
// The palette's value of a system colour index; black for an index it does not have.
TColor SysColor(int index) noexcept;

TRGB Color2RGB(TColor color) noexcept;
// Each channel times 255, the fraction dropped.
TColor RGB2Color(const TRGB& rgb) noexcept;
THSL RGB2HSL(const TRGB& rgb) noexcept;
TRGB HSL2RGB(const THSL& hsl) noexcept;

}  // namespace kiv
