/*
 * Writes and reads numbers and date-times as text, with parsers that refuse trailing characters
 * they cannot use. Both readers trim their input, parse into locals and assign the caller's
 * variable only once everything has been read. A date-time is cut at its first blank, and the
 * halves go to ReadDate and ReadTime, which split their fields with ReadParts. The two results are
 * joined into one day count whose fraction carries the time of day.
 */
#include "rtl/core/params/ValueTexts.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

#include "rtl/tools/dates/DateFunctions.h"

namespace kiv {

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The unsigned decimal numbers of s split at sep, each of at most maxDigits digits; false when a
// part is empty, holds another character or is too long.
bool ReadParts(std::string_view s, char sep, size_t maxDigits, std::vector<int>& parts) {
    parts.clear();
    while (true) {
        const size_t end = s.find(sep);
        const std::string_view part = s.substr(0, end);
        // The length limit also keeps from_chars clear of overflow: with maxDigits 4 the largest
        // number is 9999.
        if (part.empty() || part.size() > maxDigits) return false;
        int n = 0;
        const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        if (ec != std::errc() || p != part.data() + part.size()) return false;
        parts.push_back(n);
        if (end == std::string_view::npos) return true;
        // A separator at the very end leaves an empty s, and the next round rejects the empty
        // part, so "1.2." does not read.
        s.remove_prefix(end + 1);
    }
}

bool ReadDate(std::string_view s, double& day) {
    std::vector<int> parts;
    if (!ReadParts(s, '.', 4, parts) || parts.size() < 2 || parts.size() > 3) return false;
    using namespace std::chrono;
    const int thisYear = static_cast<int>(DecodeDate(LocalToday()).year());
    int y = thisYear;
    if (parts.size() == 3) {
        y = parts[2];
        // The length of the year's text decides, not its value: "5.3.24" is expanded, "5.3.0024"
        // stays year 24.
        if (s.size() - s.rfind('.') - 1 <= 2) {
            y += thisYear / 100 * 100;
            // Moves the year into the hundred years that end 50 years from now. In 2024, "74"
            // stays 2074 while "80" becomes 2080 and then 1980; in 2060, "05" is first 2005 and
            // then 2105.
            if (y > thisYear + 50) y -= 100;
            if (y <= thisYear - 50) y += 100;
        }
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(parts[1])},
                              std::chrono::day{static_cast<unsigned>(parts[0])}};
    if (!date.ok() || y < 1) return false;
    day = EncodeDate(date);
    return true;
}

bool ReadTime(std::string_view s, double& time) {
    int msec = 0;
    if (const size_t dot = s.find('.'); dot != std::string_view::npos) {
        // The digits after the point count milliseconds and are no decimal fraction: ".5" is 5 ms,
        // ".500" is half a second.
        const std::string_view z = s.substr(dot + 1);
        if (z.empty() || z.size() > 3) return false;
        const auto [p, ec] = std::from_chars(z.data(), z.data() + z.size(), msec);
        if (ec != std::errc() || p != z.data() + z.size()) return false;
        s = s.substr(0, dot);
    }
    std::vector<int> parts;
    if (!ReadParts(s, ':', 2, parts) || parts.size() < 2 || parts.size() > 3) return false;
    const int h = parts[0], m = parts[1], sec = parts.size() == 3 ? parts[2] : 0;
    if (h > 23 || m > 59 || sec > 59) return false;
    // The time as a fraction of a day: 06:30 is 23400 seconds, 23400 / 86400 = 0.2708.
    time = ((h * 60.0 + m) * 60.0 + sec + msec / 1000.0) / 86400.0;
    return true;
}

}  // namespace

const TFormatSettings& GlobalFormatSettings() {
    static const TFormatSettings settings{'.', ':', "dd.mm.yyyy", "hh:mm"};
    return settings;
}

std::string FloatToText(double value) { return FloatToStr(value); }

bool TextToFloat(std::string_view text, double& value) {
    text = Trimmed(text);
    // from_chars takes a leading minus but no plus, so the plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Only digits, a point, a sign and an exponent: never "inf", "nan" or hexadecimal.
    if (text.empty()) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return false;
    double d = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
    // The whole text must be used up: "1e" stops after the 1 and "1.2.3" after 1.2, and both are
    // refused. "1e999" fails as out of range.
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(d)) return false;
    value = d;
    return true;
}

std::string DateTimeToText(double dateTime) { return DateTimeToStrChk(dateTime, GlobalFormatSettings()); }

bool TextToDateTime(std::string_view text, double& value) {
    text = Trimmed(text);
    if (text.empty()) return false;
    double day = 0, time = 0;
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        // Without a blank a colon marks a lone time; day stays 0 and the result is a pure
        // fraction.
        if (text.find(':') != std::string_view::npos) {
            if (!ReadTime(text, time)) return false;
        } else if (!ReadDate(text, day)) {
            return false;
        }
    } else if (!ReadDate(text.substr(0, blank), day) || !ReadTime(Trimmed(text.substr(blank)), time)) {
        return false;
    }
    // The time moves away from zero on negative days: day -2 at 12:00 is -2.5, not -1.5.
    value = day < 0 ? day - time : day + time;
    return true;
}

}  // namespace kiv
