/*
 * Turns a numeric mask into limits, filters typed characters against them, and carries text to a
 * rounded double and back. ParseNumMask yields the Decimals and Unsigned values that FilterNumKey
 * takes; the other functions read, round and format the number. No state is kept here: the
 * functions that deal with text ask DecimalSeparator anew on every call, so they agree as long as
 * the default locale stays the same.
 */
#include "rtl/gui/inputs/NumMask.h"

#include <QLocale>
#include <cmath>

namespace kiv {

namespace {

int32_t ToInt(const QString& digits) {
    bool ok = false;
    const int32_t v = digits.toInt(&ok);
    if (!ok) throw EConvertError("'" + digits.toStdString() + "' is not a valid integer value");
    return v;
}

bool IsCtrl(QChar key, char letter) { return key.unicode() == static_cast<char16_t>(letter - 'A' + 1); }

}  // namespace

QChar DecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 ? point[0] : QLatin1Char('.');
}

bool IsNumericMask(const QString& Mask) { return !Mask.isEmpty() && Mask[0] == QLatin1Char('$'); }

void ParseNumMask(const QString& Mask, TNumMaskSettings& Settings) {
    // Index 0 is the "$". For "$-8.3" Unsigned becomes false, the dot is found at 3, MaxLength is
    // 8 and Decimals 3; "$3" has no dot, so Decimals is 3 and MaxLength 0.
    qsizetype start = 1;
    if (Mask.size() > 1 && Mask[1] == QLatin1Char('-')) {
        Settings.Unsigned = false;
        start = 2;
    }
    const qsizetype dot = Mask.indexOf(QLatin1Char('.'), start);
    bool haveLength = false;
    if (dot >= 0) {
        Settings.MaxLength = ToInt(Mask.mid(start, dot - start));
        haveLength = true;
        start = dot + 1;
    }
    if (start < Mask.size()) {
        Settings.Decimals = ToInt(Mask.mid(start));
        if (!haveLength) Settings.MaxLength = 0;
    }
    // "$", "$-" and "$8." leave no digits for the decimals and become free input; in the last case
    // the length 8 just read is overwritten.
    if (start >= Mask.size() || Settings.Decimals < 0) {
        Settings.Decimals = kFreeDecimals;
        Settings.MaxLength = kFreeMaxLength;
    }
}

TNumKeyResult FilterNumKey(QChar Key, const TNumEditState& S, int32_t Decimals, bool Unsigned) {
    const int32_t len = static_cast<int32_t>(S.Text.size());
    const QChar separator = DecimalSeparator();
    const int32_t p = static_cast<int32_t>(S.Text.indexOf(separator)) + 1;  // 1-based, 0 = none
    const int32_t selEnd = S.SelStart + S.SelLength;
    if (Key.isDigit() && Key.unicode() < 128) {
        // With two decimals "1.25" has p = 2 and 4 - 2 >= 2, so a digit typed at position 2 or
        // later is dropped, while one typed at 0 or 1 still passes.
        const bool full = Decimals > 0 && p > 0 && S.SelLength == 0 && S.SelStart >= p && len - p >= Decimals;
        return full ? TNumKeyResult{} : TNumKeyResult{TNumKeyAction::Pass, Key};
    }
    if (Key == QLatin1Char(',') || Key == QLatin1Char('.')) {
        const bool sepFree = p == 0 || (S.SelStart <= p && selEnd + 1 >= p);
        // A new separator must not leave more than Decimals characters behind it: in "12345" with
        // two decimals it passes from position 3 on, but not at 2.
        if (Decimals != 0 && sepFree && selEnd >= len - Decimals) return {TNumKeyAction::Pass, separator};
        return {};
    }
    if (Key == QLatin1Char('-')) {
        const bool hasMinus = S.Text.contains(QLatin1Char('-'));
        if (Unsigned || S.SelStart != 0 || (hasMinus && S.SelLength < 2)) return {};
        return {TNumKeyAction::Pass, Key};
    }
    if (IsCtrl(Key, 'A')) return {TNumKeyAction::SelectAll, Key};
    if (IsCtrl(Key, 'C') || Key.unicode() == 8 || Key.unicode() == 13 || IsCtrl(Key, 'V') || IsCtrl(Key, 'X') ||
        IsCtrl(Key, 'Z'))
        return {TNumKeyAction::Pass, Key};
    return {};
}

double NumTextValue(const QString& Text) {
    // QString::toDouble reads the "C" format: the text's own separator is put in its place, and a
    // "." in a text whose separator is another one makes no number.
    const QChar separator = DecimalSeparator();
    if (separator != QLatin1Char('.') && Text.contains(QLatin1Char('.'))) return 0.0;
    QString c = Text;
    c.replace(separator, QLatin1Char('.'));
    bool ok = false;
    const double v = c.toDouble(&ok);
    return ok ? v : 0.0;
}

double RoundNumValue(double Value, int32_t Decimals) {
    if (Decimals < 0) return Value;
    const double scale = std::pow(10.0, Decimals);
    const double scaled = Value * scale;
    // An overflow of the product, or a value that is not finite itself, returns the value as it
    // came.
    if (!std::isfinite(scaled)) return Value;
    // The representation error of the scaled value must not push a half below the midpoint.
    const double r = std::round(scaled + std::copysign(scaled * 1e-15, scaled));
    // For 1.005 and two decimals the product is 100.49999999999999; the nudge lifts it to the
    // midpoint, it rounds to 101 and the result is 1.01.
    return r / scale;
}

QString FormatNumValue(double Value) {
    return QString::number(Value, 'g', 15).replace(QLatin1Char('.'), DecimalSeparator());
}

double PastedNumValue(const QString& Clip) {
    const QChar separator = DecimalSeparator();
    QString t = Clip.trimmed();
    t.replace(QLatin1Char(','), separator);
    t.replace(QLatin1Char('.'), separator);
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    // This has to come after the two replacements. Under "C" the group separator is a comma, and
    // by now "1,234" has become "1.234", so the comma counts as the decimal separator and
    // "1,234.5" gives 0.
    t.remove(QLocale().groupSeparator());
    return NumTextValue(t);
}

}  // namespace kiv
