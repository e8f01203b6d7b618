/*
 * Checks how numeric IDs held in doubles become text and are found in text, how a packed ID splits
 * into date, second and two smaller parts, and how generated field IDs are laid out. The locale
 * test changes state of the whole process and puts it back.
 */
#include "rtl/tools/text/ID.h"

#include <gtest/gtest.h>

#include <clocale>

#include "rtl/tools/errors/Bugs.h"

using namespace kiv;

namespace {

// Whole numbers below 1e15 have no decimals and fractions have two. 2.125 is exact in binary, so
// the tie goes to the even digit: 2.12.
TEST(IDTest, FormatID) {
    const struct {
        double id;
        const char* text;
    } cases[] = {
        {12345, "12345"},
        {1.5, "1.50"},
        {0, "0"},
        {-7, "-7"},
        {864000004300.0, "864000004300"},
        {123456789012345.0, "123456789012345"},
        {2.125, "2.12"},
        {1e15, "1.00000000000000e+15"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatID(c.id), c.text) << c.id;
}

// A tie goes to the even number, so 2.5 gives 2, while 2.75 gives 3.
TEST(IDTest, FormatWholeIDWritesEveryDigitAtAnySize) {
    const struct {
        double id;
        const char* text;
    } cases[] = {
        {0, "0"},
        {12345, "12345"},
        {-7, "-7"},
        {1e15, "1000000000000000"},
        {1000000000000017.0, "1000000000000017"},
        {9007199254740992.0, "9007199254740992"},
        {1e17, "100000000000000000"},
        {2.5, "2"},
        {2.75, "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatWholeID(c.id), c.text) << c.id;
}

TEST(IDTest, FormatIDIgnoresTheProcessLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the pointer.
    std::string saved = old ? old : "C";
    // If both names fail, the locale is unchanged, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(FormatID(1.5), "1.50");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// A minus counts when it stands right before the digits, and reading ends at the first other
// character: "12.5" gives 12.
TEST(IDTest, ParseIDTakesTheFirstRunOfDigits) {
    const struct {
        const char* text;
        double id;
    } cases[] = {
        {"word 12.5", 12}, {"a-7b", -7}, {"--5", -5}, {"42", 42}, {"id=1000000000123", 1000000000123.0}, {"x 0 9", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseID(c.text), c.id) << c.text;
    for (const char* text : {"letters", "-", ""}) {
        try {
            ParseID(text);
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Невозможно выделить числовую часть из введенного значения");
        }
    }
}

TEST(IDTest, UniformIDToStrSplitsTheParts) {
    // A day is 86400 x 100000 = 8640000000, so this is day 1, second 0, and 4300 splits into 43
    // and 00.
    EXPECT_EQ(UniformIDToStr(8640000000.0 + 4300), "02.01.2000:0; 43; 0");
    // day 0, second 3661, three-digit part 123, two-digit part 45
    EXPECT_EQ(UniformIDToStr(3661.0 * 100000 + 12345), "01.01.2000:3661; 123; 45");
    // Too large for the conversion: every piece is left out, the frame stays.
    EXPECT_EQ(UniformIDToStr(1e300), ":; ; ");
}

TEST(IDTest, GenerateUniqueFieldIDKeepsThePrefixInTheHighByte) {
    for (uint8_t prefix : {uint8_t{1}, uint8_t{0x7F}, uint8_t{0}}) {
        for (int i = 0; i < 1000; ++i) {
            uint32_t id = static_cast<uint32_t>(GenerateUniqueFieldID(prefix));
            ASSERT_EQ(id >> 24, prefix);
            // The low 24 bits stay below 0xFFFFFF, so that value is never expected.
            ASSERT_LT(id & 0xFFFFFF, 16777215u);
        }
    }
    EXPECT_NE(GenerateUniqueFieldID(1), GenerateUniqueFieldID(1));
}

}  // namespace
