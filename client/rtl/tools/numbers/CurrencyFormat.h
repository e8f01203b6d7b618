// Money amounts and decimal numbers in words, as payment documents need them: Russian (and for
// money also English) words with the right grammatical number and gender, optional short unit
// names, a bracketed form for use after the digits, and an optional free template.
//
// The template, the spell format, the gender and the unit names in use are state of the calling
// thread: the operations below set and read them in a fixed order, and two threads never see each
// other's settings.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

enum TCurrencySpellFormat {
    csfDefault,          // words, full unit names
    csfTextNumberFull,   // words in brackets, full unit names
    csfTextNumberShort,  // words in brackets, short unit names
    csfNumberFull,       // no words, full unit names (the caller writes the digits)
    csfNumberShort,      // no words, short unit names
};
enum TCurrency { crRus, crUs, crNone };
enum TGender { gdMale, gdAvg, gdFemale };
enum TBracket { brNone, brBegin, brEnd, brBoth };
enum TSpellNumberKind { snkFull, snkInt, snkFrac };

// "%sum" and "%frac" (any case) in the template stand for the amount in words and the fraction
// in digits; an empty template means none.
void SetCurrentSpelledOutTemplate(std::string_view value);
std::string GetCurrentSpelledOutTemplate();
TCurrencySpellFormat GetCurrentSpellFormat();

// Records the spell format; with InWords the amount (two decimals) through StrToMoney in roubles,
// else with WithUnits the unit name alone (GetMoneyUnit), else the empty text.
std::string ValueSpelledOut(double Value, TCurrencySpellFormat SpellFormat, bool WithFraction, bool WithUnits,
                            bool WithInteger, bool InWords);
std::string ValueEngSpelledOut(double Value, TCurrencySpellFormat SpellFormat, bool WithFraction, bool WithUnits,
                               bool WithInteger, bool InWords);

// The amount text S (digits and one "." after an optional leading "-") in words in the current
// spell format; any other text comes back trimmed.
std::string StrToMoney(std::string_view S, TCurrency Currency, bool WithFraction, bool WithUnits, bool WithInteger);
std::string StrToEngMoney(std::string_view S, TCurrency Currency, bool WithFraction, bool WithUnits, bool WithInteger);

// The full unit name that fits the value with two decimals: of the kopecks (cents) with
// Fraction, else of the roubles (dollars); empty for crNone.
std::string GetMoneyUnit(double Value, TCurrency Currency, bool Fraction);
std::string GetEngMoneyUnit(double Value, TCurrency Currency, bool Fraction);

// A decimal number with Digits decimals (0..8) in Russian words: "одна целая пять десятых".
// Clears the template and resets the spell format.
std::string NumberToSpelledString(double Value, int Digits, TSpellNumberKind Kind, bool WithWholeWord);

}  // namespace kiv
