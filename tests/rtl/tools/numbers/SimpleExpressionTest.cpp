#include "rtl/tools/numbers/SimpleExpression.h"

#include <gtest/gtest.h>

#include <QString>
#include <clocale>
#include <cmath>
#include <string>

namespace kiv {
namespace {

TEST(SimpleExpression, AcceptedFormsAndTheirValues) {
    struct Case {
        const char16_t* text;
        double expected;
    };
    const Case cases[] = {
        {u"12", 12},   {u"1,5", 1.5},  {u"1.5", 1.5}, {u"-5*2", -10},   {u"+5", 5},        {u"12+3", 15},
        {u"7/2", 3.5}, {u"12abc", 12}, {u"1e5", 1},   {u"10-2,5", 7.5}, {u"-1.5-1", -2.5}, {u".5", 0.5},
    };
    for (const Case& c : cases) {
        double v = -999;
        EXPECT_TRUE(TryEvaluateNumeric(c.text, v)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_DOUBLE_EQ(v, c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(SimpleExpression, RejectedTexts) {
    const char16_t* const cases[] = {u"",      u"12 + 3", u"5*-2",    u"5-",   u"*5", u"12abc+3",
                                     u"1+2+3", u"1.2.3",  u"1,000.5", u"-",    u"+",  u"5/0",
                                     u"5+3 ",  u"5+x",    u"--5",     u"5++3", u"abc"};
    for (const char16_t* text : cases) {
        double v = 0;
        EXPECT_FALSE(TryEvaluateNumeric(text, v)) << QString::fromUtf16(text).toStdString();
    }
    double v = 0;
    EXPECT_FALSE(TryEvaluateNumeric(nullptr, v));
}

TEST(SimpleExpression, PointsWhateverTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    double v = 0;
    EXPECT_TRUE(TryEvaluateNumeric(u"1,25*2", v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace kiv
