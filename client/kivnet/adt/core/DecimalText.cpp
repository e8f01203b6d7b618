#include "kivnet/adt/core/DecimalText.h"

#include <atomic>
#include <cmath>
#include <string_view>

#include "kivnet/adt/hooks/FailureHooks.h"

namespace adt {

namespace {

std::atomic<NumberTextHook> g_hook{nullptr};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the text as the decimal library reads a number string; false for anything else.
bool ReadNumber(std::string_view text, DecimalNumber& out) {
    if (text.empty()) return false;
    size_t at = 0;
    uint8_t bits = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        if (text[at] == '-') bits = DecimalNumber::kNegative;
        ++at;
    }
    String digits;
    char* buffer = digits.SetLength(static_cast<uint32_t>(text.size()));
    uint32_t count = 0;
    int32_t fractionDigits = 0;
    bool point = false, any = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!IsDigit(c)) break;
        any = true;
        if (point) ++fractionDigits;
        if (count == 0 && c == '0') continue;  // leading zeros are no digits of the coefficient
        buffer[count++] = c;
    }
    if (!any) return false;
    int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
        if (at == text.size()) return false;
        for (; at < text.size() && IsDigit(text[at]); ++at) {
            exponent = exponent * 10 + (text[at] - '0');
            if (exponent > 999999999) return false;
        }
        if (negative) exponent = -exponent;
    }
    if (at != text.size() || count > static_cast<uint32_t>(DecimalNumber::kPrecision)) return false;
    if (count == 0) buffer[count++] = '0';
    digits.SetLength(count);
    out.coefficient = digits;
    out.digits = static_cast<int32_t>(count);
    out.exponent = static_cast<int32_t>(exponent - fractionDigits);
    out.bits = bits;
    return true;
}

}  // namespace

void SetNumberTextHook(NumberTextHook hook) noexcept { g_hook.store(hook); }

void DecimalText::FromDouble(DecimalNumber& out, double value) {
    if (!std::isfinite(value)) {
        out = DecimalNumber();
        out.bits = DecimalNumber::kSpecial;
        return;
    }
    const NumberTextHook hook = g_hook.load();
    ADT_CHECK(hook != nullptr);
    String text;
    hook(value, text);
    DecimalNumber read;
    ADT_CHECK(ReadNumber(text.View(), read));
    out = read;
}

}  // namespace adt
