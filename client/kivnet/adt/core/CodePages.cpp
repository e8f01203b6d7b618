#include "kivnet/adt/core/CodePages.h"

#include <cstring>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/hooks/FailureHooks.h"
#include "kivnet/adt/core/WideString.h"
#include "platform/text/CodePages.h"

namespace adt {

// Declared extern in the header; constexpr here so that the tables below are built from it.
constexpr std::array<uint16_t, 128> Cp1251CodePoints = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

namespace {

constexpr uint32_t CodePointOf(int byte) {
    return byte < 0x80 ? static_cast<uint32_t>(byte) : Cp1251CodePoints[byte - 0x80];
}

// The lower-case form of the code points of the 1251 table.
constexpr uint32_t LowerOf(uint32_t cp) {
    if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;
    if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;
    if (cp == 0x0490) return 0x0491;
    return cp;
}

constexpr uint8_t ByteOf(uint32_t cp) {
    if (cp < 0x80) return static_cast<uint8_t>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<uint8_t>(cp - 0x0410 + 0xC0);
    for (int i = 0; i < 0x40; ++i)
        if (Cp1251CodePoints[i] == cp) return static_cast<uint8_t>(0x80 + i);
    return cp == 0xFFFD ? 0x98 : '?';
}

// The upper- and lower-case bytes of every Cyrillic letter, in collation order.
struct CaseBytes {
    uint8_t upper, lower;
};
constexpr CaseBytes kCyrillicOrder[] = {
    {0xC0, 0xE0}, {0xC1, 0xE1}, {0xC2, 0xE2}, {0xC3, 0xE3}, {0xC4, 0xE4}, {0x80, 0x90},  // А Б В Г Д Ђ
    {0x81, 0x83}, {0xC5, 0xE5}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xC6, 0xE6}, {0xC7, 0xE7},  // Ѓ Е Ё Є Ж З
    {0xBD, 0xBE}, {0xC8, 0xE8}, {0xB2, 0xB3}, {0xAF, 0xBF}, {0xA3, 0xBC}, {0xC9, 0xE9},  // Ѕ И І Ї Ј Й
    {0xCA, 0xEA}, {0xCB, 0xEB}, {0x8A, 0x9A}, {0xCC, 0xEC}, {0xCD, 0xED}, {0x8C, 0x9C},  // К Л Љ М Н Њ
    {0xCE, 0xEE}, {0xCF, 0xEF}, {0xD0, 0xF0}, {0xD1, 0xF1}, {0xD2, 0xF2}, {0x8E, 0x9E},  // О П Р С Т Ћ
    {0x8D, 0x9D}, {0xD3, 0xF3}, {0xA1, 0xA2}, {0xD4, 0xF4}, {0xD5, 0xF5}, {0xD6, 0xF6},  // Ќ У Ў Ф Х Ц
    {0xD7, 0xF7}, {0x8F, 0x9F}, {0xD8, 0xF8}, {0xD9, 0xF9}, {0xDA, 0xFA}, {0xDB, 0xFB},  // Ч Џ Ш Щ Ъ Ы
    {0xDC, 0xFC}, {0xDD, 0xFD}, {0xDE, 0xFE}, {0xDF, 0xFF},                              // Ь Э Ю Я
};

// The 1251 symbols in collation order: no-break space ¤ ¦ § © « ¬ soft hyphen ® ° ± µ ¶ · » Ґ ґ
// – — ‘ ’ ‚ “ ” „ † ‡ • … ‰ ‹ › € № ™.
// clang-format off
constexpr uint8_t kSymbolOrder[] = {0xA0, 0xA4, 0xA6, 0xA7, 0xA9, 0xAB, 0xAC, 0xAD, 0xAE,
                                    0xB0, 0xB1, 0xB5, 0xB6, 0xB7, 0xBB, 0xA5, 0xB4, 0x96,
                                    0x97, 0x91, 0x92, 0x82, 0x93, 0x94, 0x84, 0x86, 0x87,
                                    0x95, 0x85, 0x89, 0x8B, 0x9B, 0x88, 0xB9, 0x99};
// clang-format on

constexpr std::array<uint32_t, 256> BuildWeights() {
    std::array<uint32_t, 256> w{};
    uint32_t next = 2;
    auto put = [&](int from, int to) {
        for (int b = from; b <= to; ++b) w[b] = next++;
    };
    put(1, 8);
    put(10, 31);
    put(33, 47);
    put(58, 64);
    put(91, 96);
    put(123, 127);
    for (uint8_t b : kSymbolOrder) w[b] = next++;
    put(9, 9);
    put(32, 32);
    for (int b = 'A'; b <= 'Z'; ++b) w[b] = w[b + 32] = next++;
    for (CaseBytes c : kCyrillicOrder) w[c.upper] = w[c.lower] = next++;
    put('0', '9');
    put(0, 0);
    put(0x98, 0x98);
    return w;
}

constexpr std::array<uint8_t, 256> BuildSignificant() {
    std::array<uint8_t, 256> s{};
    s[' '] = 1;
    for (int b = '0'; b <= '9'; ++b) s[b] = 1;
    for (int b = 'A'; b <= 'Z'; ++b) s[b] = s[b + 32] = 1;
    for (CaseBytes c : kCyrillicOrder) s[c.upper] = s[c.lower] = 1;
    return s;
}

constexpr std::array<uint32_t, 256> BuildLowerCodePoints() {
    std::array<uint32_t, 256> l{};
    for (int b = 0; b < 256; ++b) l[b] = b < 0x80 ? static_cast<uint32_t>(b) : LowerOf(CodePointOf(b));
    return l;
}

constexpr std::array<uint8_t, 256> BuildLowerBytes() {
    std::array<uint8_t, 256> l{};
    for (int b = 0; b < 256; ++b)
        l[b] = b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : ByteOf(LowerOf(CodePointOf(b)));
    return l;
}

constexpr std::array<uint8_t, 256> kLowerBytes = BuildLowerBytes();

// The decoded code point of a UTF-8 sequence at s with n bytes left, and its length; length 0
// when the sequence runs past the end.
struct Decoded {
    uint32_t codePoint;
    uint32_t length;
};

Decoded DecodeUtf8(const uint8_t* s, uint32_t n) noexcept {
    const uint32_t lead = s[0];
    if (lead < 0xC0 || lead >= 0xF8) return {lead, 1};
    const uint32_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > n) return {0, 0};
    if (length == 2) return {((lead << 6) & 0x7FF) | (s[1] & 0x3Fu), 2};
    if (length == 3) return {((lead & 0x0F) << 12) | ((s[1] << 6) & 0xFFFu) | (s[2] & 0x3Fu), 3};
    return {((lead << 18) & 0x1FFFFF) | ((s[1] << 12) & 0x3FFFFu) | ((s[2] << 6) & 0xFFFu) | (s[3] & 0x3Fu), 4};
}

uint32_t Utf8Width(uint8_t byte) noexcept {
    const uint32_t cp = CodePointOf(byte);
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

bool HasCompactMarker(std::string_view bytes) noexcept {
    return bytes.size() >= 2 && bytes[0] == 0x07 && bytes[1] == 0x0B;
}

std::u16string_view ZeroTerminated(const char16_t* text) noexcept {
    return text ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

constexpr std::array<uint32_t, 256> LowerCodePoints = BuildLowerCodePoints();
constexpr std::array<uint8_t, 256> SignificantChars = BuildSignificant();
constexpr std::array<uint32_t, 256> CollationWeights = BuildWeights();

static_assert(CollationWeights[1] == 2 && CollationWeights[8] == 9 && CollationWeights[10] == 10);
static_assert(CollationWeights['!'] == 32 && CollationWeights['-'] == 44 && CollationWeights[127] == 64);
static_assert(CollationWeights[0xA0] == 65 && CollationWeights[0x99] == 99);
static_assert(CollationWeights['\t'] == 100 && CollationWeights[' '] == 101 && CollationWeights['A'] == 102);
static_assert(CollationWeights['z'] == 127 && CollationWeights[0xC0] == 128 && CollationWeights[0xFF] == 173);
static_assert(CollationWeights['0'] == 174 && CollationWeights[0] == 184 && CollationWeights[0x98] == 185);
static_assert(LowerCodePoints[0x98] == 152 && LowerCodePoints[0xC0] == 0x0430 && LowerCodePoints['A'] == 'A');

uint8_t CodePointToCp1251(uint32_t codePoint) noexcept { return ByteOf(codePoint); }

uint8_t LowerCp1251(uint8_t byte) noexcept { return kLowerBytes[byte]; }

uint32_t Cp1251ToUtf8Bytes(const char* source, uint32_t sourceLength, char* target, uint32_t targetLimit) noexcept {
    uint32_t written = 0;
    for (uint32_t i = 0; i < sourceLength && written < targetLimit; ++i) {
        const auto byte = static_cast<uint8_t>(source[i]);
        const uint32_t c = CodePointOf(byte);
        const uint32_t width = Utf8Width(byte);
        if (written + width > targetLimit) break;
        if (width == 1) {
            target[written++] = static_cast<char>(byte);
        } else if (width == 2) {
            target[written++] = static_cast<char>(0xC0 | c >> 6);
            target[written++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            target[written++] = static_cast<char>(0xE0 | c >> 12);
            target[written++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            target[written++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return written;
}

uint32_t CountUtf8Chars(const char* bytes, uint32_t length) noexcept {
    uint32_t count = 0;
    for (uint32_t i = 0; i < length; ++count) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        i += lead < 0xC0 || lead >= 0xF8 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return count;
}

uint32_t Utf8ToCp1251(const char* source, uint32_t sourceLength, char* target, uint32_t targetLimit) noexcept {
    const auto* s = reinterpret_cast<const uint8_t*>(source);
    uint32_t written = 0;
    for (uint32_t i = 0; i < sourceLength && written < targetLimit;) {
        const Decoded d = DecodeUtf8(s + i, sourceLength - i);
        if (d.length == 0) break;
        target[written++] = static_cast<char>(CodePointToCp1251(d.codePoint));
        i += d.length;
    }
    return written;
}

void Utf8StringToCp1251(const String& text, String& result) {
    const uint32_t count = CountUtf8Chars(text.c_str(), text.Length());
    if (count == 0) {
        result.Clear();
        return;
    }
    String converted;
    char* target = converted.Allocate(count);
    // A sequence cut off at the end was counted but writes nothing.
    const uint32_t written = Utf8ToCp1251(text.c_str(), text.Length(), target, count);
    if (written < count) converted.SetLength(written);
    result = converted;
}

void Cp1251StringToUtf8(const String& text, String& result) {
    uint64_t length = 0;
    for (uint32_t i = 0; i < text.Length(); ++i) length += Utf8Width(static_cast<uint8_t>(text.c_str()[i]));
    if (length == 0) {
        result.Clear();
        return;
    }
    if (length > UINT32_MAX) throw std::bad_alloc();
    String converted;
    Cp1251ToUtf8Bytes(text.c_str(), text.Length(), converted.Allocate(static_cast<uint32_t>(length)),
                      static_cast<uint32_t>(length));
    result = converted;
}

// UTF-8 goes both ways leniently, as the system's converter does with its default flags: a damaged
// sequence or an unpaired surrogate becomes U+FFFD instead of failing the whole text.
void EncodeWide(int codePage, std::u16string_view text, String& result) {
    if (codePage == 65001) {
        const std::string utf8 = kiv::platform::Utf16ToUtf8(text);
        result.Assign(utf8.data(), static_cast<uint32_t>(utf8.size()));
        return;
    }
    const int length = kiv::platform::WideToMultiByte(codePage, text, nullptr, 0);
    if (length < 0) ConversionFailed("WideToMultiByte");
    if (length == 0) {
        result.Clear();
        return;
    }
    String converted;
    if (kiv::platform::WideToMultiByte(codePage, text, converted.Allocate(static_cast<uint32_t>(length)), length) !=
        length)
        ConversionFailed("WideToMultiByte");
    result = converted;
}

uint32_t MeasureWide(int codePage, std::string_view text) {
    const int units = kiv::platform::MultiByteToWide(codePage, text, nullptr, 0);
    if (units < 0) ConversionFailed("MultiByteToWide");
    return static_cast<uint32_t>(units);
}

void ConvertToWide(int codePage, std::string_view text, char16_t* out, uint32_t units) {
    const int n = static_cast<int>(units);
    if (kiv::platform::MultiByteToWide(codePage, text, out, n) != n) ConversionFailed("MultiByteToWide");
}

void DecodeToWide(int codePage, std::string_view text, WideString& result) {
    if (codePage == 65001) {
        const std::u16string wide = kiv::platform::Utf8ToUtf16(text);
        result.Assign(wide.data(), static_cast<uint32_t>(wide.size()));
        return;
    }
    const uint32_t units = MeasureWide(codePage, text);
    if (units == 0) {
        result.Clear();
        return;
    }
    WideString converted;
    ConvertToWide(codePage, text, converted.Allocate(units), units);
    result = converted;
}

void WideToAnsiString(const char16_t* text, String& result) { EncodeWide(1251, ZeroTerminated(text), result); }

void WideToCompactText(const char16_t* text, String& result) {
    const std::u16string_view wide = ZeroTerminated(text);
    String ansi;
    EncodeWide(1251, wide, ansi);
    WideString back;
    DecodeToWide(1251, ansi.View(), back);
    // A text that begins with the marker characters would be read back as marked UTF-8 and lose
    // them; the marked form keeps it whole.
    if (back.View() == wide && !HasCompactMarker(ansi.View())) {
        result = ansi;
        return;
    }
    String utf8;
    EncodeWide(65001, wide, utf8);
    String compact;
    char* bytes = compact.Allocate(utf8.Length() + 2);
    bytes[0] = 0x07;
    bytes[1] = 0x0B;
    std::memcpy(bytes + 2, utf8.c_str(), utf8.Length());
    result = compact;
}

void CompactTextToWide(const String& text, WideString& result) {
    const std::string_view bytes = text.View();
    if (!HasCompactMarker(bytes)) {
        DecodeToWide(1251, bytes, result);
        return;
    }
    const std::string_view rest = bytes.substr(2);
    const std::string_view marked = rest.substr(0, rest.find('\0'));
    // A peer that marks a text and still writes it in Windows-1251 loses nothing: bytes that are no
    // UTF-8 are the 1251 text they are.
    DecodeToWide(kiv::platform::MultiByteToWide(65001, marked, nullptr, 0) < 0 ? 1251 : 65001, marked, result);
}

int CompareTextByWeight(const char* a, const char* b) noexcept {
    const auto* x = reinterpret_cast<const uint8_t*>(a);
    const auto* y = reinterpret_cast<const uint8_t*>(b);
    for (size_t i = 0, j = 0;;) {
        while (x[i] && !SignificantChars[x[i]]) ++i;
        while (y[j] && !SignificantChars[y[j]]) ++j;
        if (!x[i] || !y[j]) {
            if (x[i]) return 1;
            if (y[j]) return -1;
            break;
        }
        if (CollationWeights[x[i]] != CollationWeights[y[j]])
            return CollationWeights[x[i]] > CollationWeights[y[j]] ? 1 : -1;
        ++i;
        ++j;
    }
    for (size_t i = 0;; ++i) {
        if (!x[i]) return y[i] ? -1 : 0;
        if (!y[i]) return 1;
        if (CollationWeights[x[i]] != CollationWeights[y[i]])
            return CollationWeights[x[i]] > CollationWeights[y[i]] ? 1 : -1;
    }
}

int CompareTextCaseless(const char* a, const char* b) noexcept {
    const auto* x = reinterpret_cast<const uint8_t*>(a);
    const auto* y = reinterpret_cast<const uint8_t*>(b);
    for (size_t i = 0;; ++i) {
        if (!x[i] && !y[i]) return 0;
        const int d = static_cast<int>(LowerCodePoints[x[i]]) - static_cast<int>(LowerCodePoints[y[i]]);
        if (d != 0) return d;
    }
}

}  // namespace adt
