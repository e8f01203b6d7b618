#include "rtl/tools/text/StringConversions.h"

#include <QChar>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "platform/text/CodePages.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

constexpr int kUtf8 = 65001;
constexpr int kUtf16 = 1200;

// Room for a converted short text on the stack, a heap string for a longer one, so that the
// common conversions allocate nothing but their result.
template <class Char>
class Scratch {
public:
    Char* Room(size_t n) {
        size_ = n;
        if (n <= std::size(fixed_)) return fixed_;
        heap_.resize(n);
        return heap_.data();
    }
    std::basic_string_view<Char> View() const { return {size_ <= std::size(fixed_) ? fixed_ : heap_.data(), size_}; }

private:
    Char fixed_[4096];
    std::basic_string<Char> heap_;
    size_t size_ = 0;
};

// Measures, asks room for the result, converts. platform::MultiByteToWide and WideToMultiByte
// both have this shape.
template <class Char, class In, class RoomFn>
void Convert(int (*convert)(int, In, Char*, int), int codePage, In in, RoomFn&& room) {
    if (in.empty()) {
        room(0);
        return;
    }
    int n = convert(codePage, in, nullptr, 0);
    if (n > 0) {
        Char* out = room(static_cast<size_t>(n));
        n = convert(codePage, in, out, n) == n ? n : -1;
    }
    if (n <= 0) {
        const auto code = static_cast<uint32_t>(errno);
        throw LastError(std::string(std::is_same_v<Char, char16_t> ? "Text conversion from code page "
                                                                   : "Text conversion to code page ") +
                            std::to_string(codePage),
                        code);
    }
}

void ToWide(int codePage, std::string_view bytes, Scratch<char16_t>& out) {
    Convert(platform::MultiByteToWide, codePage, bytes, [&](size_t n) { return out.Room(n); });
}

template <class Char, class In>
void Append(std::basic_string<Char>& out, int (*convert)(int, In, Char*, int), int codePage, In in) {
    const size_t at = out.size();
    Convert(convert, codePage, in, [&](size_t n) {
        out.resize(at + n);
        return out.data() + at;
    });
}

void AppendBytes(std::string& out, int codePage, std::u16string_view text) {
    Append(out, platform::WideToMultiByte, codePage, text);
}

std::string Recode(int fromCodePage, std::string_view in, int toCodePage) {
    // Between UTF-8 and a single-byte code page one pass serves: from UTF-8 when every character
    // has its byte (else '?' has to stand in, as below), into UTF-8 always. A code page that is
    // not single-byte refuses these and takes the way through UTF-16.
    if (fromCodePage == kUtf8 && toCodePage != kUtf8 && !in.empty()) {
        std::string out(in.size(), '\0');
        const int n = platform::Utf8ToSingleByteExact(toCodePage, in, out.data(), static_cast<int>(out.size()));
        if (n >= 0) {
            out.resize(static_cast<size_t>(n));
            return out;
        }
    }
    if (toCodePage == kUtf8 && fromCodePage != kUtf8 && !in.empty() && in.size() <= INT_MAX / 3) {
        std::string out(3 * in.size(), '\0');
        const int n = platform::SingleByteToUtf8(fromCodePage, in, out.data(), static_cast<int>(out.size()));
        if (n >= 0) {
            out.resize(static_cast<size_t>(n));
            return out;
        }
    }
    Scratch<char16_t> wide;
    ToWide(fromCodePage, in, wide);
    std::string out;
    AppendBytes(out, toCodePage, wide.View());
    return out;
}

bool StartsWithMarker(std::string_view s) {
    return s.size() >= 2 && s[0] == COMPACT_PREFIX1 && s[1] == COMPACT_PREFIX2;
}

// The escape forms share one pass each between the UTF-8 and the 8-bit variants: every byte they
// look at is ASCII, and ASCII bytes never occur inside a UTF-8 sequence.

char EscapeLetter(char c) {
    switch (c) {
        case '\t': return 't';
        case '\n': return 'n';
        case '\r': return 'r';
        default: return 0;
    }
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

std::string Storable(std::string_view s) {
    if (s.find('\\') == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            const char made = next == '\\' ? '\\' : next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : 0;
            if (made) {
                c = made;
                ++i;
            }
        }
        out.push_back(c);
    }
    return out;
}

// The viewable form, and with editable the backslashes doubled that the storable form would
// otherwise take as the start of an escape: those before n, r, t, and those before a character
// whose own form begins with a backslash.
std::string OneLine(std::string_view s, bool editable, bool* changed) {
    auto needsWork = [&](size_t i) {
        if (IsControl(s[i])) return true;
        if (!editable || s[i] != '\\' || i + 1 == s.size()) return false;
        const char next = s[i + 1];
        return next == 'n' || next == 'r' || next == 't' || next == '\\' || EscapeLetter(next) != 0;
    };
    size_t first = 0;
    while (first < s.size() && !needsWork(first)) ++first;
    if (changed) *changed = first < s.size();
    if (first == s.size()) return std::string(s);

    std::string out;
    out.reserve(2 * s.size());
    out.append(s.substr(0, first));
    for (size_t i = first; i < s.size(); ++i) {
        const char c = s[i];
        if (const char letter = EscapeLetter(c)) {
            out.push_back('\\');
            out.push_back(letter);
        } else if (IsControl(c)) {
            out.push_back(' ');
        } else {
            if (needsWork(i)) out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

// The number of UTF-16 units of a UTF-8 text.
size_t Utf16Length(std::string_view s) {
    size_t n = 0;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        n += (b & 0xC0) != 0x80;  // every character begins with a byte that is no continuation
        n += b >= 0xF0;           // and needs a surrogate pair from four bytes on
    }
    return n;
}

// value = 0.<digits> x 10^exponent, digits without trailing zeros; no digits for zero.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// Rounds a finite positive value to `significant` digits, or at 18 decimals when that keeps
// fewer digits.
Decimal ToDecimal(double a, int significant, bool atMost18Decimals) {
    char buf[400];
    Decimal d;
    if (atMost18Decimals && a < 1e-4) {  // 0.d x 10^E with E < -3 keeps fewer than 15 digits
        const auto r = std::to_chars(buf, std::end(buf), a, std::chars_format::fixed, 18);
        const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));  // "0.000..."
        const std::string_view fraction = text.substr(2);
        const size_t lead = fraction.find_first_not_of('0');
        if (lead == std::string_view::npos) return d;
        d.digits = fraction.substr(lead);
        d.exponent = -static_cast<int>(lead);
    } else {
        const auto r = std::to_chars(buf, std::end(buf), a, std::chars_format::scientific, significant - 1);
        const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));  // "1.2345e+02"
        const size_t e = text.find('e');
        d.digits.push_back(text[0]);
        if (e > 2) d.digits.append(text.substr(2, e - 2));
        int exponent = 0;
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
        d.exponent = exponent + 1;
    }
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    return d;
}

const char* NotFinite(double value) { return std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF"; }

// The calendar date of a day count from 1899-12-30 (proleptic Gregorian).
struct CivilDate {
    int64_t year;
    unsigned month, day;
};

CivilDate DateOfDay(int64_t day) {
    const int64_t z = day - 25569 + 719468;  // from 1970-01-01, then from 0000-03-01
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

struct DateTimeParts {
    CivilDate date;
    unsigned hour, minute, second, msec;
};

void AppendNumber(std::string& out, int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out.push_back('-');
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

void AppendFormatted(std::string& out, std::string_view format, const DateTimeParts& t, const TFormatSettings& fs) {
    bool afterHour = false;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '"' || c == '\'') {
            const size_t close = format.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? format.size() : close;
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const char letter = static_cast<char>(c | 0x20);  // the letters are read in either case
        size_t run = 1;
        while (i + run < format.size() && (format[i + run] | 0x20) == letter) ++run;
        const int two = run >= 2 ? 2 : 1;
        bool hour = false;
        switch (letter) {
            case 'd': AppendNumber(out, t.date.day, two); break;
            case 'm': AppendNumber(out, afterHour ? t.minute : t.date.month, two); break;
            case 'y': AppendNumber(out, run <= 2 ? t.date.year % 100 : t.date.year, run <= 2 ? 2 : 4); break;
            case 'h':
                AppendNumber(out, t.hour, two);
                hour = true;
                break;
            case 'n': AppendNumber(out, t.minute, two); break;
            case 's': AppendNumber(out, t.second, two); break;
            case 'z': AppendNumber(out, t.msec, run >= 3 ? 3 : 1); break;
            default:
                out.push_back(c == '/' ? fs.DateSeparator : c == ':' ? fs.TimeSeparator : c);
                ++i;
                continue;
        }
        afterHour = hour;
        i += run;
    }
}

// Upper case character by character, keeping every character's length so that positions in the
// copy are positions in the original.
std::u16string UpperCopy(std::u16string_view s) {
    std::u16string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        const bool pair = QChar::isHighSurrogate(out[i]) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1]);
        const char32_t c = pair ? QChar::surrogateToUcs4(out[i], out[i + 1]) : out[i];
        const char32_t u = QChar::toUpper(c);
        if (QChar::requiresSurrogates(u) != pair) continue;
        if (pair) {
            out[i] = QChar::highSurrogate(u);
            out[++i] = QChar::lowSurrogate(u);
        } else {
            out[i] = static_cast<char16_t>(u);
        }
    }
    return out;
}

template <class Str, class View>
Str Replace(View s, View search, View oldPattern, View searchPattern, View newPattern, bool all) {
    Str out;
    if (searchPattern.empty()) return Str(s);
    while (!search.empty()) {
        const size_t p = search.find(searchPattern);
        if (p == View::npos) break;
        out.append(s.substr(0, p));
        out.append(newPattern);
        s.remove_prefix(p + oldPattern.size());
        search.remove_prefix(p + oldPattern.size());
        if (!all) break;
    }
    out.append(s);
    return out;
}

}  // namespace

// Plain ASCII is its own form in every 8-bit code page of the system and in UTF-8; most texts
// are such, and skipping the round trip makes them cheap.
static bool IsPlainAsciiIn(int codePage, std::string_view s) {
    switch (codePage) {
        case 1251:
        case 866:
        case 20866:
        case 21866:
        case 28591:
        case kUtf8: break;
        default: return false;
    }
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// The text's bytes in codePage, and whether decoding them gives the text back exactly.
static bool EncodesExactly(int codePage, std::string_view text, std::string& bytes) {
    // In a single-byte code page that is so when every character has a byte of its own, which one
    // pass finds out. Malformed UTF-8 fails that pass too and is raised by the caller's decoding.
    bytes.resize(text.size());
    const int n = platform::Utf8ToSingleByteExact(codePage, text, bytes.data(),
                                                  static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
    if (n >= 0) {
        bytes.resize(static_cast<size_t>(n));
        return true;
    }
    if (errno == EILSEQ) return false;
    // Any other code page takes the round trip.
    Scratch<char16_t> wide, back;
    ToWide(kUtf8, text, wide);
    bytes.clear();
    AppendBytes(bytes, codePage, wide.View());
    ToWide(codePage, bytes, back);
    return back.View() == wide.View();
}

std::string ToCompactString(std::string_view text, int codePage, int utf8CodePage) {
    std::string bytes;  // every path returns this one, so that it is built in the caller's place
    if (text.empty()) return bytes;
    if (!StartsWithMarker(text) && IsPlainAsciiIn(codePage, text)) {
        bytes.assign(text);
        return bytes;
    }
    // A text that begins with the marker characters would be read back as marked UTF-8 and lose
    // them; the marked form keeps it whole.
    if (EncodesExactly(codePage, text, bytes) && !StartsWithMarker(bytes)) return bytes;
    Scratch<char16_t> wide;
    ToWide(kUtf8, text, wide);
    bytes.assign({COMPACT_PREFIX1, COMPACT_PREFIX2});
    AppendBytes(bytes, utf8CodePage, wide.View());
    return bytes;
}

std::string FromCompactString(std::string_view data, int codePage, int utf8CodePage) {
    if (StartsWithMarker(data)) {
        std::string_view rest = data.substr(2);
        rest = rest.substr(0, rest.find('\0'));
        // Read leniently: a cut or damaged sequence becomes U+FFFD, so that it costs one character
        // and not the whole text, the node or the reply around it. Writing stays strict.
        if (utf8CodePage == kUtf8) return platform::Utf16ToUtf8(platform::Utf8ToUtf16(rest));
        return Recode(utf8CodePage, rest, kUtf8);
    }
    if (IsPlainAsciiIn(codePage, data)) return std::string(data);
    return Recode(codePage, data, kUtf8);
}

std::string StringTo8bitCP(std::string_view s, int codePage) { return Recode(kUtf8, s, codePage); }

std::string StringAToStringW(const char* p, int codePage) {
    return p ? StringAToStringW(std::string_view(p), codePage) : std::string();
}

std::string StringAToStringW(std::string_view s, int codePage) { return Recode(codePage, s, kUtf8); }

std::string BytesToString(const TBytes& bytes, int codePage) {
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (codePage == kUtf16) data.remove_suffix(data.size() % 2);
    return StringAToStringW(data, codePage);
}

TBytes StringToBytes(std::string_view s, int codePage) { return AnsiStringToBytes(StringTo8bitCP(s, codePage)); }

std::string BytesToHexString(const TBytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

TBytes HexStringToBytes(std::string_view s) {
    TBytes out;
    out.reserve(s.size() / 2);
    int high = -1;
    for (char c : s) {
        const int v = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

const uint8_t* GetBytesPtr(const TBytes& bytes) {
    static const uint8_t kEmpty[1] = {0};
    return bytes.empty() ? kEmpty : bytes.data();
}

std::string StringReplaceW(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                           unsigned flags) {
    const bool all = (flags & rfReplaceAll) != 0;
    if (!(flags & rfIgnoreCase)) return Replace<std::string>(s, s, oldPattern, oldPattern, newPattern, all);
    // Case folding needs characters, not bytes: search upper-cased UTF-16 copies.
    std::u16string s16, old16, new16;
    Append(s16, platform::MultiByteToWide, kUtf8, s);
    Append(old16, platform::MultiByteToWide, kUtf8, oldPattern);
    Append(new16, platform::MultiByteToWide, kUtf8, newPattern);
    const std::u16string searchS = UpperCopy(s16), searchOld = UpperCopy(old16);
    using View = std::u16string_view;
    std::string out;
    AppendBytes(out, kUtf8,
                Replace<std::u16string>(View(s16), View(searchS), View(old16), View(searchOld), View(new16), all));
    return out;
}

std::string ConvertToStorable(std::string_view s) { return Storable(s); }

std::string ConvertToStorableAnsi(std::string_view s) { return s.size() > 1024 ? std::string(s) : Storable(s); }

std::string ConvertToViewable(std::string_view s) { return OneLine(s, false, nullptr); }

std::string ConvertToViewableAnsi(std::string_view s) {
    return s.size() > 512 ? std::string(s) : OneLine(s, false, nullptr);
}

std::string ConvertToEditable(std::string_view s, bool* changed) { return OneLine(s, true, changed); }

std::string ConvertToEditableAnsi(std::string_view s, bool* changed) {
    if (s.size() <= 512) return OneLine(s, true, changed);
    if (changed) *changed = false;
    return std::string(s);
}

std::string ConvertToQuoted(std::string_view s, char quote) {
    KIV_ASSERT(static_cast<unsigned char>(quote) < 0x80);
    std::string out(1, quote);
    if (Utf16Length(s) >= 65536) {
        out.append(s);
    } else {
        out.reserve(s.size() + 2);
        for (char c : s) {
            if (const char letter = EscapeLetter(c)) {
                out.push_back('\\');
                out.push_back(letter);
            } else if (c == '\\' || c == quote) {
                out.push_back('\\');
                out.push_back(c);
            } else if (IsControl(c)) {
                out += std::to_string(static_cast<int>(c));
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back(quote);
    return out;
}

std::string FloatToFixed(double value) {
    if (!std::isfinite(value)) return NotFinite(value);
    const Decimal d = ToDecimal(std::fabs(value), 15, true);
    if (d.digits.empty()) return "0";
    std::string out = value < 0 ? "-" : "";
    const int length = static_cast<int>(d.digits.size());
    if (d.exponent <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.exponent), '0');
        out += d.digits;
    } else if (length > d.exponent) {
        out.append(d.digits, 0, static_cast<size_t>(d.exponent));
        out += '.';
        out.append(d.digits, static_cast<size_t>(d.exponent));
    } else {
        out += d.digits;
        out.append(static_cast<size_t>(d.exponent - length), '0');
    }
    return out;
}

std::string FloatToDecimalString(double value) {
    if (!std::isfinite(value)) return NotFinite(value);
    const double a = std::fabs(value);
    const Decimal d = ToDecimal(a, a >= 1e12 ? 17 : 15, false);
    if (d.digits.empty()) return "0";
    std::string out = value < 0 ? "-0." : "0.";
    out += d.digits;
    if (d.exponent != 0) out += "E" + std::to_string(d.exponent);
    return out;
}

std::string FloatToStr(double value) {
    if (!std::isfinite(value)) return NotFinite(value);
    const Decimal d = ToDecimal(std::fabs(value), 15, false);
    if (d.digits.empty()) return "0";
    if (d.exponent > 15 || d.exponent < -4) {
        std::string out = value < 0 ? "-" : "";
        out += d.digits[0];
        if (d.digits.size() > 1) out += "." + d.digits.substr(1);
        return out + "E" + std::to_string(d.exponent - 1);
    }
    return FloatToFixed(value);
}

std::string DateTimeToStrChk(double dt) { return DateTimeToStrChk(dt, TFormatSettings{}); }

namespace {

constexpr int64_t kMsecPerDay = 86400000;

// The day counts toward zero and the time of day is the fraction's magnitude: -1.25 is
// 29.12.1899 06:00.
DateTimeParts PartsOf(double dt, int64_t& time) {
    const auto msec = static_cast<int64_t>(std::llround(dt * kMsecPerDay));
    time = (msec < 0 ? -msec : msec) % kMsecPerDay;
    return {DateOfDay(msec / kMsecPerDay), static_cast<unsigned>(time / 3600000),
            static_cast<unsigned>(time / 60000 % 60), static_cast<unsigned>(time / 1000 % 60),
            static_cast<unsigned>(time % 1000)};
}

}  // namespace

std::string DateTimeToStrChk(double dt, const TFormatSettings& settings) {
    if (!(std::fabs(dt) <= 1e9)) return "За пределами";
    int64_t time = 0;
    const DateTimeParts t = PartsOf(dt, time);
    std::string out;
    AppendFormatted(out, settings.ShortDateFormat, t, settings);
    if (time != 0) {
        out.push_back(' ');
        AppendFormatted(out, settings.LongTimeFormat, t, settings);
    }
    return out;
}

std::string FormatDateTime(std::string_view format, double dt, const TFormatSettings& settings) {
    if (!(std::fabs(dt) <= 1e9)) return "За пределами";
    int64_t time = 0;
    std::string out;
    AppendFormatted(out, format, PartsOf(dt, time), settings);
    return out;
}

std::string OemToCP1251(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0xAF)
            c = static_cast<char>(b + 0x40);
        else if (b >= 0xE0 && b <= 0xEF)
            c = static_cast<char>(b + 0x10);
        else if (b == 0xF0)
            c = static_cast<char>(0xA8);
        else if (b == 0xF1)
            c = static_cast<char>(0xB8);
    }
    return out;
}

std::string CP1251ToOem(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xC0 && b <= 0xEF)
            c = static_cast<char>(b - 0x40);
        else if (b >= 0xF0)
            c = static_cast<char>(b - 0x10);
        else if (b == 0xA8)
            c = static_cast<char>(0xF0);
        else if (b == 0xB8)
            c = static_cast<char>(0xF1);
    }
    return out;
}

void StrToStrings(std::string_view s, std::string_view delimiter, std::vector<std::string>& strings, bool addEmpty) {
    strings.clear();
    if (!delimiter.empty()) {
        for (size_t p; (p = s.find(delimiter)) != std::string_view::npos;) {
            if (p > 0 || addEmpty) strings.emplace_back(s.substr(0, p));
            s.remove_prefix(p + delimiter.size());
        }
    }
    strings.emplace_back(s);
}

bool TrySplit(char delim, std::string_view s, std::string& left, std::string& right) {
    KIV_ASSERT(static_cast<unsigned char>(delim) < 0x80);
    const size_t p = s.find(delim);
    if (p == std::string_view::npos) return false;
    left = s.substr(0, p);
    right = s.substr(p + 1);
    return true;
}

std::string HtmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') break;
                out += ch;
        }
    }
    return out;
}

}  // namespace kiv
