// The text conversions every unit leans on. Its centre is compact text, the 8-bit form in which
// stored and sent strings travel: the Windows-1251 bytes of a text when 1251 holds it exactly,
// otherwise the bytes 07 0B followed by its UTF-8. Beside it: code pages, byte arrays and
// hexadecimal text, escape forms for one-line display and editing, number texts that no locale
// changes, the OEM/1251 letter maps and splitting.
//
// Texts are UTF-8 std::string; 8-bit texts (code-page bytes, compact text) are std::string holding
// bytes. A conversion the code-page layer cannot do raises LastError; nothing partial is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

using TBytes = std::vector<uint8_t>;

// The code page that "ANSI" text means throughout the client.
constexpr int kAnsiCodePage = 1251;

// The marker that begins the UTF-8 form of compact text.
constexpr char COMPACT_PREFIX1 = 0x07;
constexpr char COMPACT_PREFIX2 = 0x0B;

// The compact bytes of text: its codePage bytes when decoding them gives the text back exactly
// and they do not begin with the marker, else the marker and the text in utf8CodePage. The empty
// text gives no bytes.
std::string ToCompactString(std::string_view text, int codePage = 1251, int utf8CodePage = 65001);
// The text of compact bytes: after the marker the bytes up to the first zero byte, read in
// utf8CodePage (UTF-8 is read leniently: every malformed sequence becomes U+FFFD); otherwise all
// bytes read in codePage.
std::string FromCompactString(std::string_view data, int codePage = 1251, int utf8CodePage = 65001);

// Text to 8-bit text in codePage; a character the code page lacks becomes '?'.
std::string StringTo8bitCP(std::string_view s, int codePage);
inline std::string StringToAnsi(std::string_view s) { return StringTo8bitCP(s, kAnsiCodePage); }
inline std::string stringToCP1251(std::string_view s) { return StringTo8bitCP(s, 1251); }
inline void StringWToStringA(std::string_view s, std::string& result) { result = StringTo8bitCP(s, kAnsiCodePage); }
inline std::string stringToCP866(std::string_view s) { return StringTo8bitCP(s, 866); }

// 8-bit text in codePage to text: a zero-terminated one up to its zero byte (nullptr is the
// empty text), a counted one with every byte, zero bytes included.
std::string StringAToStringW(const char* p, int codePage);
std::string StringAToStringW(std::string_view s, int codePage);
inline std::string AnsiToString(std::string_view s) { return StringAToStringW(s, kAnsiCodePage); }
inline std::string cp1251ToString(std::string_view s) { return StringAToStringW(s, 1251); }
inline std::string cp866ToString(std::string_view s) { return StringAToStringW(s, 866); }
inline std::string AnsiCharsToString(const char* p) { return StringAToStringW(p, kAnsiCodePage); }

// Code page 1200 reads and writes UTF-16LE (an odd last byte is ignored); any other code page
// reads and writes its own bytes.
std::string BytesToString(const TBytes& bytes, int codePage);
TBytes StringToBytes(std::string_view s, int codePage);

// Two lower-case hexadecimal digits per byte, high half first.
std::string BytesToHexString(const TBytes& bytes);
// Reads hexadecimal digits in pairs, skipping every other character; a digit left alone at the
// end is dropped.
TBytes HexStringToBytes(std::string_view s);
inline std::string BytesToAnsiString(const TBytes& bytes) { return {bytes.begin(), bytes.end()}; }
inline TBytes AnsiStringToBytes(std::string_view s) { return {s.begin(), s.end()}; }
inline bool SameBytes(const TBytes& a, const TBytes& b) { return &a == &b || a == b; }
// The first byte; never nullptr, also for an empty array.
const uint8_t* GetBytesPtr(const TBytes& bytes);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
// Replaces the first occurrence of oldPattern, or every one with rfReplaceAll; rfIgnoreCase
// compares upper-cased copies.
std::string StringReplaceW(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                           unsigned flags);

// Escape forms for one-line display and editing. The Ansi forms work on 8-bit text and give
// longer inputs back unchanged (1,024 bytes for the storable form, 512 for the others).
//
// Storable: backslash followed by backslash, n, r or t becomes backslash, LF, CR or TAB; any other
// backslash stays as it is.
std::string ConvertToStorable(std::string_view s);
std::string ConvertToStorableAnsi(std::string_view s);
// Viewable: TAB, LF and CR become \t, \n and \r, other control characters a blank; not reversible.
std::string ConvertToViewable(std::string_view s);
std::string ConvertToViewableAnsi(std::string_view s);
// Editable: as viewable, and a backslash that the storable form would read as the start of an
// escape is doubled, so that ConvertToStorable gives the text back. changed, when given, tells
// whether the text changed.
std::string ConvertToEditable(std::string_view s, bool* changed = nullptr);
std::string ConvertToEditableAnsi(std::string_view s, bool* changed = nullptr);
// quote, the escaped text and quote: \t \n \r, a doubled backslash, backslash + quote, and other
// control characters as their code in decimal digits. A text of 65,536 characters or more is
// only wrapped. quote is an ASCII character.
std::string ConvertToQuoted(std::string_view s, char quote);
// Text or an attribute value for HTML: & < > " ' as their entities; control characters other
// than TAB and LF dropped, since no page shows them and some end a browser's parse early.
std::string HtmlEscaped(std::string_view text);

// Positional notation of the value rounded to 15 significant digits and at most 18 decimals,
// with "." whatever the locale: 1200, 0.05, 123.45, -2.5; "0" for zero; INF, -INF, NAN.
std::string FloatToFixed(double value);
inline std::string FloatToFixedW(double value) { return FloatToFixed(value); }
// Normalised notation 0.<digits>E<exponent> of the value rounded to 15 significant digits (17
// from 1e12 on): 123.45 gives 0.12345E3, 0.05 gives 0.5E-1, -2 gives -0.2E1, 0.5 gives 0.5.
std::string FloatToDecimalString(double value);
// The general text of the value rounded to 15 significant digits, with "." whatever the locale:
// positional while at most 15 digits stand before the point and the value is at least 0.00001
// (2.5, 100, 0.0001), else a mantissa and an exponent (1E20, -1.5E-7); "0" for zero.
std::string FloatToStr(double value);

// The settings a date-time text is made with. Formats read d dd, m mm (minutes right after an
// hour), yy yyyy, h hh, n nn, s ss, z zzz; "/" and ":" stand for the separators, text in quotes
// stands for itself, and so does every other character.
struct TFormatSettings {
    char DateSeparator = '.';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
};

// The date in the short date format and, unless the time is exactly midnight, a blank and the
// time in the long time format; "За пределами" for a value beyond 1,000,000,000 days either way
// or not a number. Without settings the defaults above apply: 31.12.2023 23:59:58.
std::string DateTimeToStrChk(double dt);
std::string DateTimeToStrChk(double dt, const TFormatSettings& settings);

// The date-time in the format alone (the letters as above), whatever locale the process has;
// "За пределами" as above.
std::string FormatDateTime(std::string_view format, double dt, const TFormatSettings& settings = {});

// The Cyrillic letters of one code page moved to their places in the other; every other byte stays.
std::string OemToCP1251(std::string_view s);
std::string CP1251ToOem(std::string_view s);

// Replaces the content of strings with the texts between the delimiters of s; empty ones are
// kept only with addEmpty, but the rest after the last delimiter always is. An empty delimiter
// gives s as the one line.
void StrToStrings(std::string_view s, std::string_view delimiter, std::vector<std::string>& strings, bool addEmpty);
// Splits s at the first delim (an ASCII character) into left and right; false, leaving both
// untouched, when there is none.
bool TrySplit(char delim, std::string_view s, std::string& left, std::string& right);

}  // namespace kiv
