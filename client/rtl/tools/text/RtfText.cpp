#include "rtl/tools/text/RtfText.h"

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
            out += "\\u" + std::to_string(int16_t(u)) + "?";
        }
    }
}

}  // namespace kiv
