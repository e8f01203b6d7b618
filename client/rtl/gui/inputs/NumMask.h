// The rules of a numeric edit without its widget: the mask "$[-][len.]dec", which typed characters
// a number of that shape accepts, the value of a text, rounding and formatting, and the number
// made of pasted text. Numbers use the decimal separator of the number format in force (the
// default QLocale: the program holds it to "C", whose separator is "."; a Russian one gives ",").
#pragma once

#include <QString>
#include <cstdint>

#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// The decimal separator of the default locale's number format.
QChar DecimalSeparator();
// Decimals of free input: no character filtering and no rounding.
inline constexpr int32_t kFreeDecimals = -37;
inline constexpr int32_t kFreeMaxLength = 1000000;

// True when the mask is numeric (a non-empty text beginning with "$").
bool IsNumericMask(const QString& Mask);

// What a numeric mask sets. Parsing stores each part as soon as it is read, so a conversion error
// leaves the parts before it in effect.
struct TNumMaskSettings {
    int32_t Decimals = 2;
    int32_t MaxLength = 0;
    bool Unsigned = true;
};
// Applies a numeric mask; raises EConvertError when a digit part is not a number.
void ParseNumMask(const QString& Mask, TNumMaskSettings& Settings);

// The text and selection that a typed character meets.
struct TNumEditState {
    QString Text;
    int32_t SelStart = 0;
    int32_t SelLength = 0;
};

enum class TNumKeyAction : uint8_t { Drop, Pass, SelectAll };
struct TNumKeyResult {
    TNumKeyAction Action = TNumKeyAction::Drop;
    QChar Key;  // the character to hand on ("," becomes the decimal separator)
};
// The filter of a typed character (control characters as their codes: Ctrl+A is 1) for an edit
// with Decimals >= 0.
TNumKeyResult FilterNumKey(QChar Key, const TNumEditState& State, int32_t Decimals, bool Unsigned);

// The text as a number; 0 when it is empty or not a number.
double NumTextValue(const QString& Text);
// Rounds to Decimals decimals, halves away from zero (no rounding for negative Decimals).
double RoundNumValue(double Value, int32_t Decimals);
// The general number format: up to 15 significant digits, no trailing zeros.
QString FormatNumValue(double Value);
// The number that pasted text stands for: trimmed, "." and "," as the decimal separator, spaces
// removed; 0 when the rest is not a number.
double PastedNumValue(const QString& Clip);

}  // namespace kiv
