/*
 * Spells amounts of money and plain numbers in words, in Russian or English. An amount given as a
 * double is rounded to two decimals by Fixed and then takes the same path as one given as text:
 * Money splits it at the point, SpellDigits cuts the whole part into groups of three digits, and
 * Group words each group. Gender and unit names are not passed down this path but read from a
 * per-thread state, so they must be set before SpellDigits runs. The format and the template in
 * that state outlast a call and shape later calls on the same thread.
 */
#include "rtl/tools/numbers/CurrencyFormat.h"

#include <QString>
#include <algorithm>
#include <array>
#include <charconv>

namespace kiv {
namespace {

using Forms = std::array<const char*, 3>;  // one, few, many

// Words that others may follow carry their own trailing space, so Group joins them by plain
// concatenation. The currency names and the zero word have none; SpellDigits adds the space after
// zero.
struct Vocabulary {
    std::array<const char*, 10> units;     // masculine, 0 empty
    std::array<const char*, 10> tens;      // 0 and 1 empty
    std::array<const char*, 10> hundreds;  // 0 empty
    std::array<const char*, 10> teens;     // 10..19
    std::array<Forms, 4> groups;           // thousands, millions, billions, trillions
    const char* zero;
    const char* minus;
    Forms roubles, dollars, kopecks, cents;
    const char *rubShort, *dolShort, *kopShort, *centShort;
    bool russian;
};

const Vocabulary kRussian = {
    {"", "один ", "два ", "три ", "четыре ", "пять ", "шесть ", "семь ", "восемь ", "девять "},
    {"", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ", "семьдесят ", "восемьдесят ",
     "девяносто "},
    {"", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "},
    {"десять ", "одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ", "пятнадцать ", "шестнадцать ",
     "семнадцать ", "восемнадцать ", "девятнадцать "},
    {{{"тысяча ", "тысячи ", "тысяч "},
      {"миллион ", "миллиона ", "миллионов "},
      {"миллиард ", "миллиарда ", "миллиардов "},
      {"триллион ", "триллиона ", "триллионов "}}},
    "ноль",
    "минус ",
    {"рубль", "рубля", "рублей"},
    {"доллар", "доллара", "долларов"},
    {"копейка", "копейки", "копеек"},
    {"цент", "цента", "центов"},
    "руб.",
    "дол.",
    "коп.",
    "ц.",
    true,
};

// The tens have no trailing space, unlike the Russian ones: Group puts a hyphen or a space after
// them, as in "twenty-one " and "twenty ".
const Vocabulary kEnglish = {
    {"", "one ", "two ", "three ", "four ", "five ", "six ", "seven ", "eight ", "nine "},
    {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"},
    {"", "one hundred ", "two hundred ", "three hundred ", "four hundred ", "five hundred ", "six hundred ",
     "seven hundred ", "eight hundred ", "nine hundred "},
    {"ten ", "eleven ", "twelve ", "thirteen ", "fourteen ", "fifteen ", "sixteen ", "seventeen ", "eighteen ",
     "nineteen "},
    {{{"thousand ", "thousand ", "thousand "},
      {"million ", "million ", "million "},
      {"billion ", "billion ", "billion "},
      {"trillion ", "trillion ", "trillion "}}},
    "zero",
    "minus ",
    {"ruble", "rubles", "rubles"},
    {"dollar", "dollars", "dollars"},
    {"kopeck", "kopecks", "kopecks"},
    {"cent", "cents", "cents"},
    "rub.",
    "dol.",
    "kop.",
    "c.",
    false,
};

constexpr Forms kNoUnits = {"", "", ""};
constexpr Forms kWhole = {"целая", "целых", "целых"};
// Appended to a stem from kDenominators: one tenth is "десят" + "ая", five tenths are "десят" +
// "ых".
constexpr Forms kFractionEnding = {"ая", "ых", "ых"};
constexpr std::array<const char*, 9> kDenominators = {
    "",         "десят",          "сот",         "тысячн", "десятитысячн", "стотысячн",
    "миллионн", "десятимиллионн", "стомиллионн",  // eight digits: hundred-millionths
};

// What Group and SpellDigits read besides their arguments. The units are the three forms of the
// name that closes the number; they are replaced between the whole part and the fraction of one
// amount.
struct SpellState {
    std::string templateText;
    TCurrencySpellFormat format = csfDefault;
    TGender gender = gdMale;
    Forms units = kNoUnits;
};
// One copy for each thread, so a template or format set on one thread does not affect another.
thread_local SpellState state;

// In these formats Group leaves out the number words and the names of thousands and above, so
// 1234.50 roubles in csfNumberFull gives "рубля 50 копеек".
bool NoWords() { return state.format == csfNumberFull || state.format == csfNumberShort; }
bool Bracketed() { return state.format == csfTextNumberFull || state.format == csfTextNumberShort; }
bool ShortUnits() { return state.format == csfTextNumberShort || state.format == csfNumberShort; }

// 0 one, 1 few, 2 many, by the last two digits.
int PluralForm(std::string_view digits) {
    // The teens are tested before the last digit, since they take the third form whatever they end
    // in: "12" gives 2, while "22" gives 1 and "21" gives 0.
    if (digits.empty()) return 2;
    const char last = digits.back();
    if (digits.size() >= 2 && digits[digits.size() - 2] == '1') return 2;
    if (last == '1') return 0;
    if (last >= '2' && last <= '4') return 1;
    return 2;
}

std::string Trimmed(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Goes through QString because a Cyrillic letter takes two bytes in UTF-8 and cannot be raised
// byte by byte. A text that starts with a bracket or a space comes back unchanged.
std::string UpperFirst(const std::string& s) {
    QString q = QString::fromStdString(s);
    if (!q.isEmpty()) q[0] = q[0].toUpper();
    return q.toStdString();
}

// Only 1 and 2 change with gender in Russian. Thousands are feminine whatever is being counted, so
// 2000 roubles gives "две тысячи"; the last group follows state.gender, and higher groups stay
// masculine.
const char* UnitWord(const Vocabulary& v, int digit, int position) {
    if (v.russian && (digit == 1 || digit == 2)) {
        const bool female = position == 2 || (position == 1 && state.gender == gdFemale);
        if (female) return digit == 1 ? "одна " : "две ";
        if (position == 1 && state.gender == gdAvg && digit == 1) return "одно ";
    }
    return v.units[static_cast<size_t>(digit)];
}

// One group of three digits at its position (1 units, 2 thousands ... 5 trillions).
std::string Group(const Vocabulary& v, std::string_view g, int position, TBracket bracket) {
    // The group must hold exactly three digits, which the padding in SpellDigits ensures.
    const int h = g[0] - '0', t = g[1] - '0', u = g[2] - '0';
    std::string words;
    if (!NoWords()) {
        words += v.hundreds[static_cast<size_t>(h)];
        if (t == 1) {
            words += v.teens[static_cast<size_t>(u)];
        } else {
            if (t >= 2) {
                words += v.tens[static_cast<size_t>(t)];
                if (!v.russian) words += u != 0 ? "-" : " ";
            }
            if (u != 0) words += UnitWord(v, u, position);
        }
    }
    std::string name;
    const int form = PluralForm(g);
    // The last group gets its unit name even when it is "000", so that 1000 still ends in
    // "рублей". A higher group of zeros gets no name: 1000005 has no thousands.
    if (position == 1) {
        name = state.units[static_cast<size_t>(form)];
    } else if (position <= 5 && g != "000" && !NoWords()) {
        name = v.groups[static_cast<size_t>(position - 2)][static_cast<size_t>(form)];
    }
    if (!Bracketed()) return words + name;
    // The frame encloses the number words and leaves the unit name outside: 5 gives " (пять)
    // рублей". With several groups the first opens the frame and the last closes it, so the names
    // of the higher groups fall inside.
    switch (bracket) {
        case brBegin: return "(" + Trimmed(words) + " " + name;
        case brEnd: return " " + Trimmed(words) + ") " + name;
        case brBoth: return " (" + Trimmed(words) + ") " + name;
        case brNone: break;
    }
    return words + name;  // a group between others stands unframed
}

// The digit string as an integer in words, or as digits for a fraction, with the unit names.
std::string SpellDigits(const Vocabulary& v, std::string digits, bool fraction) {
    const std::string many = state.units[2];
    if (digits == "0") return fraction ? "00 " + many : std::string(v.zero) + " " + many;
    // Pads on the left to whole groups: "12345" becomes "012345", spelled as "012" and "345".
    digits.insert(0, (3 - digits.size() % 3) % 3, '0');
    if (fraction) {
        // Drops the zero that padding put before two digits: "05" became "005" and is "05" again,
        // giving "05 копеек".
        digits.erase(0, 1);
        return digits + " " + state.units[static_cast<size_t>(PluralForm(digits))];
    }
    const size_t groups = digits.size() / 3;
    std::string out;
    for (size_t i = 0; i < groups; ++i) {
        const TBracket bracket = groups == 1 ? brBoth : i == 0 ? brBegin : i + 1 == groups ? brEnd : brNone;
        out += Group(v, std::string_view(digits).substr(i * 3, 3), static_cast<int>(groups - i), bracket);
    }
    // Only the unit name came out, so all the digits were zeros, as in "00"; the zero word is put
    // before it.
    if (out == many && !NoWords()) out = std::string(v.zero) + " " + many;
    return out;
}

std::string Fixed(double value, int decimals) {
    // The largest double has 309 digits before the point. With a sign, the point and the 8
    // decimals callers ask for at most, the text stays below 400 characters.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string text(buf, r.ptr);
    // A value that rounds to zero has no sign.
    if (text.front() == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
    return text;
}

Forms IntegerUnits(const Vocabulary& v, TCurrency c) {
    if (c == crNone) return kNoUnits;
    if (ShortUnits()) {
        const char* s = c == crRus ? v.rubShort : v.dolShort;
        // An abbreviation does not inflect, so it fills all three plural forms.
        return {s, s, s};
    }
    return c == crRus ? v.roubles : v.dollars;
}

Forms FractionUnits(const Vocabulary& v, TCurrency c) {
    if (c == crNone) return kNoUnits;
    if (ShortUnits()) {
        const char* s = c == crRus ? v.kopShort : v.centShort;
        return {s, s, s};
    }
    if (c == crRus) state.gender = gdFemale;
    return c == crRus ? v.kopecks : v.cents;
}

std::string ReplaceAllNoCase(const std::string& text, const char* what, const std::string& with) {
    return QString::fromStdString(text)
        .replace(QString::fromLatin1(what), QString::fromStdString(with), Qt::CaseInsensitive)
        .toStdString();
}

std::string Money(const Vocabulary& v, std::string_view S, TCurrency currency, bool withFraction, bool withUnits,
                  bool withInteger) {
    state.gender = gdMale;
    // When both parts are printed the units are shown even if not asked for, as they tell one
    // number from the other.
    const bool useUnits = withUnits || (withFraction && withInteger);
    const bool negative = !S.empty() && S.front() == '-';
    const std::string rest = Trimmed(negative ? S.substr(1) : S);
    // Text with anything but digits and points after the sign is not spelled; it is returned with
    // only its outer spaces removed, so "12,50" comes back as it is.
    if (rest.empty() || rest.find_first_not_of("0123456789.") != std::string::npos) return Trimmed(S);
    const size_t point = rest.find('.');
    const std::string intDigits = rest.substr(0, point);
    std::string fracDigits = point == std::string::npos ? "" : rest.substr(point + 1);
    // A single decimal stands for tenths: "12.5" means 50 kopecks, not 5.
    if (fracDigits.size() == 1) fracDigits += '0';
    if (fracDigits.empty()) fracDigits = "0";  // no point: no kopecks

    std::string result;
    if (!state.templateText.empty()) {
        // The template supplies its own wording, so no unit names are added, and the currency and
        // the With flags have no effect.
        state.units = kNoUnits;
        std::string words = SpellDigits(v, intDigits, false);
        if (!NoWords()) words = UpperFirst(words);
        result = ReplaceAllNoCase(state.templateText, "%sum", words);
        result = ReplaceAllNoCase(result, "%frac", fracDigits);
    } else {
        std::string integer, fraction;
        if (withInteger) {
            state.units = useUnits ? IntegerUnits(v, currency) : kNoUnits;
            integer = SpellDigits(v, intDigits, false);
            if (!NoWords() && !negative) integer = UpperFirst(integer);
        }
        if (withFraction) {
            // Must follow the spelling of the whole part: it overwrites the shared units, and
            // choosing kopecks may switch the gender to feminine, which would turn "один рубль"
            // into "одна рубль".
            state.units = useUnits ? FractionUnits(v, currency) : kNoUnits;
            fraction = SpellDigits(v, fracDigits, true);
        }
        if (currency == crNone) {
            // Without a currency the fraction is dropped, even when it was asked for.
            result = integer;
        } else {
            result = integer;
            if (withFraction) result += " " + fraction;
        }
    }
    if (negative) result = v.minus + result;
    state.gender = gdMale;
    return Trimmed(result);
}

// Gives the unit name alone, in full whatever the current format: 21.05 roubles gives "рубль", or
// "копеек" for the fraction. A minus sign does no harm, because PluralForm only compares the last
// two characters with digits.
std::string MoneyUnit(const Vocabulary& v, double value, TCurrency currency, bool fraction) {
    if (currency == crNone) return {};
    const std::string text = Fixed(value, 2);
    const size_t point = text.find('.');
    if (fraction)
        return (currency == crRus ? v.kopecks : v.cents)[static_cast<size_t>(PluralForm(text.substr(point + 1)))];
    return (currency == crRus ? v.roubles : v.dollars)[static_cast<size_t>(PluralForm(text.substr(0, point)))];
}

// Currency is always the rouble here. Without inWords the result is the bare unit name or, if
// units are not wanted either, empty; the format is stored in each case.
std::string SpelledOut(const Vocabulary& v, double value, TCurrencySpellFormat format, bool withFraction,
                       bool withUnits, bool withInteger, bool inWords) {
    state.format = format;
    if (inWords) return Money(v, Fixed(value, 2), crRus, withFraction, withUnits, withInteger);
    if (withUnits) return MoneyUnit(v, value, crRus, withFraction);
    return {};
}

}  // namespace

// Stays in force on this thread until it is replaced or NumberToSpelledString clears it.
void SetCurrentSpelledOutTemplate(std::string_view value) { state.templateText = std::string(value); }
std::string GetCurrentSpelledOutTemplate() { return state.templateText; }
TCurrencySpellFormat GetCurrentSpellFormat() { return state.format; }

std::string ValueSpelledOut(double Value, TCurrencySpellFormat SpellFormat, bool WithFraction, bool WithUnits,
                            bool WithInteger, bool InWords) {
    return SpelledOut(kRussian, Value, SpellFormat, WithFraction, WithUnits, WithInteger, InWords);
}

std::string ValueEngSpelledOut(double Value, TCurrencySpellFormat SpellFormat, bool WithFraction, bool WithUnits,
                               bool WithInteger, bool InWords) {
    return SpelledOut(kEnglish, Value, SpellFormat, WithFraction, WithUnits, WithInteger, InWords);
}

// Takes no format of its own: it uses the one left by the last ValueSpelledOut or
// ValueEngSpelledOut on this thread, or csfDefault.
std::string StrToMoney(std::string_view S, TCurrency Currency, bool WithFraction, bool WithUnits, bool WithInteger) {
    return Money(kRussian, S, Currency, WithFraction, WithUnits, WithInteger);
}

std::string StrToEngMoney(std::string_view S, TCurrency Currency, bool WithFraction, bool WithUnits, bool WithInteger) {
    return Money(kEnglish, S, Currency, WithFraction, WithUnits, WithInteger);
}

std::string GetMoneyUnit(double Value, TCurrency Currency, bool Fraction) {
    return MoneyUnit(kRussian, Value, Currency, Fraction);
}

std::string GetEngMoneyUnit(double Value, TCurrency Currency, bool Fraction) {
    return MoneyUnit(kEnglish, Value, Currency, Fraction);
}

// Spells a number in Russian with its decimal fraction: 2.05 with two digits gives "две целых пять
// сотых". Trailing zeros are dropped first, so 2.50 is read as five tenths. Unless it returns
// early, it clears the thread's template and resets its format.
std::string NumberToSpelledString(double Value, int Digits, TSpellNumberKind Kind, bool WithWholeWord) {
    Digits = std::clamp(Digits, 0, 8);
    std::string text = Fixed(Value, Digits);
    const bool negative = !text.empty() && text.front() == '-';
    const std::string unsignedText = negative ? text.substr(1) : text;
    const size_t point = unsignedText.find('.');
    const std::string intDigits = unsignedText.substr(0, point);
    std::string fracDigits = point == std::string::npos ? "" : unsignedText.substr(point + 1);
    while (!fracDigits.empty() && fracDigits.back() == '0') fracDigits.pop_back();
    // With no fraction left, a full spelling falls back to the whole number; snkFrac is kept and
    // yields an empty string.
    if (fracDigits.empty() && Kind != snkFrac) Kind = snkInt;
    // Thirteen digits fill five groups, up to trillions, the last name Group knows. Longer numbers
    // are returned as digits, before the shared state is touched.
    if (intDigits.size() >= 14) return text;

    state.templateText.clear();
    state.format = csfDefault;
    state.units = kNoUnits;
    // Both "целая" and the denominators are feminine, hence "одна целая" and "две десятых".
    state.gender = gdFemale;
    const std::string integer = SpellDigits(kRussian, intDigits, false);
    const std::string fractionPart = fracDigits.empty()
                                         ? std::string()
                                         : SpellDigits(kRussian, fracDigits, false) + kDenominators[fracDigits.size()] +
                                               kFractionEnding[static_cast<size_t>(PluralForm(fracDigits))];
    const std::string whole = integer + kWhole[static_cast<size_t>(PluralForm(intDigits))];
    std::string out;
    switch (Kind) {
        case snkFull: out = whole + " " + fractionPart; break;
        case snkInt:
            if (WithWholeWord) {
                out = whole;
            } else {
                // With no feminine noun after it the number is spelled again as masculine: 1 gives
                // "один", not "одна".
                state.gender = gdMale;
                out = SpellDigits(kRussian, intDigits, false);
            }
            break;
        case snkFrac: out = fractionPart; break;
    }
    // The sign has no word of the speller's own: it is said before the number.
    if (negative && Kind != snkFrac) out = kRussian.minus + out;
    state.gender = gdMale;
    return TrimRight(out);
}

}  // namespace kiv
