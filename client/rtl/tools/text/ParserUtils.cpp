#include "rtl/tools/text/ParserUtils.h"

namespace kiv {
namespace {

// Whether the character that begins at p is in chars. Only one byte below 0x80 or a two-byte
// sequence led by C2 or C3 can be a character up to U+00FF; a byte of any other sequence never is.
bool AtMember(const char* p, const TSysCharSet& chars) {
    const auto b = static_cast<unsigned char>(p[0]);
    if (b < 0x80) return chars.Contains(b);
    const auto next = static_cast<unsigned char>(p[1]);
    return (b == 0xC2 || b == 0xC3) && (next & 0xC0) == 0x80 &&
           chars.Contains(char32_t((b & 0x1F) << 6 | (next & 0x3F)));
}

}  // namespace

const char* SkipWhile(const char* p, const TSysCharSet& chars) {
    while (*p && AtMember(p, chars)) p += static_cast<unsigned char>(*p) < 0x80 ? 1 : 2;
    return p;
}

const char* SkipUntil(const char* p, const TSysCharSet& chars) {
    while (*p && !AtMember(p, chars)) ++p;  // a member always begins where a character does
    return p;
}

}  // namespace kiv
