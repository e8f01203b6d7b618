#include "rtl/standins/FormatManager.h"

#include <gtest/gtest.h>

#include <QVariant>

#include "rtl/core/expr/ExprVariants.h"
#include "rtl/gui/inputs/NumMask.h"

namespace kiv {
namespace {

ComPtr<IFormat> Make(int32_t id, int32_t dataType = 4) {
    ComPtr<IFormat> format;
    CreateStandInFormatManager()->CreateFormat(id, format, 0, dataType);
    return format;
}
std::string Text(IFormat* format, const QVariant& value) {
    std::string text;
    format->FormatValue(value, text);
    return text;
}

// 15 March 2024 14:05:09
const double kMoment = 45366 + (14 * 3600 + 5 * 60 + 9) / 86400.0;

TEST(StandInFormats, DatesShowAndReadBack) {
    struct Case {
        int32_t id;
        const char* text;
        // A text reads back as the start of the period it names: "03.2024" gives 45352, which is 1
        // March, 14 days before 45366.
        double readBack;
    };
    const Case cases[] = {
        {401, "15.03.2024", 45366}, {402, "03.2024", 45352},
        {403, "2024", 45292},       {410, "15.03.2024 14:05:09", kMoment},
        {411, "I кв. 2024", 45292}, {412, "15.03.24", 45366},
        {452, "март 2024", 45352},
    };
    for (const Case& c : cases) {
        ComPtr<IFormat> format = Make(c.id);
        ASSERT_TRUE(format) << c.id;
        EXPECT_EQ(format->GetID(), c.id);
        EXPECT_EQ(format->GetDataType(), 4);
        EXPECT_TRUE(format.As<IDateFormat>()) << c.id;
        EXPECT_FALSE(format.As<INumberFormat>()) << c.id;
        EXPECT_EQ(Text(format.Get(), DateTimeVariant(kMoment)), c.text) << c.id;
        QVariant value;
        format->ParseValue(c.text, value);
        ASSERT_TRUE(VarIsDateTime(value)) << c.id;
        // A millionth of a day is about 0.09 seconds, so the time of day is checked to the second
        // despite rounding.
        EXPECT_NEAR(DateTimeOfVariant(value), c.readBack, 1e-6) << c.id;
        // The value still holds the date just read, so the null shows that a failed parse
        // overwrites it.
        format->ParseValue("31.02.2024x", value);
        EXPECT_TRUE(VarIsNull(value)) << c.id;
        EXPECT_FALSE(format->IsValidText("нет")) << c.id;
    }
    // 45566 is 1 October 2024, the first day of the fourth quarter.
    EXPECT_EQ(Text(Make(411).Get(), DateTimeVariant(45566)), "IV кв. 2024");
    EXPECT_EQ(Text(Make(401).Get(), QString("скоро")), "скоро");
    EXPECT_EQ(Text(Make(401).Get(), NullVariant()), "");
}

TEST(StandInFormats, ThousandsAreSeparatedByABlank) {
    ComPtr<IFormat> format = Make(500, 2);
    ComPtr<INumberFormat> number = format.As<INumberFormat>();
    ASSERT_TRUE(number);
    EXPECT_FALSE(format.As<IDateFormat>());
    // Two decimals at most, without trailing zeros. -0.001 rounds to zero and has to lose its sign
    // as well.
    const std::pair<double, const char*> cases[] = {
        {1234567.891, "1 234 567.89"}, {1000, "1 000"}, {999, "999"}, {-1234.5, "-1 234.5"}, {0, "0"}, {-0.001, "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Text(format.Get(), value), text) << value;
    number->SetKeepTailZero(true);
    number->SetScale(3);
    EXPECT_EQ(Text(format.Get(), 1000), "1 000.000");
    number->SetSeparateThousand(false);
    EXPECT_EQ(Text(format.Get(), 1000), "1000.000");
    QVariant value;
    format->ParseValue("1 234 567.5", value);
    EXPECT_EQ(value.toDouble(), 1234567.5);
    format->ParseValue("abc", value);
    EXPECT_FALSE(value.isValid());
}

TEST(StandInFormats, DefaultsFollowTheDataTypeAndMasks) {
    struct Case {
        int32_t dataType;
        QVariant value;
        const char* text;
        const char* mask;
    };
    // The integer default cuts 2.9 to 2 instead of rounding it to 3.
    const Case cases[] = {
        {1, 2.9, "2", "$-0"},
        {2, 2.5, "2.5", "$-2"},
        {4, DateTimeVariant(kMoment), "15.03.2024 14:05:09", "!99.99.9999\\ 99:99:99;1"},
        {7, true, "Да", ""},
        {3, QString("текст"), "текст", ""},
    };
    for (const Case& c : cases) {
        // An id of 0 and an unknown one both fall back to the default of the data type, and both
        // report id 0.
        for (int32_t id : {0, 999}) {
            ComPtr<IFormat> format = Make(id, c.dataType);
            EXPECT_EQ(format->GetID(), 0);
            EXPECT_EQ(Text(format.Get(), c.value), c.text) << c.dataType;
            std::string mask;
            format->GetEditMask(mask);
            EXPECT_EQ(mask, c.mask) << c.dataType;
        }
    }
    std::string mask;
    Make(401)->GetEditMask(mask);
    EXPECT_EQ(mask, "");
    // A float's mask takes as many decimals as the format shows, an integer's none.
    const struct {
        int32_t id, dataType, scale, decimals;  // scale -1: the format's own
    } numbers[] = {{0, 2, -1, 2}, {500, 2, 4, 4}, {500, 2, 0, 0}, {0, 1, -1, 0}};
    for (const auto& n : numbers) {
        ComPtr<IFormat> format = Make(n.id, n.dataType);
        if (n.scale >= 0) {
            ComPtr<INumberFormat> number = format.As<INumberFormat>();
            ASSERT_TRUE(number) << n.id;
            number->SetScale(n.scale);
        }
        format->GetEditMask(mask);
        TNumMaskSettings settings;
        // The mask is parsed again, so the test compares what an input would make of it: scale 4
        // on format 500 must give 4 decimals.
        ParseNumMask(QString::fromStdString(mask), settings);
        EXPECT_EQ(settings.Decimals, n.decimals) << n.id << " " << n.scale << " " << mask;
        EXPECT_FALSE(settings.Unsigned) << mask;
    }
    QVariant value;
    // Blanks around the word and its case do not matter.
    Make(0, 7)->ParseValue(" да ", value);
    EXPECT_EQ(value, QVariant(true));
    ComPtr<IFormat> none;
    CreateStandInFormatManager()->CreateFormatFromParams(none, {1, 2});
    EXPECT_FALSE(none);
}

}  // namespace
}  // namespace kiv
