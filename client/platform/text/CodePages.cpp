#include "platform/text/CodePages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace kiv::platform {
namespace {

// The characters of the bytes 0x80..0xFF of a single-byte code page; the bytes below 0x80 are
// ASCII in every code page here.
using HighHalf = std::array<char16_t, 128>;

// clang-format off
constexpr HighHalf kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98: 0x98 stands for itself
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0: А..я in order
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr HighHalf kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80: А..п
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0: shades and frames
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0: р..я
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr HighHalf kKoi8r = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,  // 80
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,  // 90
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,  // A0
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,  // B0
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,  // C0: юабцдефг
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,  //     хийклмно
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,  // D0: пярстужв
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,  //     ьызшэщчъ
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,  // E0: the same, upper case
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,  // F0
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
// clang-format on

// KOI8-U is KOI8-R with the Ukrainian letters in place of eight box-drawing characters.
constexpr HighHalf MakeKoi8u() {
    HighHalf t = kKoi8r;
    t[0xA4 - 0x80] = 0x0454;  // є
    t[0xA6 - 0x80] = 0x0456;  // і
    t[0xA7 - 0x80] = 0x0457;  // ї
    t[0xAD - 0x80] = 0x0491;  // ґ
    t[0xB4 - 0x80] = 0x0404;  // Є
    t[0xB6 - 0x80] = 0x0406;  // І
    t[0xB7 - 0x80] = 0x0407;  // Ї
    t[0xBD - 0x80] = 0x0490;  // Ґ
    return t;
}

constexpr HighHalf MakeLatin1() {
    HighHalf t{};
    for (int i = 0; i < 128; ++i) t[i] = static_cast<char16_t>(0x80 + i);
    return t;
}

struct ReverseEntry {
    char16_t code;
    uint8_t byte;
};

constexpr char32_t kCyrillicBlock = 0x0400;

struct SingleBytePage {
    HighHalf decode;
    std::array<ReverseEntry, 128> encode;  // the same pairs, sorted by character
    // The bytes of U+0400..U+04FF, 0 for none (every byte here is 0x80 or above): the letters
    // that most texts consist of, looked up directly.
    std::array<uint8_t, 256> cyrillic;
};

constexpr SingleBytePage MakePage(const HighHalf& high) {
    SingleBytePage page{high, {}, {}};
    for (int i = 0; i < 128; ++i) {
        page.encode[i] = {high[i], static_cast<uint8_t>(0x80 + i)};
        if (high[i] - kCyrillicBlock < page.cyrillic.size())
            page.cyrillic[high[i] - kCyrillicBlock] = static_cast<uint8_t>(0x80 + i);
    }
    std::sort(page.encode.begin(), page.encode.end(), [](ReverseEntry a, ReverseEntry b) { return a.code < b.code; });
    return page;
}

// Every byte from 0x80 has its own character, none of them ASCII, so encoding is the inverse.
constexpr bool IsOneToOne(const SingleBytePage& page) {
    if (page.encode[0].code < 0x80) return false;
    for (int i = 1; i < 128; ++i)
        if (page.encode[i].code == page.encode[i - 1].code) return false;
    return true;
}

constexpr SingleBytePage kPage1251 = MakePage(kCp1251);
constexpr SingleBytePage kPage866 = MakePage(kCp866);
constexpr SingleBytePage kPageKoi8r = MakePage(kKoi8r);
constexpr SingleBytePage kPageKoi8u = MakePage(MakeKoi8u());
constexpr SingleBytePage kPageLatin1 = MakePage(MakeLatin1());
static_assert(IsOneToOne(kPage1251) && IsOneToOne(kPage866) && IsOneToOne(kPageKoi8r) && IsOneToOne(kPageKoi8u) &&
              IsOneToOne(kPageLatin1));

enum class Kind { Unknown, SingleByte, Utf8, Utf16 };

struct CodePage {
    Kind kind = Kind::Unknown;
    const SingleBytePage* table = nullptr;
};

CodePage FindCodePage(int codePage) {
    switch (codePage) {
        case 1251: return {Kind::SingleByte, &kPage1251};
        case 866: return {Kind::SingleByte, &kPage866};
        case 20866: return {Kind::SingleByte, &kPageKoi8r};
        case 21866: return {Kind::SingleByte, &kPageKoi8u};
        case 28591: return {Kind::SingleByte, &kPageLatin1};
        case 65001: return {Kind::Utf8};
        case 1200: return {Kind::Utf16};
        default: return {};
    }
}

constexpr char16_t kReplacement = 0xFFFD;
constexpr char32_t kMalformed = 0xFFFFFFFF;

char16_t DecodeByte(const SingleBytePage& page, unsigned char b) { return b < 0x80 ? b : page.decode[b - 0x80]; }

// The byte of a character in the page, or -1 when the page has none for it.
int ByteOf(const SingleBytePage& page, char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c - kCyrillicBlock < page.cyrillic.size()) {
        const uint8_t b = page.cyrillic[c - kCyrillicBlock];
        return b != 0 ? b : -1;
    }
    auto it = std::lower_bound(page.encode.begin(), page.encode.end(), c,
                               [](ReverseEntry e, char32_t v) { return e.code < v; });
    return it != page.encode.end() && it->code == c ? it->byte : -1;
}

char EncodeChar(const SingleBytePage& page, char32_t c) {
    const int b = ByteOf(page, c);
    return b < 0 ? '?' : static_cast<char>(b);
}

// Reads the character at p (p < end) and returns the number of bytes taken. A malformed
// sequence gives kMalformed and the length of its maximal invalid subpart (at least 1), so a
// lenient reader resumes where the next character may begin.
int ReadUtf8(const unsigned char* p, const unsigned char* end, char32_t& c) {
    const unsigned lead = p[0];
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    int length;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte; later bytes are 80..BF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;  // no overlong forms
        else if (lead == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        c = kMalformed;
        return 1;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i == end || p[i] < lo || p[i] > hi) {
            c = kMalformed;
            return i;
        }
        c = (c << 6) | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return length;
}

// The producers below hand every output unit to put and return false at input the code page
// cannot read. A lenient producer never fails.

template <class Put>
bool Utf8ToUnits(std::string_view in, bool strict, Put&& put) {
    auto p = reinterpret_cast<const unsigned char*>(in.data());
    const auto end = p + in.size();
    while (p < end) {
        char32_t c;
        p += ReadUtf8(p, end, c);
        if (c == kMalformed) {
            if (strict) return false;
            put(kReplacement);
        } else if (c >= 0x10000) {
            put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            put(static_cast<char16_t>(c));
        }
    }
    return true;
}

// Hands each character of a UTF-16 text to put; an unpaired surrogate fails when strict and is
// U+FFFD otherwise.
template <class Put>
bool ForEachCodePoint(std::u16string_view in, bool strict, Put&& put) {
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
                ++i;
            } else if (strict) {
                return false;
            } else {
                c = kReplacement;
            }
        }
        put(c);
    }
    return true;
}

template <class Put>
void PutUtf8(char32_t c, Put&& put) {
    if (c < 0x80) {
        put(static_cast<char>(c));
    } else if (c < 0x800) {
        put(static_cast<char>(0xC0 | (c >> 6)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        put(static_cast<char>(0xE0 | (c >> 12)));
        put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        put(static_cast<char>(0xF0 | (c >> 18)));
        put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

template <class Put>
bool Decode(const CodePage& page, std::string_view in, Put&& put) {
    switch (page.kind) {
        case Kind::SingleByte:
            for (char b : in) put(DecodeByte(*page.table, static_cast<unsigned char>(b)));
            return true;
        case Kind::Utf8: return Utf8ToUnits(in, true, put);
        case Kind::Utf16:
            if (in.size() % 2 != 0) return false;
            for (size_t i = 0; i < in.size(); i += 2)
                put(static_cast<char16_t>(static_cast<unsigned char>(in[i]) | static_cast<unsigned char>(in[i + 1])
                                                                                  << 8));
            return true;
        case Kind::Unknown: break;
    }
    return false;
}

template <class Put>
bool Encode(const CodePage& page, std::u16string_view in, Put&& put) {
    switch (page.kind) {
        case Kind::SingleByte:
            // Unpaired surrogates come as U+FFFD, which no table holds, so they become '?' too.
            return ForEachCodePoint(in, false, [&](char32_t c) { put(EncodeChar(*page.table, c)); });
        case Kind::Utf8: return ForEachCodePoint(in, true, [&](char32_t c) { PutUtf8(c, put); });
        case Kind::Utf16:
            for (char16_t u : in) {
                put(static_cast<char>(u & 0xFF));
                put(static_cast<char>(u >> 8));
            }
            return true;
        case Kind::Unknown: break;
    }
    return false;
}

// UTF-8 straight into a single-byte page; false at malformed input or at a character the page
// has no byte for.
template <class Put>
bool Utf8ToBytesExact(const SingleBytePage& page, std::string_view in, Put&& put) {
    auto p = reinterpret_cast<const unsigned char*>(in.data());
    const auto end = p + in.size();
    while (p < end) {
        if (*p < 0x80) {
            put(static_cast<char>(*p++));
            continue;
        }
        char32_t c;
        // Two-byte sequences (Cyrillic among them) are read here; a lead of C2 or above is never
        // an overlong form.
        if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            c = static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
        } else {
            p += ReadUtf8(p, end, c);
        }
        const int b = c == kMalformed ? -1 : ByteOf(page, c);
        if (b < 0) return false;
        put(static_cast<char>(b));
    }
    return true;
}

int Fail(int error) {
    errno = error;
    return -1;
}

// Measures first, so that invalid input or a short buffer leaves out untouched.
template <class Unit, class Producer>
int Convert(Producer&& produce, Unit* out, int outLen) {
    int64_t needed = 0;
    if (!produce([&](Unit) { ++needed; })) return Fail(EILSEQ);
    if (needed > INT_MAX) return Fail(EOVERFLOW);
    if (out == nullptr) return static_cast<int>(needed);
    if (needed > outLen) return Fail(E2BIG);
    Unit* w = out;
    produce([&](Unit u) { *w++ = u; });
    return static_cast<int>(needed);
}

template <class In, class Unit>
CodePage CheckArguments(int codePage, const In& in, const Unit* out, int outLen, int& error) {
    CodePage page = FindCodePage(codePage);
    error = page.kind == Kind::Unknown || (out != nullptr && outLen < 0) ? EINVAL
            : in.size() > static_cast<size_t>(INT_MAX)                   ? EOVERFLOW
                                                                         : 0;
    return page;
}

}  // namespace

int MultiByteToWide(int codePage, std::string_view in, char16_t* out, int outLen) {
    int error;
    const CodePage page = CheckArguments(codePage, in, out, outLen, error);
    if (error != 0) return Fail(error);
    return Convert<char16_t>([&](auto&& put) { return Decode(page, in, put); }, out, outLen);
}

int WideToMultiByte(int codePage, std::u16string_view in, char* out, int outLen) {
    int error;
    const CodePage page = CheckArguments(codePage, in, out, outLen, error);
    if (error != 0) return Fail(error);
    return Convert<char>([&](auto&& put) { return Encode(page, in, put); }, out, outLen);
}

int Utf8ToSingleByteExact(int codePage, std::string_view in, char* out, int outLen) {
    int error;
    const CodePage page = CheckArguments(codePage, in, out, outLen, error);
    if (error == 0 && page.kind != Kind::SingleByte) error = EINVAL;
    if (error != 0) return Fail(error);
    auto produce = [&](auto&& put) { return Utf8ToBytesExact(*page.table, in, put); };
    // Every character takes at least one byte of UTF-8, so room for the input's length always
    // suffices, and then one pass serves.
    if (out != nullptr && static_cast<size_t>(outLen) >= in.size()) {
        char* w = out;
        if (!produce([&](char b) { *w++ = b; })) return Fail(EILSEQ);
        return static_cast<int>(w - out);
    }
    return Convert<char>(produce, out, outLen);
}

int SingleByteToUtf8(int codePage, std::string_view in, char* out, int outLen) {
    int error;
    const CodePage page = CheckArguments(codePage, in, out, outLen, error);
    if (error == 0 && page.kind != Kind::SingleByte) error = EINVAL;
    if (error == 0 && in.size() > static_cast<size_t>(INT_MAX / 3)) error = EOVERFLOW;
    if (error != 0) return Fail(error);
    auto produce = [&](auto&& put) {
        for (char b : in) PutUtf8(DecodeByte(*page.table, static_cast<unsigned char>(b)), put);
        return true;
    };
    // A byte is at most three bytes of UTF-8.
    if (out != nullptr && static_cast<size_t>(outLen) >= 3 * in.size()) {
        char* w = out;
        for (char b : in) {
            const auto u = static_cast<unsigned char>(b);
            if (u < 0x80) {
                *w++ = b;
                continue;
            }
            const char16_t c = DecodeByte(*page.table, u);
            if (c < 0x800) {
                *w++ = static_cast<char>(0xC0 | (c >> 6));
                *w++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                PutUtf8(c, [&](char x) { *w++ = x; });
            }
        }
        return static_cast<int>(w - out);
    }
    return Convert<char>(produce, out, outLen);
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    Utf8ToUnits(text, false, [&](char16_t u) { result.push_back(u); });
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    ForEachCodePoint(text, false, [&](char32_t c) { PutUtf8(c, [&](char b) { result.push_back(b); }); });
    return result;
}

}  // namespace kiv::platform
