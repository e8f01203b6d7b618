#include "rtl/tools/text/RtfText.h"

#include <charconv>
#include <cstdint>

namespace kiv {

void AppendRtfText(std::string& out, std::u16string_view text) {
    for (const char16_t u : text) {
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20) {
            // RTF takes a signed 16-bit number; '?' for readers without Unicode.
            char number[8];
            const auto end = std::to_chars(number, number + sizeof number, int16_t(u)).ptr;
            out += "\\u";
            out.append(number, end);
            out += '?';
        }
    }
}

}  // namespace kiv
