/*
 * Assembles text in one growing heap buffer. The appends end in AppendBuffer or AppendChar, which
 * get room from Reserve, write, move length_ up and free_ down by the same amount and put the zero
 * byte back. Integers pass through a small stack buffer in AppendFormatted, while AppendDouble has
 * Decompose split ordinary values into decimal digits and an exponent. Sizes too large for a
 * signed 32-bit count raise std::bad_alloc.
 */
#include "kivnet/adt/core/StringBuilder.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/memory/Heap.h"

namespace adt {
namespace {

// Shared by the builders that own no buffer. It is neither written nor freed: free_ is 0 there,
// which makes Reserve allocate before the first byte is stored.
constinit char emptyBuilderText = 0;

// 10^k for the decomposition of a double; exact up to 10^22.
double PowerOfTen(int k) {
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return k <= 22 ? kExact[k] : std::pow(10.0, k);
}

// x = m x 10^k with m holding 15 or 16 significant digits (or all digits of a whole number).
void Decompose(double x, int binaryExponent, int64_t& m, int& k) {
    // The bounds keep the cast to int64_t defined; whole numbers within them skip the scaling.
    if (x > -9223372036854775808.0 && x < 9223372036854775808.0) {
        const auto whole = static_cast<int64_t>(x);
        if (static_cast<double>(whole) == x) {
            m = whole;
            k = 0;
            return;
        }
    }
    // 19728 / 65536 is close to log10(2), so h estimates the decimal exponent, at times one too
    // low. For 0.1 the binary exponent is -4 and h is -2; scale 16 makes m 10^15 and k -16, which
    // the loops below strip to m = 1, k = -1.
    const int h = (binaryExponent * 19728) >> 16;
    const int scale = 14 - h;
    const double scaled = scale >= 0 ? x * PowerOfTen(scale) : x / PowerOfTen(-scale);
    m = static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    k = h - 14;
    if (k == 0) return;
    if (m == 0) {
        k = 0;
        return;
    }
    // m is not 0 here, or these loops would never end.
    while (m % 100000000 == 0) {
        m /= 100000000;
        k += 8;
    }
    while (m % 10 == 0) {
        m /= 10;
        ++k;
    }
}

}  // namespace

StringBuilder::StringBuilder() noexcept : text_(&emptyBuilderText) {}

StringBuilder::~StringBuilder() { Clear(); }

// Back to the constructed state: the builder can be filled again, and the destructor's own Clear
// then frees nothing.
void StringBuilder::Clear() noexcept {
    if (text_ != &emptyBuilderText) HeapHookFree(text_);
    text_ = &emptyBuilderText;
    length_ = 0;
    free_ = 0;
}

// n is the length of the whole text, not of the addition. The doubling is done in 64 bits and
// cannot wrap: 62 gives 128 bytes, 100 gives 202.
void StringBuilder::Grow(uint32_t n) {
    const uint64_t doubled = 2 * static_cast<uint64_t>(n);
    const uint64_t capacity = doubled < 126 ? 128 : doubled + 2;
    if (capacity > INT32_MAX) throw std::bad_alloc();
    if (text_ == &emptyBuilderText) {
        text_ = static_cast<char*>(HeapNew(capacity));
        text_[0] = 0;
    } else {
        text_ = static_cast<char*>(HeapRenew(text_, capacity));
    }
    free_ = static_cast<int32_t>(capacity - length_ - 1);
}

void StringBuilder::Reserve(uint32_t needed) {
    if (free_ < 0 || static_cast<uint32_t>(free_) < needed) {
        if (needed > UINT32_MAX - length_) throw std::bad_alloc();
        Grow(length_ + needed);
    }
}

// data must not point into this builder's own text, since Reserve may move the buffer before the
// copy.
StringBuilder& StringBuilder::AppendBuffer(const void* data, int32_t len) {
    if (len <= 0) return *this;
    Reserve(static_cast<uint32_t>(len));
    std::memcpy(text_ + length_, data, static_cast<size_t>(len));
    length_ += static_cast<uint32_t>(len);
    free_ -= len;
    text_[length_] = 0;
    return *this;
}

StringBuilder& StringBuilder::Append(const char* text) {
    if (!text) return *this;
    const size_t len = std::strlen(text);
    if (len > INT32_MAX) throw std::bad_alloc();
    return AppendBuffer(text, static_cast<int32_t>(len));
}

StringBuilder& StringBuilder::Append(const String& text) {
    if (text.Length() > INT32_MAX) throw std::bad_alloc();
    return AppendBuffer(text.c_str(), static_cast<int32_t>(text.Length()));
}

StringBuilder& StringBuilder::AppendChar(char c) {
    Reserve(1);
    text_[length_++] = c;
    --free_;
    text_[length_] = 0;
    return *this;
}

StringBuilder& StringBuilder::AppendFormatted(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf answers the full length even when it cut the text, so 64 or more counts as the 63
    // characters present.
    return AppendBuffer(buffer, n < 0 ? 0 : n < int(sizeof buffer) ? n : int(sizeof buffer) - 1);
}

StringBuilder& StringBuilder::AppendInt(int32_t value) { return AppendFormatted("%d", value); }
StringBuilder& StringBuilder::AppendLong(long value) { return AppendFormatted("%ld", value); }
StringBuilder& StringBuilder::AppendInt64(long long value) { return AppendFormatted("%lld", value); }
StringBuilder& StringBuilder::AppendUnsigned(uint32_t value) { return AppendFormatted("%u", value); }
StringBuilder& StringBuilder::AppendUnsignedLong(unsigned long value) { return AppendFormatted("%lu", value); }
StringBuilder& StringBuilder::AppendUInt64(unsigned long long value) { return AppendFormatted("%llu", value); }

StringBuilder& StringBuilder::AppendDouble(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (e == 0x7FF) return Append(fraction ? "NaN" : "Inf");
    if (e == 0) return fraction ? AppendFormatted("%.17g", x) : AppendChar('0');
    // Roughly the number of digits before the decimal point: 1e20 gives 20 and is still written
    // out in full.
    const int c = (((e - 1023) * 19728) >> 16) + 1;
    if (c > 20 || c < -20) return AppendFormatted("%.17g", x);

    int64_t m;
    int k;
    Decompose(x, e - 1023, m, k);
    if (m < 0) AppendChar('-');
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%llu",
                                static_cast<unsigned long long>(m < 0 ? -static_cast<uint64_t>(m) : m));
    // m = 1, k = 20 gives "1" and 20 zeros; m = 15, k = -1 gives "1.5"; m = 15, k = -4 gives
    // "0.0015".
    if (k >= 0) {
        AppendBuffer(digits, n);
        for (int i = 0; i < k; ++i) AppendChar('0');
    } else if (-k < n) {
        AppendBuffer(digits, n + k).AppendChar('.').AppendBuffer(digits + n + k, -k);
    } else {
        Append("0.");
        for (int i = 0; i < -k - n; ++i) AppendChar('0');
        AppendBuffer(digits, n);
    }
    return *this;
}

StringBuilder& StringBuilder::AppendDoubleText(double value) {
    char buffer[40];
    const int n = std::snprintf(buffer, sizeof buffer, "%.15g", value);
    if (n <= 0) return *this;
    const int len = n < int(sizeof buffer) ? n : int(sizeof buffer) - 1;
    // The locale's decimal point is the one character that is neither digit, sign nor exponent.
    for (int i = 0; i < len; ++i) {
        const char c = buffer[i];
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E' && c != 'n' && c != 'a' &&
            c != 'i' && c != 'f' && c != 'N' && c != 'A' && c != 'I' && c != 'F')
            buffer[i] = '.';
    }
    return AppendBuffer(buffer, len);
}

StringBuilder& StringBuilder::AppendLastErrorText() {
    // errno is read before the appends, whose allocation could change it. Without a message the
    // result is " ()".
    const char* text = SystemMessageText(static_cast<uint32_t>(errno));
    size_t len = text ? std::strlen(text) : 0;
    while (len > 0 && (static_cast<unsigned char>(text[len - 1]) < '!' || text[len - 1] == '.')) --len;
    return Append(" (").AppendBuffer(text, static_cast<int32_t>(len)).AppendChar(')');
}

}  // namespace adt
