// The named colours offered by colour pickers, by the text form of colour constants in
// expressions and by the colour library of server-side scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"

namespace kiv {

struct TColorEntry {
    TColor value = clNone;
    std::string name;
    bool client = false;  // offered on the client
    bool server = false;  // also offered to web forms and server scripts
};
using TColorDynArray = std::vector<TColorEntry>;

int GetColorCount() noexcept;
// The entry at index; outside the table the entry "Неизвестно" with no colour and no flags.
TColorEntry GetColorEntry(int index);
// The first entry with that value, -1 when none.
int IndexOfColor(TColor color) noexcept;
// The first entry named so: a leading "cl" is dropped; the name matches as written, with its
// first letter in upper case, or in upper case entirely. -1 when none.
int IndexOfColor(std::string_view name);
// "#RRGGBB" for an RGB colour; "0x" and eight upper-case hexadecimal digits for any other value.
std::string ColorToHex(TColor color);
// The first entry's name, otherwise ColorToHex.
std::string GetColorName(TColor color);
// A copy of the first entry with that value; otherwise one made of the value and its hexadecimal
// text, with no flags.
TColorEntry FindColorEntry(TColor color);

}  // namespace kiv
