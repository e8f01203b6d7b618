/*
 * Translates between colour values, their names and their positions in one constant table. The
 * searches run through the table from the top and return the first match, so the order of the rows
 * decides which name a shared value gets. A value that is not in the table is written as
 * hexadecimal text instead, so asking for a colour's name gives a usable text either way. The
 * table is never changed, and the functions keep no other state.
 */
#include "rtl/core/colors/ColorNames.h"

#include <cctype>
#include <cstdio>
#include <iterator>

namespace kiv {
namespace {

// Rows are filled by position, so the order of these fields must agree with the columns of the
// table.
struct TNamedColor {
    // For an ordinary colour the lowest byte is red, the next green and the third blue: Red is
    // 0x000000FF and Blue is 0x00FF0000. Values above 0x00FFFFFF, such as those of None and the
    // Sys rows, are not such a mix.
    TColor value;
    // Written without the "cl" prefix, which the search by name strips from its argument. The case
    // of the letters matters to that search.
    const char* name;
    // Rows 0 to 20 set both flags and the rows after them set only this one. The searches do not
    // look at the flags; they are only passed on in the entry.
    bool client;
    bool server;
};

// A row's position is the index that callers get and pass back, so inserting or moving a row
// changes what a given index means. Some values occur twice: 0x00FFFF00 is Aqua in row 15 and Cyan
// in row 38, and 0x00FF00FF is Fuchsia in row 14 and Magenta in row 95. The earlier row supplies
// the name when searching by value, while both names can be found when searching by text.
constexpr TNamedColor kColors[] = {
    {0x1FFFFFFF, "None", true, true},                         // 0
    {0x00000000, "Black", true, true},                        // 1
    {0x00000080, "Maroon", true, true},                       // 2
    {0x00008000, "Green", true, true},                        // 3
    {0x00008080, "Olive", true, true},                        // 4
    {0x00800000, "Navy", true, true},                         // 5
    {0x00800080, "Purple", true, true},                       // 6
    {0x00808000, "Teal", true, true},                         // 7
    {0x00808080, "Gray", true, true},                         // 8
    {0x00C0C0C0, "Silver", true, true},                       // 9
    {0x000000FF, "Red", true, true},                          // 10
    {0x0000FF00, "Lime", true, true},                         // 11
    {0x0000FFFF, "Yellow", true, true},                       // 12
    {0x00FF0000, "Blue", true, true},                         // 13
    {0x00FF00FF, "Fuchsia", true, true},                      // 14
    {0x00FFFF00, "Aqua", true, true},                         // 15
    {0x00FFFFFF, "White", true, true},                        // 16
    {0x00C0DCC0, "MoneyGreen", true, true},                   // 17
    {0x00F0CAA6, "SkyBlue", true, true},                      // 18
    {0x00F0FBFF, "Cream", true, true},                        // 19
    {0x00A4A0A0, "MedGray", true, true},                      // 20
    {0x00FFF8F0, "AliceBlue", true, false},                   // 21
    {0x00D7EBFA, "AntiqueWhite", true, false},                // 22
    {0x00D4FF7F, "Aquamarine", true, false},                  // 23
    {0x00FFFFF0, "Azure", true, false},                       // 24
    {0x00DCF5F5, "Beige", true, false},                       // 25
    {0x00C4E4FF, "Bisque", true, false},                      // 26
    {0x00CDEBFF, "BlanchedAlmond", true, false},              // 27
    {0x00E22B8A, "BlueViolet", true, false},                  // 28
    {0x002A2AA5, "Brown", true, false},                       // 29
    {0x0087B8DE, "BurlyWood", true, false},                   // 30
    {0x00A09E5F, "CadetBlue", true, false},                   // 31
    {0x0000FF7F, "Chartreuse", true, false},                  // 32
    {0x001E69D2, "Chocolate", true, false},                   // 33
    {0x00507FFF, "Coral", true, false},                       // 34
    {0x00ED9564, "CornflowerBlue", true, false},              // 35
    {0x00DCF8FF, "Cornsilk", true, false},                    // 36
    {0x003C14DC, "Crimson", true, false},                     // 37
    {0x00FFFF00, "Cyan", true, false},                        // 38
    {0x008B0000, "DarkBlue", true, false},                    // 39
    {0x008B8B00, "DarkCyan", true, false},                    // 40
    {0x000B86B8, "DarkGoldenRod", true, false},               // 41
    {0x00A9A9A9, "DarkGray", true, false},                    // 42
    {0x00006400, "DarkGreen", true, false},                   // 43
    {0x006BB7BD, "DarkKhaki", true, false},                   // 44
    {0x008B008B, "DarkMagenta", true, false},                 // 45
    {0x002F6B55, "DarkOliveGreen", true, false},              // 46
    {0x00008CFF, "Darkorange", true, false},                  // 47
    {0x00CC3299, "DarkOrchid", true, false},                  // 48
    {0x0000008B, "DarkRed", true, false},                     // 49
    {0x007A96E9, "DarkSalmon", true, false},                  // 50
    {0x008FBC8F, "DarkSeaGreen", true, false},                // 51
    {0x008B3D48, "DarkSlateBlue", true, false},               // 52
    {0x004F4F2F, "DarkSlateGray", true, false},               // 53
    {0x00D1CE00, "DarkTurquoise", true, false},               // 54
    {0x00D30094, "DarkViolet", true, false},                  // 55
    {0x009314FF, "DeepPink", true, false},                    // 56
    {0x00FFBF00, "DeepSkyBlue", true, false},                 // 57
    {0x00696969, "DimGray", true, false},                     // 58
    {0x00FF901E, "DodgerBlue", true, false},                  // 59
    {0x007592D1, "Feldspar", true, false},                    // 60
    {0x002222B2, "FireBrick", true, false},                   // 61
    {0x00F0FAFF, "FloralWhite", true, false},                 // 62
    {0x00228B22, "ForestGreen", true, false},                 // 63
    {0x00DCDCDC, "Gainsboro", true, false},                   // 64
    {0x00FFF8F8, "GhostWhite", true, false},                  // 65
    {0x0000D7FF, "Gold", true, false},                        // 66
    {0x0020A5DA, "GoldenRod", true, false},                   // 67
    {0x002FFFAD, "GreenYellow", true, false},                 // 68
    {0x00F0FFF0, "HoneyDew", true, false},                    // 69
    {0x00B469FF, "HotPink", true, false},                     // 70
    {0x005C5CCD, "IndianRed", true, false},                   // 71
    {0x0082004B, "Indigo", true, false},                      // 72
    {0x00F0FFFF, "Ivory", true, false},                       // 73
    {0x008CE6F0, "Khaki", true, false},                       // 74
    {0x00FAE6E6, "Lavender", true, false},                    // 75
    {0x00F5F0FF, "LavenderBlush", true, false},               // 76
    {0x0000FC7C, "LawnGreen", true, false},                   // 77
    {0x00CDFAFF, "LemonChiffon", true, false},                // 78
    {0x00E6D8AD, "LightBlue", true, false},                   // 79
    {0x008080F0, "LightCoral", true, false},                  // 80
    {0x00FFFFE0, "LightCyan", true, false},                   // 81
    {0x00D2FAFA, "LightGoldenRodYellow", true, false},        // 82
    {0x00D3D3D3, "LightGrey", true, false},                   // 83
    {0x0090EE90, "LightGreen", true, false},                  // 84
    {0x00C1B6FF, "LightPink", true, false},                   // 85
    {0x007AA0FF, "LightSalmon", true, false},                 // 86
    {0x00AAB220, "LightSeaGreen", true, false},               // 87
    {0x00FACE87, "LightSkyBlue", true, false},                // 88
    {0x00FF7084, "LightSlateBlue", true, false},              // 89
    {0x00998877, "LightSlateGray", true, false},              // 90
    {0x00DEC4B0, "LightSteelBlue", true, false},              // 91
    {0x00E0FFFF, "LightYellow", true, false},                 // 92
    {0x0032CD32, "LimeGreen", true, false},                   // 93
    {0x00E6F0FA, "Linen", true, false},                       // 94
    {0x00FF00FF, "Magenta", true, false},                     // 95
    {0x00AACD66, "MediumAquaMarine", true, false},            // 96
    {0x00CD0000, "MediumBlue", true, false},                  // 97
    {0x00D355BA, "MediumOrchid", true, false},                // 98
    {0x00D87093, "MediumPurple", true, false},                // 99
    {0x0071B33C, "MediumSeaGreen", true, false},              // 100
    {0x00EE687B, "MediumSlateBlue", true, false},             // 101
    {0x009AFA00, "MediumSpringGreen", true, false},           // 102
    {0x00CCD148, "MediumTurquoise", true, false},             // 103
    {0x008515C7, "MediumVioletRed", true, false},             // 104
    {0x00701919, "MidnightBlue", true, false},                // 105
    {0x00FAFFF5, "MintCream", true, false},                   // 106
    {0x00E1E4FF, "MistyRose", true, false},                   // 107
    {0x00B5E4FF, "Moccasin", true, false},                    // 108
    {0x00ADDEFF, "NavajoWhite", true, false},                 // 109
    {0x00E6F5FD, "OldLace", true, false},                     // 110
    {0x00238E6B, "OliveDrab", true, false},                   // 111
    {0x0000A5FF, "Orange", true, false},                      // 112
    {0x000045FF, "OrangeRed", true, false},                   // 113
    {0x00D670DA, "Orchid", true, false},                      // 114
    {0x00AAE8EE, "PaleGoldenRod", true, false},               // 115
    {0x0098FB98, "PaleGreen", true, false},                   // 116
    {0x00EEEEAF, "PaleTurquoise", true, false},               // 117
    {0x009370D8, "PaleVioletRed", true, false},               // 118
    {0x00D5EFFF, "PapayaWhip", true, false},                  // 119
    {0x00B9DAFF, "PeachPuff", true, false},                   // 120
    {0x003F85CD, "Peru", true, false},                        // 121
    {0x00CBC0FF, "Pink", true, false},                        // 122
    {0x00DDA0DD, "Plum", true, false},                        // 123
    {0x00E6E0B0, "PowderBlue", true, false},                  // 124
    {0x008F8FBC, "RosyBrown", true, false},                   // 125
    {0x00E16941, "RoyalBlue", true, false},                   // 126
    {0x0013458B, "SaddleBrown", true, false},                 // 127
    {0x007280FA, "Salmon", true, false},                      // 128
    {0x0060A4F4, "SandyBrown", true, false},                  // 129
    {0x00578B2E, "SeaGreen", true, false},                    // 130
    {0x00EEF5FF, "SeaShell", true, false},                    // 131
    {0x002D52A0, "Sienna", true, false},                      // 132
    {0x00CD5A6A, "SlateBlue", true, false},                   // 133
    {0x00908070, "SlateGray", true, false},                   // 134
    {0x00FAFAFF, "Snow", true, false},                        // 135
    {0x007FFF00, "SpringGreen", true, false},                 // 136
    {0x00B48246, "SteelBlue", true, false},                   // 137
    {0x008CB4D2, "Tan", true, false},                         // 138
    {0x00D8BFD8, "Thistle", true, false},                     // 139
    {0x004763FF, "Tomato", true, false},                      // 140
    {0x00D0E040, "Turquoise", true, false},                   // 141
    {0x00EE82EE, "Violet", true, false},                      // 142
    {0x009020D0, "VioletRed", true, false},                   // 143
    {0x00B3DEF5, "Wheat", true, false},                       // 144
    {0x00F5F5F5, "WhiteSmoke", true, false},                  // 145
    {0x0032CD9A, "YellowGreen", true, false},                 // 146
    {0xFF00000A, "SysActiveBorder", true, false},             // 147
    {0xFF000002, "SysActiveCaption", true, false},            // 148
    {0xFF00000C, "SysAppWorkSpace", true, false},             // 149
    {0xFF000001, "SysBackground", true, false},               // 150
    {0xFF00000F, "SysBtnFace", true, false},                  // 151
    {0xFF000014, "SysBtnHighlight", true, false},             // 152
    {0xFF000010, "SysBtnShadow", true, false},                // 153
    {0xFF000012, "SysBtnText", true, false},                  // 154
    {0xFF000009, "SysCaptionText", true, false},              // 155
    {0x20000000, "SysDefault", true, false},                  // 156
    {0xFF00001B, "SysGradientActiveCaption", true, false},    // 157
    {0xFF00001C, "SysGradientInactiveCaption", true, false},  // 158
    {0xFF000011, "SysGrayText", true, false},                 // 159
    {0xFF00000D, "SysHighlight", true, false},                // 160
    {0xFF00000E, "SysHighlightText", true, false},            // 161
    {0xFF00000B, "SysInactiveBorder", true, false},           // 162
    {0xFF000003, "SysInactiveCaption", true, false},          // 163
    {0xFF000013, "SysInactiveCaptionText", true, false},      // 164
    {0xFF000018, "SysInfoBk", true, false},                   // 165
    {0xFF000017, "SysInfoText", true, false},                 // 166
    {0xFF000004, "SysMenu", true, false},                     // 167
    {0xFF000007, "SysMenuText", true, false},                 // 168
    {0xFF000000, "SysScrollBar", true, false},                // 169
    {0xFF000015, "Sys3DDkShadow", true, false},               // 170
    {0xFF000016, "Sys3DLight", true, false},                  // 171
    {0xFF000005, "SysWindow", true, false},                   // 172
    {0xFF000006, "SysWindowFrame", true, false},              // 173
    {0xFF000008, "SysWindowText", true, false},               // 174
    {0x00D9FFD9, "SoftPaleGreen", true, false},               // 175
    {0x00FFEAEB, "PaleBlue", true, false},                    // 176
    {0x00EBEAFF, "PaleRed", true, false},                     // 177
};
// Stops the build when a row is added or lost without this number being changed too. The rows are
// numbered from 0, so the last one is 177.
static_assert(std::size(kColors) == 178);

// Copies the four fields by position, so their order here has to follow that of TColorEntry.
TColorEntry ToEntry(const TNamedColor& c) { return {c.value, c.name, c.client, c.server}; }

// Works on a copy and leaves the table's text alone. The conversion goes byte by byte, which is
// enough for the ASCII names of the table.
std::string ToUpper(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, and a plain char may be negative.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

}  // namespace

// The size is turned into an int so that it can be compared with the signed indexes used here,
// including a negative one from a caller.
int GetColorCount() noexcept { return static_cast<int>(std::size(kColors)); }

TColorEntry GetColorEntry(int index) {
    // Indexes 0 to 177 are valid. Another one, such as the -1 of a failed search, gives a
    // substitute entry rather than an error. Both its flags are false, which tells it from a table
    // row, since every row sets the client flag.
    if (index < 0 || index >= GetColorCount()) return {clNone, "Неизвестно", false, false};
    return ToEntry(kColors[index]);
}

// Compares the whole value, including the highest byte, so 0x01000000 does not match Black. Going
// from a name to its value and back may change the name: "Cyan" leads to 0x00FFFF00, whose first
// row is Aqua.
int IndexOfColor(TColor color) noexcept {
    for (int i = 0; i < GetColorCount(); ++i)
        if (kColors[i].value == color) return i;
    // Means that the value has no row. The callers below test for it before they use the result as
    // an index.
    return -1;
}

// Accepts three spellings of a table name: exactly as written there, the same with a small first
// letter, or all in capitals. For DarkRed these are "DarkRed", "darkRed" and "DARKRED"; "darkred"
// is not found, because only its first letter is raised.
int IndexOfColor(std::string_view name) {
    // Only a lower-case prefix is removed, so "clRed" is searched for as "Red", while "CLRED"
    // stays whole and finds nothing. A text shorter than two characters is no problem, since
    // substr returns what there is.
    if (name.substr(0, 2) == "cl") name.remove_prefix(2);
    std::string capitalized(name);
    // The text may be empty, either as passed or after "cl" alone has lost its prefix, and then
    // there is no first character to change. An empty text matches no row and ends in -1.
    if (!capitalized.empty())
        capitalized[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalized[0])));
    for (int i = 0; i < GetColorCount(); ++i) {
        std::string_view entry = kColors[i].name;
        // The capitals form is compared with the name as given, not with the capitalised copy, so
        // "rED" is not accepted for Red. It is built anew for each row that the two cheaper
        // comparisons did not match.
        if (name == entry || capitalized == entry || name == ToUpper(entry)) return i;
    }
    return -1;
}

std::string ColorToHex(TColor color) {
    // The longest text is "0x" with eight digits, ten characters and the terminator, so it fits.
    char text[16];
    // A value with something in its highest byte is printed whole, since the short form would lose
    // that byte: 0x01000000 gives "0x01000000". Otherwise the bytes are printed in the order red,
    // green, blue, the reverse of how the number reads: 0x00123456 gives "#563412".
    if (color > 0x00FFFFFF)
        std::snprintf(text, sizeof text, "0x%08X", color);
    else
        std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

// The name comes back without the "cl" prefix: 0x000000FF gives "Red". A value without a row, such
// as 0x00123456, gives its hexadecimal text, which the search by name does not understand.
std::string GetColorName(TColor color) {
    int index = IndexOfColor(color);
    return index >= 0 ? std::string(kColors[index].name) : ColorToHex(color);
}

// Unlike GetColorEntry with a bad index, a failed search here keeps the colour that was asked for
// and names it by its hexadecimal text. Both flags are false in that case, so a caller can still
// tell that the colour is not from the table.
TColorEntry FindColorEntry(TColor color) {
    int index = IndexOfColor(color);
    return index >= 0 ? ToEntry(kColors[index]) : TColorEntry{color, ColorToHex(color), false, false};
}

}  // namespace kiv
