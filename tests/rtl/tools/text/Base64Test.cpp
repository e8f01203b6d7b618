/*
 * Checks the Base64 text layout, the lenient decoder, the round trip of raw bytes and the labels
 * for small numbers. The text functions work through single-byte 1251 characters, while the Bytes
 * pair takes data as it is.
 */
#include "rtl/tools/text/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace kiv {
namespace {

TEST(Base64, EncodeLayout) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"Man", "TWFu\r\n"},
        {"Ma", "TWE=\r\n"},
        {"M", "TQ==\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeBase64(c.text), c.expected) << c.text;
}

TEST(Base64, FullLinesEndWithCrLfAndTheTextWithAnother) {
    const std::string line57 = EncodeBase64(std::string(57, 'a'));
    // 57 bytes are 19 groups of three, so 19 x 4 = 76 characters, followed by one line end for the
    // full line and one for the text.
    ASSERT_EQ(line57.size(), 76u + 4u);
    EXPECT_EQ(line57.substr(0, 4), "YWFh");
    EXPECT_EQ(line57.substr(76), "\r\n\r\n");
    EXPECT_EQ(line57.find('\r'), 76u);

    const std::string two = EncodeBase64(std::string(58, 'a'));  // one full line and "YQ=="
    EXPECT_EQ(two.substr(76), "\r\nYQ==\r\n");
}

TEST(Base64, CharactersAboveByteKeepTheirLowBits) {
    // U+0141 has the low byte 0x41, "A".
    EXPECT_EQ(EncodeBase64("\xC5\x81"), EncodeBase64("A"));
}

TEST(Base64, DecodeSkipsWhatIsOutsideTheAlphabet) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Padding is optional. A lone "T" carries six bits, too few for a byte, so nothing comes out.
    const Case cases[] = {
        {"TWFu", "Man"},   {"TW\r\nF u", "Man"},
        {"TQ", "M"},       {"TQ==", "M"},
        {"TWE=", "Ma"},    {"", ""},
        {"===", ""},       {"T", ""},
        {"Ж TWFu", "Man"}, {"wOHi", "\xD0\x90\xD0\xB1\xD0\xB2"},  // the 1251 bytes C0 E1 E2: Абв
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeBase64(c.text), c.expected) << c.text;
}

TEST(Base64, RandomByteStringsRoundTrip) {
    std::mt19937 rng(48);
    // The lengths cover every remainder of division by three and both sides of the 57-byte line;
    // 114 is exactly two lines.
    for (size_t len : {0, 1, 2, 3, 56, 57, 58, 114, 1000}) {
        std::vector<uint8_t> bytes(len);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        EXPECT_EQ(DecodeBase64Bytes(EncodeBase64Bytes(bytes)), bytes) << len;
    }
}

TEST(Base64, RussianBaseLabels) {
    struct Case {
        int n;
        std::string expected;
    };
    // 10 to 37 are capitals and 38 to 65 small letters, 28 of each; numbers outside 0 to 65 come
    // back in decimal.
    const Case cases[] = {{0, "0"}, {9, "9"}, {10, "А"}, {37, "Я"}, {38, "а"}, {65, "я"}, {66, "66"}, {-1, "-1"}};
    for (const Case& c : cases) EXPECT_EQ(TryNumberToRussianBase(c.n), c.expected) << c.n;
}

}  // namespace
}  // namespace kiv
