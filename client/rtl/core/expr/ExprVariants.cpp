/*
 * Reads numbers and date-times out of texts, and converts date-times between a QVariant and a
 * count of days since 1899-12-30 whose fraction is the time of day. The text readers trim blanks,
 * then consume a string_view from the front through small helpers that report failure by their
 * result. A text counts as read only when nothing is left of it; otherwise the caller gets
 * nullopt.
 */
#include "rtl/core/expr/ExprVariants.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

const QDate kEpoch(1899, 12, 30);

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits from p; false when there is none.
bool ReadNumber(std::string_view& s, int& value) {
    const char* begin = s.data();
    const char* end = begin + s.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars takes a leading minus for an int, so signs are refused by hand. The earlier tests
    // catch an empty s before *begin is read. On failure s has not moved, though value may have
    // been written.
    if (ec != std::errc() || ptr == begin || *begin == '-' || *begin == '+') return false;
    s.remove_prefix(static_cast<size_t>(ptr - begin));
    return true;
}

bool Expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

std::optional<double> ReadTime(std::string_view& s) {
    int h = 0, m = 0, sec = 0;
    if (!ReadNumber(s, h) || !Expect(s, ':') || !ReadNumber(s, m)) return std::nullopt;
    // The comma expression drops the colon before the seconds are read, so "10:30" keeps sec at 0
    // while "10:30:" is refused.
    if (!s.empty() && s.front() == ':' && (s.remove_prefix(1), !ReadNumber(s, sec))) return std::nullopt;
    if (h > 23 || m > 59 || sec > 59) return std::nullopt;
    // 18:00 gives 64800 / 86400 = 0.75.
    return (h * 3600.0 + m * 60.0 + sec) / 86400.0;
}

}  // namespace

QVariant NullVariant() { return QVariant::fromValue(nullptr); }

bool VarIsString(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool VarIsBoolean(const QVariant& v) { return v.typeId() == QMetaType::Bool; }
bool VarIsDateTime(const QVariant& v) { return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate; }

bool VarIsNumeric(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Float:
        case QMetaType::Double: return true;
        default: return false;
    }
}

// The upper bound is exclusive, so any time on 31.12.9999 (day 2958465) still fits. NaN fails both
// comparisons and counts as out of range.
bool IsDateInRange(double dateTime) { return dateTime >= -693593 && dateTime < 2958466; }

QVariant DateTimeVariant(double dateTime) {
    if (!IsDateInRange(dateTime)) dateTime = 0;
    // floor, not truncation, keeps the time part from going negative: -1.25 gives day -2 and 0.75
    // of a day, which is 28.12.1899 18:00.
    const double days = std::floor(dateTime);
    qint64 ms = std::llround((dateTime - days) * 86400000.0);
    qint64 day = static_cast<qint64>(days);
    // Rounding can reach a full 86400000 ms, which QTime cannot hold, so it is carried into the
    // next day.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day;
    }
    return QDateTime(kEpoch.addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), QTimeZone::utc());
}

double DateTimeOfVariant(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return static_cast<double>(kEpoch.daysTo(v.toDate()));
    const QDateTime dt = v.toDateTime();
    return static_cast<double>(kEpoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

std::optional<double> TextToFloat(std::string_view text) {
    std::string_view s = Trimmed(text);
    // from_chars does not accept a leading plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be consumed: "1.5x" and "1,5" give nothing.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> TextToDateTime(std::string_view text) {
    std::string_view s = Trimmed(text);
    std::string_view probe = s;
    int d = 0, m = 0, y = 0;
    // A number followed by a full stop commits the text to being a date. Otherwise probe is
    // dropped and s, still unmoved, is read as a time: "10:30" takes that path.
    if (ReadNumber(probe, d) && Expect(probe, '.')) {
        if (!ReadNumber(probe, m) || !Expect(probe, '.') || !ReadNumber(probe, y)) return std::nullopt;
        // Two-digit years belong to this century: 99 becomes 2099.
        if (y < 100) y += 2000;
        const QDate date(y, m, d);
        if (!date.isValid()) return std::nullopt;
        double result = static_cast<double>(kEpoch.daysTo(date));
        if (probe.empty()) return result;
        if (!Expect(probe, ' ')) return std::nullopt;
        while (!probe.empty() && probe.front() == ' ') probe.remove_prefix(1);
        std::optional<double> time = ReadTime(probe);
        if (!time || !probe.empty()) return std::nullopt;
        return result + *time;
    }
    std::optional<double> time = ReadTime(s);
    if (!time || !s.empty()) return std::nullopt;
    return time;
}

}  // namespace kiv
