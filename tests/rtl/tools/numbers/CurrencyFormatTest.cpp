#include "rtl/tools/numbers/CurrencyFormat.h"

#include <gtest/gtest.h>

#include <thread>

namespace kiv {
namespace {

// Each test starts from the state a new thread has.
class CurrencyFormat : public ::testing::Test {
protected:
    void SetUp() override {
        ValueSpelledOut(0, csfDefault, false, false, false, false);
        SetCurrentSpelledOutTemplate("");
    }
};

std::string Money(TCurrencySpellFormat format, const char* amount, bool fraction = true, bool units = true,
                  bool integer = true) {
    ValueSpelledOut(0, format, false, false, false, false);  // records the format only
    return StrToMoney(amount, crRus, fraction, units, integer);
}

TEST_F(CurrencyFormat, AmountsOfThePaymentDocuments) {
    struct Case {
        TCurrencySpellFormat format;
        const char* amount;
        bool fraction, units, integer;
        const char* expected;
    };
    const Case cases[] = {
        {csfDefault, "1234.50", true, true, true, "Одна тысяча двести тридцать четыре рубля 50 копеек"},
        {csfNumberShort, "1234.50", true, true, true, "руб. 50 коп."},
        {csfNumberFull, "1234.50", true, true, true, "рубля 50 копеек"},
        {csfDefault, "21.01", true, true, true, "Двадцать один рубль 01 копейка"},
        {csfDefault, "-5.00", false, true, true, "минус пять рублей"},
        {csfDefault, "0.50", true, true, false, "50 копеек"},
        {csfDefault, "0.00", false, true, true, "Ноль рублей"},
        {csfDefault, "3.5", true, true, true, "Три рубля 50 копеек"},
        {csfDefault, "12.34", true, false, false, "34"},  // neither units nor integer
        {csfDefault, "12,50", true, true, true, "12,50"},
        {csfDefault, "  12a ", true, true, true, "12a"},
        {csfDefault, "", true, true, true, ""},
        {csfNumberFull, "0.00", false, true, true, "ноль рублей"},  // the digit string "0" always has its word
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money(c.format, c.amount, c.fraction, c.units, c.integer), c.expected) << c.amount;
}

TEST_F(CurrencyFormat, GroupBoundariesInRoubles) {
    struct Case {
        const char* amount;
        const char* expected;
    };
    const Case cases[] = {
        {"1", "Один рубль"},
        {"2", "Два рубля"},
        {"5", "Пять рублей"},
        {"11", "Одиннадцать рублей"},
        {"111", "Сто одиннадцать рублей"},
        {"1000", "Одна тысяча рублей"},
        {"1001", "Одна тысяча один рубль"},
        {"2000", "Две тысячи рублей"},
        {"5000", "Пять тысяч рублей"},
        {"11000", "Одиннадцать тысяч рублей"},
        {"21000", "Двадцать одна тысяча рублей"},
        {"999999", "Девятьсот девяносто девять тысяч девятьсот девяносто девять рублей"},
        {"1000000", "Один миллион рублей"},
        {"1000001", "Один миллион один рубль"},
        {"2000000", "Два миллиона рублей"},
        {"5000000", "Пять миллионов рублей"},
        {"1000000000", "Один миллиард рублей"},
        {"2000000000", "Два миллиарда рублей"},
        {"1000000000000", "Один триллион рублей"},
        {"2000000000000", "Два триллиона рублей"},
        {"2002002002002", "Два триллиона два миллиарда два миллиона две тысячи два рубля"},
        {"1000000000000000", "Один рублей"},  // nothing is named above the trillions
    };
    for (const Case& c : cases) EXPECT_EQ(Money(csfDefault, c.amount, false, true, true), c.expected) << c.amount;
}

TEST_F(CurrencyFormat, EnglishAmounts) {
    struct Case {
        const char* amount;
        TCurrency currency;
        bool fraction;
        const char* expected;
    };
    const Case cases[] = {
        {"11.00", crUs, false, "Eleven dollars"},
        {"1", crUs, false, "One dollar"},
        {"2", crUs, false, "Two dollars"},
        {"20", crUs, false, "Twenty dollars"},
        {"21", crUs, false, "Twenty-one dollar"},  // the one Russian plural rule for every unit
        {"115", crUs, false, "One hundred fifteen dollars"},
        {"1000", crUs, false, "One thousand dollars"},
        {"2000001", crUs, false, "Two million one dollar"},
        {"2000000000000", crUs, false, "Two trillion dollars"},
        {"0.01", crUs, true, "Zero dollars 01 cent"},
        {"3.25", crRus, true, "Three rubles 25 kopecks"},
        {"1.01", crRus, true, "One ruble 01 kopeck"},
    };
    for (const Case& c : cases) {
        ValueEngSpelledOut(0, csfDefault, false, false, false, false);
        EXPECT_EQ(StrToEngMoney(c.amount, c.currency, c.fraction, true, true), c.expected) << c.amount;
    }
    ValueEngSpelledOut(0, csfNumberShort, false, false, false, false);
    EXPECT_EQ(StrToEngMoney("7.10", crUs, true, true, true), "dol. 10 c.");
    EXPECT_EQ(ValueEngSpelledOut(42.5, csfDefault, true, true, true, true), "Forty-two rubles 50 kopecks");
}

TEST_F(CurrencyFormat, BracketedForms) {
    struct Case {
        TCurrencySpellFormat format;
        const char* amount;
        const char* expected;
    };
    const Case cases[] = {
        {csfTextNumberFull, "1234.50", "(одна тысяча  двести тридцать четыре) рубля 50 копеек"},
        {csfTextNumberShort, "1234.50", "(одна тысяча  двести тридцать четыре) руб. 50 коп."},
        {csfTextNumberFull, "5.00", "(пять) рублей 00 копеек"},
        {csfTextNumberFull, "1002003.00", "(один миллион две тысячи  три) рубля 00 копеек"},
    };
    for (const Case& c : cases) EXPECT_EQ(Money(c.format, c.amount), c.expected) << c.amount;
}

TEST_F(CurrencyFormat, TemplatesAndTheCrNoneCurrency) {
    SetCurrentSpelledOutTemplate("%SUM руб. %Frac коп. (%sum)");
    EXPECT_EQ(ValueSpelledOut(5.5, csfDefault, true, true, true, true), "Пять  руб. 50 коп. (Пять )");
    EXPECT_EQ(GetCurrentSpelledOutTemplate(), "%SUM руб. %Frac коп. (%sum)");
    SetCurrentSpelledOutTemplate("");
    EXPECT_EQ(StrToMoney("12.30", crNone, true, false, true), "Двенадцать");
    EXPECT_EQ(ValueSpelledOut(2, csfDefault, false, true, true, false), "рубля");
    EXPECT_EQ(ValueSpelledOut(2.01, csfDefault, true, true, true, false), "копейка");
    EXPECT_EQ(ValueSpelledOut(2.01, csfDefault, true, false, true, false), "");
    EXPECT_EQ(GetMoneyUnit(11, crUs, false), "долларов");
    EXPECT_EQ(GetMoneyUnit(0.22, crUs, true), "цента");
    EXPECT_EQ(GetMoneyUnit(5, crNone, false), "");
    EXPECT_EQ(GetEngMoneyUnit(1, crRus, false), "ruble");
}

TEST_F(CurrencyFormat, NumbersInWords) {
    struct Case {
        double value;
        int digits;
        TSpellNumberKind kind;
        bool whole;
        const char* expected;
    };
    const Case cases[] = {
        {1.5, 1, snkFull, false, "одна целая пять десятых"},
        {2000000.25, 2, snkFull, false, "два миллиона целых двадцать пять сотых"},
        {7, 0, snkInt, false, "семь"},
        {0.5, 1, snkFull, false, "ноль целых пять десятых"},
        {1.05, 2, snkFull, false, "одна целая пять сотых"},
        {2.21, 2, snkFull, false, "две целых двадцать одна сотая"},
        {3.1234, 4, snkFull, false, "три целых одна тысяча двести тридцать четыре десятитысячных"},
        {0.12345678, 8, snkFrac, false,
         "двенадцать миллионов триста сорок пять тысяч шестьсот семьдесят восемь "
         "стомиллионных"},
        {0.1234567, 7, snkFrac, false,
         "один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь "
         "десятимиллионных"},
        {5.0, 3, snkFull, false, "пять"},  // no fraction digits: the integer kind
        {5.0, 3, snkFrac, false, ""},
        {2001, 0, snkInt, true, "две тысячи одна целая"},
        {22, 0, snkInt, true, "двадцать две целых"},
        {1000000, 0, snkInt, true, "один миллион целых"},
        {1, 0, snkInt, false, "один"},
        {2.5, 9, snkFull, false, "две целых пять десятых"},  // at most 8 digits
        {-1.5, 1, snkFull, false, "минус одна целая пять десятых"},
        {12345678901234.0, 0, snkInt, false, "12345678901234"},  // 14 digits stay digits
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberToSpelledString(c.value, c.digits, c.kind, c.whole), c.expected) << c.value;
}

TEST_F(CurrencyFormat, WordsFromZeroToNineteenAndTheTensAndHundreds) {
    const char* const small[] = {"ноль",       "один",        "два",        "три",          "четыре",
                                 "пять",       "шесть",       "семь",       "восемь",       "девять",
                                 "десять",     "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
                                 "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(NumberToSpelledString(i, 0, snkInt, false), small[i]) << i;
    const char* const tens[] = {"двадцать",   "тридцать",  "сорок",       "пятьдесят",
                                "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
    for (int i = 2; i <= 9; ++i) EXPECT_EQ(NumberToSpelledString(i * 10, 0, snkInt, false), tens[i - 2]) << i;
    const char* const hundreds[] = {"сто",      "двести",  "триста",    "четыреста", "пятьсот",
                                    "шестьсот", "семьсот", "восемьсот", "девятьсот"};
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(NumberToSpelledString(i * 100, 0, snkInt, false), hundreds[i - 1]) << i;
    EXPECT_EQ(NumberToSpelledString(999, 0, snkInt, false), "девятьсот девяносто девять");
}

TEST_F(CurrencyFormat, NumberToSpelledStringResetsTemplateAndFormat) {
    SetCurrentSpelledOutTemplate("%sum");
    ValueSpelledOut(1, csfNumberShort, false, false, false, false);
    NumberToSpelledString(1, 0, snkInt, false);
    EXPECT_EQ(GetCurrentSpelledOutTemplate(), "");
    EXPECT_EQ(GetCurrentSpellFormat(), csfDefault);
    // The gender is male again: money after a number says "один", not "одна".
    EXPECT_EQ(StrToMoney("1", crRus, false, true, true), "Один рубль");
}

TEST_F(CurrencyFormat, StateBelongsToTheThread) {
    SetCurrentSpelledOutTemplate("main %sum");
    std::string other;
    std::thread t([&] {
        other = GetCurrentSpelledOutTemplate() + "|" + StrToMoney("2", crRus, false, true, true);
        SetCurrentSpelledOutTemplate("thread");
    });
    t.join();
    EXPECT_EQ(other, "|Два рубля");
    EXPECT_EQ(GetCurrentSpelledOutTemplate(), "main %sum");
}

}  // namespace
}  // namespace kiv
