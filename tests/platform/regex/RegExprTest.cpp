/*
 * Checks how TRegExpr captures, splits and reports failure, using patterns with known answers. A
 * subject that does not match gives false or an empty string, while a pattern that cannot be
 * compiled throws from the constructor.
 */
#include "platform/regex/RegExpr.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kiv::platform {
namespace {

TEST(RegExpr, CapturesAndSplitsAsTheLibraryDoes) {
    const TRegExpr path("path", R"(^.*?(([\w\-]+(\(.*?\))?\.?)+)$)");
    // The lazy prefix grows to "x = ", the first point from which an unbroken chain of names, dots
    // and bracketed arguments reaches the end.
    EXPECT_EQ(path.FirstGroup("x = Xml.createReader(s).ta", 1), "Xml.createReader(s).ta");
    EXPECT_EQ(path.FirstGroup("", 1), "");
    const TRegExpr separator("separator", R"([\s|=|;|(|&|!|\|])");
    // Blank, equals sign and blank are three separators in a row, so two empty pieces lie between
    // "a" and "b".
    EXPECT_EQ(separator.Split("a = b(c"), (std::vector<std::string>{"a", "", "", "b", "c"}));
    EXPECT_EQ(separator.Split("a;"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(separator.Split(""), (std::vector<std::string>{""}));
}

TEST(RegExpr, AMatchOfLengthZeroNeverCounts) {
    const TRegExpr optional("optional", "a*");
    std::vector<TRegExpr::TSpan> groups;
    EXPECT_FALSE(optional.Exec("bbb", 0, groups));
    // The empty matches before the two b's are passed over, and the search goes on to the real one
    // at offset 2.
    ASSERT_TRUE(optional.Exec("bba", 0, groups));
    EXPECT_EQ(groups[0].begin, 2u);
}

TEST(RegExpr, WordCharactersStayAscii) {
    const TRegExpr word("word", R"(\w+)");
    EXPECT_EQ(word.FirstGroup("привет abc", 0), "abc");
    // A subject that is not UTF-8 is refused, never read past.
    EXPECT_EQ(word.FirstGroup(std::string("\xff\xfe", 2), 0), "");
}

TEST(RegExpr, ABadPatternIsNamed) {
    try {
        TRegExpr bad("broken one", "(a");
        FAIL() << "compiled";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("broken one"), std::string::npos);
    }
}

TEST(RegExpr, ALimitReachedIsNoMatchReportedOncePerPattern) {
    std::vector<std::string> reports;
    const TRegExpr nested("nested", R"(^(a+)+$)", [&](const std::string& name) { reports.push_back(name); });
    // The final b rules out a match, but the nested repeats can divide 5000 letters in a huge
    // number of ways, so the search runs into its limit.
    const std::string subject = std::string(5000, 'a') + "b";
    std::vector<TRegExpr::TSpan> groups;
    EXPECT_FALSE(nested.Exec(subject, 0, groups));
    EXPECT_FALSE(nested.Exec(subject, 0, groups));
    EXPECT_EQ(nested.LimitHits(), 2);
    EXPECT_EQ(reports, (std::vector<std::string>{"nested"}));
    EXPECT_TRUE(nested.Exec("aaa", 0, groups));
}

}  // namespace
}  // namespace kiv::platform
