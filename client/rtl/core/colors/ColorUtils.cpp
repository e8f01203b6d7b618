#include "rtl/core/colors/ColorUtils.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kiv {
namespace {

// The system colours by index, as 0x00BBGGRR.
constexpr TColor kSystemPalette[] = {
    0x00C8C8C8,  // 0 scroll bar
    0x00000000,  // 1 desktop
    0x00D1B499,  // 2 active caption
    0x00DBCDBF,  // 3 inactive caption
    0x00F0F0F0,  // 4 menu
    0x00FFFFFF,  // 5 window
    0x00646464,  // 6 window frame
    0x00000000,  // 7 menu text
    0x00000000,  // 8 window text
    0x00000000,  // 9 caption text
    0x00B4B4B4,  // 10 active border
    0x00FCF7F4,  // 11 inactive border
    0x00ABABAB,  // 12 application workspace
    0x00FF9933,  // 13 highlight
    0x00FFFFFF,  // 14 highlight text
    0x00F0F0F0,  // 15 button face
    0x00A0A0A0,  // 16 button shadow
    0x006D6D6D,  // 17 grey text
    0x00000000,  // 18 button text
    0x00544E43,  // 19 inactive caption text
    0x00FFFFFF,  // 20 button highlight
    0x00696969,  // 21 3D dark shadow
    0x00E3E3E3,  // 22 3D light
    0x00000000,  // 23 tooltip text
    0x00E1FFFF,  // 24 tooltip background
    0x00000000,  // 25 (none)
    0x00CC6600,  // 26 hot-tracked item
    0x00EAD1B9,  // 27 gradient of the active caption
    0x00F2E4D7,  // 28 gradient of the inactive caption
};

uint8_t Channel(double v) noexcept { return static_cast<uint8_t>(static_cast<int>(v * 255)); }

double HueChannel(double p, double q, double t) noexcept {
    t -= std::floor(t);
    double u = 6 * t;
    if (u < 1) return p + (q - p) * u;
    if (u < 3) return q;
    if (u < 4) return p + (q - p) * (4 - u);
    return p;
}

}  // namespace

TColor SysColor(int index) noexcept {
    return index >= 0 && index < static_cast<int>(std::size(kSystemPalette)) ? kSystemPalette[index] : 0;
}

TColor ColorToRGB(TColor color) noexcept {
    if ((color & 0xFF000000) == clSystemColor) return SysColor(static_cast<int>(color & 0xFF));
    if (color > 0x00FFFFFF) return 0;
    return color;
}

TRGB Color2RGB(TColor color) noexcept {
    TColor c = ColorToRGB(color);
    return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

TColor RGB2Color(const TRGB& rgb) noexcept {
    return Channel(rgb.R) | (static_cast<TColor>(Channel(rgb.G)) << 8) | (static_cast<TColor>(Channel(rgb.B)) << 16);
}

THSL RGB2HSL(const TRGB& rgb) noexcept {
    double max = std::max({rgb.R, rgb.G, rgb.B});
    double min = std::min({rgb.R, rgb.G, rgb.B});
    THSL hsl;
    hsl.L = (max + min) / 2;
    if (max == min) return hsl;
    double d = max - min;
    hsl.S = hsl.L >= 0.5 ? d / (2 - max - min) : d / (max + min);
    if (rgb.R == max)
        hsl.H = (rgb.G - rgb.B) / d;
    else if (rgb.G == max)
        hsl.H = (rgb.B - rgb.R) / d + 2;
    else
        hsl.H = (rgb.R - rgb.G) / d + 4;
    hsl.H /= 6;
    if (hsl.H < 0) hsl.H += 1;
    return hsl;
}

TRGB HSL2RGB(const THSL& hsl) noexcept {
    if (hsl.S == 0) return {hsl.L, hsl.L, hsl.L};
    double q = hsl.L > 0.5 ? hsl.S + hsl.L * (1 - hsl.S) : hsl.L * (1 + hsl.S);
    double p = 2 * hsl.L - q;
    return {HueChannel(p, q, hsl.H + 1.0 / 3), HueChannel(p, q, hsl.H), HueChannel(p, q, hsl.H - 1.0 / 3)};
}

}  // namespace kiv
