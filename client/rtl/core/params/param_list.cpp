/*
 * Holds parameter values as arrays of typed single values, converts them to and from variants,
 * texts and pasted cells, and keeps the lists and maps of parameters that use them. Values come in
 * through VariantToParamVal and go out through ParamValToVariant. TParametersList owns its
 * descriptors and draws their ids from one shared counter; constants and date functions wait in a
 * descriptor until a Calc method turns them into plain values. TParametersMap holds values and
 * sources bound to parameter ids, to be copied into descriptors by AssignMappedValueToParam.
 * Inserting and deleting is reported to the host.
 */
#include "rtl/core/params/param_list.h"

#include <QThread>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "platform/clip/Clipboard.h"
#include "rtl/core/params/RefFieldValues.h"
#include "rtl/core/params/ValueTexts.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/core/params/metatree_filtr.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// The whole part toward zero as a 64-bit integer, saturated at its bounds; 0 for NaN.
int64_t Truncated(double d) {
    // Converting a NaN or an out-of-range double to an integer is undefined, so each such case is
    // answered before the cast.
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    // This constant rounds up to 2^63, which no longer fits, hence >=.
    if (t >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (t <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(t);
}

// With a NaN on either side both tests fail and the pair counts as equal.
int Sign(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// The code point that starts at s[i] (a malformed byte stands for itself).
char32_t CodePointAt(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow.
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // A sequence cut off by the end of the text stands for its lead byte, so nothing past the end
    // is read.
    if (extra > 0 && i + static_cast<size_t>(extra) >= s.size()) return b;
    // Keeps the lead byte's payload bits; each continuation byte then adds six. D0 94 gives 0x10,
    // then 0x10 << 6 | 0x14 = 0x414.
    char32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    return cp;
}

// A code point's first UTF-16 code unit: the high surrogate above the basic plane.
char32_t FirstUnit(char32_t cp) { return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp; }

// The order of two UTF-8 texts by their UTF-16 code units, case-sensitive: -1, 0 or 1.
int CompareUtf16(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    // One text begins with the other, or both are equal: the shorter comes first.
    if (i == n) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    // Back to the start of the code point that differs.
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
    const char32_t ca = CodePointAt(a, i), cb = CodePointAt(b, i);
    // UTF-8 bytes and UTF-16 units order differently above the basic plane: U+1F600 starts with
    // unit D83D and so comes before U+FFFD, though its first byte F0 is greater than EF.
    const char32_t ua = FirstUnit(ca), ub = FirstUnit(cb);
    if (ua != ub) return ua < ub ? -1 : 1;
    // Equal first units with different code points share a high surrogate; the code points then
    // order them as the low surrogates would.
    return ca < cb ? -1 : ca > cb ? 1 : 0;
}

// Booleans, integers, doubles and dates all compare by their number field. A null also lands in
// Number, so compare deals with nulls before it asks for the class.
enum class TCompareClass { String, Binary, Number };
TCompareClass ClassOf(TSingleType t) {
    return t == svtString ? TCompareClass::String : t == svtBinary ? TCompareClass::Binary : TCompareClass::Number;
}

std::string Upper(std::string_view s) {
    // Goes through QString so that Cyrillic letters change case too, which a byte-wise conversion
    // of UTF-8 would not do.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}
std::string Lower(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}
// Takes off blanks and control characters. The bytes are read as unsigned, so those of non-ASCII
// letters are never taken for control characters.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string IntegerText(int64_t i) {
    // The longest text, that of the smallest 64-bit integer, has 20 characters, so the conversion
    // cannot fail for lack of room.
    char buf[24];
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, i);
    return std::string(buf, p);
}

// The data types whose values CastVariantToQuorvelType leaves as they are among each other.
bool InNumericGroup(int32_t dataType) {
    switch (dataType) {
        case -1:
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10: return true;
        default: return false;
    }
}

// A variant read as a double the way the variant type reads it: numbers, dates and booleans (true
// as -1) by value, unassigned as 0, texts under the global format settings; anything else, and a
// text that does not read, raises the variant error.
double VarAsDouble(const QVariant& v) {
    // Unlike VariantToNumber, this raises for what it cannot read and takes true as -1, not 1.
    const TVarKind k = VarKind(v);
    if (VarIsNumberKind(k) || k == TVarKind::Date) return VarNumber(v);
    if (k == TVarKind::Bool) return v.toBool() ? -1 : 0;
    if (k == TVarKind::Empty) return 0;
    if (k == TVarKind::String) {
        double d = 0;
        if (TextToFloat(VarText(v), d)) return d;
    }
    throw EVariantError(std::string("Невозможно преобразовать вариант типа (") + VarKindName(k) + ") в тип (Double)");
}

// The order of two variants that are neither empty, Null nor arrays; raises the variant error
// when they cannot be compared.
int CompareScalars(const QVariant& a, const QVariant& b) {
    const TVarKind ka = VarKind(a), kb = VarKind(b);
    if (ka == TVarKind::String && kb == TVarKind::String) return CompareUtf16(VarText(a), VarText(b));
    // Integers are compared exactly, not as doubles, which would merge neighbours above 2^53.
    // ULongLong is left out because VarInt64 would wrap its upper half.
    if (VarIsIntegerKind(ka) && VarIsIntegerKind(kb) && a.typeId() != QMetaType::ULongLong &&
        b.typeId() != QMetaType::ULongLong) {
        const int64_t x = VarInt64(a), y = VarInt64(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // VarCompare catches this error and the one VarAsDouble raises. A date beside the text
    // "01.02.2024" ends there too, since that text is no number.
    if (ka == TVarKind::Other || kb == TVarKind::Other)
        throw EVariantError(std::string("Невозможно сравнить варианты типов (") + VarKindName(ka) + ") и (" +
                            VarKindName(kb) + ")");
    // Booleans compare as false < true; texts beside numbers are read as numbers.
    const double x = ka == TVarKind::Bool ? (a.toBool() ? 1 : 0) : VarAsDouble(a);
    const double y = kb == TVarKind::Bool ? (b.toBool() ? 1 : 0) : VarAsDouble(b);
    return Sign(x, y);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSingleValue

void TSingleValue::clear() {
    // Each from-method clears first, so no text or bytes of an earlier type are left over.
    // ParamValToBinary depends on this: it hands out bin_val without looking at the type.
    dataType = svtNull;
    number = 0;
    text.clear();
    bin_val.clear();
}

void TSingleValue::fromBool(bool b) {
    clear();
    dataType = svtBool;
    number = b ? 1 : 0;
}

void TSingleValue::fromInt(int64_t i) {
    clear();
    dataType = svtInt;
    // The number is kept in a double, so integers beyond 2^53 are rounded: 9007199254740993
    // becomes 9007199254740992.
    number = static_cast<double>(i);
}

void TSingleValue::fromDouble(double d) {
    clear();
    dataType = svtDouble;
    number = d;
}

void TSingleValue::fromDate(double dt) {
    clear();
    dataType = svtDate;
    number = dt;
}

void TSingleValue::fromString(std::string s) {
    clear();
    dataType = svtString;
    text = std::move(s);
}

void TSingleValue::fromBinary(TBytes bytes) {
    clear();
    dataType = svtBinary;
    bin_val = std::move(bytes);
}

void TSingleValue::fromVariant(const QVariant& v) {
    // Pasted and loaded values reach here: an array is the caller's fault, raised, never fatal.
    KIV_ASSERT_MSG(!VarIsArray(v), "TSingleValue.fromVariant: an array variant");
    // Cleared before the switch, so Null, unassigned and every other kind the switch does not name
    // end as svtNull.
    clear();
    switch (VarKind(v)) {
        case TVarKind::SmallInt:
        case TVarKind::OtherInt:
            dataType = svtInt;
            number = std::trunc(VarNumber(v));
            break;
        case TVarKind::Single:
        case TVarKind::Double:
            dataType = svtDouble;
            number = VarNumber(v);
            break;
        case TVarKind::Date:
            dataType = svtDate;
            number = VarNumber(v);
            break;
        case TVarKind::String:
            dataType = svtString;
            text = VarText(v);
            break;
        case TVarKind::Bool:
            dataType = svtBool;
            number = v.toBool() ? 1 : 0;
            break;
        default: break;
    }
}

int64_t TSingleValue::toInt() const {
    switch (dataType) {
        case svtBool: return number != 0 ? 1 : 0;
        case svtInt:
        case svtDouble:
        // A date gives its whole day count, the time of day being cut off.
        case svtDate: return Truncated(number);
        case svtString: {
            double d = 0;
            // A text may hold a fraction, which is cut toward zero: "2.9" gives 2. A text that
            // does not read gives 0, like a null.
            return TextToFloat(text, d) ? Truncated(d) : 0;
        }
        default: return 0;
    }
}

double TSingleValue::toDouble() const {
    switch (dataType) {
        case svtBool: return number != 0 ? 1.0 : 0.0;
        // Truncated once more because number is a plain double and nothing in the type keeps it
        // whole.
        case svtInt: return std::trunc(number);
        case svtDouble:
        case svtDate: return number;
        case svtString: {
            double d = 0;
            return TextToFloat(text, d) ? d : 0;
        }
        default: return 0;
    }
}

std::string TSingleValue::toString() const {
    switch (dataType) {
        // These words are for this value's text only; VariantToString writes booleans as "-1" and
        // "0".
        case svtBool: return number != 0 ? "Да" : "Нет";
        case svtInt: {
            const double t = std::trunc(number);
            // Below 9.2e18 the cast to int64 fits; a larger whole number takes the general form,
            // such as 1E20.
            return std::fabs(t) < 9.2e18 ? IntegerText(static_cast<int64_t>(t)) : FloatToText(t);
        }
        case svtDouble: return FloatToText(number);
        case svtDate: return DateTimeToText(number);
        case svtString: return text;
        default: return {};
    }
}

QVariant TSingleValue::toVariant() const {
    switch (dataType) {
        case svtBool: return QVariant(number != 0);
        // Always a 64-bit integer, so a value that came in as a 32-bit one goes out as kind
        // OtherInt, not SmallInt.
        case svtInt: return QVariant(static_cast<qlonglong>(toInt()));
        case svtDouble: return QVariant(number);
        case svtDate: return VarFromDateTime(number);
        case svtString: return VarFromText(text);
        case svtBinary:
            return QVariant(
                QByteArray(reinterpret_cast<const char*>(bin_val.data()), static_cast<qsizetype>(bin_val.size())));
        // A null value leaves as Null, never as unassigned.
        default: return VarNull();
    }
}

int TSingleValue::compare(const TSingleValue& other) const {
    if (isNull() && other.isNull()) return 0;
    // Integer 1, double 1.0 and true share the class Number and compare as equal.
    if (!isNull() && !other.isNull() && ClassOf(dataType) == ClassOf(other.dataType)) {
        switch (ClassOf(dataType)) {
            case TCompareClass::String: return CompareUtf16(text, other.text);
            case TCompareClass::Binary: return CompareByteArrays(bin_val, other.bin_val);
            case TCompareClass::Number: return Sign(number, other.number);
        }
    }
    // A null beside a value, and values of different classes, are ordered by the position of their
    // types in TSingleType, so reordering that enum changes the sort order. The result may lie
    // outside -1 to 1; use only its sign.
    return static_cast<int>(dataType) - static_cast<int>(other.dataType);
}

// ---------------------------------------------------------------------------------------------
// Value arrays

TSingleType GetParamValType(const TSingleValues& val) { return val.size() == 1 ? val[0].dataType : svtNull; }

// An array of several nulls is not null; only no element at all or a single null one counts.
bool ParamValIsNull(const TSingleValues& val) { return val.empty() || (val.size() == 1 && val[0].isNull()); }

bool ParamValIsArray(const TSingleValues& val) { return val.size() > 1; }

bool ParamValIsBinary(const TSingleValues& val) { return val.size() == 1 && val[0].dataType == svtBinary; }

// A single value of another type gives empty bytes.
TBytes ParamValToBinary(const TSingleValues& val) { return val.size() == 1 ? val[0].bin_val : TBytes(); }

TSingleValues BinaryToParamVal(const TBytes& bytes) {
    // Empty bytes become a value without elements, not a binary of length 0.
    if (bytes.empty()) return {};
    TSingleValues val(1);
    val[0].fromBinary(bytes);
    return val;
}

// One null element, which is not the same as an empty array: HasValue counts it as a value, while
// ParamValIsNull treats both alike.
TSingleValues NullToParamVal() { return TSingleValues(1); }

TSingleValues BoolToParamVal(bool b) {
    TSingleValues val(1);
    val[0].fromBool(b);
    return val;
}

TSingleValues IntToParamVal(int64_t i) {
    TSingleValues val(1);
    val[0].fromInt(i);
    return val;
}

TSingleValues DoubleToParamVal(double d) {
    TSingleValues val(1);
    val[0].fromDouble(d);
    return val;
}

TSingleValues DateToParamVal(double dt) {
    TSingleValues val(1);
    val[0].fromDate(dt);
    return val;
}

TSingleValues StringToParamVal(const std::string& s) {
    TSingleValues val(1);
    val[0].fromString(s);
    return val;
}

TSingleValues VariantToParamVal(const QVariant& v) {
    switch (VarKind(v)) {
        case TVarKind::Bytes: {
            const QByteArray bytes = v.toByteArray();
            TSingleValues val(1);
            // A byte array becomes one binary value, not one element per byte.
            val[0].fromBinary(TBytes(bytes.begin(), bytes.end()));
            return val;
        }
        case TVarKind::Array: {
            const QVariantList items = v.toList();
            TSingleValues val(static_cast<size_t>(items.size()));
            // Nested arrays are not supported: fromVariant raises for an element that is itself an
            // array. An array of one item ends as a plain single value, and ParamValToVariant
            // later gives it back as a scalar.
            for (qsizetype i = 0; i < items.size(); ++i) val[static_cast<size_t>(i)].fromVariant(items[i]);
            return val;
        }
        // Unassigned gives no elements and Null gives one null element, so the two stay distinct
        // here; ParamValToVariant turns both into Null.
        case TVarKind::Empty: return {};
        case TVarKind::Null: return NullToParamVal();
        default: {
            TSingleValues val(1);
            val[0].fromVariant(v);
            return val;
        }
    }
}

QVariant ParamValToVariant(const TSingleValues& val) {
    if (val.empty()) return VarNull();
    if (val.size() == 1) return val[0].toVariant();
    QVariantList items;
    items.reserve(static_cast<qsizetype>(val.size()));
    for (const TSingleValue& v : val) items.append(v.toVariant());
    return items;
}

std::vector<double> ParamValToDoubleArray(const TSingleValues& val) {
    std::vector<double> out;
    out.reserve(val.size());
    // Nulls and unreadable texts give 0, so the result keeps the length and order of the value.
    for (const TSingleValue& v : val) out.push_back(v.toDouble());
    return out;
}

int CompareByteArrays(const TBytes& a, const TBytes& b) {
    // Length decides before content: a shorter array comes first even when its first byte is
    // greater.
    if (a.size() != b.size()) return static_cast<int>(a.size()) - static_cast<int>(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

int ParamValCompare(const TSingleValues& a, const TSingleValues& b) {
    // The number of elements decides first, then the first pair that differs. As in compare, only
    // the sign of the result has a meaning.
    if (a.size() != b.size()) return static_cast<int>(a.size()) - static_cast<int>(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (const int r = a[i].compare(b[i]); r != 0) return r;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Variants, data types and texts

double VariantToNumber(const QVariant& v) {
    // Never raises: what is not a number, date, boolean or readable text is 0.
    const TVarKind k = VarKind(v);
    if (VarIsNumberKind(k) || k == TVarKind::Date || k == TVarKind::Bool) return VarNumber(v);
    if (k == TVarKind::String) {
        double d = 0;
        return TextToFloat(VarText(v), d) ? d : 0;
    }
    return 0;
}

bool VariantToBoolean(const QVariant& v) {
    const TVarKind k = VarKind(v);
    if (VarIsNumberKind(k)) return VarNumber(v) != 0;
    if (k == TVarKind::String) {
        // Trimmed and upper-cased once, so that " да " and "True" are recognised. The words come
        // before the numeric reading, which would turn them into 0.
        const std::string s = Upper(Trim(VarText(v)));
        if (s == "0") return false;
        if (s == "ДА" || s == "Д" || s == "TRUE" || s == "T") return true;
        if (s == "НЕТ" || s == "Н" || s == "FALSE" || s == "F") return false;
        // Other texts count by their number: "2" is true, while "abc" reads as 0 and is false.
        return VariantToNumber(v) != 0;
    }
    if (k == TVarKind::Bool) return v.toBool();
    // Dates, arrays, Null and unassigned are false.
    return false;
}

double VariantToDateTime(const QVariant& v) {
    const TVarKind k = VarKind(v);
    if (VarIsNumberKind(k) || k == TVarKind::Date) return VarNumber(v);
    if (k == TVarKind::String) {
        double d = 0;
        if (TextToDateTime(VarText(v), d)) return d;
    }
    // A text that does not read, and every kind besides numbers, dates and texts, gives the
    // current moment. A caller that needs to notice such input must check it beforehand.
    return NowDateTime();
}

std::string VariantToString(const QVariant& v) {
    const TVarKind k = VarKind(v);
    // ULongLong goes on to the next line and is written through a double, because toLongLong could
    // not hold its upper half.
    if (VarIsIntegerKind(k) && v.typeId() != QMetaType::ULongLong) return IntegerText(v.toLongLong());
    if (VarIsNumberKind(k)) return FloatToText(VarNumber(v));
    if (k == TVarKind::Bool) return v.toBool() ? "-1" : "0";
    if (k == TVarKind::Date) return DateTimeToText(VarNumber(v));
    if (k == TVarKind::String) return VarText(v);
    return {};
}

int32_t VariantTypeToQuorvelType(const QVariant& v) {
    switch (VarKind(v)) {
        case TVarKind::SmallInt:
        case TVarKind::OtherInt: return 1;
        case TVarKind::Single:
        case TVarKind::Double: return 2;
        case TVarKind::Date: return 4;
        case TVarKind::String: return 3;
        case TVarKind::Bool: return 7;
        // Null, unassigned, arrays and byte arrays have no data type of their own and give 0.
        default: return 0;
    }
}

void CastVariantToQuorvelType(int32_t dataType, QVariant& v) {
    // After this call v is never unassigned; Null passes through without a conversion.
    if (VarIsEmpty(v)) {
        v = VarNull();
        return;
    }
    if (VarIsNull(v)) return;
    const int32_t t = VariantTypeToQuorvelType(v);
    if (t == dataType) return;
    if (InNumericGroup(dataType)) {
        // Members of the numeric group are not converted into each other: an integer meant for
        // type 2 stays an integer.
        if (InNumericGroup(t)) return;
        // For type 7 a text is read by its words first: "Да" becomes true and then the number 1.
        // Read directly as a number it would be 0.
        if (dataType == 7) v = QVariant(VariantToBoolean(v));
        v = QVariant(VariantToNumber(v));
        return;
    }
    // A data type outside the numeric group gets the value as text.
    v = VarFromText(VariantToString(v));
}

std::vector<double> VariantToDoubleArray(const QVariant& v) {
    // A single value that cannot be read as a number raises here, while elements of an array never
    // do.
    if (!VarIsArray(v)) return {VarAsDouble(v)};
    const QVariantList items = VarArrayItems(v);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(items.size()));
    for (const QVariant& item : items) {
        const TVarKind k = VarKind(item);
        // An element of another kind counts as 0 and is not left out, so the positions match those
        // of the array.
        const bool read =
            k == TVarKind::SmallInt || k == TVarKind::Single || k == TVarKind::Double || k == TVarKind::Date;
        out.push_back(read ? VarNumber(item) : 0);
    }
    return out;
}

// Gives data types that can exchange values the same number, for AssignMappedValueToParam to
// compare: 7 falls together with 1, and 4, 5, 6, 10 and -1 fall together with 2. Other types stand
// for themselves.
int32_t FieldTypeNotation(int32_t dataType) {
    switch (dataType) {
        case 1:
        case 7: return 1;
        case 4:
        case 5:
        case 6:
        case 10:
        case -1: return 2;
        default: return dataType;
    }
}

QVariant ValueFromString(const std::string& text, int32_t dataType, IFormat* format) {
    switch (dataType) {
        case 1:
        case 2:
        case 6:
        case 12:
        case -1: {
            double d = 0;
            // The number stays a double even for type 1. Unassigned marks a text that does not
            // read, and ValuesFromPastedText leaves such cells out.
            return TextToFloat(text, d) ? QVariant(d) : QVariant();
        }
        case 3:
        case 11:
        case 13: return VarFromText(text);
        case 4: {
            double d = 0;
            if (TextToDateTime(text, d)) return VarFromDateTime(d);
            // The caller's format gets its turn only after the fixed date forms have failed.
            const auto dateFormat = ComPtr<IFormat>(format).As<IDateFormat>();
            if (!dateFormat) return {};
            try {
                if (dateFormat->TextToDate(text, d)) return VarFromDateTime(d);
            } catch (const std::exception& e) {
                // An error raised by the format is logged and the text counts as unreadable, so
                // one bad cell does not end a whole paste.
                PutException(e);
            }
            return {};
        }
        case 7: {
            if (text == "0") return QVariant(false);
            const std::string lower = Lower(text);
            // Every text other than "0", "false" and "нет" is true, in any letter case; this type
            // has no unreadable text.
            return QVariant(!(lower == "false" || lower == "нет"));
        }
        default: return {};
    }
}

QVariantList ValuesFromPastedText(const std::string& text, int32_t dataType, IFormat* format, bool fullData) {
    QVariantList values;
    std::vector<std::string> lines;
    StrToStrings(text, "\r\n", lines, true);
    bool header = fullData;
    int64_t opening = 0, closing = 0;
    for (const std::string& line : lines) {
        if (header) {
            // Skips the heading of a full-data paste, which lasts until opening and closing
            // brackets are equal in number. The line that evens them out is skipped too: of "[a",
            // "b]" and "5" only the last is read. A first line without brackets is therefore a
            // heading by itself.
            opening += std::count(line.begin(), line.end(), '[');
            closing += std::count(line.begin(), line.end(), ']');
            header = opening != closing;
            continue;
        }
        std::vector<std::string> cells;
        StrToStrings(line, "\t", cells, true);
        for (const std::string& cell : cells) {
            // Empty and unreadable cells are dropped without a placeholder, so positions in the
            // result do not match those of the cells.
            if (cell.empty()) continue;
            QVariant v = ValueFromString(cell, dataType, format);
            if (!VarIsEmpty(v)) values.append(std::move(v));
        }
    }
    return values;
}

QVariantList ValueFromClipboardText(const std::string& text, int32_t dataType, IFormat* format) {
    // One look at the formats on offer; no clipboard (no display) leaves the mode off.
    const uint32_t fullData = RegisterClipboardFormat(kFullDataClipboardFormat);
    const std::vector<uint32_t> offered = platform::clip::ListFormats();
    const bool on = std::find(offered.begin(), offered.end(), fullData) != offered.end();
    // The clipboard only decides whether a heading is skipped; the cells come from text.
    return ValuesFromPastedText(text, dataType, format, on);
}

namespace {

// Appends the UTF-16 bytes of a text, the form every text key of UniqueValues takes.
void AppendUtf16(std::string& key, const QString& text) {
    key.append(reinterpret_cast<const char*>(text.utf16()), static_cast<size_t>(text.size()) * 2);
}

void AppendUtf16(std::string& key, std::string_view utf8) {
    // Only non-ASCII text pays for the conversion through QString.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return AppendUtf16(key, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    for (const char c : utf8) {
        // An ASCII character followed by a zero byte is its UTF-16 unit as little-endian memory
        // holds it, so this key equals the one made from a QString of the same text.
        key.push_back(c);
        key.push_back('\0');
    }
}

// The text form of a value as UniqueValues compares it: a whole number has the text of an
// integer, whatever kind holds it; kinds without a text form have none.
std::string UniqueText(const QVariant& v, TVarKind k) {
    switch (k) {
        case TVarKind::SmallInt:
        case TVarKind::OtherInt:
            if (v.typeId() != QMetaType::ULongLong) return IntegerText(VarInt64(v));
            [[fallthrough]];
        case TVarKind::Single:
        case TVarKind::Double: {
            const double d = VarNumber(v);
            // Makes 5 and 5.0 share the text "5". The bound keeps the cast to int64 within range.
            if (d == std::trunc(d) && std::fabs(d) < 1e15) return IntegerText(static_cast<int64_t>(d));
            return FloatToText(d);
        }
        case TVarKind::Date: return DateTimeToText(VarNumber(v));
        case TVarKind::String: return VarText(v);
        case TVarKind::Bool: return v.toBool() ? "True" : "False";
        default: return {};
    }
}

// Appends the UTF-16 bytes of an integer's digits.
void AppendInteger(std::string& key, int64_t i) {
    // Writes the digits straight into the key, which spares a string for each integer.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
    for (const char* p = buf; p != end; ++p) {
        key.push_back(*p);
        key.push_back('\0');
    }
}

// The key of a fraction: its bits (0 for both zeros), so that no text of it is made. A text that
// reads as a fraction takes the same key, and is told apart by its text when the keys meet.
void AppendFraction(std::string& key, double d) {
    // The marker and the eight bytes of the double make an odd length, which a UTF-16 key never
    // has, so a fraction cannot share a key with a text.
    key.push_back('\x03');
    key.append(reinterpret_cast<const char*>(&d), sizeof d);
}

bool IsFraction(double d) { return std::isfinite(d) && !(d == std::trunc(d) && std::fabs(d) < 1e15); }

// The key under which UniqueValues looks a value up, made in key: the UTF-16 bytes of its text
// form, the bits of a fraction, or for a kind without a text form a marker, the kind and, for
// byte arrays, the bytes. Values that are one value always get one key.
void MakeUniqueKey(const QVariant& v, TVarKind k, std::string& key) {
    // The caller passes the same buffer for each value, so its memory is reused.
    key.clear();
    switch (k) {
        case TVarKind::SmallInt:
        case TVarKind::OtherInt:
        case TVarKind::Single:
        case TVarKind::Double: {
            if (VarIsIntegerKind(k) && v.typeId() != QMetaType::ULongLong) return AppendInteger(key, VarInt64(v));
            const double d = VarNumber(v);
            if (IsFraction(d)) return AppendFraction(key, d);
            // What gets here is whole and below 1e15 in magnitude, so the cast is exact; -0.0
            // gives the same key as 0.
            if (std::isfinite(d)) return AppendInteger(key, static_cast<int64_t>(d));
            // Only infinities and NaN are left, and their text is the key.
            return AppendUtf16(key, std::string_view(UniqueText(v, k)));
        }
        case TVarKind::String: {
            const QString& text = *static_cast<const QString*>(v.constData());
            // Spares most texts the numeric reading. A longer text, or one with another first
            // character, cannot be the text that FloatToText writes for a finite number, so it
            // need not share a fraction's key.
            if (!text.isEmpty() && text.size() < 32 &&
                (text[0].isDigit() || text[0] == '-' || text[0] == '+' || text[0] == '.')) {
                double d = 0;
                // "2.5" and "2.50" both get the key of the number 2.5. SameValue then takes "2.5"
                // for the number and keeps "2.50" apart.
                if (TextToFloat(text.toStdString(), d) && IsFraction(d)) return AppendFraction(key, d);
            }
            return AppendUtf16(key, text);
        }
        case TVarKind::Date:
        case TVarKind::Bool: return AppendUtf16(key, std::string_view(UniqueText(v, k)));
        case TVarKind::Bytes: {
            const QByteArray bytes = v.toByteArray();
            // The length is given because the bytes that follow may contain zeros and the key is
            // binary throughout.
            key.append("\x01\x02", 2);
            key.append(bytes.constData(), static_cast<size_t>(bytes.size()));
            return;
        }
        default:
            key.push_back('\x01');
            // Kinds without content to tell them apart share one key per kind, so all Nulls meet
            // under one.
            key.append(VarKindName(k));
            return;
    }
}

// Two values of one key are one value when they compare equal and their text forms are equal.
bool SameValue(const QVariant& a, TVarKind ka, const QVariant& b, TVarKind kb) {
    if (ka == TVarKind::String && kb == TVarKind::String)
        return *static_cast<const QString*>(a.constData()) == *static_cast<const QString*>(b.constData());
    // Numbers that compare equal have one text.
    if (VarIsNumberKind(ka) && VarIsNumberKind(kb)) {
        // Exact for integers; a ULongLong on either side is compared as a double on the line
        // after.
        if (VarIsIntegerKind(ka) && VarIsIntegerKind(kb) && a.typeId() != QMetaType::ULongLong &&
            b.typeId() != QMetaType::ULongLong)
            return VarInt64(a) == VarInt64(b);
        return VarNumber(a) == VarNumber(b);
    }
    // Both tests are needed: the number 5 and the text "5" pass both and are one value, while 2.5
    // and "2.50" compare equal but differ in text.
    return VarCompare(a, b) == 0 && UniqueText(a, ka) == UniqueText(b, kb);
}

// Keys looked up without a copy of the text.
struct TKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

}  // namespace

QVariantList UniqueValues(const QVariantList& values) {
    // One value or none has no duplicates, so no map is built.
    if (values.size() <= 1) return values;
    QVariantList out;
    // The first value taken under each key; next[i] links the later ones taken under the key of
    // out[i], which differ from it (a text and a date of the same text, say).
    std::unordered_map<std::string, qsizetype, TKeyHash, std::equal_to<>> taken;
    std::vector<qsizetype> next;
    std::vector<TVarKind> kinds;
    taken.reserve(static_cast<size_t>(values.size()));
    std::string key;
    for (const QVariant& v : values) {
        const TVarKind k = VarKind(v);
        MakeUniqueKey(v, k, key);
        // A hit means only that the keys are equal; whether it is the same value is settled along
        // the chain below.
        if (const auto it = taken.find(std::string_view(key)); it != taken.end()) {
            bool seen = false;
            qsizetype last = -1;
            // Follows the values that share the key. Take 2.5, "2.50", "2.50": the first is
            // out[0]; the second differs from it, becomes out[1] and sets next[0] to 1; the third
            // goes from 0 to 1 and is dropped there.
            for (qsizetype i = it->second; i >= 0 && !seen; i = next[static_cast<size_t>(i)]) {
                seen = SameValue(out[i], kinds[static_cast<size_t>(i)], v, k);
                last = i;
            }
            if (seen) continue;
            // last is the end of the chain, and out.size() is the index that v gets a few lines
            // further on. The link must therefore be set before the append.
            next[static_cast<size_t>(last)] = out.size();
        } else {
            taken.emplace(key, out.size());
        }
        // next, kinds and out grow together, so one index serves all three.
        next.push_back(-1);
        kinds.push_back(k);
        out.append(v);
    }
    return out;
}

int VarCompare(const QVariant& a, const QVariant& b) {
    // Arrays go first, so the tests below see scalars only. The order is unassigned, Null, other
    // scalars, arrays.
    if (VarIsArray(a) || VarIsArray(b)) return VarArrayCompare(a, b);
    if (VarIsEmpty(a)) return VarIsEmpty(b) ? 0 : -1;
    if (VarIsEmpty(b)) return 1;
    const bool nullA = VarIsNull(a), nullB = VarIsNull(b);
    if (nullA && nullB) return 0;
    if (nullA) return -1;
    if (nullB) return 1;
    try {
        const int r = CompareScalars(a, b);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    } catch (const EVariantError&) {
        // A pair that cannot be compared gives -1 whichever side comes first. Read that as
        // "different", not as an order.
        return -1;
    }
}

int VarArrayCompare(const QVariant& a, const QVariant& b) {
    const bool arrayA = VarIsArray(a), arrayB = VarIsArray(b);
    if (arrayA && !arrayB) return 1;
    if (!arrayA && arrayB) return -1;
    // Back to VarCompare only when neither side is an array, and VarCompare comes here only when
    // one is, so the two cannot call each other without end.
    if (!arrayA) return VarCompare(a, b);
    const QVariantList x = VarArrayItems(a), y = VarArrayItems(b);
    // The number of elements decides first, and the difference may lie outside -1 to 1.
    if (x.size() != y.size()) return static_cast<int>(x.size() - y.size());
    for (qsizetype i = 0; i < x.size(); ++i)
        if (const int r = VarCompare(x[i], y[i]); r != 0) return r;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TParametersList

namespace {

// The owner's interface I, when the owner answers interfaces; held without a reference, since
// the owner outlives its sub-components. An owner that implements several interfaces has several
// IUnknown bases: it is asked for I itself first.
template <class I>
I* OwnerInterface(QObject* owner) {
    // Tried first because casting to IUnknown fails when the owner has several such bases.
    if (auto* direct = dynamic_cast<I*>(owner)) return direct;
    auto* unknown = dynamic_cast<IUnknown*>(owner);
    if (!unknown) return nullptr;
    I* found = nullptr;
    if (unknown->QueryInterface(I::IID, reinterpret_cast<void**>(&found)) != S_OK) return nullptr;
    // Gives back the reference that QueryInterface took; the pointer is borrowed and must not be
    // used after the owner is gone.
    found->Release();
    return found;
}

// The last id handed out. GetNewID counts up before it returns, so the first new id is 2.
int32_t gLastID = 1;
#ifndef NDEBUG
const QThread* gIDThread = nullptr;
#endif

// The id counter is a plain integer of the GUI thread: a second thread would hand out duplicates.
void CheckIDThread() {
#ifndef NDEBUG
    const QThread* current = QThread::currentThread();
    // The first caller's thread becomes the id thread; later calls from another one fail the
    // assertion, in debug builds only.
    if (!gIDThread) gIDThread = current;
    KIV_ASSERT_MSG(gIDThread == current, "parameter ids are handed out on one thread only");
#endif
}

// A single null element counts as a value here; only an empty array means that nothing has been
// set.
bool HasValue(const TParamDescriptor& param) { return !param.ParamVal.empty(); }

// The whole number that a function of a day, month or year gives for types 1 and 2; -1 when the
// function gives a date instead.
int WholeNumberOf(TDateTimeFunction func) {
    // The function is evaluated to a date, of which one part is taken: 0 the day, 1 the month,
    // anything else the year.
    const auto part = [](TDateTimeFunction f, int which) {
        const auto date = DecodeDate(GetFuncValue(f));
        return which == 0   ? static_cast<int>(static_cast<unsigned>(date.day()))
               : which == 1 ? static_cast<int>(static_cast<unsigned>(date.month()))
                            : static_cast<int>(date.year());
    };
    switch (func) {
        case sfDate: return part(sfDate, 0);
        case sfYear: return part(sfYear, 2);
        // The years next to this one are counted from the current year, while months and days are
        // read off a date that is already shifted. A month number of 0 or 13 therefore cannot
        // arise.
        case sfPrevYear: return part(sfYear, 2) - 1;
        case sfNextYear: return part(sfYear, 2) + 1;
        case sfMonth: return part(sfMonth, 1);
        case sfNextMonth: return part(sfNextMonth, 1);
        case sfPrevMonth: return part(sfPrevMonth, 1);
        case sfPrevDate: return part(sfPrevDate, 0);
        case sfNextDate: return part(sfNextDate, 0);
        default: return -1;
    }
}

}  // namespace

TParamValueSource ParamValueSource(const TParamDescriptor& param) {
    // The order of the tests is the precedence when several fields are set: a descriptor with both
    // a ParamID and a constant counts as Parameter, and an ignored one as Ignored whatever else it
    // holds.
    if (param.ParamIgnore) return TParamValueSource::Ignored;
    if (param.associate_datasource != 0) return TParamValueSource::Datasource;
    if (param.ParamID != 0) return TParamValueSource::Parameter;
    if (param.Func != sfNone) return TParamValueSource::Function;
    if (param.Constant != 0) return TParamValueSource::Constant;
    return TParamValueSource::Literal;
}

TParametersList::TParametersList(QObject* owner, ComPtr<IKivoraKernel> kernel)
    : QObject(owner), kernel_(std::move(kernel)), host_(OwnerInterface<IParamListHost>(owner)) {}

TParametersList::TParametersList(QObject* owner, ComPtr<IKivoraKernel> kernel, bool)
    : TParametersList(owner, std::move(kernel)) {
    // The bool parameter only selects this overload; its value is not looked at.
    FIsForServerTasks = true;
}

TParametersList::~TParametersList() = default;

void TParametersList::ReportModified() {
    // A list managed from outside, or one whose owner offers no host, changes silently.
    if (!FExternalManaged && host_) host_->SetModified();
}

PParamDescriptor TParametersList::Add(bool defInit) { return InsertAt(Count(), defInit); }

PParamDescriptor TParametersList::InsertAt(int index, bool defInit) {
    // An index equal to Count appends.
    KIV_ASSERT(index >= 0 && index <= Count());
    auto param = std::make_unique<TParamDescriptor>();
    // Each new descriptor starts with a filter of its own; AssignParam later replaces it with the
    // source's.
    param->MetedataFilter = ComPtr<IMetedataFilter>(new TMetedataFilter);
    // Without defInit the descriptor has no id from the counter, and the caller must provide one,
    // as the AssignParam callers do.
    if (defInit) {
        param->ID = GetNewID();
        param->Caption = "Параметр " + std::to_string(param->ID);
    }
    // Taken before the move. The pointer stays good while other descriptors come and go, because
    // the vector moves only the owning pointers; it ends with this descriptor's deletion.
    PParamDescriptor result = param.get();
    items_.insert(items_.begin() + index, std::move(param));
    ReportModified();
    return result;
}

PParamDescriptor TParametersList::InsertAt(int index, TTaggedReader&) {
    PParamDescriptor param = InsertAt(index, false);
    // A new id but no default caption. The reader is not read here; its type selects the overload.
    param->ID = GetNewID();
    return param;
}

void TParametersList::Delete(int index) {
    KIV_ASSERT(index >= 0 && index < Count());
    items_.erase(items_.begin() + index);
    ReportModified();
}

void TParametersList::Clear() {
    // Clearing an empty list is no change and is not reported.
    if (items_.empty()) return;
    items_.clear();
    ReportModified();
}

PParamDescriptor TParametersList::GetItem(int index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].get();
}

PParamDescriptor TParametersList::Find(int32_t id) const {
    for (const auto& p : items_)
        if (p->ID == id) return p.get();
    return nullptr;
}

PParamDescriptor TParametersList::Find(const std::string& name) const {
    // The names of the whole list come before any caption, so a name at the end wins over an equal
    // caption at the start.
    for (const auto& p : items_)
        if (p->Name == name) return p.get();
    for (const auto& p : items_)
        if (p->Caption == name) return p.get();
    return nullptr;
}

int TParametersList::IndexOf(int32_t id) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)]->ID == id) return i;
    return -1;
}

bool TParametersList::HasBindWithParam(int32_t id) const {
    return std::any_of(items_.begin(), items_.end(), [id](const auto& p) { return p->ParamID == id; });
}

int32_t TParametersList::GetNewID() {
    CheckIDThread();
    // Counted up first, so gLastID is always an id already in use.
    return ++gLastID;
}

void TParametersList::RaiseNewID(int32_t loadedId) {
    CheckIDThread();
    // Keeps new ids clear of loaded ones: after id 40 the next new id is at least 41, and a lower
    // loaded id changes nothing.
    gLastID = std::max(gLastID, loadedId);
}

void TParametersList::AssignParam(TParamDescriptor& dest, const TParamDescriptor& src) {
    // Copies field by field, so a field added to the descriptor reaches copies only when it is
    // listed here. src_list and src_param_id stay as dest has them.
    dest.ID = src.ID;
    dest.DataType = src.DataType;
    dest.Association = src.Association;
    // Without an association in the source, dest keeps the point it had.
    if (!src.Association.empty()) dest.associationActualPoint = src.associationActualPoint;
    dest.SelectedField = src.SelectedField;
    dest.Caption = src.Caption;
    dest.Func = src.Func;
    dest.Constant = src.Constant;
    dest.Hidden = src.Hidden;
    dest.ParamIgnore = src.ParamIgnore;
    dest.Format = src.Format;
    dest.GroupIndex = src.GroupIndex;
    dest.ParamVal = src.ParamVal;
    dest.applyToDatamodel = src.applyToDatamodel;
    dest.NoAssigned = src.NoAssigned;
    dest.ParamID = src.ParamID;
    dest.OneValue = src.OneValue;
    dest.NotNull = src.NotNull;
    // Copies the reference, not the filter: afterwards both descriptors share one object, and a
    // change through either shows in both.
    dest.MetedataFilter = src.MetedataFilter;
    dest.AssocForm = src.AssocForm;
    dest.associate_datasource = src.associate_datasource;
    dest.associate_field = src.associate_field;
    dest.AllValue = src.AllValue;
    dest.ReturnValue = src.ReturnValue;
    dest.storeKind = src.storeKind;
    dest.fileDlg = src.fileDlg;
    dest.displayExpression = src.displayExpression;
    dest.bind = src.bind;
    dest.isModified = src.isModified;
    dest.note = src.note;
}

void TParametersList::Assign(const TParametersList* source) {
    Clear();
    if (!source) return;
    // Add(false) draws no id, since AssignParam brings the source's id with it.
    for (const auto& p : source->items_) AssignParam(*Add(false), *p);
}

void TParametersList::AssignValues(const TParametersList& values) {
    for (const auto& v : values.items_) {
        PParamDescriptor p = Find(v->ID);
        // Values are matched by id; those without a partner are skipped, and parameters that
        // values does not mention stay as they are.
        if (!p) continue;
        // Drops the pending constant and function, which would otherwise take precedence in
        // ParamValueSource and be calculated over the value copied below.
        p->Constant = 0;
        p->Func = sfNone;
        p->Association = v->Association;
        p->associationActualPoint = v->associationActualPoint;
        p->SelectedField = v->SelectedField;
        p->displayExpression = v->displayExpression;
        p->GroupIndex = v->GroupIndex;
        p->ParamIgnore = v->ParamIgnore;
        p->ParamVal = v->ParamVal;
        p->applyToDatamodel = v->applyToDatamodel;
        p->bind = v->bind;
    }
}

void TParametersList::AssignValuesFull(const TParametersList& values) {
    Clear();
    // Add(true) draws an id and writes a caption, but AssignParam replaces both with the source's.
    // The shared counter still moves on by one for each parameter.
    for (const auto& v : values.items_) AssignParam(*Add(true), *v);
}

void TParametersList::AssignWithSrcIds(const TParametersList& source) {
    Clear();
    for (const auto& p : source.items_) {
        PParamDescriptor copy = Add(false);
        AssignParam(*copy, *p);
        // A parameter that comes from no other list stays a plain copy, with its function and
        // constant.
        if (!p->src_list) continue;
        copy->Func = sfNone;
        copy->Constant = 0;
        // The copy takes the id that the parameter has in the list it came from. Its function and
        // constant are dropped above, so the copied value stands as a literal.
        copy->ID = p->src_param_id;
    }
}

void TParametersList::SetParamValue(TParamDescriptor& dest, const TParamDescriptor& src) {
    // Passes on the value and how it is obtained; id, caption and data type remain those of dest.
    dest.GroupIndex = src.GroupIndex;
    dest.ParamIgnore = src.ParamIgnore;
    dest.ParamVal = src.ParamVal;
    dest.applyToDatamodel = src.applyToDatamodel;
    dest.Func = src.Func;
    dest.Constant = src.Constant;
    dest.NoAssigned = src.NoAssigned;
    dest.ParamID = src.ParamID;
    dest.Hidden = src.Hidden;
    dest.NotNull = src.NotNull;
    dest.OneValue = src.OneValue;
    dest.MetedataFilter = src.MetedataFilter;
}

void TParametersList::CalcConstants(int options) {
    const ComPtr<IGlobalConsts> consts = kernel_ ? kernel_->GetGlobalConsts() : nullptr;
    if (!consts) return;
    for (const auto& p : items_) {
        if (p->Constant == 0) continue;
        // Bit 1 of options spares parameters that already hold a value.
        if ((options & 1) != 0 && HasValue(*p)) continue;
        TConstValueContainer value;
        consts->GetValue(p->Constant, value);
        // Only ever switches the flag on; a constant that is not ignored leaves it alone. It comes
        // before the next test, so parameters skipped there still get it.
        if (value.state.isIgnore) p->ParamIgnore = true;
        // With bit 2 a parameter of type 6 keeps its constant pending and its value unchanged.
        if ((options & 2) != 0 && p->DataType == 6) continue;
        p->ParamVal = VariantToParamVal(value.value);
        p->applyToDatamodel = true;
        // The constant is now a plain value, so a second call passes this parameter by.
        p->Constant = 0;
    }
}

bool TParametersList::CalcParameterConstant(TParamDescriptor& param, IGlobalConsts* consts) {
    // Works on one descriptor and, unlike CalcConstants, leaves the constant set, so the next call
    // reads it afresh. True means that ParamVal was written.
    if (param.Constant == 0 || param.ParamIgnore || !consts) return false;
    TConstValueContainer value;
    consts->GetValue(param.Constant, value);
    if (value.state.isIgnore) param.ParamIgnore = true;
    param.ParamVal = VariantToParamVal(value.value);
    return true;
}

QVariant TParametersList::EvaluateDateTimeFunction(TDateTimeFunction func, int32_t dataType) {
    // For types 1 and 2 a function such as sfYear gives a bare number, for instance 2024. A
    // function without such a number gives -1 and falls through to the date.
    if (dataType == 1 || dataType == 2)
        if (const int whole = WholeNumberOf(func); whole >= 0) return QVariant::fromValue(static_cast<ushort>(whole));
    return VarFromDateTime(GetFuncValue(func));
}

void TParametersList::CalcDateTimeFunctions(bool force) {
    for (const auto& p : items_) {
        if (p->Func == sfNone) continue;
        // Without force a parameter that has a value keeps it, and its function stays pending.
        if (!force && HasValue(*p)) continue;
        p->applyToDatamodel = true;
        // The same choice as in EvaluateDateTimeFunction, but stored directly as a parameter
        // value.
        const int whole = p->DataType == 1 || p->DataType == 2 ? WholeNumberOf(p->Func) : -1;
        p->ParamVal = whole >= 0 ? IntToParamVal(whole) : DateToParamVal(GetFuncValue(p->Func));
        // From here on the value is fixed; it no longer follows the clock.
        p->Func = sfNone;
    }
}

bool TParametersList::CalcParameterDateTimeFunction(TParamDescriptor& param) {
    if (param.Func == sfNone || param.ParamIgnore) return false;
    // Func stays set, so the next call gives the value of that moment.
    param.ParamVal = VariantToParamVal(EvaluateDateTimeFunction(param.Func, param.DataType));
    return true;
}

bool TParametersList::StoresConfValue(const TParamDescriptor& param, TParamConfValStoreType storeType) {
    switch (storeType) {
        case pcvstDefault:
            // By default what a user could see and has filled in is stored: not hidden, not
            // ignored and not null.
            return param.storeKind != pskUnstorable && !param.Hidden && !param.ParamIgnore &&
                   !ParamValIsNull(param.ParamVal);
        case pcvstModified: return param.isModified && !param.Hidden;
        case pcvstStrong: return param.storeKind == pskStorable;
    }
    // Reached only for a number that is none of the enum's values.
    return false;
}

bool TParametersList::LoadsConfValue(const TParamDescriptor& param, TParamConfValStoreType storeType) {
    switch (storeType) {
        case pcvstDefault:
            // The counterpart of storing: by default a value is loaded only where there is none
            // yet or the parameter is ignored, so a value set by other means is not overwritten.
            return param.storeKind != pskUnstorable && !param.Hidden &&
                   (param.ParamIgnore || ParamValIsNull(param.ParamVal));
        case pcvstModified: return !param.Hidden;
        case pcvstStrong: return param.storeKind == pskStorable;
    }
    return false;
}

void TParametersList::AssignConfValues(const TParametersList& loaded, TParamConfValStoreType storeType) {
    for (const auto& l : loaded.items_) {
        PParamDescriptor p = Find(l->ID);
        // The data types must be equal, not merely related: a stored value whose parameter has
        // since changed its type is left out.
        if (!p || !LoadsConfValue(*p, storeType) || p->DataType != l->DataType) continue;
        // In the default mode an ignored entry has nothing to offer; in the other modes its
        // ignored state is taken over.
        if (storeType == pcvstDefault && l->ParamIgnore) continue;
        if (!l->ParamIgnore) {
            // An ignored entry leaves the parameter's former value in place beneath the flag.
            p->ParamVal = l->ParamVal;
            // The stored value may hold several elements while the parameter now allows one; the
            // first is kept.
            if (p->OneValue && p->ParamVal.size() > 1) p->ParamVal.resize(1);
        }
        p->ParamIgnore = l->ParamIgnore;
        // A function or constant left standing could later be calculated over the loaded value.
        p->Func = sfNone;
        p->Constant = 0;
        p->isModified = true;
    }
}

// ---------------------------------------------------------------------------------------------
// TControlledParameters

TStartParameterValue::TStartParameterValue(const TParamDescriptor& descriptor)
    : id(descriptor.ID), ignored(descriptor.ParamIgnore), value(descriptor.ParamVal) {}

void TControlledParameters::SetControlledParameters(const std::vector<int32_t>& ids) { controlledParameters = ids; }

bool TControlledParameters::IsControlled(int32_t id) const {
    return std::find(controlledParameters.begin(), controlledParameters.end(), id) != controlledParameters.end();
}

const TStartParameterValue* TControlledParameters::Find(int32_t id) const {
    for (const auto& item : items_)
        if (item->id == id) return item.get();
    return nullptr;
}

void TControlledParameters::SetStartParams(const TParametersList& params, const std::vector<int32_t>& modifiedIds) {
    for (const int32_t id : modifiedIds) {
        // The first recorded value wins: further changes to the same parameter do not replace its
        // starting point until Revert empties the list.
        if (!IsControlled(id) || Find(id)) continue;
        // Keeps a copy of the value, so later edits of the descriptor do not touch it.
        if (const PParamDescriptor p = params.Find(id)) items_.push_back(std::make_unique<TStartParameterValue>(*p));
    }
}

void TControlledParameters::Revert(TParametersList& params) {
    for (const int32_t id : controlledParameters) {
        const TStartParameterValue* start = Find(id);
        const PParamDescriptor p = params.Find(id);
        // Skips a controlled parameter that was never changed or has left the list.
        if (!start || !p) continue;
        // Only the ignored flag and the value go back, as these are what a start value holds.
        p->ParamIgnore = start->ignored;
        p->ParamVal = start->value;
    }
    // Forgets the start values, so the next change records new ones.
    items_.clear();
}

// ---------------------------------------------------------------------------------------------
// TParametersMapItem

TParametersMapItem::TOnValue& TParametersMapItem::MapOnUpdatedValue() {
    // Asking for this part also switches the item to its kind, as the three methods below do for
    // theirs. Code that only reads uses the map_on fields directly, or it would rebind the item.
    map_kind = mvkUpdatedValue;
    return map_on_value;
}

TParametersMapItem::TOnParam& TParametersMapItem::MapOnParameters() {
    map_kind = mvkOwnParameters;
    return map_on_param;
}

TParametersMapItem::TOnField& TParametersMapItem::MapOnSouField() {
    map_kind = mvkSouField;
    return map_on_field;
}

TParametersMapItem::TOnControl& TParametersMapItem::MapOnSouControl() {
    map_kind = mvkSouControl;
    return map_on_control;
}

void TParametersMapItem::AssignMappedValueToParam(TParamDescriptor& descriptor) const {
    // Only a ready value is copied, and only between types of one notation: an item of type 7
    // suits a parameter of type 1 but not one of type 3. Otherwise the descriptor is left
    // untouched.
    if (map_kind != mvkUpdatedValue || FieldTypeNotation(data_type) != FieldTypeNotation(descriptor.DataType)) return;
    descriptor.ParamVal = map_on_value.paramVal;
    // The function and the constant go along unevaluated, for the Calc methods to resolve later.
    descriptor.Func = map_on_value.datetime_func;
    descriptor.Hidden = hidden;
    descriptor.OneValue = one_value;
    // The map can demand a value but cannot lift a demand that the parameter already makes.
    descriptor.NotNull = descriptor.NotNull || not_null;
    descriptor.ParamIgnore = map_on_value.ignored;
    descriptor.Constant = map_on_value.constant;
    descriptor.applyToDatamodel = true;
}

// ---------------------------------------------------------------------------------------------
// TParametersMap

TParametersMap::TParametersMap(QObject* owner, IParamListHost* host_)
    : TImplements(owner), host(host_ ? host_ : OwnerInterface<IParamListHost>(owner)) {}

TParametersMap::~TParametersMap() = default;

void TParametersMap::ReportModified() {
    if (host) host->SetModified();
}

TParametersMapItem* TParametersMap::Add(int32_t paramId, int32_t dataType) {
    auto item = std::make_unique<TParametersMapItem>();
    item->param_id = paramId;
    item->data_type = dataType;
    // Does not look for an item with the same id; FindOrAdd does. The pointer stays valid while
    // other items are added or removed.
    return items_.emplace_back(std::move(item)).get();
}

TParametersMapItem* TParametersMap::Find(int32_t paramId) const {
    for (const auto& item : items_)
        if (item->param_id == paramId) return item.get();
    return nullptr;
}

TParametersMapItem* TParametersMap::FindOrAdd(int32_t paramId, int32_t dataType) {
    TParametersMapItem* item = Find(paramId);
    // An item found keeps its own data type; dataType matters only for a new one.
    return item ? item : Add(paramId, dataType);
}

TParametersMapItem* TParametersMap::Get(int32_t paramId, int32_t dataType) {
    TParametersMapItem* item = FindOrAdd(paramId, dataType);
    // The caller receives an item it can edit, so the call counts as a change even when nothing
    // was added.
    ReportModified();
    return item;
}

TParametersMapItem* TParametersMap::GetItem(int index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].get();
}

void TParametersMap::Delete(int32_t paramId) {
    // Runs backwards so that erasing does not skip the next item, and goes on after a hit, so
    // every item with this id is removed.
    for (int i = Count() - 1; i >= 0; --i) {
        if (items_[static_cast<size_t>(i)]->param_id != paramId) continue;
        items_.erase(items_.begin() + i);
        ReportModified();
    }
}

// Silent, unlike Delete: neither the host nor spm_host is told.
void TParametersMap::Clear() { items_.clear(); }

void TParametersMap::Assign(const TParametersMap& source) {
    // Assigning a map to itself would otherwise empty it before the copy.
    if (&source == this) return;
    items_.clear();
    // Copies the items themselves, so the two maps can be edited apart from each other.
    for (const auto& item : source.items_) items_.push_back(std::make_unique<TParametersMapItem>(*item));
    if (spm_host) spm_host->SearchParamMapChanged();
}

bool TParametersMap::IsParamBind(int32_t paramId) { return IsParamBindExists(paramId); }

bool TParametersMap::IsParamBindExists(int32_t paramId) const {
    // Asks whether some item draws its value from parameter paramId, not whether paramId has an
    // item of its own. A source uid of -1 marks such an item, whose field id is then a parameter
    // id.
    return std::any_of(items_.begin(), items_.end(), [paramId](const auto& item) {
        return item->map_kind == mvkSouField && item->map_on_field.sou_uid == -1 &&
               item->map_on_field.sou_field_id == paramId;
    });
}

void TParametersMap::BindParam2DmElement(int32_t paramId, int32_t souUid, int32_t souFieldId, int32_t dataType) {
    TParametersMapItem* item = FindOrAdd(paramId, dataType);
    // Turns the item into a field binding; its new source is written at the end.
    TParametersMapItem::TOnField& field = item->MapOnSouField();
    item->param_id = paramId;
    item->data_type = dataType;
    item->hidden = false;
    item->not_null = false;
    item->one_value = true;
    field = {souUid, souFieldId};
}

void TParametersMap::BindValues(int32_t paramId, int32_t dataType, const QVariant& value, bool oneValue) {
    TParametersMapItem* item = FindOrAdd(paramId, dataType);
    TParametersMapItem::TOnValue& part = item->MapOnUpdatedValue();
    item->param_id = paramId;
    item->data_type = dataType;
    item->hidden = false;
    item->not_null = false;
    item->one_value = oneValue;
    // An array becomes several elements and a scalar a single one, as VariantToParamVal decides.
    part.paramVal = VariantToParamVal(value);
}

void TParametersMap::BindParam2Value(int32_t paramId, int32_t dataType, const QVariant& value) {
    // Nothing is bound for Null, unassigned or an array; an item that already exists keeps its old
    // binding.
    if (VarIsNull(value) || VarIsEmpty(value) || VarIsArray(value)) return;
    BindValues(paramId, dataType, value, true);
}

void TParametersMap::BindParam2Values(int32_t paramId, int32_t dataType, const QVariant& values) {
    // The counterpart for arrays; by VarIsArray a byte array passes too. A scalar is ignored.
    if (!VarIsArray(values)) return;
    BindValues(paramId, dataType, values, false);
}

void TParametersMap::BindParamAsPrimaryKey(double rowId) {
    // The primary key has the reserved id -1 and data type -1, so a map holds at most one such
    // item when it is made here, and a second call replaces the row id.
    TParametersMapItem* item = FindOrAdd(-1, -1);
    TParametersMapItem::TOnValue& part = item->MapOnUpdatedValue();
    item->param_id = -1;
    item->data_type = -1;
    part.paramVal = DoubleToParamVal(rowId);
}

void TParametersMap::BindParamAsValue(const TParamDescriptor& descriptor) {
    TParametersMapItem* item = FindOrAdd(descriptor.ID, descriptor.DataType);
    TParametersMapItem::TOnValue& part = item->MapOnUpdatedValue();
    item->hidden = false;
    item->not_null = descriptor.NotNull;
    item->one_value = descriptor.OneValue;
    // Replaces all four fields at once, so nothing of an earlier binding remains. A constant or
    // function of the descriptor stays pending until the Calc methods run.
    part = {descriptor.Constant, descriptor.Func, descriptor.ParamIgnore, descriptor.ParamVal};
}

namespace {

// The value of the constant's field of row rowId of its table: a NULL or a field of another type
// leaves value as it is; a failed lookup raises.
void SetFromRow(IKivoraKernel* kernel, const TConstDescriptor& constant, double rowId, TSingleValues& value) {
    const ComPtr<ITableRowLookup> lookup = TableRowLookup(kernel->GetKivoraSession().Get(), constant.table_id);
    ComPtr<IDbRow> row;
    ComPtr<IError> error;
    lookup->GetRow(rowId, row.Put(), error.Put());
    // The error is checked before the row, so a failed lookup raises, while a row that merely does
    // not exist leaves value as it was.
    CheckError(error);
    if (!row) return;
    int32_t type = 0;
    const QVariant field = RowFieldValue(lookup.Get(), row.Get(), constant.field_id, &type);
    if (!field.isValid()) return;
    // The field's type picks the kind of value: types 2, 4 and 5 all arrive as a double, and only
    // type 4 is a date.
    switch (type) {
        case 1:
        case 7: value = IntToParamVal(VarInt64(field)); break;
        case 2:
        case 5: value = DoubleToParamVal(VarNumber(field)); break;
        case 4: value = DateToParamVal(VarNumber(field)); break;
        case 3: value = StringToParamVal(VarText(field)); break;
        default: break;
    }
}

}  // namespace

void TParametersMap::CalcConstants(IKivoraKernel* kernel) {
    const ComPtr<IGlobalConsts> consts = kernel ? kernel->GetGlobalConsts() : nullptr;
    if (!consts) return;
    for (const auto& item : items_) {
        if (item->map_kind != mvkUpdatedValue || item->map_on_value.constant == 0) continue;
        TConstDescriptor descriptor;
        consts->GetDescriptorByID(item->map_on_value.constant, descriptor);
        // Type 6 is handled apart, because its value is a row id and not something to show.
        if (descriptor.data_type != 6) {
            TConstValueContainer value;
            consts->GetValue(item->map_on_value.constant, value);
            item->map_on_value.paramVal = VariantToParamVal(value.value);
            item->map_on_value.ignored = value.state.isIgnore;
        } else if (descriptor.table_id != 0 && descriptor.field_id != 0) {
            // A directory constant's value is a row of its table, shown by the constant's field.
            double rowId = 0;
            TConstState state;
            consts->GetDouble(item->map_on_value.constant, rowId, state);
            item->map_on_value.ignored = state.isIgnore;
            // Row id 0 and a Null constant name no row; the item then keeps the value it had.
            if (rowId != 0 && !state.isNull) SetFromRow(kernel, descriptor, rowId, item->map_on_value.paramVal);
        }
        // Cleared even when no value was found, so the constant is not asked again. If a lookup
        // raises, this item and those after it keep their constants.
        item->map_on_value.constant = 0;
    }
}

void TParametersMap::CalcDateTimeFunctions() {
    // The function stays set, so each call brings the value up to date. The result is a date
    // whatever the item's data type.
    for (const auto& item : items_)
        if (item->map_kind == mvkUpdatedValue && item->map_on_value.datetime_func != sfNone)
            item->map_on_value.paramVal = DateToParamVal(GetFuncValue(item->map_on_value.datetime_func));
}

void TParametersMap::MapLoaded(IDatamodelUnitor* unitor, bool prepare) {
    if (!unitor) return;
    for (const auto& item : items_) {
        // Runs in two passes over the same items: with prepare the source uids are announced,
        // without it each is replaced by its translation. The announcing pass changes nothing in
        // the map.
        if (item->map_kind != mvkSouField) continue;
        if (prepare)
            unitor->AnnounceDatasourceUid(item->map_on_field.sou_uid);
        else
            item->map_on_field.sou_uid = unitor->TranslateDatasourceUid(item->map_on_field.sou_uid);
    }
}

void TParametersMap::Cleanup() {
    // Lets go of both listeners; after this ReportModified and Assign tell nobody. The items stay.
    host = nullptr;
    spm_host.Reset();
}

}  // namespace kiv
