// The kinds of the house's variant as parameter values and their conversions tell them apart.
// A variant is a QVariant: unassigned is an invalid QVariant, Null one of std::nullptr_t, arrays
// QVariantList, byte arrays QByteArray, a date-time a QDateTime (read by its calendar date and
// wall-clock time, so its time spec never shifts the value), texts QString. Currency has no kind of
// its own: it travels as a double. Every conversion asks the kind here and never guesses it from
// the value.
#pragma once

#include <QVariant>
#include <cstdint>
#include <string>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

enum class TVarKind : uint8_t {
    Empty,  // unassigned
    Null,
    SmallInt,  // 16- and 32-bit signed integers
    OtherInt,  // 8-bit, unsigned and 64-bit integers
    Single,
    Double,
    Date,
    String,
    Bool,
    Bytes,  // a byte array: an array whose elements are bytes
    Array,  // a one-dimensional array of variants
    Other,  // error, decimal, interface and every other kind
};

TVarKind VarKind(const QVariant& v);

inline bool VarIsEmpty(const QVariant& v) { return VarKind(v) == TVarKind::Empty; }
inline bool VarIsNull(const QVariant& v) { return VarKind(v) == TVarKind::Null; }
// An array of variants or of bytes.
inline bool VarIsArray(const QVariant& v) {
    const TVarKind k = VarKind(v);
    return k == TVarKind::Array || k == TVarKind::Bytes;
}
inline bool VarIsIntegerKind(TVarKind k) { return k == TVarKind::SmallInt || k == TVarKind::OtherInt; }
// Integers of every width, single, double (and so currency).
inline bool VarIsNumberKind(TVarKind k) {
    return VarIsIntegerKind(k) || k == TVarKind::Single || k == TVarKind::Double;
}

// The variant error: a variant that its kind does not let be read as asked.
class EVariantError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EVariantError"; }
};

QVariant VarNull();
QVariant VarFromDateTime(double dateTime);
QVariant VarFromText(const std::string& text);

// The numeric value of a number, date or boolean kind (a date as its day count, true as 1);
// 0 for every other kind.
double VarNumber(const QVariant& v);
// An integer kind exactly; 0 for every other kind.
int64_t VarInt64(const QVariant& v);
// The UTF-8 text of a string kind; empty for every other kind.
std::string VarText(const QVariant& v);
// The elements of an array kind (bytes as 8-bit unsigned integers); empty for every other kind.
QVariantList VarArrayItems(const QVariant& v);
// The name of the kind, for the variant error's text.
const char* VarKindName(TVarKind k);

// The current local date and time.
double NowDateTime();

}  // namespace kiv
