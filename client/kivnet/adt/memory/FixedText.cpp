#include "kivnet/adt/memory/FixedText.h"

#include <cstring>

namespace adt {

FixedText& FixedText::Append(std::string_view text) noexcept {
    if (size_ == 0) return *this;
    size_t room = size_ - 1 - length_;
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(data_ + length_, text.data(), n);
    length_ += n;
    Terminate();
    return *this;
}

FixedText& FixedText::AppendUnsigned(uint64_t value) noexcept {
    char digits[24];
    int n = 0;
    do {
        digits[sizeof(digits) - 1 - n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return Append(std::string_view(digits + sizeof(digits) - n, static_cast<size_t>(n)));
}

FixedText& FixedText::AppendSigned(int64_t value) noexcept {
    if (value >= 0) return AppendUnsigned(static_cast<uint64_t>(value));
    AppendChar('-');
    return AppendUnsigned(0 - static_cast<uint64_t>(value));
}

FixedText& FixedText::AppendHex(uint64_t value, int minDigits, bool upperCase) noexcept {
    const char* alphabet = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    int n = 0;
    do {
        digits[sizeof(digits) - 1 - n++] = alphabet[value & 15];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < minDigits && i < 16; ++i) AppendChar('0');
    return Append(std::string_view(digits + sizeof(digits) - n, static_cast<size_t>(n)));
}

}  // namespace adt
