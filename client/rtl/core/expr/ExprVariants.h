// The few variant readings that expressions and data filters need, on the house's variants:
// unassigned is an invalid QVariant, Null a QVariant of std::nullptr_t, a date-time a QDateTime
// (read by its calendar fields, so no time zone moves it), arrays QVariantList.
//
// Texts are read and written as the program's fixed format settings have them: "." as the
// decimal separator, dates as dd.mm.yyyy with an optional time hh:mm[:ss].
#pragma once

#include <QVariant>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/core/params/ValueTexts.h"
#include "rtl/core/params/param_list.h"

namespace kiv {

// The kinds, the variant conversions (VariantToNumber, VariantToDateTime, VariantToBoolean,
// VariantToString) and DateTimeToText are the parameter values' own: one reading serves both.
QVariant NullVariant();
inline bool VarIsEmptyOrNull(const QVariant& v) { return VarIsEmpty(v) || VarIsNull(v); }
bool VarIsString(const QVariant& v);
bool VarIsBoolean(const QVariant& v);
bool VarIsDateTime(const QVariant& v);
// Integer kinds, single and double (not booleans, not dates).
bool VarIsNumeric(const QVariant& v);

// Whether a date-time lies within the calendar years 1..9999 (the dates a text can show).
bool IsDateInRange(double dateTime);
// A date-time variant of days since 1899-12-30 (30.12.1899 for one out of range), and back.
QVariant DateTimeVariant(double dateTime);
double DateTimeOfVariant(const QVariant& v);

// A text read as a float; nothing when it is not one.
std::optional<double> TextToFloat(std::string_view text);
// A text read as a date-time (dd.mm.yyyy, optionally followed by hh:mm or hh:mm:ss, or a time
// alone); nothing when it is not one.
std::optional<double> TextToDateTime(std::string_view text);

}  // namespace kiv
