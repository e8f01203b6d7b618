// The library's text forms: Windows-1251 bytes, compact text (1251 when 1251 holds the text,
// otherwise 07 0B and UTF-8), UTF-8 and UTF-16; and the two collations with which data agent
// sessions compare texts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace adt {

class String;
class WideString;

// The Unicode code point of each byte 0x80..0xFF (index byte - 0x80); 0x98 stands for U+0098.
extern const std::array<uint16_t, 128> Cp1251CodePoints;
// Below 0x80 the code point itself; a character of the table its byte; U+0098 and U+FFFD 0x98;
// anything else "?".
uint8_t CodePointToCp1251(uint32_t codePoint) noexcept;
// The byte lower-cased as the system's 1251 lower-casing does it (ASCII letters included).
uint8_t LowerCp1251(uint8_t byte) noexcept;

// Collation tables, indexed by the 1251 byte.
// The lower-case code point (bytes below 0x80 unfolded).
extern const std::array<uint32_t, 256> LowerCodePoints;
// 1 for the blank, the digits and the letters (Ґ and ґ excepted), 0 for the rest.
extern const std::array<uint8_t, 256> SignificantChars;
// Both cases of a letter weigh the same; letters come before digits.
extern const std::array<uint32_t, 256> CollationWeights;

// Both write while source and target remain and answer the number of bytes written; a target
// sized by the matching count is filled exactly.
uint32_t Cp1251ToUtf8Bytes(const char* source, uint32_t sourceLength, char* target, uint32_t targetLimit) noexcept;
uint32_t Utf8ToCp1251(const char* source, uint32_t sourceLength, char* target, uint32_t targetLimit) noexcept;
// Characters of UTF-8 bytes, each sequence lead with its continuation counted once.
uint32_t CountUtf8Chars(const char* bytes, uint32_t length) noexcept;

void Utf8StringToCp1251(const String& text, String& result);
void Cp1251StringToUtf8(const String& text, String& result);

// Through the system's code-page conversion; a conversion it refuses raises the library's
// conversion failure and never leaves a partial text. A text whose 1251 form would begin with the
// marker bytes takes the UTF-8 form, so that it reads back whole; a reader decodes the UTF-8 form
// up to its first zero byte.
void WideToCompactText(const char16_t* text, String& result);
void CompactTextToWide(const String& text, WideString& result);
void WideToAnsiString(const char16_t* text, String& result);
// The text in a code page (1251 or 65001), and a code page's bytes as UTF-16.
void EncodeWide(int codePage, std::u16string_view text, String& result);
void DecodeToWide(int codePage, std::string_view text, WideString& result);
// The two steps of a decoding: the number of UTF-16 units, then exactly that many into out.
uint32_t MeasureWide(int codePage, std::string_view text);
void ConvertToWide(int codePage, std::string_view text, char16_t* out, uint32_t units);

// Collation kind 1: the significant characters (blank, digits, letters) by weight first, then
// the whole texts by weight. Answers 1, -1 or 0.
int CompareTextByWeight(const char* a, const char* b) noexcept;
// Collation kind 2, the default: Cyrillic case folded, ASCII case kept.
int CompareTextCaseless(const char* a, const char* b) noexcept;

}  // namespace adt
