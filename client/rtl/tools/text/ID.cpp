/*
 * Converts ids between doubles and text, and draws random field ids. The formatters choose a
 * notation by size and fraction and share one helper over std::to_chars, which ignores the locale.
 * Splitting a uniform id is integer arithmetic on the truncated double. The one state kept between
 * calls is the field id generator.
 */
#include "rtl/tools/text/ID.h"

#include <charconv>
#include <cmath>
#include <random>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

std::string ToChars(double value, std::chars_format format, int precision) {
    // The longest fixed result, a sign, 309 digits, a point and two decimals, fits.
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, r.ptr);
}

}  // namespace

std::string FormatID(double id) {
    if (!std::isfinite(id)) return ToChars(id, std::chars_format::general, 15);
    if (id - std::trunc(id) <= 0) {
        // More digits than the 15 significant ones cannot be shown in fixed notation.
        if (std::fabs(id) >= 1e15) return ToChars(id, std::chars_format::scientific, 14);
        return ToChars(id, std::chars_format::fixed, 0);
    }
    return ToChars(id, std::chars_format::fixed, 2);
}

std::string FormatWholeID(double id) {
    // Node ids are whole numbers a double holds exactly; anything else is printed rounded.
    if (id == std::trunc(id) && std::fabs(id) <= 9007199254740992.0) {
        // Within this range the cast is exact, and 16 digits with a sign fit.
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, static_cast<int64_t>(id)).ptr;
        return std::string(text, end);
    }
    return ToChars(id, std::chars_format::fixed, 0);
}

double ParseID(std::string_view text) {
    size_t start = text.find_first_of("0123456789");
    if (start == std::string_view::npos) throw Exception("Невозможно выделить числовую часть из введенного значения");
    size_t end = text.find_first_not_of("0123456789", start);
    if (end == std::string_view::npos) end = text.size();
    // Stepping back lets from_chars read the sign: "A-17.5" gives -17, as the run ends at the
    // point.
    if (start > 0 && text[start - 1] == '-') --start;
    double value = 0;
    std::from_chars(text.data() + start, text.data() + end, value);
    return value;
}

std::string UniformIDToStr(double id) {
    std::string date, second, three, two;
    if (std::isfinite(id) && std::fabs(id) < 9.2e18) {
        const int64_t v = static_cast<int64_t>(id);
        // Peeled from the low end: 8640102345 gives 45, then 23, then second 1 of day 1, which is
        // 2 January 2000.
        two = std::to_string(v % 100);
        three = std::to_string((v / 100) % 1000);
        second = std::to_string((v / 100000) % 86400);
        date = DateTimeToStrChk(36526.0 + static_cast<double>((v / 100000) / 86400));
        // NaN yields the out-of-range text, so equality detects it.
        if (date == DateTimeToStrChk(NAN)) date.clear();  // beyond the calendar
    }
    return date + ":" + second + "; " + three + "; " + two;
}

int32_t GenerateUniqueFieldID(uint8_t prefix) {
    static std::minstd_rand generator;  // never seeded, as the run-time generator
    std::uniform_int_distribution<int32_t> low(0, 16777214);
    // The draw stops at 16777214, so the low 24 bits are never all ones; prefixes from 128 up give
    // negative results.
    return static_cast<int32_t>((static_cast<uint32_t>(prefix) << 24) | static_cast<uint32_t>(low(generator)));
}

}  // namespace kiv
