/*
 * Tests TIniParser alone, the step that splits ini bytes into section headers and other lines and
 * decodes them. The constructor reads the first item, and ParseString moves to the next until
 * ikEnd, so errors can come from either place.
 */
#include "rtl/tools/settings/Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kiv;

namespace {

// Every item of a text as "<kind>:<line>:<token>".
std::vector<std::string> Items(const std::string& bytes) {
    std::vector<std::string> items;
    // Tests the item before advancing, because construction has already read one; an empty text
    // therefore gives no items.
    for (TIniParser p(bytes, "f.ini"); p.Item() != TIniParser::ikEnd; p.ParseString())
        items.push_back(std::to_string(p.Item()) + ":" + std::to_string(p.Line()) + ":" + p.TokenString());
    return items;
}

// Blank lines give no item but still count in the line numbers. Comments come through as ordinary
// lines of kind 2. The explicit length in the last row keeps the text from ending at its zero
// byte.
TEST(ParserTest, ItemsLinesAndTokens) {
    const struct {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {" \t\r\n\n", {}},
        {"[a]", {"1:1:a"}},
        {"\n\n  [ my-type_2 ]  key = v  \r\n", {"1:3:my-type_2", "2:3:key = v"}},
        {"# c\n[-x]\nk\x01\n", {"2:1:# c", "1:2:-x", "2:3:k"}},
        {std::string("line\0 rest\n", 11), {"2:1:" + std::string("line\0 rest", 10)}},
    };
    for (const auto& c : cases) EXPECT_EQ(Items(c.text), c.items) << c.text;
}

TEST(ParserTest, TextIsUtf8WhenValidElse1251) {
    EXPECT_EQ(Items("[s]\nk = \xD0\xAF\n"), (std::vector<std::string>{"1:1:s", "2:2:k = Я"}));
    // DF FF is not valid UTF-8, so the text is read as 1251.
    EXPECT_EQ(Items("[s]\nk = \xDF\xFF\n"), (std::vector<std::string>{"1:1:s", "2:2:k = Яя"}));
}

TEST(ParserTest, TheLineLimitCountsTheBytesAsRead) {
    // 2,000 Cyrillic letters in 1251 are 2,000 bytes, though twice that once decoded.
    std::string cyr(2000, '\xDF');
    EXPECT_EQ(Items("[s]\nk = " + cyr + "\n").size(), 2u);
    std::string first = "[s]\n";
    std::string longLine = "k = " + std::string(kIniLineLimit, 'v') + "\n";
    try {
        TIniParser p(first + longLine, "f.ini");
        EXPECT_EQ(p.Item(), TIniParser::ikSection);  // the line before it is read
        p.ParseString();
        ADD_FAILURE() << "no error";
    } catch (const EParseError& e) {
        EXPECT_EQ(e.Message(), "Line too long");
    }
}

TEST(ParserTest, HeaderErrorsNameTheFile) {
    try {
        // The first item is already bad, so the constructor itself throws.
        TIniParser p("[bad", "dir/f.ini");
        ADD_FAILURE() << "no error";
    } catch (const EParseError& e) {
        EXPECT_EQ(e.Message(), "Ошибка в файле dir/f.ini:\r\nНеправильный заголовок секции");
    }
}

}  // namespace
