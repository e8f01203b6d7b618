/*
 * Sorts a QVariant into a kind by the Qt type it holds, and reads or builds values on the strength
 * of that kind. VarKind is the central classification; the readers ask it, or switch on the same
 * type ids, and answer 0, an empty text or an empty list for what they do not cover. Date-times
 * are converted to and from a count of days since 30.12.1899, where DateTimeOf and VarFromDateTime
 * must use the same day zero and the same rule for negative days.
 */
#include "rtl/core/params/VarKinds.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cmath>

namespace kiv {

namespace {

constexpr int64_t kMsecPerDay = 86400000;

// Both directions of the date conversion count from this day; changing it shifts stored day
// counts.
QDate DayZero() { return QDate(1899, 12, 30); }

// A date-time's day counts toward zero and its time of day is the fraction's magnitude, as the
// stored values have it: -1.25 is 29.12.1899 06:00.
double DateTimeOf(const QDateTime& dt) {
    const double day = static_cast<double>(DayZero().daysTo(dt.date()));
    const double time = static_cast<double>(dt.time().msecsSinceStartOfDay()) / kMsecPerDay;
    return day < 0 ? day - time : day + time;
}

}  // namespace

TVarKind VarKind(const QVariant& v) {
    // Validity is asked first, because an invalid variant's type id would otherwise fall to the
    // default and count as Other.
    if (!v.isValid()) return TVarKind::Empty;
    switch (v.typeId()) {
        case QMetaType::Nullptr: return TVarKind::Null;
        case QMetaType::Short:
        case QMetaType::Int: return TVarKind::SmallInt;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return TVarKind::OtherInt;
        case QMetaType::Float: return TVarKind::Single;
        case QMetaType::Double: return TVarKind::Double;
        case QMetaType::QDateTime: return TVarKind::Date;
        case QMetaType::QString: return TVarKind::String;
        case QMetaType::Bool: return TVarKind::Bool;
        case QMetaType::QByteArray: return TVarKind::Bytes;
        case QMetaType::QVariantList: return TVarKind::Array;
        default: return TVarKind::Other;
    }
}

// A valid variant that holds a null pointer, so VarKind tells it apart from an unassigned one.
QVariant VarNull() { return QVariant::fromValue(nullptr); }

QVariant VarFromDateTime(double dateTime) {
    // A moment whose milliseconds a 64-bit count cannot hold is no moment either.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) >= 9.0e18 / kMsecPerDay) dateTime = 0;
    // Rounds to the nearest millisecond, since a day fraction held in a double can lie a hair
    // below the moment it stands for.
    const auto msec = static_cast<int64_t>(std::llround(dateTime * kMsecPerDay));
    // Division toward zero matches the sign rule of DateTimeOf: -1.25 is -108000000 ms, which
    // gives day -1 and 21600000 ms, or 06:00.
    const int64_t day = msec / kMsecPerDay;
    const int64_t time = (msec < 0 ? -msec : msec) % kMsecPerDay;
    // UTC has no daylight-saving gap, so a wall-clock time is never invalid or moved.
    return QDateTime(DayZero().addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(time)), Qt::UTC);
}

QVariant VarFromText(const std::string& text) { return QString::fromStdString(text); }

namespace {

template <class T>
T Held(const QVariant& v) {
    // Reads the variant's storage without a check or conversion; T must be exactly the type that
    // v.typeId() names, which the callers' switches ensure.
    return *static_cast<const T*>(v.constData());
}

}  // namespace

double VarNumber(const QVariant& v) {
    if (!v.isValid()) return 0;
    switch (v.typeId()) {
        case QMetaType::Short: return Held<short>(v);
        case QMetaType::Int: return Held<int>(v);
        case QMetaType::Char: return Held<char>(v);
        case QMetaType::SChar: return Held<signed char>(v);
        case QMetaType::UChar: return Held<uchar>(v);
        case QMetaType::UShort: return Held<ushort>(v);
        case QMetaType::UInt: return Held<uint>(v);
        case QMetaType::Long: return static_cast<double>(Held<long>(v));
        case QMetaType::ULong: return static_cast<double>(Held<ulong>(v));
        // A double holds whole numbers exactly only up to 2^53; VarInt64 keeps larger 64-bit
        // values intact.
        case QMetaType::LongLong: return static_cast<double>(Held<qlonglong>(v));
        case QMetaType::ULongLong: return static_cast<double>(Held<qulonglong>(v));
        case QMetaType::Float: return Held<float>(v);
        case QMetaType::Double: return Held<double>(v);
        case QMetaType::QDateTime: return DateTimeOf(Held<QDateTime>(v));
        case QMetaType::Bool: return Held<bool>(v) ? 1 : 0;
        default: return 0;
    }
}

int64_t VarInt64(const QVariant& v) {
    if (!VarIsIntegerKind(VarKind(v))) return 0;
    switch (v.typeId()) {
        case QMetaType::Long: return Held<long>(v);
        case QMetaType::ULong: return static_cast<int64_t>(Held<ulong>(v));
        case QMetaType::LongLong: return Held<qlonglong>(v);
        // A value above the int64 range wraps to a negative one here. CompareScalars and
        // MakeUniqueKey read ULongLong through VarNumber instead.
        case QMetaType::ULongLong: return static_cast<int64_t>(Held<qulonglong>(v));
        // The integer types left are at most 32 bits wide, so the way through double is exact.
        default: return static_cast<int64_t>(VarNumber(v));
    }
}

std::string VarText(const QVariant& v) {
    return VarKind(v) == TVarKind::String ? v.toString().toStdString() : std::string();
}

QVariantList VarArrayItems(const QVariant& v) {
    switch (VarKind(v)) {
        case TVarKind::Bytes: {
            const QByteArray bytes = v.toByteArray();
            QVariantList items;
            items.reserve(bytes.size());
            // The cast to uchar makes byte 0xFF the element 255, where a signed char would give
            // -1.
            for (const char b : bytes) items.append(QVariant::fromValue(static_cast<uchar>(b)));
            return items;
        }
        case TVarKind::Array: return v.toList();
        // A scalar gives the same empty list as an empty array, so a caller that must tell them
        // apart asks VarIsArray first.
        default: return {};
    }
}

const char* VarKindName(TVarKind k) {
    switch (k) {
        case TVarKind::Empty: return "Empty";
        case TVarKind::Null: return "Null";
        case TVarKind::SmallInt: return "Integer";
        case TVarKind::OtherInt: return "Int64";
        case TVarKind::Single: return "Single";
        case TVarKind::Double: return "Double";
        case TVarKind::Date: return "Date";
        case TVarKind::String: return "String";
        case TVarKind::Bool: return "Boolean";
        case TVarKind::Bytes: return "Array Byte";
        case TVarKind::Array: return "Array Variant";
        // Listed without a default, so a compiler can warn when a new kind is missing here.
        case TVarKind::Other: break;
    }
    return "Unknown";
}

double NowDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    return DateTimeOf(now);
}

}  // namespace kiv
