/*
 * Scans the text into a signed first operand, an operator and an unsigned second operand, converts
 * each piece whole and computes in double.
 */
#include "rtl/tools/numbers/SimpleExpression.h"

#include <charconv>
#include <string>
#include <string_view>

namespace kiv {
namespace {

bool IsNumberChar(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u','; }
bool IsOperator(char16_t c) { return c == u'*' || c == u'+' || c == u'-' || c == u'/'; }

// The operand, commas made points, converted whole under the "C" rules; a leading "+" is allowed.
bool ConvertOperand(std::u16string_view operand, double& value) {
    std::string text;
    text.reserve(operand.size());
    for (char16_t c : operand) text += c == u',' ? '.' : static_cast<char>(c);  // only number chars and a sign
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);  // from_chars takes "-" only
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A second separator stops from_chars early, so "1,000.5" becomes "1.000.5", leaves ".5"
    // unread and is refused; empty text and overflow fail through ec.
    return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

bool TryEvaluateNumeric(const char16_t* text, double& value) {
    if (text == nullptr || *text == 0) return false;
    const std::u16string_view s(text);
    size_t e = 0;
    if (s[e] == u'+' || s[e] == u'-') ++e;
    while (e < s.size() && IsNumberChar(s[e])) ++e;
    const std::u16string_view first = s.substr(0, e);

    bool operatorFollows = false;
    // The whole remainder is searched, so an operator anywhere after the number demands a full
    // expression: "12abc" gives 12, but "12a-b" is refused.
    for (size_t i = e; i < s.size(); ++i) operatorFollows = operatorFollows || IsOperator(s[i]);
    if (!operatorFollows) return ConvertOperand(first, value);

    double a = 0;
    if (!ConvertOperand(first, a)) return false;
    // An operator was found at or after e, so s[e] exists and substr(e + 1) stays in range.
    const char16_t op = s[e];
    size_t end = e + 1;
    while (end < s.size() && IsNumberChar(s[end])) ++end;
    // A sign is no number character, so "2*-3" ends here; "5-" passes, but its empty second
    // operand fails to convert.
    if (end != s.size()) return false;
    double b = 0;
    if (!ConvertOperand(s.substr(e + 1), b)) return false;
    switch (op) {
        case u'*': value = a * b; return true;
        case u'+': value = a + b; return true;
        case u'-': value = a - b; return true;
        case u'/':
            if (b == 0) return false;
            value = a / b;
            return true;
        default: return false;
    }
}

}  // namespace kiv
