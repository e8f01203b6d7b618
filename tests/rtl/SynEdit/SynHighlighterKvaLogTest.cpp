/*
 * Checks the highlighter of a log format whose lines run date, time, thread group, then an info
 * group or a login or logout, then free text. What a piece of text becomes depends on what came
 * before it in the line, so the tests scan whole lines and compare kinds, texts or full rows of
 * offset, length, kind and attribute name. When an expected part does not match, the rest of the
 * line breaks up into message and blank tokens. Nothing of this carries over to the next line.
 */
#include "rtl/SynEdit/SynHighlighterKvaLog.h"

#include <gtest/gtest.h>

#include "../../support/HighlighterTokens.h"

namespace kiv {
namespace {

using enum TSynKvaLogSyn::TtkTokenKind;
using testing::LineTexts;
using testing::LineTokens;
using testing::TokenRow;
using Texts = std::vector<std::string>;

// Keeps only the kind of each token, in line order; offsets and texts are lost, so tests about
// where a token ends use LineTokens or LineTexts instead. The terminator is not among the tokens.
std::vector<int> Kinds(TSynKvaLogSyn& hl, const QString& line) {
    std::vector<int> kinds;
    for (const TokenRow& t : LineTokens(hl, line)) kinds.push_back(t.kind);
    return kinds;
}

TEST(KvaLog, SampleWithFourFractionalDigitsIsADateThenMessages) {
    TSynKvaLogSyn hl;
    const auto tokens = LineTokens(hl, hl.GetSampleSource());
    // Must stop the test when it fails, because the first four tokens are read by index next.
    ASSERT_GE(tokens.size(), 4u);
    EXPECT_EQ(tokens[0], (TokenRow{0, 10, tkDate, "Date"}));
    EXPECT_EQ(tokens[1], (TokenRow{10, 1, tkSpace, "-"}));
    // The time has to have three fractional digits. "0802" has four, so "11" is a message of
    // length 2 at offset 11 and ":42" follows at 13.
    EXPECT_EQ(tokens[2], (TokenRow{11, 2, tkMessage, "Message"}));
    EXPECT_EQ(tokens[3], (TokenRow{13, 3, tkMessage, "Message"}));
    // After the failed time nothing later is recognised either: "[992,2832]" would be a thread
    // group behind a valid time, yet here it is split into messages.
    for (size_t i = 2; i < tokens.size(); ++i)
        EXPECT_TRUE(tokens[i].kind == tkMessage || tokens[i].kind == tkSpace) << tokens[i];
    EXPECT_EQ(LineTexts(hl, hl.GetSampleSource()), (Texts{"2009/12/08",
                                                          " ",
                                                          "11",
                                                          ":42",
                                                          ":17",
                                                          ":0802",
                                                          " ",
                                                          "[992",
                                                          ",2832",
                                                          "]",
                                                          "  ",
                                                          "[f",
                                                          ":23694467125035",
                                                          ",",
                                                          " ",
                                                          "u",
                                                          ":30502979172304",
                                                          " ",
                                                          "d",
                                                          ":11",
                                                          "]",
                                                          " ",
                                                          "select",
                                                          " ",
                                                          "*",
                                                          " ",
                                                          "from",
                                                          " ",
                                                          "dual",
                                                          "}"}));
}

TEST(KvaLog, SampleTextExactly) {
    TSynKvaLogSyn hl;
    EXPECT_EQ(hl.GetSampleSource().toStdString(),
              "2009/12/08 11:42:17:0802 [992,2832]  [f:23694467125035, u:30502979172304 d:11] select * from dual}");
}

struct LogCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    const char* line;
    std::vector<int> kinds;
};

class KvaLogLines : public ::testing::TestWithParam<LogCase> {};

TEST_P(KvaLogLines, Kinds) {
    // A new highlighter for each row, so no row can depend on the one before it.
    TSynKvaLogSyn hl;
    EXPECT_EQ(Kinds(hl, GetParam().line), GetParam().kinds);
}

// The thread group is one token with its inner blank, as in "[4321, 987]", and an unclosed one
// runs to the end of the line. After "prepare" or "BATCH" the scanner still looks for a group or a
// login, but after an info group "login" is plain text. Login matches in any of the letter cases
// tried, only as a whole word, and swallows the rest of the line. A time needs a blank behind it:
// "11:42:17:080" at the very end gives the four messages "11", ":42", ":17" and ":080".
INSTANTIATE_TEST_SUITE_P(
    Table, KvaLogLines,
    ::testing::Values(
        // As the client's own system log writes a line.
        LogCase{"SystemLogLine",
                "2026/12/18 03:50:19:123 [4321, 987] INFO  connected",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkMessage, tkSpace, tkMessage}},
        LogCase{"InfoGroup",
                "2026/12/18 03:50:19:123 [4321, 987] [u:1 d:2] select 1",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkInfo, tkSpace, tkMessage, tkSpace, tkMessage}},
        LogCase{"DateNotAtTheStart", " 2009/12/08 x", {tkSpace, tkMessage, tkMessage, tkMessage, tkSpace, tkMessage}},
        LogCase{"PrepareThenGroup",
                "2009/12/08 11:42:17:080 [1,2] prepare [f:1] go",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkMessage, tkSpace, tkInfo, tkSpace, tkMessage}},
        LogCase{"BatchThenLogin",
                "2009/12/08 11:42:17:080 [1,2] BATCH login x",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkMessage, tkSpace, tkLogin}},
        LogCase{"LoginInCapitals",
                "2009/12/08 11:42:17:080 [1,2] LOGIN user from host",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkLogin}},
        LogCase{"Logout",
                "2009/12/08 11:42:17:080 [1,2] Logout",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkLogout}},
        LogCase{"LoginWordLonger",
                "2009/12/08 11:42:17:080 [1,2] logins",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkMessage}},
        LogCase{"LoginAfterInfoIsAMessage",
                "2009/12/08 11:42:17:080 [1,2] [x] login",
                {tkDate, tkSpace, tkTime, tkSpace, tkThread, tkSpace, tkInfo, tkSpace, tkMessage}},
        LogCase{"UnclosedGroup", "2009/12/08 11:42:17:080 [1,2 no end", {tkDate, tkSpace, tkTime, tkSpace, tkThread}},
        LogCase{"TimeWithoutBlank",
                "2009/12/08 11:42:17:080",
                {tkDate, tkSpace, tkMessage, tkMessage, tkMessage, tkMessage}},
        LogCase{"CrLfIsOneSpace", "a\r\nb", {tkMessage, tkSpace, tkMessage}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KvaLog, MismatchGivesTheFirstTwoCharactersAndTheLettersAndDigitsAfter) {
    TSynKvaLogSyn hl;
    // A failed date takes "20" unseen and then goes on over letters and digits, so "091" joins it
    // and the slash ends the token.
    EXPECT_EQ(LineTexts(hl, "20091/12/08 x"), (Texts{"20091", "/12", "/08", " ", "x"}));
    EXPECT_EQ(LineTexts(hl, "2009/12/08x"), (Texts{"2009", "/12", "/08x"}));
    // Here the second of the two characters is the slash itself, so it stays inside the token
    // instead of starting a new one.
    EXPECT_EQ(LineTexts(hl, "2/x"), (Texts{"2/x"}));
    // A lone digit: the token never takes the line's terminator.
    EXPECT_EQ(LineTokens(hl, "2"), (std::vector<TokenRow>{{0, 1, tkMessage, "Message"}}));
    // The helper leaves the scanner standing on the terminator, which has its own kind.
    EXPECT_EQ(hl.GetTokenID(), tkNull);
}

TEST(KvaLog, PunctuationSplitsMessageTokens) {
    TSynKvaLogSyn hl;
    // Elsewhere a message token is one character of any sort plus the Latin letters and digits
    // behind it. So "!" stands alone before a dot, while the dot takes the "x" with it.
    EXPECT_EQ(LineTexts(hl, "hello, world!.x"), (Texts{"hello", ",", " ", "world", "!", ".x"}));
    // Cyrillic letters do not count as letters here, so each becomes a token by itself.
    EXPECT_EQ(LineTexts(hl, "Привет мир"), (Texts{"П", "р", "и", "в", "е", "т", " ", "м", "и", "р"}));
}

TEST(KvaLog, UnclosedGroupThenNextLineStartsWithADate) {
    TSynKvaLogSyn hl;
    EXPECT_EQ(Kinds(hl, "2009/12/08 11:42:17:080 [1,2").back(), tkThread);
    // The same highlighter goes on to the next line with no reset between. The group left open
    // before must not swallow it: the date is found at 0, the time fills offsets 11 to 22 and the
    // thread group starts at 24.
    EXPECT_EQ(LineTokens(hl, "2009/12/09 11:42:17:081 [3,4]", 2), (std::vector<TokenRow>{{0, 10, tkDate, "Date"},
                                                                                         {10, 1, tkSpace, "-"},
                                                                                         {11, 12, tkTime, "Time"},
                                                                                         {23, 1, tkSpace, "-"},
                                                                                         {24, 5, tkThread, "Thread"}}));
}

TEST(KvaLog, AttributesAndNames) {
    TSynKvaLogSyn hl;
    struct Row {
        const char* name;
        TFontStyles style;
        QColor color;
    };
    // Compared by index, so the rows must stand in the order in which the highlighter lists its
    // attributes. Blanks have none, which is why they show as "-" in the token rows.
    const Row rows[] = {{"Date", fsBold, QColor("#000080")},   {"Time", 0, QColor("#000080")},
                        {"Thread", fsBold, QColor("#800000")}, {"Info", fsBold, QColor("#808080")},
                        {"Message", 0, QColor("#000000")},     {"Login", 0, QColor(128, 128, 32)},
                        {"Logout", 0, QColor(32, 128, 128)}};
    // Checked first, because the loop indexes both lists with one counter.
    ASSERT_EQ(hl.Attributes().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& attr = *hl.Attributes()[i];
        EXPECT_EQ(attr.Name(), rows[i].name);
        EXPECT_EQ(attr.Style(), rows[i].style) << rows[i].name;
        EXPECT_EQ(attr.Foreground(), rows[i].color) << rows[i].name;
        // The colours and styles set at construction must count as the defaults; an untouched
        // attribute is then not seen as changed.
        EXPECT_TRUE(attr.IsDefault()) << rows[i].name;
    }
    EXPECT_EQ(hl.DateAttri()->Name(), "Date");
    EXPECT_EQ(hl.TimeAttri()->Name(), "Time");
    EXPECT_EQ(hl.ThreadAttri()->Name(), "Thread");
    EXPECT_EQ(hl.MessageAttri()->Name(), "Message");
    // None of the general attribute roles is mapped, and a negative index gives null too.
    for (int index = -1; index <= 6; ++index) EXPECT_EQ(hl.GetDefaultAttribute(index), nullptr);
    EXPECT_EQ(hl.GetLanguageName(), "KvaL");
}

TEST(KvaLog, FilterIsStoredOnlyWhenItDiffers) {
    TSynKvaLogSyn hl;
    EXPECT_EQ(hl.DefaultFilter(), "Log Files (*.log)");
    // The built-in filter text counts as the default, so it needs no storing; any assignment of a
    // different text does.
    EXPECT_FALSE(hl.IsFilterStored());
    hl.SetDefaultFilter("Logs (*.txt)");
    EXPECT_TRUE(hl.IsFilterStored());
}

TEST(KvaLog, TokenIdIsTheKind) {
    TSynKvaLogSyn hl;
    hl.SetLine("2009/12/08 x", 1);
    // The general id and the highlighter's own kind must be the same number, since the token rows
    // elsewhere are compared with the kind constants.
    EXPECT_EQ(hl.GetTokenID(), tkDate);
    EXPECT_EQ(hl.GetTokenKind(), tkDate);
    hl.Next();
    EXPECT_EQ(hl.GetTokenID(), tkSpace);
    EXPECT_EQ(hl.GetTokenAttribute(), nullptr);
}

}  // namespace
}  // namespace kiv
