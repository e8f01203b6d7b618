/*
 * Checks the conversions between packed colours, channels from 0 to 1, and hue, saturation and
 * lightness. System colours are first resolved to plain ones. The round trips matter most: a
 * packed colour must survive the way to channels and back unchanged, though the way back
 * truncates.
 */
#include "rtl/core/colors/ColorUtils.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(ColorUtils, ColoursResolveToRgbChannels) {
    struct Case {
        TColor color;
        TColor rgb;
    };
    const Case cases[] = {
        {0x00123456, 0x00123456},
        {clSystemColor + 5, 0x00FFFFFF},   // the window background
        {clSystemColor + 13, 0x00FF9933},  // the highlight
        {clSystemColor + 200, 0},          // a system colour the palette does not have
        {clNone, 0},
        {clDefault, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.color), c.rgb) << std::hex << c.color;

    // Blue sits in the highest of the three bytes: 0xFF8000 is blue FF, green 80 and red 00.
    TRGB rgb = Color2RGB(0x00FF8000);
    EXPECT_DOUBLE_EQ(rgb.R, 0);
    EXPECT_DOUBLE_EQ(rgb.G, 128 / 255.0);
    EXPECT_DOUBLE_EQ(rgb.B, 1);
}

// 0.999 * 255 is 254.745 and becomes FE, where rounding would give FF; 0.5 * 255 is 127.5 and
// becomes 7F.
TEST(ColorUtils, ChannelsAreTruncatedNotRounded) {
    EXPECT_EQ(RGB2Color({0.999, 0, 1}), 0x00FF00FEu);
    EXPECT_EQ(RGB2Color({1, 0.5, 0}), 0x00007FFFu);
    for (TColor c : {0x00000000u, 0x00FFFFFFu, 0x00123456u, 0x00808080u}) EXPECT_EQ(RGB2Color(Color2RGB(c)), c);
}

TEST(ColorUtils, HslOfThePrimariesAndBack) {
    struct Case {
        TRGB rgb;
        THSL hsl;
    };
    // For magenta the hue comes out as -1/6 of the circle, and adding one turn gives 5/6. Grey has
    // no hue or saturation, so both are 0.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0.5}},       {{0, 1, 0}, {1.0 / 3, 1, 0.5}},
        {{0, 0, 1}, {2.0 / 3, 1, 0.5}}, {{1, 0, 1}, {5.0 / 6, 1, 0.5}},  // a negative hue wraps round
        {{0.5, 0.5, 0.5}, {0, 0, 0.5}}, {{0.75, 0.25, 0.25}, {0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        THSL hsl = RGB2HSL(c.rgb);
        EXPECT_NEAR(hsl.H, c.hsl.H, 1e-12);
        EXPECT_NEAR(hsl.S, c.hsl.S, 1e-12);
        EXPECT_NEAR(hsl.L, c.hsl.L, 1e-12);
        TRGB back = HSL2RGB(c.hsl);
        EXPECT_NEAR(back.R, c.rgb.R, 1e-12);
        EXPECT_NEAR(back.G, c.rgb.G, 1e-12);
        EXPECT_NEAR(back.B, c.rgb.B, 1e-12);
    }
    // A light colour takes the other saturation formula.
    THSL light = RGB2HSL({1, 0.8, 0.8});
    // With largest channel 1 and smallest 0.8 the lightness is 0.9. Above one half the saturation
    // is 0.2 / (2 - 1.8) = 1; the formula for dark colours would give 0.2 / 1.8, about 0.11.
    EXPECT_NEAR(light.S, 1.0, 1e-12);
    EXPECT_NEAR(light.L, 0.9, 1e-12);
}

}  // namespace
}  // namespace kiv
