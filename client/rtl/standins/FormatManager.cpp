/*
 * Turns values into display text and typed text back into values. A format object carries one
 * TKind, which picks the branch taken for its data type, edit mask, formatting and parsing. The
 * manager chooses that kind from the format id or, for an id it does not know, from the data type.
 * Dates travel as doubles: they are split into calendar parts to be shown, and text that names a
 * month, quarter or year is read back as the first day of that period. The number settings live in
 * the format object, and the text of the thousands kind follows them.
 */
#include "rtl/standins/FormatManager.h"

#include <QVariant>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "rtl/core/expr/ExprVariants.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

// The order is relied on twice: IsDateKind tests the range from Date to MonthName, and GetName
// uses the value as an index into its table of names. A new date kind has to go inside that range,
// and a new kind of any sort needs its name at the same position.
enum class TKind {
    Text,
    Integer,
    Float,
    Boolean,
    Date,
    Month,
    Year,
    DateTime,
    Quarter,
    ShortDate,
    MonthName,
    Thousands
};

bool IsDateKind(TKind k) { return k >= TKind::Date && k <= TKind::MonthName; }

// Indexed by month minus one. ParseDate compares typed text with these exact lower-case spellings,
// so they serve for reading as well as for showing.
const char* const kMonthNames[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                   "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
const char* const kQuarters[] = {"I", "II", "III", "IV"};

struct TDateParts {
    int year, month, day, hour, minute, second;
};

// Breaks a date-time number into calendar and clock parts. The fraction of the day is rounded to
// the nearest second, so 0.75 gives 64800 seconds and thus 18:00:00.
TDateParts Split(double dt) {
    double date = 0, time = 0;
    SplitDateTimeExactly(dt, date, time);
    const std::chrono::year_month_day ymd = DecodeDate(date);
    const long long secs = std::llround(time * 86400.0) % 86400;
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

// The inverse of the date part of Split. Callers pass a month from 1 to 12 and day 1.
double Encode(int year, int month, int day) {
    return EncodeDate(std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                      std::chrono::day{static_cast<unsigned>(day)});
}

// Strips blanks at both ends but no tabs or other white space; a text of blanks alone gives an
// empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// A year of four digits; false for anything else.
bool ReadYear(const std::string& s, int& year) {
    // The exact length keeps out short years: "24" is refused, not read as 2024.
    if (s.size() != 4) return false;
    year = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        year = year * 10 + (c - '0');
    }
    // "0000" passes the digit test and is refused here.
    return year >= 1;
}

// One class serves all kinds. The date and number interfaces are bases of every instance, but
// QueryInterface hands them out by kind, so a caller can learn from the query what the format can
// do.
class TStandInFormat final : public TInterfacedObject, public IFormat, public IDateFormat, public INumberFormat {
public:
    TStandInFormat(int32_t id, TKind kind) : id_(id), kind_(kind) {}

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        // Each interface is a separate base, so the cast must name the one asked for to give the
        // right pointer. A date kind answers for IDateFormat and the thousands kind for
        // INumberFormat; what is not matched here goes to the base class, which does its own
        // counting.
        if (iid == IFormat::IID)
            *out = static_cast<IFormat*>(this);
        else if (iid == IDateFormat::IID && IsDateKind(kind_))
            *out = static_cast<IDateFormat*>(this);
        else if (iid == INumberFormat::IID && kind_ == TKind::Thousands)
            *out = static_cast<INumberFormat*>(this);
        else
            return TInterfacedObject::QueryInterface(iid, out);
        AddRef();
        return S_OK;
    }
    // Several bases declare AddRef and Release; these overrides lead them all to the one counter
    // of TInterfacedObject.
    uint32_t AddRef() noexcept override { return TInterfacedObject::AddRef(); }
    uint32_t Release() noexcept override { return TInterfacedObject::Release(); }

    int32_t GetID() override { return id_; }
    // The codes agree with those DefaultKind reads. All date kinds share 4, while DefaultKind
    // turns 4 back into DateTime, so the exact date kind is known from the format id and not from
    // the data type.
    int32_t GetDataType() override {
        switch (kind_) {
            case TKind::Text: return 3;
            case TKind::Integer: return 1;
            case TKind::Float:
            case TKind::Thousands: return 2;
            case TKind::Boolean: return 7;
            default: return 4;
        }
    }
    void FormatValue(const QVariant& value, std::string& text) override;
    void GetName(std::string& name) override;
    void ParseValue(const std::string& text, QVariant& value) override;
    bool TextToDate(const std::string& text, double& date) override { return ParseDate(text, date); }
    void DateToValue(double date, QVariant& value) override { value = DateTimeVariant(date); }
    // Validity is decided by a trial parse. ParseValue marks failure in two ways, a null value for
    // the date kinds and an invalid QVariant for the others, hence the two tests. A text format
    // accepts any text, even an empty one.
    bool IsValidText(const std::string& text) override {
        QVariant value;
        ParseValue(text, value);
        return IsDateKind(kind_) ? !VarIsNull(value) : value.isValid();
    }
    void GetEditMask(std::string& mask) override {
        // Among the date kinds DateTime alone has a mask; the others, like text and boolean, leave
        // it empty.
        if (kind_ == TKind::DateTime)
            mask = "!99.99.9999\\ 99:99:99;1";
        else if (kind_ == TKind::Integer)
            mask = "$-0";
        else if (kind_ == TKind::Float || kind_ == TKind::Thousands)
            // As many decimals as the format shows.
            mask = "$-" + std::to_string(scale_);
        else
            mask.clear();
    }

    int32_t GetScale() override { return scale_; }
    // Clamped to 0..15: -3 becomes 0 and 20 becomes 15. The value goes straight into the precision
    // of NumberText and into the edit mask.
    void SetScale(int32_t scale) override { scale_ = scale < 0 ? 0 : (scale > 15 ? 15 : scale); }
    bool GetKeepTailZero() override { return keepTailZero_; }
    void SetKeepTailZero(bool keep) override { keepTailZero_ = keep; }
    bool GetSeparateThousand() override { return separateThousand_; }
    void SetSeparateThousand(bool separate) override { separateThousand_ = separate; }

private:
    std::string DateText(double dt) const;
    std::string NumberText(double number) const;
    bool ParseDate(const std::string& text, double& dt) const;

    int32_t id_;
    TKind kind_;
    int32_t scale_ = 2;
    bool keepTailZero_ = false;
    bool separateThousand_ = true;
};

std::string TStandInFormat::DateText(double dt) const {
    // A date out of range is not split into calendar parts; the general conversion supplies its
    // text.
    if (!IsDateInRange(dt)) return DateTimeToStrChk(dt);
    const TDateParts p = Split(dt);
    char buf[64];
    switch (kind_) {
        case TKind::Date: std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year); break;
        case TKind::Month: std::snprintf(buf, sizeof buf, "%02d.%04d", p.month, p.year); break;
        case TKind::Year: std::snprintf(buf, sizeof buf, "%04d", p.year); break;
        case TKind::ShortDate: std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", p.day, p.month, p.year % 100); break;
        // Months 1 to 12 map to quarters 0 to 3: May gives (5 - 1) / 3 = 1, so "II кв.".
        case TKind::Quarter: std::snprintf(buf, sizeof buf, "%s кв. %04d", kQuarters[(p.month - 1) / 3], p.year); break;
        case TKind::MonthName: std::snprintf(buf, sizeof buf, "%s %04d", kMonthNames[p.month - 1], p.year); break;
        default:
            std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                          p.second);
    }
    return buf;
}

// Prints with the set number of decimals, then treats the whole part and the fraction separately.
// With the default settings 1234567.5 is printed as "1234567.50", the fraction is cut to "5", and
// the blanks make it "1 234 567.5".
std::string TStandInFormat::NumberText(double number) const {
    // Infinity and NaN have no digits to group, so they leave before the text is taken apart.
    if (!std::isfinite(number)) return FloatToStr(number);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(scale_), number);
    std::string text = buf;
    std::string fraction;
    if (size_t dot = text.find('.'); dot != std::string::npos) {
        fraction = text.substr(dot + 1);
        text.resize(dot);
        if (!keepTailZero_)
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    if (separateThousand_) {
        // The sign is left out of the grouping: "-123456" gets a blank at position 4 and stops at
        // position 1, giving "-123 456" and not "- 123 456".
        const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
        for (int i = static_cast<int>(text.size()) - 3; i > static_cast<int>(start); i -= 3)
            text.insert(static_cast<size_t>(i), " ");
    }
    // A small negative number can round to nothing: -0.001 with two decimals prints "-0.00", loses
    // its zeros and would show as "-0".
    if (text == "-0" && fraction.empty()) text = "0";
    return fraction.empty() ? text : text + "." + fraction;
}

// An empty or null value gives an empty text for every kind.
void TStandInFormat::FormatValue(const QVariant& value, std::string& text) {
    text.clear();
    if (VarIsEmptyOrNull(value)) return;
    switch (kind_) {
        case TKind::Text: text = VariantToString(value); return;
        // Cuts towards zero without rounding: 2.9 shows as 2 and -2.9 as -2.
        case TKind::Integer: text = FloatToStr(std::trunc(VariantToNumber(value))); return;
        case TKind::Float: text = FloatToStr(VariantToNumber(value)); return;
        case TKind::Thousands: text = NumberText(VariantToNumber(value)); return;
        case TKind::Boolean: text = VariantToBoolean(value) ? "Да" : "Нет"; return;
        default: break;
    }
    if (VarIsString(value)) {
        // A date that arrives as a string is parsed and shown in this format's form; a string that
        // cannot be read as a date is shown unchanged.
        std::optional<double> dt = TextToDateTime(value.toString().toStdString());
        text = dt ? DateText(*dt) : value.toString().toStdString();
        return;
    }
    text = DateText(VariantToDateTime(value));
}

void TStandInFormat::GetName(std::string& name) {
    static const char* const names[] = {"Текст",   "Целое",         "Дробное",     "Логическое",
                                        "Дата",    "Месяц",         "Год",         "Дата и время",
                                        "Квартал", "Короткая дата", "Месяц и год", "Число с разделителями"};
    name = names[static_cast<int>(kind_)];
}

// Reads back what DateText writes for the same kind. The result is assigned just before success is
// returned, so on failure dt keeps the caller's value.
bool TStandInFormat::ParseDate(const std::string& raw, double& dt) const {
    const std::string text = Trim(raw);
    int year = 0;
    switch (kind_) {
        case TKind::Month: {
            const size_t dot = text.find('.');
            if (dot == std::string::npos || !ReadYear(text.substr(dot + 1), year)) return false;
            std::optional<double> m = TextToFloat(text.substr(0, dot));
            // The month must be a whole number from 1 to 12. "03.2024" and "3.2024" both give 1
            // March 2024, while "13.2024" is refused.
            if (!m || *m < 1 || *m > 12 || *m != std::floor(*m)) return false;
            dt = Encode(year, static_cast<int>(*m), 1);
            return true;
        }
        case TKind::Year:
            if (!ReadYear(text, year)) return false;
            dt = Encode(year, 1, 1);
            return true;
        case TKind::Quarter:
            for (int q = 3; q >= 0; --q) {
                // The prefix runs through the blank after "кв.", so "I" cannot match the start of
                // "II кв. 2024". That text matches at q = 1 and gives month 1 * 3 + 1 = 4, the
                // first of April.
                const std::string prefix = std::string(kQuarters[q]) + " кв. ";
                if (text.starts_with(prefix) && ReadYear(text.substr(prefix.size()), year)) {
                    dt = Encode(year, q * 3 + 1, 1);
                    return true;
                }
            }
            return false;
        case TKind::MonthName:
            for (int m = 0; m < 12; ++m) {
                const std::string prefix = std::string(kMonthNames[m]) + " ";
                // "март 2024" matches at m = 2 and gives 1 March 2024. The comparison is
                // case-sensitive.
                if (text.starts_with(prefix) && ReadYear(text.substr(prefix.size()), year)) {
                    dt = Encode(year, m + 1, 1);
                    return true;
                }
            }
            return false;
        default: {
            // Date, ShortDate and DateTime share the general date reader, so any form it
            // understands is accepted, not just the one the format shows.
            std::optional<double> parsed = TextToDateTime(text);
            if (!parsed) return false;
            dt = *parsed;
            return true;
        }
    }
}

void TStandInFormat::ParseValue(const std::string& text, QVariant& value) {
    switch (kind_) {
        case TKind::Text: value = QString::fromStdString(text); return;
        case TKind::Boolean: {
            // Upper case and trimming let the "Да" and "Нет" of FormatValue be read back, together
            // with the short and the English forms. Other text gives an invalid value, not false.
            const QString t = QString::fromStdString(text).trimmed().toUpper();
            if (t == u"ДА" || t == u"Д" || t == "TRUE" || t == "1")
                value = true;
            else if (t == u"НЕТ" || t == u"Н" || t == "FALSE" || t == "0")
                value = false;
            else
                value = QVariant();
            return;
        }
        case TKind::Integer:
        case TKind::Float:
        case TKind::Thousands: {
            std::string digits = text;
            // Removes the blanks NumberText puts between thousands, so that "1 234 567.89" can be
            // read back.
            std::erase(digits, ' ');
            std::optional<double> number = TextToFloat(digits);
            // An integer format drops the fraction, but the value held in the variant is still a
            // double.
            value = number ? QVariant(kind_ == TKind::Integer ? std::trunc(*number) : *number) : QVariant();
            return;
        }
        default: {
            double dt = 0;
            value = ParseDate(text, dt) ? DateTimeVariant(dt) : NullVariant();
        }
    }
}

// The kind for an id the manager does not know. Codes without a branch of their own become plain
// text.
TKind DefaultKind(int32_t dataType) {
    switch (dataType) {
        case 1: return TKind::Integer;
        case -1:
        case 2:
        case 5:
        case 6: return TKind::Float;
        case 4: return TKind::DateTime;
        case 7: return TKind::Boolean;
        default: return TKind::Text;
    }
}

class TStandInFormatManager final : public TImplements<TInterfacedObject, IFormatManager> {
public:
    // Stored format parameters are the format modules' own; the stand-in reads none.
    void CreateFormatFromParams(ComPtr<IFormat>& format, const std::vector<uint8_t>&) override { format = nullptr; }
    // A known id settles the kind alone, and the data type is then ignored: 411 gives the quarter
    // format whatever the type.
    void CreateFormat(int32_t id, ComPtr<IFormat>& format, int32_t, int32_t dataType) override {
        TKind kind;
        switch (id) {
            case kFormatDate: kind = TKind::Date; break;
            case kFormatMonth: kind = TKind::Month; break;
            case kFormatYear: kind = TKind::Year; break;
            case kFormatDateTime: kind = TKind::DateTime; break;
            case kFormatQuarter: kind = TKind::Quarter; break;
            case kFormatShortDate: kind = TKind::ShortDate; break;
            case kFormatMonthName: kind = TKind::MonthName; break;
            case kFormatThousands: kind = TKind::Thousands; break;
            // The id is reset to 0, so GetID tells that a default was used: id 999 with data type
            // 1 gives an Integer format whose id is 0.
            default: id = 0; kind = DefaultKind(dataType);
        }
        format = ComPtr<IFormat>(static_cast<IFormat*>(new TStandInFormat(id, kind)));
    }
};

}  // namespace

ComPtr<IFormatManager> CreateStandInFormatManager() {
    return ComPtr<IFormatManager>(static_cast<IFormatManager*>(new TStandInFormatManager));
}

}  // namespace kiv
