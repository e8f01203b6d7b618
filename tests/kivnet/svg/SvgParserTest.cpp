/*
 * Gives SVG texts to the parser and checks what comes out, from single values up to whole images.
 * The readers of colours, numbers, transforms and references are called directly; the other tests
 * parse a whole text, hold the image in an SvgImageOwner and look at the shapes that ShapesOf
 * lists. Those shapes are pointers into the image, so they are used only while the owner is in
 * scope. FirstFill and FirstStrokeWidth cut a whole parse down to one value for the tables of
 * cases.
 */
#include "kivnet/svg/SvgParser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "SvgTestSupport.h"

namespace {

using namespace kivnet;
using kivtest::InBox;
using kivtest::ParseSvg;
using kivtest::ShapesOf;

class SvgParserTest : public kivtest::HostHeapTest {
protected:
    // The fill colour (without alpha) of the first shape of the text; -1 when there is none.
    int64_t FirstFill(const std::string& text) {
        SvgImageOwner image(ParseSvg(text));
        auto shapes = ShapesOf(image.Get());
        // A first shape whose fill is a gradient or none gives -1 as well. The return type is
        // wider than a colour so that -1 cannot be taken for one: the masked values run from 0 to
        // 0xFFFFFF.
        if (shapes.empty() || shapes[0]->fill.type != kSvgPaintColor) return -1;
        // Alpha sits in the top byte, so an opaque red of 0xFF0000FF comes out as 0x0000FF and
        // equals kRed.
        return shapes[0]->fill.color & 0xFFFFFF;
    }
    float FirstStrokeWidth(const std::string& text, float dpi = 96) {
        SvgImageOwner image(ParseSvg(text, dpi));
        auto shapes = ShapesOf(image.Get());
        return shapes.empty() ? -1 : shapes[0]->strokeWidth;
    }
};

// Red is the lowest byte and blue the third, the reverse of the hex text: "#ff0000" reads as
// 0x0000FF.
constexpr int64_t kRed = 0x0000FF;
constexpr int64_t kBlue = 0xFF0000;
constexpr int64_t kBlack = 0;
const std::string kRect = "<rect width=\"10\" height=\"10\" ";

// A three-digit form doubles each digit: a becomes aa, which is 170. Percentages are scaled to 255
// and rounded, so 50% is 127.5 and gives 128, and 10.5% is 26.775 and gives 27. A plain 300 is
// held at 255. An rgb() that mixes percentages with plain numbers, or has too few of them, falls
// to the grey of 128.
TEST_F(SvgParserTest, ColoursReadEachFormAndFailToGrey) {
    struct Case {
        const char* text;
        uint32_t r, g, b;
    } cases[] = {
        {"#abc", 170, 187, 204},         {"#a1b2c3", 161, 178, 195},   {"#zz", 128, 128, 128},
        {"#ab", 128, 128, 128},          {"rgb(300, 0, 0)", 255, 0, 0}, {"rgb(1,2,3)", 1, 2, 3},
        {"rgb(50%, 0%, 100%)", 128, 0, 255}, {"rgb(10.5%, 0%, 0%)", 27, 0, 0}, {"rgb(50, 0%, 0)", 128, 128, 128},
        {"rgb(50%, 0%)", 128, 128, 128}, {"rgb(", 128, 128, 128},      {"Red", 128, 128, 128},
        {"  red", 255, 0, 0},            {"", 128, 128, 128},          {"rgb(-5, 0, 0)", 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SvgColor color = SvgParseColor(c.text);
        EXPECT_EQ(kivtest::Red(color), c.r);
        EXPECT_EQ(kivtest::Green(color), c.g);
        EXPECT_EQ(kivtest::Blue(color), c.b);
        EXPECT_EQ(kivtest::Alpha(color), 0u) << "the opacity is added when the shape is made";
    }
}

// The 147 colour keywords of SVG 1.1 with their values.
const char* const kKeywords =
    "aliceblue f0f8ff antiquewhite faebd7 aqua 00ffff aquamarine 7fffd4 azure f0ffff beige f5f5dc "
    "bisque ffe4c4 black 000000 blanchedalmond ffebcd blue 0000ff blueviolet 8a2be2 brown a52a2a "
    "burlywood deb887 cadetblue 5f9ea0 chartreuse 7fff00 chocolate d2691e coral ff7f50 "
    "cornflowerblue 6495ed cornsilk fff8dc crimson dc143c cyan 00ffff darkblue 00008b darkcyan 008b8b "
    "darkgoldenrod b8860b darkgray a9a9a9 darkgreen 006400 darkgrey a9a9a9 darkkhaki bdb76b "
    "darkmagenta 8b008b darkolivegreen 556b2f darkorange ff8c00 darkorchid 9932cc darkred 8b0000 "
    "darksalmon e9967a darkseagreen 8fbc8f darkslateblue 483d8b darkslategray 2f4f4f "
    "darkslategrey 2f4f4f darkturquoise 00ced1 darkviolet 9400d3 deeppink ff1493 deepskyblue 00bfff "
    "dimgray 696969 dimgrey 696969 dodgerblue 1e90ff firebrick b22222 floralwhite fffaf0 "
    "forestgreen 228b22 fuchsia ff00ff gainsboro dcdcdc ghostwhite f8f8ff gold ffd700 goldenrod daa520 "
    "gray 808080 grey 808080 green 008000 greenyellow adff2f honeydew f0fff0 hotpink ff69b4 "
    "indianred cd5c5c indigo 4b0082 ivory fffff0 khaki f0e68c lavender e6e6fa lavenderblush fff0f5 "
    "lawngreen 7cfc00 lemonchiffon fffacd lightblue add8e6 lightcoral f08080 lightcyan e0ffff "
    "lightgoldenrodyellow fafad2 lightgray d3d3d3 lightgreen 90ee90 lightgrey d3d3d3 lightpink ffb6c1 "
    "lightsalmon ffa07a lightseagreen 20b2aa lightskyblue 87cefa lightslategray 778899 "
    "lightslategrey 778899 lightsteelblue b0c4de lightyellow ffffe0 lime 00ff00 limegreen 32cd32 "
    "linen faf0e6 magenta ff00ff maroon 800000 mediumaquamarine 66cdaa mediumblue 0000cd "
    "mediumorchid ba55d3 mediumpurple 9370db mediumseagreen 3cb371 mediumslateblue 7b68ee "
    "mediumspringgreen 00fa9a mediumturquoise 48d1cc mediumvioletred c71585 midnightblue 191970 "
    "mintcream f5fffa mistyrose ffe4e1 moccasin ffe4b5 navajowhite ffdead navy 000080 oldlace fdf5e6 "
    "olive 808000 olivedrab 6b8e23 orange ffa500 orangered ff4500 orchid da70d6 palegoldenrod eee8aa "
    "palegreen 98fb98 paleturquoise afeeee palevioletred db7093 papayawhip ffefd5 peachpuff ffdab9 "
    "peru cd853f pink ffc0cb plum dda0dd powderblue b0e0e6 purple 800080 red ff0000 rosybrown bc8f8f "
    "royalblue 4169e1 saddlebrown 8b4513 salmon fa8072 sandybrown f4a460 seagreen 2e8b57 "
    "seashell fff5ee sienna a0522d silver c0c0c0 skyblue 87ceeb slateblue 6a5acd slategray 708090 "
    "slategrey 708090 snow fffafa springgreen 00ff7f steelblue 4682b4 tan d2b48c teal 008080 "
    "thistle d8bfd8 tomato ff6347 turquoise 40e0d0 violet ee82ee wheat f5deb3 white ffffff "
    "whitesmoke f5f5f5 yellow ffff00 yellowgreen 9acd32";

// The list is one string of names and hex values in turn, cut apart at the spaces. Comparing with
// the "#" form leans on the test above, which checks that form against fixed numbers.
TEST_F(SvgParserTest, EveryKeywordOfTheStandardHasItsValueAndNoOtherWordIsOne) {
    std::string all = kKeywords;
    size_t at = 0;
    int count = 0;
    while (at < all.size()) {
        const size_t space = all.find(' ', at);
        const std::string name = all.substr(at, space - at);
        const size_t end = all.find(' ', space + 1);
        // The last value has no space after it, so end is npos and the rest of the string is
        // taken. Elsewhere the length is end - space - 1: for "aliceblue f0f8ff " that is 16 - 9 -
        // 1 = 6.
        const std::string hex = all.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
        at = end == std::string::npos ? all.size() : end + 1;
        SCOPED_TRACE(name);
        EXPECT_EQ(SvgParseColor(name.c_str()), SvgParseColor(("#" + hex).c_str()));
        std::string upper = name;
        // The arithmetic needs a lower-case first letter. For gray and grey the keyword's own
        // value is the same as the fallback.
        upper[0] = char(upper[0] - 'a' + 'A');
        EXPECT_EQ(SvgParseColor(upper.c_str()), SvgRgb(128, 128, 128)) << "the look-up is case-sensitive";
        ++count;
    }
    EXPECT_EQ(count, 147);
    // A keyword has to match the whole word; "red" at the start is not enough.
    EXPECT_EQ(SvgParseColor("reddish"), SvgRgb(128, 128, 128));
}

// Too large a number stops at FLT_MAX, with its sign kept, and too small a one at 0. "0e999" must
// be 0, where a plain 0 times infinity would be NaN. A long run of digits without an exponent
// gives 9.223372e18, the largest signed 64-bit integer, because the whole part is held there.
TEST_F(SvgParserTest, NumbersReadLocaleFreeAndStayFinite) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"0.5", 0.5f},     {"-.25e1", -2.5f},     {"+12", 12.0f},  {"1e3", 1000.0f}, {"abc", 0.0f}, {"", 0.0f},
        {"1e999", FLT_MAX}, {"-1e999", -FLT_MAX}, {"1e-999", 0.0f}, {"0e999", 0.0f},  {"3.4e38", 3.4e38f},
        {"99999999999999999999999999", 9.223372e18f}, {"12.34567890123456789012345", 12.345679f},
        {"9e18e", 9e18f},
        {"1e99999999999999999999", FLT_MAX}, {"-2e-99999999999999999999", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const float v = SvgToNumber(c.text);
        // Needed beside the next check: EXPECT_FLOAT_EQ allows 4 units in the last place, and
        // infinity is one such unit past FLT_MAX, so it would pass there.
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_FLOAT_EQ(v, c.value);
    }
    char buffer[64];
    // The number's text goes into the buffer and the result points at the first character left
    // unread. The "e" of "em" and "ex" must stay with the unit and not open an exponent.
    const char* rest = SvgParseNumber("2em", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "2");
    EXPECT_STREQ(rest, "em");
    rest = SvgParseNumber("3ex", buffer, sizeof buffer);
    EXPECT_STREQ(rest, "ex");
    // Only the character right after the "e" decides.
    rest = SvgParseNumber("4e2x", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "4e2");
    EXPECT_STREQ(rest, "x");
    const std::string longNumber(100, '7');
    SvgParseNumber(longNumber.c_str(), buffer, sizeof buffer);
    EXPECT_EQ(std::strlen(buffer), 63u) << "63 characters are kept, the rest skipped";
}

// Font size starts at 0, so 2em is 0 until one is set; with 10 it is 20, and 1ex is 0.52 of the
// font size, 5.2. 12pt is 12 / 72 x 96 = 16, and 25.4mm is one inch and so 96. 10% gives 10, which
// puts the reference length at 100. An unknown unit is dropped and its number kept.
TEST_F(SvgParserTest, LengthsConvertByUnitDpiFontSizeAndViewBox) {
    struct Case {
        const char* attributes;
        float dpi;
        float width;
    } cases[] = {
        {"stroke-width=\"2em\"", 96, 0},
        {"font-size=\"10\" stroke-width=\"2em\"", 96, 20},
        {"font-size=\"10\" stroke-width=\"1ex\"", 96, 5.2f},
        {"stroke-width=\"1in\"", 96, 96},
        {"stroke-width=\"1in\"", 72, 72},
        {"stroke-width=\"10%\"", 96, 10},
        {"stroke-width=\"12pt\"", 96, 16},
        {"stroke-width=\"1pc\"", 96, 16},
        {"stroke-width=\"25.4mm\"", 96, 96},
        {"stroke-width=\"2.54cm\"", 96, 96},
        {"stroke-width=\"7px\"", 96, 7},
        {"stroke-width=\"7\"", 96, 7},
        {"stroke-width=\"7zz\"", 96, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_NEAR(FirstStrokeWidth(InBox(kRect + c.attributes + "/>"), c.dpi), c.width, 1e-4);
    }
}

TEST_F(SvgParserTest, RootSizeInPercentReadsAsZeroAndComesFromTheViewBox) {
    SvgImageOwner image(ParseSvg("<svg width=\"100%\" height=\"50%\" viewBox=\"0 0 24 12\"><rect width=\"1\" height=\"1\"/></svg>"));
    ASSERT_NE(image.Get(), nullptr);
    EXPECT_FLOAT_EQ(image.Get()->width, 24);
    EXPECT_FLOAT_EQ(image.Get()->height, 12);
}

// fill-opacity and stroke-opacity go into the colour's alpha: 0.5 x 255 = 127.5 gives 127, and
// 0.999 x 255 = 254.745 gives 254. The plain opacity stays a number of its own on the shape, so
// 0.5 there leaves the fill's alpha at 255.
TEST_F(SvgParserTest, OpacitiesTakePlainNumbersClampedAndAlphaIsTruncated) {
    struct Case {
        const char* attributes;
        float opacity;
        uint32_t fillAlpha, strokeAlpha;
    } cases[] = {
        {"opacity=\"50%\"", 1, 255, 0},
        {"opacity=\"0.5\"", 0.5f, 255, 0},
        {"opacity=\"-2\"", 0, 255, 0},
        {"fill-opacity=\"0.5\"", 1, 127, 0},
        {"fill-opacity=\"0.999\"", 1, 254, 0},
        {"stroke=\"red\" stroke-opacity=\"0.5\"", 1, 255, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        SvgImageOwner image(ParseSvg(InBox(kRect + c.attributes + "/>")));
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_FLOAT_EQ(shapes[0]->opacity, c.opacity);
        EXPECT_EQ(kivtest::Alpha(shapes[0]->fill.color), c.fillAlpha);
        if (c.strokeAlpha) {
            EXPECT_EQ(kivtest::Alpha(shapes[0]->stroke.color), c.strokeAlpha);
        } else {
            EXPECT_EQ(shapes[0]->stroke.type, kSvgPaintNone);
        }
    }
}

// The last transform in the text reaches the point first: for "translate(10) scale(2)" the point
// (1, 1) becomes (2, 2) and then (12, 2). rotate(90 10 10) turns the offset (10, 0) from its
// centre into (0, 10), so (20, 10) goes to (10, 20). A transform with the wrong count of numbers
// is skipped alone: "translate(5) matrix(1 2 3)" still moves by 5.
TEST_F(SvgParserTest, TransformsComposeInOrderAndIgnoreWhatDoesNotFit) {
    struct Case {
        const char* text;
        float x, y, toX, toY;
    } cases[] = {
        {"translate(10) scale(2)", 1, 1, 12, 2},
        {"rotate(90 10 10)", 20, 10, 10, 20},
        {"rotate(90)", 1, 0, 0, 1},
        {"skewX(45)", 1, 1, 2, 1},
        {"skewY(45)", 1, 1, 1, 2},
        {"scale(2,3)", 1, 1, 2, 3},
        {"scale(2)", 1, 1, 2, 2},
        {"matrix(2,0,0,2,1,1)", 1, 1, 3, 3},
        {"matrix(1 0 0 1 5 6 7)", 1, 1, 1, 1},
        {"matrix(1 0 0 1 5)", 1, 1, 1, 1},
        {"translate(5) matrix(1 2 3)", 1, 1, 6, 1},
        {"translate(1 2 3) scale(2)", 1, 1, 2, 2},
        {"nonsense", 1, 1, 1, 1},
        {"translate(4", 1, 1, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float t[6];
        // t is not set beforehand, so the parser has to write all six numbers, and the identity
        // when nothing in the text is usable, as for "nonsense".
        SvgParseTransform(t, c.text);
        float x, y;
        SvgXformPoint(&x, &y, c.x, c.y, t);
        EXPECT_NEAR(x, c.toX, 1e-5);
        EXPECT_NEAR(y, c.toY, 1e-5);
    }
}

// The path's own scale takes (1, 1) to (2, 2), then the group's translate gives (12, 2). The other
// order would give (22, 2).
TEST_F(SvgParserTest, AStateTransformAppliesTheElementsOwnFirst) {
    SvgImageOwner image(ParseSvg(InBox("<g transform=\"translate(10)\"><path transform=\"scale(2)\" d=\"M1 1 L2 2\"/></g>")));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_FLOAT_EQ(shapes[0]->paths->pts[0], 12);
    EXPECT_FLOAT_EQ(shapes[0]->paths->pts[1], 2);
}

// kBlack is the default fill and means that no rule took effect. Between a class and a fill
// attribute the later one in the tag counts, as the rule is applied where the class attribute
// stands. A rule that names its own class must neither loop nor lose its fill.
TEST_F(SvgParserTest, TheStyleSheetKeepsClassRulesAndTheEarliestWins) {
    struct Case {
        const char* name;
        std::string text;
        int64_t fill;
    } cases[] = {
        {"two rules", "<style>.a{fill:red} .a{fill:blue}</style>" + kRect + "class=\"a\"/>", kRed},
        {"two names", "<style>.a{fill:red}</style>" + kRect + "class=\"a b\"/>", kBlack},
        {"fill before class", "<style>.a{fill:red}</style>" + kRect + "fill=\"blue\" class=\"a\"/>", kRed},
        {"fill after class", "<style>.a{fill:red}</style>" + kRect + "class=\"a\" fill=\"blue\"/>", kBlue},
        {"cdata", "<style><![CDATA[.a{fill:red}]]></style>" + kRect + "class=\"a\"/>", kBlack},
        {"type selector", "<style>rect{fill:red}</style>" + kRect + "class=\"rect\"/>", kBlack},
        {"selector list first", "<style>.a, .b { fill: red }</style>" + kRect + "class=\"a\"/>", kRed},
        {"selector list second", "<style>.a, .b { fill: red }</style>" + kRect + "class=\"b\"/>", kRed},
        {"unclosed block", "<style>.a{fill:red</style>" + kRect + "class=\"a\"/>", kBlack},
        {"outside style", ".a{fill:red}" + kRect + "class=\"a\"/>", kBlack},
        {"rule naming its class", "<style>.a{class:a;fill:red}</style>" + kRect + "class=\"a\"/>", kRed},
        {"style attribute", kRect + "style=\" fill : red ; ; stroke:none\"/>", kRed},
        {"style in defs", "<defs><style>.a{fill:blue}</style></defs>" + kRect + "class=\"a\"/>", kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstFill(InBox(c.text)), c.fill);
    }
}

TEST_F(SvgParserTest, AnElementKeepsItsFirst127Attributes) {
    for (int before : {126, 127}) {
        SCOPED_TRACE(before);
        std::string tag = "<rect";
        // Two of the pairs before the fill are the width and height, so with 126 there are 124
        // fillers. Both sizes stay within the limit in either round, and the rect is drawn even
        // when its fill is dropped.
        for (int i = 0; i < before - 2; ++i) tag += " a" + std::to_string(i) + "=\"1\"";
        tag += " width=\"10\" height=\"10\" fill=\"red\"/>";
        // The fill is pair 126 + 1 = 127 (kept) or 128 (dropped).
        EXPECT_EQ(FirstFill(InBox(tag)), before == 126 ? kRed : kBlack);
    }
}

// Past that depth a group adds no state of its own, but a closing tag still steps back by one.
// With red at 127, the blue at 128 paints over the red, and two closings lead to a state below it,
// which has no fill set.
TEST_F(SvgParserTest, TheStackEditsOneStateFromDepth127) {
    // Groups nested to depth, red at one depth, blue at the next, and close groups closed before
    // the rect.
    auto nested = [](int redAt, int close) {
        std::string text;
        // i is the depth of the group, counted from 1. Two closings end the plain innermost group
        // and the blue one, and leave the rect inside the red.
        for (int i = 1; i <= redAt + 2; ++i) {
            text += i == redAt ? "<g fill=\"red\">" : (i == redAt + 1 ? "<g fill=\"blue\">" : "<g>");
        }
        for (int i = 0; i < close; ++i) text += "</g>";
        return InBox(text + kRect + "/>");
    };
    struct Case {
        int redAt, close;
        int64_t fill;
    } cases[] = {
        {100, 0, kBlue},
        {100, 2, kRed},  // the blue group ended: its parent's red is in force again
        {127, 0, kBlue},
        {127, 2, kBlack},  // the blue group edited the red state itself, and the pop left it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.redAt << " closing " << c.close);
        EXPECT_EQ(FirstFill(nested(c.redAt, c.close)), c.fill);
    }
}

// A hidden shape stays in the list with its visible flag off, hence one shape in each case. The
// "inline" of a child does not bring it back.
TEST_F(SvgParserTest, DisplayNoneIsNotUndoneBelow) {
    struct Case {
        std::string text;
        uint8_t flags;
    } cases[] = {
        {"<g display=\"none\">" + kRect + "display=\"inline\"/></g>", 0},
        {"<g display=\"inline\">" + kRect + "/></g>", kSvgVisible},
        {kRect + "style=\"display:none\"/>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SvgImageOwner image(ParseSvg(InBox(c.text)));
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->flags, c.flags);
    }
}

// A ">" ends a tag even inside quotes, so the path with "a>b" is cut off before its d and draws
// nothing. In the truncated case the fill's value runs on into the text that follows, is no colour
// then, and gives the grey 0x808080. A self-closing group ends at once, so the rect after it is
// black.
TEST_F(SvgParserTest, TheTokenizerCutsTagsAtEveryGreaterThanSign) {
    struct Case {
        const char* name;
        std::string text;
        size_t shapes;
        int64_t fill;
    } cases[] = {
        {"self-closing group pops", "<g fill=\"red\"/>" + kRect + "/>", 1, kBlack},
        {"single quotes", "<rect width='10' height='10' fill='red'/>", 1, kRed},
        {"comment", "<!-- <rect width='5' height='5'/> -->", 0, -1},
        {"greater-than in a value", "<path fill=\"a>b\" d=\"M0 0L10 10\"/>", 0, -1},
        {"declaration and doctype", "<?xml version='1.0'?><!DOCTYPE svg>" + kRect + "/>", 1, kBlack},
        {"unknown element", "<text fill=\"red\">x</text>" + kRect + "/>", 1, kBlack},
        {"case-sensitive names", "<Rect width='10' height='10'/>", 0, -1},
        {"truncated tag ends at the next tag's end", kRect + "fill=\"red", 1, 0x808080},
        {"shapes inside defs are not drawn", "<defs>" + kRect + "/></defs>" + kRect + "fill=\"red\"/>", 1, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgImageOwner image(ParseSvg(InBox(c.text)));
        EXPECT_EQ(ShapesOf(image.Get()).size(), c.shapes);
        if (c.shapes) {
            EXPECT_EQ(FirstFill(InBox(c.text)), c.fill);
        }
    }
}

TEST_F(SvgParserTest, ColourStateTextsAreCopiedFromTheStateInForce) {
    SvgImageOwner image(ParseSvg(InBox("<g _color=\"color\" _hover_color=\"hover_color\">" + kRect +
                                       "_push_color=\"push_color\" _focus_color=\"\"/></g>" + kRect + "/>")));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_NE(shapes[0]->stateColor, nullptr);
    EXPECT_STREQ(shapes[0]->stateColor, "color");
    ASSERT_NE(shapes[0]->hoverStateColor, nullptr);
    EXPECT_STREQ(shapes[0]->hoverStateColor, "hover_color");
    ASSERT_NE(shapes[0]->pushStateColor, nullptr);
    EXPECT_STREQ(shapes[0]->pushStateColor, "push_color");
    EXPECT_EQ(shapes[0]->focusStateColor, nullptr) << "an empty value sets nothing";
    EXPECT_EQ(shapes[1]->stateColor, nullptr) << "the group's texts end with it";
}

// Four rects in one text, so the later ones also show that nothing is carried over from the first.
// An unknown line cap falls back to 0, a miter limit below 0 becomes 0 and an unset one is 4. Ten
// dashes are cut to eight.
TEST_F(SvgParserTest, StrokeAttributesReadTheirCodesAndFallBacks) {
    SvgImageOwner image(ParseSvg(InBox(kRect + "stroke=\"#010203\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\" "
                                               "stroke-miterlimit=\"-3\" fill-rule=\"evenodd\" id=\"" +
                                       std::string(80, 'i') + "\" stroke-dasharray=\"1, 2 3\"/>" + kRect +
                                       "stroke-linecap=\"x\" stroke-linejoin=\"round\" stroke-dasharray=\"0 0\"/>" +
                                       kRect + "stroke-dasharray=\"1 1 1 1 1 1 1 1 1 1\"/>" + kRect +
                                       "stroke-dasharray=\"none\"/>")));
    auto shapes = ShapesOf(image.Get());
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0]->stroke.type, kSvgPaintColor);
    EXPECT_EQ(shapes[0]->stroke.color & 0xFFFFFF, SvgRgb(1, 2, 3));
    EXPECT_EQ(shapes[0]->strokeLineCap, 2);
    EXPECT_EQ(shapes[0]->strokeLineJoin, 2);
    EXPECT_FLOAT_EQ(shapes[0]->miterLimit, 0);
    EXPECT_EQ(shapes[0]->fillRule, 1);
    EXPECT_EQ(std::strlen(shapes[0]->id), 63u);
    ASSERT_EQ(shapes[0]->strokeDashCount, 3);
    EXPECT_FLOAT_EQ(shapes[0]->strokeDashArray[2], 3);
    EXPECT_EQ(shapes[1]->strokeLineCap, 0);
    EXPECT_EQ(shapes[1]->strokeLineJoin, 1);
    EXPECT_FLOAT_EQ(shapes[1]->miterLimit, 4);
    EXPECT_EQ(shapes[1]->strokeDashCount, 0) << "a sum of 0 is no dash";
    EXPECT_EQ(shapes[2]->strokeDashCount, 8);
    EXPECT_EQ(shapes[3]->strokeDashCount, 0);
}

TEST_F(SvgParserTest, ReferencesStopAtTheEndOfTheirText) {
    struct Case {
        const char* text;
        const char* id;
    } cases[] = {{"url(#g1)", "g1"}, {"url(#g1", "g1"}, {"url(", ""}, {"url(#", ""}, {"url(#)", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char id[kSvgIdSize];
        // Filled with a letter, so that a missing write shows: for "url(" the parser has to store
        // the terminator itself.
        std::memset(id, 'x', sizeof id);
        SvgParseUrl(id, c.text);
        EXPECT_STREQ(id, c.id);
    }
    char id[kSvgIdSize];
    const std::string longRef = "url(#" + std::string(100, 'r') + ")";
    SvgParseUrl(id, longRef.c_str());
    EXPECT_EQ(std::strlen(id), 63u);
}

// A view box of 10 by 20 in a size of 20 by 20 can grow by 2 across but only by 1 down, so the
// scale is 1 and 10 units are left across. xMid takes half of them, 5, and xMax all 10. A view box
// with only its first two numbers still moves the content: 0 - (-5) = 5.
TEST_F(SvgParserTest, TheRootReadsTheViewBoxAndTheAspectRatio) {
    struct Case {
        const char* attributes;
        float width, height;
        float x;  // of the rect's first point, at 0 in the view box
    } cases[] = {
        {"viewBox=\"0,0,10,20\" width=\"20\" height=\"20\"", 20, 20, 0},
        {"viewBox=\"0 0 10 20\" width=\"20\" height=\"20\" preserveAspectRatio=\"xMidYMid\"", 20, 20, 5},
        {"viewBox=\"0 0 10 20\" width=\"20\" height=\"20\" preserveAspectRatio=\"xMaxYMin meet\"", 20, 20, 10},
        {"viewBox=\"0 0 10 20\" width=\"20\" height=\"20\" preserveAspectRatio=\"none\"", 20, 20, 0},
        {"viewBox=\"-5 0\" width=\"20\" height=\"20\"", 20, 20, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        SvgImageOwner image(ParseSvg(std::string("<svg ") + c.attributes + "><rect width=\"1\" height=\"1\"/></svg>"));
        ASSERT_NE(image.Get(), nullptr);
        EXPECT_FLOAT_EQ(image.Get()->width, c.width);
        EXPECT_FLOAT_EQ(image.Get()->height, c.height);
        auto shapes = ShapesOf(image.Get());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_FLOAT_EQ(shapes[0]->paths->pts[0], c.x);
    }
}

}  // namespace
