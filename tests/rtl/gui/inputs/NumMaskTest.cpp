#include "rtl/gui/inputs/NumMask.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace kiv {
namespace {

TEST(NumMask, MasksSetDecimalsLengthAndSign) {
    struct Case {
        const char* mask;
        int32_t decimals, maxLength;
        bool isUnsigned;
    } cases[] = {
        {"$0", 0, 0, true},
        {"$-0", 0, 0, false},
        {"$-10.0", 0, 10, false},
        {"$2", 2, 0, true},
        {"$12.3", 3, 12, true},
        {"$", kFreeDecimals, kFreeMaxLength, true},
        {"$-", kFreeDecimals, kFreeMaxLength, false},
        {"$8.", kFreeDecimals, kFreeMaxLength, true},
        {"$--1", kFreeDecimals, kFreeMaxLength, false},  // "-1" is read as negative decimals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        TNumMaskSettings s{5, 99, true};
        EXPECT_TRUE(IsNumericMask(c.mask));
        ParseNumMask(c.mask, s);
        EXPECT_EQ(s.Decimals, c.decimals);
        EXPECT_EQ(s.MaxLength, c.maxLength);
        EXPECT_EQ(s.Unsigned, c.isUnsigned);
    }
    EXPECT_FALSE(IsNumericMask(""));
    EXPECT_FALSE(IsNumericMask("!999;1;_"));
}

TEST(NumMask, BadDigitsRaiseAfterTheReadParts) {
    TNumMaskSettings s{5, 99, true};
    EXPECT_THROW(ParseNumMask("$-x.2", s), EConvertError);
    EXPECT_FALSE(s.Unsigned);  // the sign was read before the fault
    EXPECT_EQ(s.Decimals, 5);
    TNumMaskSettings t{5, 99, true};
    EXPECT_THROW(ParseNumMask("$7.z", t), EConvertError);
    EXPECT_EQ(t.MaxLength, 7);
}

TEST(NumMask, TypedCharactersAreFilteredToTheMasksShape) {
    using A = TNumKeyAction;
    struct Case {
        const char* what;
        char16_t key;
        const char* text;
        int32_t selStart, selLength, decimals;
        bool isUnsigned;
        A action;
        char16_t passed;
    } cases[] = {
        {"digit into empty", u'7', "", 0, 0, 2, true, A::Pass, u'7'},
        {"third decimal refused", u'5', "12.34", 5, 0, 2, true, A::Drop, 0},
        {"digit before the separator", u'5', "12.34", 1, 0, 2, true, A::Pass, u'5'},
        {"digit replacing a decimal", u'5', "12.34", 4, 1, 2, true, A::Pass, u'5'},
        {"first decimal", u'5', "12.3", 4, 0, 2, true, A::Pass, u'5'},
        {"comma becomes the separator", u',', "12", 2, 0, 2, true, A::Pass, u'.'},
        {"second separator refused", u'.', "12.3", 4, 0, 2, true, A::Drop, 0},
        {"separator over the old one", u'.', "12.3", 1, 3, 2, true, A::Pass, u'.'},
        {"separator leaving too many decimals", u'.', "12345", 1, 0, 2, true, A::Drop, 0},
        {"separator in an integer", u'.', "12", 2, 0, 0, true, A::Drop, 0},
        {"comma in an integer", u',', "12", 2, 0, 0, true, A::Drop, 0},
        {"minus in an unsigned edit", u'-', "", 0, 0, 0, true, A::Drop, 0},
        {"minus at the start", u'-', "5", 0, 0, 0, false, A::Pass, u'-'},
        {"minus after the start", u'-', "5", 1, 0, 0, false, A::Drop, 0},
        {"second minus", u'-', "-5", 0, 0, 0, false, A::Drop, 0},
        {"second minus over one selected character", u'-', "-5", 0, 1, 0, false, A::Drop, 0},
        {"minus over a selected signed text", u'-', "-5", 0, 2, 0, false, A::Pass, u'-'},
        {"letter", u'a', "", 0, 0, 2, true, A::Drop, 0},
        {"space", u' ', "", 0, 0, 2, true, A::Drop, 0},
        {"Ctrl+A", 1, "12", 0, 0, 2, true, A::SelectAll, 1},
        {"Ctrl+C", 3, "12", 0, 0, 2, true, A::Pass, 3},
        {"Backspace", 8, "12", 2, 0, 2, true, A::Pass, 8},
        {"Enter", 13, "12", 2, 0, 2, true, A::Pass, 13},
        {"Ctrl+V", 22, "12", 2, 0, 2, true, A::Pass, 22},
        {"Ctrl+X", 24, "12", 2, 0, 2, true, A::Pass, 24},
        {"Ctrl+Z", 26, "12", 2, 0, 2, true, A::Pass, 26},
        {"Ctrl+B", 2, "12", 2, 0, 2, true, A::Drop, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TNumKeyResult r = FilterNumKey(QChar(c.key), {QString::fromLatin1(c.text), c.selStart, c.selLength},
                                             c.decimals, c.isUnsigned);
        EXPECT_EQ(r.Action, c.action);
        if (c.action != A::Drop) {
            EXPECT_EQ(r.Key, QChar(c.passed));
        }
    }
}

TEST(NumMask, ValuesRoundHalvesAwayFromZeroAndFormatShort) {
    struct Case {
        double in;
        int32_t decimals;
        const char* text;
    } cases[] = {
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {1.005, 2, "1.01"},
        {2.675, 2, "2.68"},
        {0.125, 2, "0.13"},
        {1234.5, 2, "1234.5"},
        {1.0 / 3, kFreeDecimals, "0.333333333333333"},
        {0, 2, "0"},
        {123456789012.25, 1, "123456789012.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatNumValue(RoundNumValue(c.in, c.decimals)), QString::fromLatin1(c.text));
    }
    EXPECT_DOUBLE_EQ(NumTextValue("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(NumTextValue("12,5"), 0);
    EXPECT_DOUBLE_EQ(NumTextValue(""), 0);
    EXPECT_DOUBLE_EQ(NumTextValue("-"), 0);
}

// The number format in force for one test: the default locale, put back after it.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

TEST(NumMask, TheSeparatorIsTheNumberFormatsOwn) {
    const DefaultLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_EQ(DecimalSeparator(), QLatin1Char(','));
    using A = TNumKeyAction;
    struct Case {
        const char* what;
        char16_t key;
        const char* text;
        int32_t selStart;
        A action;
        char16_t passed;
    } cases[] = {
        {"point becomes a comma", u'.', "2", 1, A::Pass, u','},
        {"comma stays", u',', "2", 1, A::Pass, u','},
        {"second separator refused", u'.', "2,5", 3, A::Drop, 0},
        {"third decimal refused", u'7', "2,55", 4, A::Drop, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TNumKeyResult r = FilterNumKey(QChar(c.key), {QString::fromLatin1(c.text), c.selStart, 0}, 2, true);
        EXPECT_EQ(r.Action, c.action);
        if (c.action != A::Drop) {
            EXPECT_EQ(r.Key, QChar(c.passed));
        }
    }
    EXPECT_DOUBLE_EQ(NumTextValue("2,5"), 2.5);
    EXPECT_DOUBLE_EQ(NumTextValue("2.5"), 0);
    EXPECT_EQ(FormatNumValue(RoundNumValue(1.005, 2)), "1,01");
    EXPECT_DOUBLE_EQ(PastedNumValue(" 1 234.5 "), 1234.5);
    EXPECT_DOUBLE_EQ(PastedNumValue("1234,5"), 1234.5);
}

TEST(NumMask, PastedTextBecomesANumber) {
    struct Case {
        const char* clip;
        double value;
    } cases[] = {
        {" 1 234.5 ", 1234.5},
        {"1234,5", 1234.5},
        {"-7", -7},
        {"12\xC2\xA0"
         "000",
         12000},
        {"abc", 0},
        {"1.2.3", 0},
        {"", 0},
        {"\t3.25\n", 3.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        EXPECT_DOUBLE_EQ(PastedNumValue(QString::fromUtf8(c.clip)), c.value);
    }
}

}  // namespace
}  // namespace kiv
