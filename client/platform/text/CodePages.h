// Code-page conversion in place of the system converter, shared by the runtime library and the
// network library: the Cyrillic single-byte code pages, Latin-1, UTF-8 and UTF-16LE.
// Nothing here throws; a failure is a result of -1 with errno telling why.
#pragma once

#include <string>
#include <string_view>

namespace kiv::platform {

// Code pages known here: 1251 (Windows Cyrillic; the byte 0x98, which the standard leaves
// undefined, stands for U+0098), 866 (DOS Cyrillic), 20866 (KOI8-R), 21866 (KOI8-U),
// 28591 (Latin-1), 65001 (UTF-8), 1200 (UTF-16LE).
//
// Both converters measure when out is nullptr (outLen is then ignored) and otherwise write at
// most outLen units. They return the length written or needed, 0 for empty input, or -1 with
// errno set: EINVAL for an unknown code page or a negative outLen, EILSEQ for input the code
// page cannot read (malformed UTF-8, an odd number of UTF-16LE bytes, an unpaired surrogate
// written to UTF-8), E2BIG when out is too small, EOVERFLOW when a length does not fit an int.
// Nothing is written on failure.
//
// A character that a single-byte code page lacks is written as '?'; there is no best fit, so a
// caller that needs to know whether a text fits compares the round trip, or asks
// Utf8ToSingleByteExact.
int MultiByteToWide(int codePage, std::string_view in, char16_t* out, int outLen);
int WideToMultiByte(int codePage, std::u16string_view in, char* out, int outLen);

// UTF-8 text straight into the single-byte code page codePage, for callers that want the bytes
// only when they read back as the very same text: it fails with EILSEQ at the first character
// that the code page has no byte of its own for, as it does at malformed UTF-8; a code page that
// is not single-byte is EINVAL. Otherwise as the converters above, except that out may hold part
// of the result after a failure when outLen is at least the input's length (which is always
// room enough, and then the text is read once).
int Utf8ToSingleByteExact(int codePage, std::string_view in, char* out, int outLen);
// The bytes of the single-byte code page codePage straight into UTF-8, the same text as through
// UTF-16; a code page that is not single-byte is EINVAL. Otherwise as the converters above; with
// outLen at least three times the input's length (always room enough) the text is read once.
int SingleByteToUtf8(int codePage, std::string_view in, char* out, int outLen);

// Lenient conversions for texts that must come through whatever they hold: every malformed
// UTF-8 sequence (a maximal invalid subpart) and every unpaired surrogate becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kiv::platform
