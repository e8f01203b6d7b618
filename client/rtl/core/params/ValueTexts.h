// Numbers and date-times as texts under the global format settings: the program's fixed settings
// (decimal separator ".", short date "dd.mm.yyyy", long time "hh:mm"), whatever the user's
// regional settings say. Every value of parameters, expressions and filters that becomes a text,
// or is read from one, goes through this one writer and this one reader.
#pragma once

#include <string>
#include <string_view>

#include "rtl/tools/text/StringConversions.h"

namespace kiv {

// The date and time formats of the global format settings.
const TFormatSettings& GlobalFormatSettings();

// The general text with up to 15 significant digits: 2.5, 100, 1E20.
std::string FloatToText(double value);
// A number with "." as the decimal point, an optional sign and exponent, blanks around allowed;
// false (value untouched) for anything else.
bool TextToFloat(std::string_view text, double& value);

// The short date, and unless the time is exactly midnight a blank and the long time.
std::string DateTimeToText(double dateTime);
// A date "d.m.yyyy" (a two-digit year lies within 50 years of this one; without a year, this
// year), a time "h:mm", "h:mm:ss" or "h:mm:ss.zzz", or a date, blanks and a time; blanks around
// allowed. False (value untouched) for anything else or a day that does not exist.
bool TextToDateTime(std::string_view text, double& value);

}  // namespace kiv
