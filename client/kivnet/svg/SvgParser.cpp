/*
 * Turns SVG text into an image of filled and stroked shapes, splitting the caller's buffer in
 * place and keeping pointers into it while a tag is read. SvgParseXml cuts the text at angle
 * brackets, ParseElement splits a tag into name and attribute pairs, and SvgStartElement hands
 * these to the shape, gradient or style readers. Presentation attributes land in a stack of states
 * in the parser, where a group or shape starts from a copy of its parent's state. Class rules,
 * inline styles and plain attributes meet in SvgParseAttribute. Gradients are resolved and the
 * picture is scaled only after the last tag, and the parser is then freed without its image.
 */
#include "SvgParser.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "SvgGradients.h"
#include "SvgPaths.h"

namespace kivnet {

namespace {

constexpr int kAttrPointers = 253;  // at most 127 name/value pairs a tag
// Names and values of a style declaration are cut to 511 characters plus the closing zero.
constexpr int kDeclarationSize = 512;
constexpr float kPi = 3.14159265358979323846f;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The pointers are nulled after freeing, so a slot can be passed here again, as happens when
// SvgPushAttr reuses one and DeleteParser later walks the whole stack.
void FreeStateTexts(SvgAttributeState& a) noexcept {
    SvgFreeText(a.stateColor);
    SvgFreeText(a.hoverStateColor);
    SvgFreeText(a.pushStateColor);
    SvgFreeText(a.focusStateColor);
    a.stateColor = a.hoverStateColor = a.pushStateColor = a.focusStateColor = nullptr;
}

// Also used on a parser whose image could not be allocated. Whatever the parser still points to
// goes with it, so anything that must outlive it has to be detached first, as SvgParse does with
// the image.
void DeleteParser(SvgParser* p) noexcept {
    // Covers the whole stack rather than the part up to attrHead, because SvgPopAttr leaves the
    // texts of a popped state in its slot.
    for (SvgAttributeState& a : p->attrs) FreeStateTexts(a);
    SvgStyleRule* rule = p->styles;
    while (rule) {
        // Read before the rule is freed, since the link lives inside the rule.
        SvgStyleRule* next = rule->next;
        adt::HeapHookFree(rule->selector);
        adt::HeapHookFree(rule->declarations);
        adt::HeapHookFree(rule);
        rule = next;
    }
    SvgDeletePaths(p->plist);
    SvgDeleteGradientData(p->gradients);
    adt::HeapHookFree(p->pts);
    SvgDeleteImage(p->image);
    adt::HeapHookFree(p);
}

// Sets the values that differ from zero or matter as defaults; other fields keep the zero from
// SvgAllocZeroed. Without an attribute of its own a shape is thus filled black, has no stroke and
// is visible.
void SetRootState(SvgAttributeState& a) noexcept {
    SvgXformIdentity(a.xform);
    a.fillColor = SvgRgb(0, 0, 0);
    a.strokeColor = SvgRgb(0, 0, 0);
    a.opacity = 1;
    a.fillOpacity = 1;
    a.strokeOpacity = 1;
    a.stopOpacity = 1;
    a.strokeWidth = 1;
    a.strokeLineJoin = 0;
    a.strokeLineCap = 0;
    a.miterLimit = 4;
    a.fillRule = 0;
    a.hasFill = 1;
    a.hasStroke = 0;
    a.visible = 1;
}

float Clamp01(float v) noexcept { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The text as one number, the rest ignored.
float NumberOf(const char* text) noexcept {
    // A number longer than 63 characters is cut to fit here, though SvgParseNumber still steps
    // over the whole of it.
    char buffer[64];
    SvgParseNumber(text, buffer, sizeof buffer);
    return SvgToNumber(buffer);
}

// "#%2x%2x%2x" (digits per field: up to width), answering how many fields were read.
int ReadHexFields(const char* s, int width, unsigned* fields) noexcept {
    // With width 2, "1a2b3c" gives three fields, while "abc" gives only ab and c, so the caller
    // reads it again with width 1. Digits after the third field are ignored, and "12345" still
    // counts as three fields, the last being 5.
    int n = 0;
    for (; n < 3; ++n) {
        unsigned v = 0;
        int digits = 0;
        while (digits < width) {
            const char c = *s;
            int d;
            if (IsDigit(c)) {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                break;
            }
            v = v * 16 + unsigned(d);
            ++s;
            ++digits;
        }
        // A field without a single digit ends the reading, so the terminating zero is never
        // passed.
        if (digits == 0) break;
        fields[n] = v;
    }
    return n;
}

const char* SkipSpace(const char* s) noexcept {
    while (SvgIsSpace(*s)) ++s;
    return s;
}

// One "%u" field: blanks, a sign, digits; saturates (a negative value counts as above 255).
bool ReadUnsigned(const char*& s, unsigned* value) noexcept {
    // On failure the position has already moved past blanks and sign, so a caller that wants to
    // try another form must start again from its own pointer.
    s = SkipSpace(s);
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!IsDigit(*s)) return false;
    unsigned long long v = 0;
    while (IsDigit(*s)) {
        v = v * 10 + unsigned(*s++ - '0');
        // Capping at every digit keeps v * 10 + 9 far inside 64 bits however long the digit run
        // is.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    *value = negative && v != 0 ? 0xFFFFFFFFu : unsigned(v);
    return true;
}

// "rgb(%u, %u, %u)": how many integers were read.
int ReadRgbIntegers(const char* s, unsigned* c) noexcept {
    // Steps over "rgb(", which SvgParseColor has checked.
    s += 4;
    int n = 0;
    for (; n < 3; ++n) {
        if (!ReadUnsigned(s, &c[n])) break;
        if (n == 2) {
            ++n;
            break;
        }
        // The comma must follow the number directly. For "rgb(10%, 20%, 30%)" the reading stops at
        // the percent sign with one field, which sends SvgParseColor on to the percentage form.
        // After the third number nothing is checked, not even the closing bracket.
        if (*s != ',') {
            ++n;
            break;
        }
        s = SkipSpace(s + 1);
    }
    return n;
}

// The percentage form; false on any failure.
bool ReadRgbPercentages(const char* s, unsigned* c) noexcept {
    // Starts again from the beginning of the text and overwrites whatever ReadRgbIntegers left in
    // c.
    s += 4;
    const char delimiters[3] = {',', ',', ')'};
    for (int i = 0; i < 3; ++i) {
        s = SkipSpace(s);
        if (*s == '+') ++s;
        // SvgToNumber does not tell where the number ended, so the digits are walked a second time
        // below. That walk knows no minus sign and no exponent, so "-5%" and "1e2%" fail at the
        // percent test.
        const float percent = SvgToNumber(s);
        while (IsDigit(*s)) ++s;
        if (*s == '.') {
            if (!IsDigit(s[1])) return false;
            ++s;
            while (IsDigit(*s)) ++s;
        }
        if (*s != '%') return false;
        s = SkipSpace(s + 1);
        if (*s != delimiters[i]) return false;
        ++s;
        // p × 2.55 as p × 255 ÷ 100 in double, so 50% is exactly 127.5 and rounds up.
        double v = double(percent) * 255.0 / 100.0;
        // A huge percentage would not fit the integer std::lround returns. The cap lies above 255
        // on purpose of range only; SvgParseColor does the clamping to 255.
        if (v > 1000) v = 1000;
        if (v < 0) v = 0;
        c[i] = unsigned(std::lround(v));
    }
    return true;
}

// One row of the keyword table; names are compared exactly, so they must stay in lower case and
// "Red" finds no row.
struct NamedColor {
    const char* name;
    SvgColor color;
};

// The keywords of SVG 1.1: the common ten first, then the rest alphabetically.
constexpr NamedColor kNamedColors[] = {
    {"red", SvgRgb(255, 0, 0)}, {"green", SvgRgb(0, 128, 0)}, {"blue", SvgRgb(0, 0, 255)},
    {"yellow", SvgRgb(255, 255, 0)}, {"cyan", SvgRgb(0, 255, 255)}, {"magenta", SvgRgb(255, 0, 255)},
    {"black", SvgRgb(0, 0, 0)}, {"grey", SvgRgb(128, 128, 128)}, {"gray", SvgRgb(128, 128, 128)},
    {"white", SvgRgb(255, 255, 255)},
    {"aliceblue", SvgRgb(240, 248, 255)}, {"antiquewhite", SvgRgb(250, 235, 215)}, {"aqua", SvgRgb(0, 255, 255)},
    {"aquamarine", SvgRgb(127, 255, 212)}, {"azure", SvgRgb(240, 255, 255)}, {"beige", SvgRgb(245, 245, 220)},
    {"bisque", SvgRgb(255, 228, 196)}, {"blanchedalmond", SvgRgb(255, 235, 205)},
    {"blueviolet", SvgRgb(138, 43, 226)}, {"brown", SvgRgb(165, 42, 42)}, {"burlywood", SvgRgb(222, 184, 135)},
    {"cadetblue", SvgRgb(95, 158, 160)}, {"chartreuse", SvgRgb(127, 255, 0)}, {"chocolate", SvgRgb(210, 105, 30)},
    {"coral", SvgRgb(255, 127, 80)}, {"cornflowerblue", SvgRgb(100, 149, 237)}, {"cornsilk", SvgRgb(255, 248, 220)},
    {"crimson", SvgRgb(220, 20, 60)}, {"darkblue", SvgRgb(0, 0, 139)}, {"darkcyan", SvgRgb(0, 139, 139)},
    {"darkgoldenrod", SvgRgb(184, 134, 11)}, {"darkgray", SvgRgb(169, 169, 169)}, {"darkgreen", SvgRgb(0, 100, 0)},
    {"darkgrey", SvgRgb(169, 169, 169)}, {"darkkhaki", SvgRgb(189, 183, 107)}, {"darkmagenta", SvgRgb(139, 0, 139)},
    {"darkolivegreen", SvgRgb(85, 107, 47)}, {"darkorange", SvgRgb(255, 140, 0)},
    {"darkorchid", SvgRgb(153, 50, 204)}, {"darkred", SvgRgb(139, 0, 0)}, {"darksalmon", SvgRgb(233, 150, 122)},
    {"darkseagreen", SvgRgb(143, 188, 143)}, {"darkslateblue", SvgRgb(72, 61, 139)},
    {"darkslategray", SvgRgb(47, 79, 79)}, {"darkslategrey", SvgRgb(47, 79, 79)},
    {"darkturquoise", SvgRgb(0, 206, 209)}, {"darkviolet", SvgRgb(148, 0, 211)}, {"deeppink", SvgRgb(255, 20, 147)},
    {"deepskyblue", SvgRgb(0, 191, 255)}, {"dimgray", SvgRgb(105, 105, 105)}, {"dimgrey", SvgRgb(105, 105, 105)},
    {"dodgerblue", SvgRgb(30, 144, 255)}, {"firebrick", SvgRgb(178, 34, 34)}, {"floralwhite", SvgRgb(255, 250, 240)},
    {"forestgreen", SvgRgb(34, 139, 34)}, {"fuchsia", SvgRgb(255, 0, 255)}, {"gainsboro", SvgRgb(220, 220, 220)},
    {"ghostwhite", SvgRgb(248, 248, 255)}, {"gold", SvgRgb(255, 215, 0)}, {"goldenrod", SvgRgb(218, 165, 32)},
    {"greenyellow", SvgRgb(173, 255, 47)}, {"honeydew", SvgRgb(240, 255, 240)}, {"hotpink", SvgRgb(255, 105, 180)},
    {"indianred", SvgRgb(205, 92, 92)}, {"indigo", SvgRgb(75, 0, 130)}, {"ivory", SvgRgb(255, 255, 240)},
    {"khaki", SvgRgb(240, 230, 140)}, {"lavender", SvgRgb(230, 230, 250)}, {"lavenderblush", SvgRgb(255, 240, 245)},
    {"lawngreen", SvgRgb(124, 252, 0)}, {"lemonchiffon", SvgRgb(255, 250, 205)}, {"lightblue", SvgRgb(173, 216, 230)},
    {"lightcoral", SvgRgb(240, 128, 128)}, {"lightcyan", SvgRgb(224, 255, 255)},
    {"lightgoldenrodyellow", SvgRgb(250, 250, 210)}, {"lightgray", SvgRgb(211, 211, 211)},
    {"lightgreen", SvgRgb(144, 238, 144)}, {"lightgrey", SvgRgb(211, 211, 211)}, {"lightpink", SvgRgb(255, 182, 193)},
    {"lightsalmon", SvgRgb(255, 160, 122)}, {"lightseagreen", SvgRgb(32, 178, 170)},
    {"lightskyblue", SvgRgb(135, 206, 250)}, {"lightslategray", SvgRgb(119, 136, 153)},
    {"lightslategrey", SvgRgb(119, 136, 153)}, {"lightsteelblue", SvgRgb(176, 196, 222)},
    {"lightyellow", SvgRgb(255, 255, 224)}, {"lime", SvgRgb(0, 255, 0)}, {"limegreen", SvgRgb(50, 205, 50)},
    {"linen", SvgRgb(250, 240, 230)}, {"maroon", SvgRgb(128, 0, 0)}, {"mediumaquamarine", SvgRgb(102, 205, 170)},
    {"mediumblue", SvgRgb(0, 0, 205)}, {"mediumorchid", SvgRgb(186, 85, 211)}, {"mediumpurple", SvgRgb(147, 112, 219)},
    {"mediumseagreen", SvgRgb(60, 179, 113)}, {"mediumslateblue", SvgRgb(123, 104, 238)},
    {"mediumspringgreen", SvgRgb(0, 250, 154)}, {"mediumturquoise", SvgRgb(72, 209, 204)},
    {"mediumvioletred", SvgRgb(199, 21, 133)}, {"midnightblue", SvgRgb(25, 25, 112)},
    {"mintcream", SvgRgb(245, 255, 250)}, {"mistyrose", SvgRgb(255, 228, 225)}, {"moccasin", SvgRgb(255, 228, 181)},
    {"navajowhite", SvgRgb(255, 222, 173)}, {"navy", SvgRgb(0, 0, 128)}, {"oldlace", SvgRgb(253, 245, 230)},
    {"olive", SvgRgb(128, 128, 0)}, {"olivedrab", SvgRgb(107, 142, 35)}, {"orange", SvgRgb(255, 165, 0)},
    {"orangered", SvgRgb(255, 69, 0)}, {"orchid", SvgRgb(218, 112, 214)}, {"palegoldenrod", SvgRgb(238, 232, 170)},
    {"palegreen", SvgRgb(152, 251, 152)}, {"paleturquoise", SvgRgb(175, 238, 238)},
    {"palevioletred", SvgRgb(219, 112, 147)}, {"papayawhip", SvgRgb(255, 239, 213)},
    {"peachpuff", SvgRgb(255, 218, 185)}, {"peru", SvgRgb(205, 133, 63)}, {"pink", SvgRgb(255, 192, 203)},
    {"plum", SvgRgb(221, 160, 221)}, {"powderblue", SvgRgb(176, 224, 230)}, {"purple", SvgRgb(128, 0, 128)},
    {"rosybrown", SvgRgb(188, 143, 143)}, {"royalblue", SvgRgb(65, 105, 225)}, {"saddlebrown", SvgRgb(139, 69, 19)},
    {"salmon", SvgRgb(250, 128, 114)}, {"sandybrown", SvgRgb(244, 164, 96)}, {"seagreen", SvgRgb(46, 139, 87)},
    {"seashell", SvgRgb(255, 245, 238)}, {"sienna", SvgRgb(160, 82, 45)}, {"silver", SvgRgb(192, 192, 192)},
    {"skyblue", SvgRgb(135, 206, 235)}, {"slateblue", SvgRgb(106, 90, 205)}, {"slategray", SvgRgb(112, 128, 144)},
    {"slategrey", SvgRgb(112, 128, 144)}, {"snow", SvgRgb(255, 250, 250)}, {"springgreen", SvgRgb(0, 255, 127)},
    {"steelblue", SvgRgb(70, 130, 180)}, {"tan", SvgRgb(210, 180, 140)}, {"teal", SvgRgb(0, 128, 128)},
    {"thistle", SvgRgb(216, 191, 216)}, {"tomato", SvgRgb(255, 99, 71)}, {"turquoise", SvgRgb(64, 224, 208)},
    {"violet", SvgRgb(238, 130, 238)}, {"wheat", SvgRgb(245, 222, 179)}, {"whitesmoke", SvgRgb(245, 245, 245)},
    {"yellowgreen", SvgRgb(154, 205, 50)},
};
// Stops the build when a row gets lost or doubled during an edit.
static_assert(sizeof kNamedColors / sizeof kNamedColors[0] == 147);

// The answer of SvgParseColor for text it cannot read, so a bad colour still paints something.
constexpr SvgColor kGrey = SvgRgb(128, 128, 128);

// Fills at most eight lengths, which dashes must have room for, and returns how many were stored;
// later items are read and dropped. A text starting with "n", as in "none", gives 0. Percentages
// refer to SvgActualLength and negative lengths lose their sign, so "5,-3" stores 5 and 3.
int ParseDashArray(const SvgParser* p, const char* s, float* dashes) noexcept {
    if (*s == 'n') return 0;
    int count = 0;
    double sum = 0;
    char item[64];
    while (*s) {
        while (*s && (SvgIsSpace(*s) || *s == ',')) ++s;
        if (!*s) break;
        size_t n = 0;
        while (*s && !SvgIsSpace(*s) && *s != ',') {
            if (n < sizeof item - 1) item[n++] = *s;
            ++s;
        }
        item[n] = 0;
        if (count < 8) {
            dashes[count] = std::fabs(SvgParseCoordinate(p, item, 0, SvgActualLength(p)));
            sum += dashes[count];
            ++count;
        }
    }
    // Dashes that add up to nothing, such as "0 0", count as no dash pattern at all.
    return sum <= 1e-6 ? 0 : count;
}

// The arguments of one transform function: from the "(" up to the ")". The length read, or 0 when
// there is no "(" or more numbers than the function takes.
int ParseTransformArgs(const char* str, float* args, int most, int* count) noexcept {
    *count = 0;
    // The length returned runs from str, not from the bracket, and stops in front of the ")";
    // SvgParseTransform steps over that character as one it does not know. If the ")" is missing,
    // the arguments run to the end of the text.
    const char* s = str;
    while (*s && *s != '(') ++s;
    if (!*s) return 0;
    const char* end = s;
    while (*end && *end != ')') ++end;
    while (s < end) {
        // These are the characters with which SvgParseNumber consumes at least one character, so
        // the loop always moves forward.
        if (*s == '-' || *s == '+' || *s == '.' || IsDigit(*s)) {
            if (*count >= most) return 0;
            char buffer[64];
            s = SvgParseNumber(s, buffer, sizeof buffer);
            args[(*count)++] = SvgToNumber(buffer);
        } else {
            ++s;
        }
    }
    return int(end - str);
}

// Writes one function of a transform list to m and returns the length read, 0 when its arguments
// were refused, or -1 when no known name starts here. The caller uses m only for a positive
// length, so m may hold half-set values otherwise.
int ParseTransformFunction(const char* s, float* m) noexcept {
    float args[6] = {0, 0, 0, 0, 0, 0};
    int na = 0;
    SvgXformIdentity(m);
    if (std::strncmp(s, "matrix", 6) == 0) {
        const int len = ParseTransformArgs(s, args, 6, &na);
        // Other than six numbers supply no matrix: the list stays as it was.
        if (len && na == 6) std::memcpy(m, args, sizeof args);
        return len;
    }
    if (std::strncmp(s, "translate", 9) == 0) {
        const int len = ParseTransformArgs(s, args, 2, &na);
        if (na == 1) args[1] = 0;
        m[4] = args[0];
        m[5] = args[1];
        return len;
    }
    if (std::strncmp(s, "scale", 5) == 0) {
        const int len = ParseTransformArgs(s, args, 2, &na);
        // A single factor scales both axes: "scale(2)" becomes 2, 2.
        if (na == 1) args[1] = args[0];
        m[0] = args[0];
        m[3] = args[1];
        return len;
    }
    if (std::strncmp(s, "rotate", 6) == 0) {
        const int len = ParseTransformArgs(s, args, 3, &na);
        // Degrees to radians. At 90 degrees the matrix takes the point (1, 0) to (0, 1), which is
        // clockwise on a screen whose y axis points down.
        const float a = args[0] / 180.0f * kPi;
        const float r[6] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
        // Rotation about a point: move it to the origin, turn, move it back. For "rotate(90 10 0)"
        // the point (10, 0) goes to (0, 0), stays there and returns to (10, 0). SvgXformMultiply
        // appends its second argument, so the three steps stand in the order in which they act.
        if (na > 1) {
            const float to[6] = {1, 0, 0, 1, -args[1], -args[2]};
            const float back[6] = {1, 0, 0, 1, args[1], args[2]};
            std::memcpy(m, to, sizeof to);
            SvgXformMultiply(m, r);
            SvgXformMultiply(m, back);
        } else {
            std::memcpy(m, r, sizeof r);
        }
        return len;
    }
    if (std::strncmp(s, "skewX", 5) == 0) {
        const int len = ParseTransformArgs(s, args, 1, &na);
        // x grows with y: "skewX(45)" gives a factor of 1 and moves the point (0, 2) to (2, 2).
        m[2] = std::tan(args[0] / 180.0f * kPi);
        return len;
    }
    if (std::strncmp(s, "skewY", 5) == 0) {
        const int len = ParseTransformArgs(s, args, 1, &na);
        m[1] = std::tan(args[0] / 180.0f * kPi);
        return len;
    }
    return -1;
}

// The slot owns its text. The copy is made before the old text is freed, so the slot never points
// to freed memory when the allocation fails.
void SetStateText(char*& slot, const char* value) noexcept {
    char* copy = SvgCopyText(value);
    if (!copy) return;  // left as it was
    SvgFreeText(slot);
    slot = copy;
}

void ApplyClass(SvgParser* p, const char* value) noexcept {
    // A rule's declarations may name a class again: they are applied once, never followed further,
    // so a rule cannot apply itself without end.
    if (p->classDepth > 0) return;
    ++p->classDepth;
    // The selector is stored with its leading dot, which SvgParseStyleSheet guarantees, hence the
    // + 1. Declarations are null for a rule whose block was never closed or could not be copied,
    // and such a rule is passed over. Rules must have been read before the element that names
    // them.
    for (const SvgStyleRule* rule = p->styles; rule; rule = rule->next) {
        if (rule->declarations && std::strcmp(rule->selector + 1, value) == 0) SvgParseStyle(p, rule->declarations);
    }
    --p->classDepth;
}

// Takes the declaration between start and end, which is not zero-terminated, and passes name and
// value on as if they were an attribute. "fill : red" becomes "fill" and "red". The split is at
// the first colon, so later colons stay in the value; without a colon the value is empty.
void ParseNameValue(SvgParser* p, const char* start, const char* end) noexcept {
    const char* colon = start;
    while (colon < end && *colon != ':') ++colon;
    const char* nameEnd = colon;
    while (nameEnd > start && (SvgIsSpace(nameEnd[-1]) || nameEnd[-1] == ':')) --nameEnd;
    const char* value = colon;
    while (value < end && (*value == ':' || SvgIsSpace(*value))) ++value;
    char name[kDeclarationSize];
    char text[kDeclarationSize];
    size_t n = std::min<size_t>(size_t(nameEnd - start), kDeclarationSize - 1);
    std::memcpy(name, start, n);
    name[n] = 0;
    n = std::min<size_t>(size_t(end - value), kDeclarationSize - 1);
    std::memcpy(text, value, n);
    text[n] = 0;
    SvgParseAttribute(p, name, text);
}

// The shared attributes are tried first and go into the current state without a push, so a fill on
// the root element is inherited by what follows. Only names SvgParseAttribute refuses are looked
// at as size, view box or alignment.
void ParseRoot(SvgParser* p, const char** attr) noexcept {
    for (int i = 0; attr[i]; i += 2) {
        if (SvgParseAttribute(p, attr[i], attr[i + 1])) continue;
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (std::strcmp(name, "width") == 0) {
            // The reference length is 0, so a percentage yields 0: "100%" is 0 + 100 / 100 * 0.
            // Absolute units are converted with the parser's dpi.
            p->image->width = SvgParseCoordinate(p, value, 0, 0);
        } else if (std::strcmp(name, "height") == 0) {
            p->image->height = SvgParseCoordinate(p, value, 0, 0);
        } else if (std::strcmp(name, "viewBox") == 0) {
            float* fields[4] = {&p->viewMinX, &p->viewMinY, &p->viewWidth, &p->viewHeight};
            const char* s = value;
            char buffer[64];
            for (float* field : fields) {
                // A list with fewer than four numbers leaves the remaining fields as they were.
                if (!*s) break;
                s = SvgParseNumber(s, buffer, sizeof buffer);
                *field = SvgToNumber(buffer);
                while (*s && (SvgIsSpace(*s) || *s == '%' || *s == ',')) ++s;
            }
        } else if (std::strcmp(name, "preserveAspectRatio") == 0) {
            // alignType is 0 for "none", 2 when "slice" occurs in the value and 1 otherwise. With
            // "none" the two axis settings are left alone.
            if (std::strstr(value, "none")) {
                p->alignType = 0;
            } else {
                if (std::strstr(value, "xMin")) {
                    p->alignX = 0;
                } else if (std::strstr(value, "xMid")) {
                    p->alignX = 1;
                } else if (std::strstr(value, "xMax")) {
                    p->alignX = 2;
                }
                if (std::strstr(value, "yMin")) {
                    p->alignY = 0;
                } else if (std::strstr(value, "yMid")) {
                    p->alignY = 1;
                } else if (std::strstr(value, "yMax")) {
                    p->alignY = 2;
                }
                p->alignType = std::strstr(value, "slice") ? 2 : 1;
            }
        }
    }
}

void ParseContent(SvgParser* p, const char* s) noexcept {
    s = SkipSpace(s);
    if (!*s) return;
    // Text between tags matters only inside a style element; elsewhere it is dropped.
    if (p->styleFlag) SvgParseStyleSheet(p, s);
}

// Works on the text between "<" and ">", already zero-terminated, and writes further zeros behind
// names and values. The pointers passed on point into that buffer and live as long as the caller's
// text.
void ParseElement(SvgParser* p, char* s) noexcept {
    // The loop below may still start a pair at index 252 and fill 252 and 253. The two closing
    // nulls then go to 254 and 255, so the three extra places are needed.
    const char* attr[kAttrPointers + 3];
    int nattr = 0;
    bool start = false;
    bool end = false;
    while (SvgIsSpace(*s)) ++s;
    if (*s == '/') {
        ++s;
        end = true;
    } else {
        start = true;
    }
    // Empty tags, declarations such as "<?xml", comments and doctypes end here without reaching
    // the element handlers.
    if (!*s || *s == '?' || *s == '!') return;
    const char* name = s;
    while (*s && !SvgIsSpace(*s)) ++s;
    if (*s) *s++ = 0;
    while (start && !end && *s && nattr < kAttrPointers) {
        while (SvgIsSpace(*s)) ++s;
        if (!*s) break;
        // A slash where a name should start closes the element in the same tag, so for <rect
        // width="5"/> both SvgStartElement and SvgEndElement are called.
        if (*s == '/') {
            end = true;
            break;
        }
        const char* attrName = s;
        while (*s && !SvgIsSpace(*s) && *s != '=') ++s;
        if (*s) *s++ = 0;
        while (*s && *s != '"' && *s != '\'') ++s;
        // A name without a quoted value ends the attribute list; the pairs before it are still
        // used.
        if (!*s) break;
        const char quote = *s++;
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside.
        const char* value = s;
        while (*s && *s != quote) ++s;
        if (*s) *s++ = 0;
        attr[nattr++] = attrName;
        attr[nattr++] = value;
    }
    // Readers walk the pairs in steps of two and stop at a null name.
    attr[nattr] = nullptr;
    attr[nattr + 1] = nullptr;
    if (start) SvgStartElement(p, name, attr);
    if (end) SvgEndElement(p, name);
}

}  // namespace

// The target needs most + 1 characters, for the closing zero. Callers therefore pass the buffer
// size less one, as the "id" attribute does, and a longer id is cut.
void SvgCopyId(char* to, const char* from, size_t most) noexcept {
    size_t n = 0;
    while (n < most && from[n]) {
        to[n] = from[n];
        ++n;
    }
    to[n] = 0;
}

// A fixed list, independent of the locale, that also takes negative char values without a cast.
bool SvgIsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

float SvgClampCoord(float v) noexcept {
    // Only a NaN differs from itself; it becomes 0, while infinities fall to the limits in the
    // next line.
    if (!(v == v)) return 0;
    return v > kSvgMaxCoord ? kSvgMaxCoord : (v < -kSvgMaxCoord ? -kSvgMaxCoord : v);
}

// Matrices hold six floats a to f: x' = x * t[0] + y * t[2] + t[4] and y' = x * t[1] + y * t[3] +
// t[5].
void SvgXformIdentity(float* t) noexcept {
    t[0] = 1;
    t[1] = 0;
    t[2] = 0;
    t[3] = 1;
    t[4] = 0;
    t[5] = 0;
}

// Makes t the mapping that applies the old t first and s second. Moving by 10 and then scaling by
// 2 gives t[4] = 10 * 2 = 20, so x = 1 goes to 22. s must be a different array from t, since t
// changes while s is still being read.
void SvgXformMultiply(float* t, const float* s) noexcept {
    // The even entries wait in locals because the odd ones below still need the old t[0], t[2] and
    // t[4].
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// Makes t the mapping that applies s first and the old t second, which is how an inner transform
// joins the one around it. The product is built in a copy, so s stays unchanged.
void SvgXformPremultiply(float* t, const float* s) noexcept {
    float m[6];
    std::memcpy(m, s, sizeof m);
    SvgXformMultiply(m, t);
    std::memcpy(t, m, sizeof m);
}

// inv must not be the same array as t, because entries of t are read after the first results are
// written.
bool SvgXformInverse(float* inv, const float* t) noexcept {
    const double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    // A determinant this close to zero counts as not invertible, and the caller gets the identity
    // with false. A uniform scale of 0.0005 has determinant 0.00000025 and already falls under
    // this.
    if (det > -1e-6 && det < 1e-6) {
        SvgXformIdentity(inv);
        return false;
    }
    const double invdet = 1.0 / det;
    inv[0] = float(t[3] * invdet);
    inv[2] = float(-t[2] * invdet);
    inv[4] = float((double(t[2]) * t[5] - double(t[3]) * t[4]) * invdet);
    inv[1] = float(-t[1] * invdet);
    inv[3] = float(t[0] * invdet);
    inv[5] = float((double(t[1]) * t[4] - double(t[0]) * t[5]) * invdet);
    return true;
}

// x and y are passed by value, so dx and dy may point to the very variables the coordinates came
// from.
void SvgXformPoint(float* dx, float* dy, float x, float y, const float* t) noexcept {
    *dx = x * t[0] + y * t[2] + t[4];
    *dy = x * t[1] + y * t[3] + t[5];
}

// The answer changes with SvgPushAttr and SvgPopAttr, so a pointer kept across either of them may
// name another element's state.
SvgAttributeState* SvgCurrentState(SvgParser* p) noexcept { return &p->attrs[p->attrHead]; }

void SvgPushAttr(SvgParser* p) noexcept {
    // The stack has a fixed size; at the top slot no new state is made and the current one stays
    // in use.
    if (p->attrHead >= kSvgMaxAttrs - 1) return;
    SvgAttributeState& next = p->attrs[p->attrHead + 1];
    // The slot may still own texts from an element popped earlier; the assignment below would lose
    // them.
    FreeStateTexts(next);
    next = p->attrs[p->attrHead];
    // The struct copy shares the parent's text pointers. Each state must own its texts, or the
    // same memory would be freed twice when both slots are cleared.
    for (char** text : {&next.stateColor, &next.hoverStateColor, &next.pushStateColor, &next.focusStateColor}) {
        if (*text) *text = SvgCopyText(*text);
    }
    ++p->attrHead;
}

void SvgPopAttr(SvgParser* p) noexcept {
    // The root state in slot 0 stays, however many closing tags come. Texts of the popped slot are
    // freed later, by the next push or by DeleteParser.
    if (p->attrHead > 0) --p->attrHead;
}

// Copies the characters of one number to it and returns where the text goes on. Characters beyond
// the buffer are dropped but still stepped over. Leading blanks are not skipped, and on text that
// is no number the same position comes back, so a caller's loop must make its own progress.
const char* SvgParseNumber(const char* s, char* it, int size) noexcept {
    const int last = size - 1;
    int i = 0;
    auto put = [&](char c) {
        if (i < last) it[i++] = c;
    };
    if (*s == '-' || *s == '+') put(*s++);
    while (IsDigit(*s)) put(*s++);
    if (*s == '.') {
        put(*s++);
        while (IsDigit(*s)) put(*s++);
    }
    // An "e" may also begin a unit: in "2em" and "2ex" the number is 2 and the unit remains, while
    // "2e3" is read whole.
    if ((*s == 'e' || *s == 'E') && s[1] != 'm' && s[1] != 'x') {
        put(*s++);
        if (*s == '-' || *s == '+') put(*s++);
        while (IsDigit(*s)) put(*s++);
    }
    it[i] = 0;
    return s;
}

float SvgToNumber(const char* s) noexcept {
    // The largest value for which another digit, up to 9, still fits in 64 bits. Once saturated,
    // whole lies above it and stays saturated.
    constexpr int64_t kMostBeforeDigit = (INT64_MAX - 9) / 10;
    double sign = 1;
    if (*s == '+') {
        ++s;
    } else if (*s == '-') {
        sign = -1;
        ++s;
    }
    bool any = false;
    int64_t whole = 0;
    // The integer part saturates instead of overflowing.
    while (IsDigit(*s)) {
        whole = whole <= kMostBeforeDigit ? whole * 10 + (*s - '0') : INT64_MAX;
        any = true;
        ++s;
    }
    double value = double(whole);
    if (*s == '.') {
        ++s;
        int64_t fraction = 0;
        int digits = 0;
        // Digits past the eighteenth change nothing a float can hold: they are read and dropped.
        while (IsDigit(*s)) {
            if (digits < 18) {
                fraction = fraction * 10 + (*s - '0');
                ++digits;
            }
            any = true;
            ++s;
        }
        static constexpr double kTens[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
        // For "1.25" fraction is 25 after two digits, and 25 / 100 is added to 1. The limit of
        // eighteen digits also keeps the table index within its nineteen entries.
        value += double(fraction) / kTens[digits];
    }
    // Without any digit, as in "-" or "e5", the result is 0 and an exponent is not looked at.
    if (!any) return 0;
    if (*s == 'e' || *s == 'E') {
        ++s;
        int exponentSign = 1;
        if (*s == '+') {
            ++s;
        } else if (*s == '-') {
            exponentSign = -1;
            ++s;
        }
        int64_t exponent = 0;
        while (IsDigit(*s)) {
            // Stops growing once it reaches 1000, so it never exceeds 9999; such values are far
            // beyond the limits of 38 tested below anyway.
            if (exponent < 1000) exponent = exponent * 10 + (*s - '0');
            ++s;
        }
        exponent *= exponentSign;
        if (exponent > 38) {
            // Zero stays zero whatever its exponent; other values go to the largest float instead
            // of infinity.
            value = value == 0 ? 0 : double(FLT_MAX);
        } else if (exponent < -38) {
            value = 0;
        } else {
            value *= std::pow(10.0, double(exponent));
        }
    }
    // Capped before the conversion to float, and before the sign is applied, so the result is
    // always finite.
    if (value > FLT_MAX) value = FLT_MAX;
    return float(sign * value);
}

// u is the text behind a number. Only its first two characters count, and an unknown or missing
// unit means user units.
int SvgParseUnits(const char* u) noexcept {
    if (u[0] == '%') return kSvgPercent;
    // Tested in this order, so u[1] is not read when the text is empty.
    if (!u[0] || !u[1]) return kSvgUser;
    struct Unit {
        char a, b;
        int code;
    };
    static constexpr Unit kUnits[] = {{'p', 'x', kSvgPx}, {'p', 't', kSvgPt}, {'p', 'c', kSvgPc},
                                      {'m', 'm', kSvgMm}, {'c', 'm', kSvgCm}, {'i', 'n', kSvgIn},
                                      {'e', 'm', kSvgEm}, {'e', 'x', kSvgEx}};
    for (const Unit& unit : kUnits) {
        if (u[0] == unit.a && u[1] == unit.b) return unit.code;
    }
    return kSvgUser;
}

// Pixels and user units pass unchanged. At 96 dpi, 25.4 mm gives 96, and 50 percent with origin 10
// and length 200 gives 110. Font-relative units use the current state, so the result depends on
// when in the parse this is called.
float SvgConvertToPixels(const SvgParser* p, float value, int unit, float origin, float length) noexcept {
    const SvgAttributeState& a = p->attrs[p->attrHead];
    switch (unit) {
    case kSvgPt: return value / 72.0f * p->dpi;
    case kSvgPc: return value / 6.0f * p->dpi;
    case kSvgMm: return value / 25.4f * p->dpi;
    case kSvgCm: return value / 2.54f * p->dpi;
    case kSvgIn: return value * p->dpi;
    case kSvgPercent: return origin + value / 100.0f * length;
    case kSvgEm: return value * a.fontSize;
    case kSvgEx: return value * a.fontSize * 0.52f;
    default: return value;
    }
}

// Leaves the value in its own unit, for callers that can convert only later, when the reference
// length is known.
void SvgParseCoordinateRaw(const char* text, float* value, int* unit) noexcept {
    char buffer[64];
    const char* rest = SvgParseNumber(text, buffer, sizeof buffer);
    *value = SvgToNumber(buffer);
    *unit = SvgParseUnits(rest);
}

float SvgParseCoordinate(const SvgParser* p, const char* text, float origin, float length) noexcept {
    float value;
    int unit;
    SvgParseCoordinateRaw(text, &value, &unit);
    return SvgConvertToPixels(p, value, unit, origin, length);
}

float SvgActualLength(const SvgParser* p) noexcept {
    const double w = p->viewWidth;
    const double h = p->viewHeight;
    // The diagonal of the view box over the square root of two, the reference for percentages that
    // belong to neither axis, such as a stroke width. A box of 300 by 400 gives 500 / 1.414, about
    // 353.6; a square gives its side.
    return float(std::sqrt(w * w + h * h) / std::sqrt(2.0));
}

SvgColor SvgParseColor(const char* str) noexcept {
    while (*str == ' ') ++str;
    unsigned c[3] = {0, 0, 0};
    if (str[0] == '#') {
        // Two digits a field are tried first; "#abc" yields just two fields that way and goes on
        // to the short form. There a digit times 17 doubles it: a is 10, and 10 * 17 = 170 is hex
        // aa.
        if (ReadHexFields(str + 1, 2, c) == 3) return SvgRgb(c[0], c[1], c[2]);
        if (ReadHexFields(str + 1, 1, c) == 3) return SvgRgb(c[0] * 17, c[1] * 17, c[2] * 17);
        return kGrey;
    }
    if (std::strlen(str) >= 4 && std::strncmp(str, "rgb(", 4) == 0) {
        // The percentage form is tried only when three plain integers cannot be read. Both may
        // leave values above 255, which the next line clamps.
        if (ReadRgbIntegers(str, c) != 3 && !ReadRgbPercentages(str, c)) return kGrey;
        for (unsigned& v : c) v = v > 255 ? 255 : v;
        return SvgRgb(c[0], c[1], c[2]);
    }
    for (const NamedColor& named : kNamedColors) {
        if (std::strcmp(named.name, str) == 0) return named.color;
    }
    return kGrey;
}

// id must hold kSvgIdSize characters; a longer name is cut. "url(#abc)" gives "abc".
void SvgParseUrl(char* id, const char* str) noexcept {
    // "url(" and the "#" behind it are skipped only as far as the text goes.
    for (int i = 0; i < 5 && *str; ++i) ++str;
    int n = 0;
    while (n < kSvgIdSize - 1 && *str && *str != ')') id[n++] = *str++;
    id[n] = 0;
}

// Each further function is put in front of those already read, so the last one acts first, as SVG
// demands: with "translate(10) scale(2)" x = 1 goes to 2 and then to 12.
void SvgParseTransform(float* xform, const char* str) noexcept {
    SvgXformIdentity(xform);
    while (*str) {
        float m[6];
        const int len = ParseTransformFunction(str, m);
        if (len > 0) {
            SvgXformPremultiply(xform, m);
            str += len;
        } else {
            // Separators, closing brackets and unknown or refused functions are passed one
            // character at a time until a known name begins.
            ++str;
        }
    }
}

// Applies one attribute or style declaration to the current state. Returns 1 when the name is
// known, even if the value made no sense, and 0 otherwise, so that ParseRoot can try its own
// names.
int SvgParseAttribute(SvgParser* p, const char* name, const char* value) noexcept {
    SvgAttributeState* a = SvgCurrentState(p);
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    if (is("style")) {
        SvgParseStyle(p, value);
    } else if (is("display")) {
        // Visibility is only ever switched off here. A child of a hidden group starts from the
        // group's state, so "inline" on it does not bring it back.
        if (std::strcmp(value, "none") == 0) a->visible = 0;
    } else if (is("fill")) {
        if (std::strcmp(value, "none") == 0) {
            a->hasFill = 0;
        } else if (std::strncmp(value, "url(", 4) == 0) {
            // Paint kinds: 0 none, 1 plain colour, 2 gradient. For a gradient just the id is kept,
            // because its element may come later in the text.
            a->hasFill = 2;
            SvgParseUrl(a->fillGradient, value);
        } else {
            a->hasFill = 1;
            a->fillColor = SvgParseColor(value);
        }
    } else if (is("opacity")) {
        a->opacity = Clamp01(NumberOf(value));
    } else if (is("fill-opacity")) {
        a->fillOpacity = Clamp01(NumberOf(value));
    } else if (is("stroke")) {
        if (std::strcmp(value, "none") == 0) {
            a->hasStroke = 0;
        } else if (std::strncmp(value, "url(", 4) == 0) {
            a->hasStroke = 2;
            SvgParseUrl(a->strokeGradient, value);
        } else {
            a->hasStroke = 1;
            a->strokeColor = SvgParseColor(value);
        }
    } else if (is("stroke-width")) {
        a->strokeWidth = SvgParseCoordinate(p, value, 0, SvgActualLength(p));
    } else if (is("stroke-dasharray")) {
        a->strokeDashCount = ParseDashArray(p, value, a->strokeDashArray);
    } else if (is("stroke-dashoffset")) {
        a->strokeDashOffset = SvgParseCoordinate(p, value, 0, SvgActualLength(p));
    } else if (is("stroke-opacity")) {
        a->strokeOpacity = Clamp01(NumberOf(value));
    } else if (is("stroke-linecap")) {
        a->strokeLineCap = std::strcmp(value, "round") == 0 ? 1 : (std::strcmp(value, "square") == 0 ? 2 : 0);
    } else if (is("stroke-linejoin")) {
        a->strokeLineJoin = std::strcmp(value, "round") == 0 ? 1 : (std::strcmp(value, "bevel") == 0 ? 2 : 0);
    } else if (is("stroke-miterlimit")) {
        const float v = NumberOf(value);
        a->miterLimit = v < 0 ? 0 : v;
    } else if (is("fill-rule")) {
        a->fillRule = std::strcmp(value, "evenodd") == 0 ? 1 : 0;
    } else if (is("font-size")) {
        a->fontSize = SvgParseCoordinate(p, value, 0, SvgActualLength(p));
    } else if (is("transform")) {
        float t[6];
        SvgParseTransform(t, value);
        // The element's own transform acts first, then the one inherited from its parents.
        SvgXformPremultiply(a->xform, t);
    } else if (is("stop-color")) {
        a->stopColor = SvgParseColor(value);
    } else if (is("stop-opacity")) {
        a->stopOpacity = Clamp01(NumberOf(value));
    } else if (is("offset")) {
        // With a reference length of 1, "50%" and "0.5" both give 0.5.
        a->stopOffset = SvgParseCoordinate(p, value, 0, 1);
    } else if (is("id")) {
        SvgCopyId(a->id, value, kSvgIdSize - 1);
    } else if (is("class")) {
        ApplyClass(p, value);
    } else if (is("_color") || is("_hover_color") || is("_push_color") || is("_focus_color")) {
        // An empty state colour is reported as not handled and leaves an inherited one in place.
        if (!*value) return 0;
        char** slot = is("_color") ? &a->stateColor
                      : is("_hover_color") ? &a->hoverStateColor
                      : is("_push_color") ? &a->pushStateColor
                                          : &a->focusStateColor;
        SetStateText(*slot, value);
    } else {
        return 0;
    }
    return 1;
}

void SvgParseAttributes(SvgParser* p, const char** attr) noexcept {
    for (int i = 0; attr[i]; i += 2) {
        if (std::strcmp(attr[i], "style") == 0) {
            SvgParseStyle(p, attr[i + 1]);
        } else {
            SvgParseAttribute(p, attr[i], attr[i + 1]);
        }
    }
}

// Splits at semicolons and trims blanks, so "fill:red; ;stroke:none" yields two declarations and
// the empty one is skipped. The text is only read, which lets ApplyClass pass the stored
// declarations of a rule.
void SvgParseStyle(SvgParser* p, const char* s) noexcept {
    while (*s) {
        while (*s && (SvgIsSpace(*s) || *s == ';')) ++s;
        const char* start = s;
        while (*s && *s != ';') ++s;
        const char* end = s;
        while (end > start && (SvgIsSpace(end[-1]) || end[-1] == ';')) --end;
        if (end > start) ParseNameValue(p, start, end);
        if (*s) ++s;
    }
}

// Adds class rules to the front of p->styles. For ".a, .b { fill:red }" both selectors make a rule
// and count becomes 2; at the closing brace the first two rules of the list receive the text
// between the braces.
void SvgParseStyleSheet(SvgParser* p, const char* content) noexcept {
    int state = 0;  // 0 between rules, 1 in a selector, 2 in a declaration block
    int count = 0;  // rules named since the last block
    const char* selector = content;
    const char* block = content;
    for (const char* s = content; *s; ++s) {
        const char c = *s;
        if (state == 2) {
            if (c == '{') {
                block = s + 1;
            } else if (c == '}') {
                SvgStyleRule* rule = p->styles;
                // New rules go to the front, so the first count entries are exactly those this
                // block belongs to. Each gets its own copy, because DeleteParser frees the
                // declarations rule by rule.
                for (int i = 0; i < count && rule; ++i, rule = rule->next) {
                    const size_t n = size_t(s - block);
                    auto* text = static_cast<char*>(adt::HeapHookAlloc(n + 1));
                    if (!text) continue;
                    std::memcpy(text, block, n);
                    text[n] = 0;
                    adt::HeapHookFree(rule->declarations);
                    rule->declarations = text;
                }
                count = 0;
                state = 0;
            }
            continue;
        }
        if (SvgIsSpace(c) || c == '{' || c == ',') {
            if (state == 1) {
                // Other selectors, such as element names, make no rule but run through the same
                // states, so their block is skipped with count unchanged.
                if (*selector == '.') {
                    const size_t n = size_t(s - selector);
                    auto* rule = SvgAllocZeroed<SvgStyleRule>();
                    auto* text = rule ? static_cast<char*>(adt::HeapHookAlloc(n + 1)) : nullptr;
                    if (text) {
                        std::memcpy(text, selector, n);
                        text[n] = 0;
                        rule->selector = text;
                        rule->next = p->styles;
                        p->styles = rule;
                        // Counted only when the rule is really in the list; otherwise a failed
                        // allocation would make the block reach one rule too far.
                        ++count;
                    } else {
                        adt::HeapHookFree(rule);
                    }
                }
                // The brace may be the character that ended the selector, as in ".a{", so the
                // block has to start here already. A comma instead leads back to waiting for the
                // next selector.
                block = s + 1;
                state = c == ',' ? 0 : 2;
            }
        } else if (state == 0) {
            selector = s;
            state = 1;
        }
    }
}

// Gradients, their stops and style sheets come before the defs test because they are usually
// defined there. Shapes push a state, read their attributes into it and pop it at once, so nothing
// leaks to the next element.
void SvgStartElement(SvgParser* p, const char* el, const char** attr) noexcept {
    auto is = [el](const char* n) { return std::strcmp(el, n) == 0; };
    if (is("linearGradient")) {
        SvgParseGradient(p, attr, kSvgPaintLinearGradient);
    } else if (is("radialGradient")) {
        SvgParseGradient(p, attr, kSvgPaintRadialGradient);
    } else if (is("stop")) {
        SvgParseGradientStop(p, attr);
    } else if (is("style")) {
        // The rules themselves arrive later, as the text that ParseContent gets before the next
        // tag.
        p->styleFlag = 1;
    } else if (p->defsFlag) {
        return;  // nothing else is read inside "defs"
    } else if (is("g")) {
        // The pushed state remains for the group's children; SvgEndElement takes it off at the
        // closing tag.
        SvgPushAttr(p);
        SvgParseAttributes(p, attr);
    } else if (is("path")) {
        SvgPushAttr(p);
        SvgParsePath(p, attr);
        SvgPopAttr(p);
    } else if (is("rect")) {
        SvgPushAttr(p);
        SvgParseRect(p, attr);
        SvgPopAttr(p);
    } else if (is("circle")) {
        SvgPushAttr(p);
        SvgParseCircle(p, attr);
        SvgPopAttr(p);
    } else if (is("ellipse")) {
        SvgPushAttr(p);
        SvgParseEllipse(p, attr);
        SvgPopAttr(p);
    } else if (is("line")) {
        SvgPushAttr(p);
        SvgParseLine(p, attr);
        SvgPopAttr(p);
    } else if (is("polyline")) {
        SvgPushAttr(p);
        SvgParsePoly(p, attr, false);
        SvgPopAttr(p);
    } else if (is("polygon")) {
        SvgPushAttr(p);
        SvgParsePoly(p, attr, true);
        SvgPopAttr(p);
    } else if (is("defs")) {
        p->defsFlag = 1;
    } else if (is("svg")) {
        ParseRoot(p, attr);
    }
}

void SvgEndElement(SvgParser* p, const char* el) noexcept {
    if (std::strcmp(el, "g") == 0) {
        SvgPopAttr(p);
    } else if (std::strcmp(el, "defs") == 0) {
        p->defsFlag = 0;
    } else if (std::strcmp(el, "style") == 0) {
        p->styleFlag = 0;
    }
}

// Replaces the brackets by zeros, so input must be writable and is used up afterwards. mark is the
// start of the current piece. A piece is handed on only when its closing bracket is met, so text
// after the last tag and a tag cut off at the end are dropped.
void SvgParseXml(SvgParser* p, char* input) noexcept {
    enum { kContent, kTag } state = kContent;
    char* s = input;
    char* mark = s;
    while (*s) {
        // A "<" within a tag and a ">" within content are ordinary characters, since the state
        // must match too.
        if (*s == '<' && state == kContent) {
            *s++ = 0;
            ParseContent(p, mark);
            mark = s;
            state = kTag;
        } else if (*s == '>' && state == kTag) {
            *s++ = 0;
            ParseElement(p, mark);
            mark = s;
            state = kContent;
        } else {
            ++s;
        }
    }
}

// Parses zero-terminated, writable text, which is changed on the way. Null is returned only when
// the parser or the image cannot be allocated; malformed text gives an image with whatever could
// be read. The caller owns the image.
SvgImage* SvgParse(char* text, float dpi) noexcept {
    auto* p = SvgAllocZeroed<SvgParser>();
    if (!p) return nullptr;
    p->image = SvgAllocZeroed<SvgImage>();
    if (!p->image) {
        DeleteParser(p);
        return nullptr;
    }
    SetRootState(p->attrs[0]);
    p->dpi = dpi;
    SvgParseXml(p, text);
    // Runs after the whole text because a shape may name a gradient that is defined further down.
    SvgResolveGradients(p);
    SvgScaleToViewBox(p, "px");
    SvgImage* image = p->image;
    // Detached so that DeleteParser does not free the image about to be returned.
    p->image = nullptr;
    DeleteParser(p);
    return image;
}

}  // namespace kivnet
