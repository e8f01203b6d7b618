/*
 * Checks three things: a script highlighter that colours two extra object names, the list of
 * highlighters that can be created by language name, and a plain-text highlighter that returns a
 * line as one token. Scans are compared as rows of start offset from 0, length, kind and attribute
 * name, or followed by hand with SetLine and Next. The line's terminator is a token of its own
 * when stepping, but the row helper leaves it out.
 */
#include "rtl/SynEdit/SynHighlighterKivWebRequest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../../support/HighlighterTokens.h"
#include "rtl/SynEdit/SynHighlighterTextMono.h"

namespace kiv {
namespace {

using testing::LineTokens;
using testing::TokenRow;

TEST(KivWebRequest, RequestAndResponseAreTheLanguagesObjectsOnlyInLowerCase) {
    TSynKivWebRequest hl;
    hl.ResetRange();
    // Only the attribute changes for the two names; their kind stays jtkIdentifier, as it is for
    // "write".
    EXPECT_EQ(LineTokens(hl, "response.write(request);"),
              (std::vector<TokenRow>{{0, 8, jtkIdentifier, "NonReserved_Keyword"},
                                     {8, 1, jtkSymbol, "Symbol"},
                                     {9, 5, jtkIdentifier, "Identifier"},
                                     {14, 1, jtkSymbol, "Symbol"},
                                     {15, 7, jtkIdentifier, "NonReserved_Keyword"},
                                     {22, 1, jtkSymbol, "Symbol"},
                                     {23, 1, jtkSymbol, "Symbol"}}));
    // With a capital letter the name falls back to the ordinary identifier attribute.
    EXPECT_EQ(LineTokens(hl, "Request Response").front(), (TokenRow{0, 7, jtkIdentifier, "Identifier"}));
    EXPECT_EQ(LineTokens(hl, "var s = `It`").front(), (TokenRow{0, 3, jtkKey, "Reserved_Word"}));
}

TEST(KivWebRequest, SampleIsFiveLinesJoinedByLineFeeds) {
    TSynKivWebRequest hl;
    const std::string expected =
        "response.charset = \"UTF-8\";\n"
        "response.headers[\"Content-Type\"] = \"text/html\";\n"
        "response.write(\"It`s work<br/>\");\n"
        "response.write(response.charset);\n"
        "response.write(request.parameters.param1);";
    // There is no line feed after the last line, so a text split at line feeds gives exactly five
    // lines.
    EXPECT_EQ(hl.GetSampleSource().toStdString(), expected);
}

TEST(KivWebRequest, InspectorOptionsAreLeftAsGiven) {
    TSynKivWebRequest hl;
    EXPECT_EQ(hl.GetObjectName(), "JS-подсветчик узла \"web-запрос\"");
    for (const char* name : {"Comment", "Identifier", "Anything"}) {
        TPropOptions options;
        // An arbitrary value set beforehand; finding it again shows that the call writes nothing.
        options.flags = 129;
        hl.GetPropOptions(name, options);
        EXPECT_EQ(options.flags, 129u) << name;
    }
    TTranslationArray translations;
    hl.GetTranslations(translations);
    EXPECT_TRUE(translations.empty());
    EXPECT_EQ(hl.GetPropObject("Comment"), nullptr);
}

bool Placeable(const char* language) {
    const auto& list = PlaceableHighlighters();
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.languageName == language; });
}

TEST(PlaceableHighlighters, TextAndLogButNotWebRequest) {
    EXPECT_TRUE(Placeable("Text"));
    EXPECT_TRUE(Placeable("KvaL"));
    EXPECT_FALSE(Placeable("JavaScript"));
    for (const auto& entry : PlaceableHighlighters()) {
        auto made = entry.create();
        // Stops the test on a null result, since the next check dereferences it.
        ASSERT_TRUE(made);
        // Ties each entry's name to what its factory really makes, so the two cannot drift apart.
        EXPECT_EQ(made->GetLanguageName(), entry.languageName);
    }
}

TEST(TextMono, OneTokenThenTheTerminator) {
    TSynTextMonoSyn hl;
    hl.SetLine("abc", 1);
    EXPECT_EQ(hl.GetTokenPos(), 0);
    EXPECT_EQ(hl.GetTokenLen(), 3);
    EXPECT_EQ(hl.GetToken(), "abc");
    EXPECT_FALSE(hl.GetEol());
    hl.Next();
    // The terminator sits just behind the text at offset 3 and has length 1. End of line is
    // already reported on it, not only after it.
    EXPECT_EQ(hl.GetTokenPos(), 3);
    EXPECT_EQ(hl.GetTokenLen(), 1);
    EXPECT_TRUE(hl.GetEol());
    hl.Next();  // past the end nothing moves
    EXPECT_TRUE(hl.GetEol());
    // The length drops to 0 once the terminator has been passed, which tells this state from
    // standing on it.
    EXPECT_EQ(hl.GetTokenLen(), 0);
}

TEST(TextMono, EmptyLineYieldsOnlyTheTerminator) {
    TSynTextMonoSyn hl;
    hl.SetLine("", 1);
    // Even an empty line starts on a terminator of length 1, so a loop that tests GetEol first
    // never sees a text token.
    EXPECT_EQ(hl.GetTokenPos(), 0);
    EXPECT_EQ(hl.GetTokenLen(), 1);
    EXPECT_TRUE(hl.GetEol());
    EXPECT_TRUE(LineTokens(hl, "").empty());
}

TEST(TextMono, EveryAttributeIsNil) {
    TSynTextMonoSyn hl;
    // Blanks and tabs do not split the token: four characters, one row. The "-" stands for a token
    // without an attribute.
    EXPECT_EQ(LineTokens(hl, "a \tb"), (std::vector<TokenRow>{{0, 4, 0, "-"}}));
    // Starts at -1, so a negative index has to give null as well.
    for (int index = -1; index <= 6; ++index) EXPECT_EQ(hl.GetDefaultAttribute(index), nullptr) << index;
    EXPECT_EQ(hl.GetTokenAttribute(), hl.GetDefaultAttribute(SYN_ATTR_IDENTIFIER));
    EXPECT_TRUE(hl.Attributes().empty());
}

}  // namespace
}  // namespace kiv
