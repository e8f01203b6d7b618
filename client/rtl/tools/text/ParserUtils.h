// Scanning zero-terminated UTF-8 texts for characters of a set.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiv {

// A set of the characters U+0000..U+00FF; no character above U+00FF is ever in it.
class TSysCharSet {
public:
    constexpr TSysCharSet() = default;
    // The characters of chars, ASCII characters or bytes standing for U+0080..U+00FF.
    constexpr explicit TSysCharSet(std::string_view chars) {
        for (char c : chars) Include(static_cast<unsigned char>(c));
    }
    constexpr TSysCharSet& Include(unsigned char c) {
        bits_[c >> 6] |= uint64_t{1} << (c & 63);
        return *this;
    }
    constexpr TSysCharSet& Include(unsigned char first, unsigned char last) {
        for (unsigned c = first; c <= last; ++c) Include(static_cast<unsigned char>(c));
        return *this;
    }
    constexpr bool Contains(char32_t c) const { return c < 256 && (bits_[c >> 6] >> (c & 63) & 1) != 0; }

private:
    uint64_t bits_[4] = {};
};

// The first character at or after p that is not in chars, or the terminating zero.
const char* SkipWhile(const char* p, const TSysCharSet& chars);
// The first character at or after p that is in chars, or the terminating zero.
const char* SkipUntil(const char* p, const TSysCharSet& chars);

}  // namespace kiv
