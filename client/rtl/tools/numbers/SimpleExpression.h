// What a user may type into a numeric field: a number, or two numbers joined by one of + - * /,
// with a point or a comma as the decimal separator.
#pragma once

namespace kiv {

// True and the value when text (zero-terminated UTF-16) is a number with at most one leading
// sign, optionally followed by one operator and a second unsigned number that reaches the end.
// Characters after a lone number are ignored ("12abc" is 12). Each operand must convert whole,
// with "." as the separator whatever the locale. A division by zero gives false.
bool TryEvaluateNumeric(const char16_t* text, double& value);

}  // namespace kiv
