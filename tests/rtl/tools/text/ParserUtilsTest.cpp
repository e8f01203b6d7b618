/*
 * Checks two scanners that move a pointer over UTF-8 text while its characters are, or are not, in
 * a set of code points up to U+00FF.
 */
#include "rtl/tools/text/ParserUtils.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(ParserUtils, SkipWhileAndUntil) {
    const TSysCharSet blanks(" \t");
    const char* text = " \t abc def";
    EXPECT_EQ(SkipWhile(text, blanks), text + 3);
    EXPECT_EQ(SkipUntil(text + 3, blanks), text + 6);
    EXPECT_EQ(SkipWhile(text + 3, blanks), text + 3) << "stays on a character outside the set";

    const char* all = "   ";
    EXPECT_EQ(SkipWhile(all, blanks), all + 3) << "stops at the terminating zero";
    EXPECT_EQ(SkipUntil("abc", blanks), std::string_view("abc").end());
}

TEST(ParserUtils, CharactersAboveFFAreNeverInTheSet) {
    TSysCharSet high;
    // Both bytes of Ж, D0 and 96, lie in this range, so a scanner comparing bytes would wrongly
    // match it.
    high.Include(0x80, 0xFF);  // U+0080..U+00FF
    const char* text =
        "\xD0\x96\xC3\xA9"
        "a";  // Ж (U+0416), é (U+00E9), a
    EXPECT_EQ(SkipWhile(text, high), text) << "Ж is not in the set, whatever its bytes";
    EXPECT_EQ(SkipUntil(text, high), text + 2) << "é is";
    // é takes two bytes, so the pointer moves from 2 to 4 and stops at "a".
    EXPECT_EQ(SkipWhile(text + 2, high), text + 4);
    EXPECT_TRUE(high.Contains(U'é'));
    EXPECT_FALSE(high.Contains(U'Ж'));
    EXPECT_FALSE(TSysCharSet("a").Contains(U'b'));
}

}  // namespace
}  // namespace kiv
