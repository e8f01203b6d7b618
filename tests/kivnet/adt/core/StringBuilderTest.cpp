/*
 * Checks when the string builder asks for memory, and what it writes for numbers and error texts.
 * The fixture's host records the size of each request and the blocks still in use, so growth is
 * pinned to exact byte counts; a request is 16 bytes larger than the builder's own capacity. The
 * append calls return the builder, which lets the tests chain them.
 */
#include "kivnet/adt/core/StringBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/core/AdtString.h"

namespace {

class StringBuilderTest : public kivtest::HostHeapTest {};

TEST_F(StringBuilderTest, StartsEmptyOnAStaticZeroByte) {
    adt::StringBuilder b;
    EXPECT_STREQ(b.c_str(), "");
    // Compares addresses, not texts: an empty builder and an empty String point at different zero
    // bytes.
    EXPECT_NE(b.c_str(), adt::String().c_str());
    // Null, an empty text, a zero length and a negative length all add nothing and must not cause
    // a request.
    b.Append(static_cast<const char*>(nullptr)).Append("").AppendBuffer("x", 0).AppendBuffer("x", -1);
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_TRUE(host.requests.empty());
}

TEST_F(StringBuilderTest, GrowsOnceTo128ForAHundredSingleBytes) {
    adt::StringBuilder b;
    for (int i = 0; i < 100; ++i) b.AppendChar(static_cast<char>('a' + i % 26));
    EXPECT_EQ(host.requests, std::vector<int32_t>{128 + 16});
    EXPECT_EQ(b.Length(), 100u);
    // Of the 128 bytes, 100 hold text and one is kept for the closing zero, which leaves 27.
    EXPECT_EQ(b.FreeSpace(), 27);
    EXPECT_EQ(b.c_str()[100], 0);
}

TEST_F(StringBuilderTest, ABigFirstAppendTakesTwiceItsSizePlusTwo) {
    adt::StringBuilder b;
    const std::string text(200, 'z');
    b.AppendBuffer(text.data(), 200);
    // Twice 200 plus 2 is 402, and the extra 16 make a request of 418.
    EXPECT_EQ(host.requests, std::vector<int32_t>{402 + 16});
    EXPECT_EQ(b.c_str(), text);
    // The next growth reallocates and keeps the text.
    b.AppendBuffer(text.data(), 200).AppendBuffer(text.data(), 10);
    // The second 200 bytes still fit, since 400 and the closing zero need 401 of 402. The last 10
    // force the block to grow.
    EXPECT_EQ(b.Length(), 410u);
    EXPECT_EQ(std::string(b.c_str()), text + text + text.substr(0, 10));
    b.Clear();
    EXPECT_STREQ(b.c_str(), "");
    // Clear gives the block back to the host instead of keeping it for later appends.
    EXPECT_EQ(host.live.size(), 0u);
}

TEST_F(StringBuilderTest, AppendsChainAndFormatNumbers) {
    adt::StringBuilder b;
    // The values sit at the edges: 4000000000 would turn negative as a signed int, and the
    // smallest 64-bit number has no positive counterpart to negate it to.
    b.Append("n=")
        .AppendInt(-5)
        .AppendChar(' ')
        .AppendUnsigned(4000000000u)
        .AppendChar(' ')
        .AppendInt64(std::numeric_limits<long long>::min())
        .AppendChar(' ')
        .AppendUInt64(std::numeric_limits<unsigned long long>::max())
        .AppendChar(' ')
        .AppendLong(-7)
        .AppendChar(' ')
        .AppendUnsignedLong(8)
        .AppendChar(' ')
        .Append(adt::String("s"));
    EXPECT_STREQ(b.c_str(), "n=-5 4000000000 -9223372036854775808 18446744073709551615 -7 8 s");
}

TEST_F(StringBuilderTest, DoublesAreWrittenPositionallyOrAsPercentG) {
    struct Case {
        double value;
        const char* text;
    };
    // Large and tiny values switch to 17 significant digits with an exponent: 1e19 is still
    // written out, 1e25 is not. Infinity and zero lose their sign. The last value has no half to
    // print, because doubles from 2^52 upwards are whole numbers.
    const Case cases[] = {
        {0.5, "0.5"},
        {1.25, "1.25"},
        {123456.789, "123456.789"},
        {1e19, "10000000000000000000"},
        {1e25, "1.0000000000000001e+25"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e-30, "1.0000000000000001e-30"},
        {std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324"},
        {std::numeric_limits<double>::infinity(), "Inf"},
        {-std::numeric_limits<double>::infinity(), "Inf"},
        {std::nan(""), "NaN"},
        {0.0, "0"},
        {-0.0, "0"},
        {100.0, "100"},
        {-7.0, "-7"},
        {0.001, "0.001"},
        {1234.5, "1234.5"},
        {1.0 / 3, "0.333333333333333"},
        {4503599627370496.5, "4503599627370496"},
    };
    for (const Case& c : cases) {
        adt::StringBuilder b;
        b.AppendDouble(c.value);
        EXPECT_STREQ(b.c_str(), c.text) << c.text;
    }
}

TEST_F(StringBuilderTest, TheLastErrorTextIsInParenthesesWithoutTrailingDots) {
    adt::StringBuilder b;
    // Set before Append, which must therefore leave errno alone even though it asks for memory.
    // The message ends in a dot, which is dropped inside the parentheses.
    errno = ENOENT;
    b.Append("open").AppendLastErrorText();
    EXPECT_STREQ(b.c_str(), "open (Не удается найти указанный файл)");
    b.Clear();
    errno = 0x7FFF;  // no message
    b.AppendLastErrorText();
    EXPECT_STREQ(b.c_str(), " ()");
}

}  // namespace
