/*
 * Feeds single lines to the SQL and JavaScript highlighters and compares the token kinds they
 * yield, along with the range left open at the end of a line. A highlighter carries that range
 * into the next line it scans, so the tests of strings, comments and templates that run over a
 * line end scan their lines in order on one object. The dialect table gives each row a highlighter
 * of its own, which keeps rows independent. The other tests cover table names, the key word lists
 * and the default attributes.
 */
#include "platform/codeedit/SqlHighlighter.h"

#include <gtest/gtest.h>

#include "../../support/HighlighterTokens.h"
#include "platform/codeedit/JsHighlighter.h"

namespace kiv {
namespace {

using testing::LineTokens;
using testing::TokenRow;

// Keeps just the kind of each token and drops its position and attribute name. The scan also moves
// the highlighter's range on, so GetRange after this call tells how the line ended.
std::vector<int> Kinds(TSynCustomHighlighter& hl, const QString& line) {
    std::vector<int> kinds;
    for (const TokenRow& t : LineTokens(hl, line)) kinds.push_back(t.kind);
    return kinds;
}

// One row of the table. The kinds are the full token list of the line, so a token too many or too
// few fails the row, and rangeAfter is the state handed to a following line. GoogleTest builds the
// test's name from the name field, so it has to be unique and hold just letters, digits and
// underscores.
struct DialectCase {
    const char* name;
    TSQLDialect dialect;
    const char* line;
    std::vector<int> kinds;
    int rangeAfter;
};

class SqlDialects : public ::testing::TestWithParam<DialectCase> {};

// The dialect has to be set before the scan, because it decides how the same character is split: a
// hash starts a comment in MySQL but is a symbol in standard SQL. The range is read after Kinds,
// since the scan is what sets it.
TEST_P(SqlDialects, Kinds) {
    TSynSQLSyn hl;
    hl.SetSQLDialect(GetParam().dialect);
    hl.ResetRange();
    EXPECT_EQ(Kinds(hl, GetParam().line), GetParam().kinds);
    EXPECT_EQ(hl.GetRange(), GetParam().rangeAfter);
}

// Neighbouring symbols are not always joined: `a//b` gives four tokens, one for each slash, while
// `<>` is one symbol. A row that ends in rsUnknown leaves nothing open, whereas `'abc` leaves
// rsString. In the control character row the tab and the 0x01 make a single space token. Its
// literal is written in two pieces because a hex escape takes every hex digit that follows, so
// `\x01b` would be one character and the name b would be lost.
INSTANTIATE_TEST_SUITE_P(
    Table, SqlDialects,
    ::testing::Values(
        DialectCase{
            "MySqlConditionalComment", sqlMySQL, "/*!40101 SET x", {tkConditionalComment}, rsConditionalComment},
        DialectCase{"OracleHasNoConditionalComment", sqlOracle, "/*! x", {tkComment}, rsComment},
        DialectCase{"MySqlHashComment", sqlMySQL, "a # b", {tkIdentifier, tkSpace, tkComment}, rsUnknown},
        DialectCase{"StandardHashIsOneSymbol", sqlStandard, "##a", {tkSymbol, tkSymbol, tkIdentifier}, rsUnknown},
        DialectCase{
            "BaseSlashesAreSymbols", sqlStandard, "a//b", {tkIdentifier, tkSymbol, tkSymbol, tkIdentifier}, rsUnknown},
        DialectCase{"DashComment", sqlStandard, "1.5e3 -- x", {tkNumber, tkSpace, tkComment}, rsUnknown},
        DialectCase{"OracleNamesAndBinds",
                    sqlOracle,
                    "V$SESSION :id NVL VARCHAR2",
                    {tkIdentifier, tkSpace, tkVariable, tkSpace, tkFunction, tkSpace, tkDatatype},
                    rsUnknown},
        DialectCase{"MySqlVariablesAndBackquotes",
                    sqlMySQL,
                    "@@x `a b` \"s\"",
                    {tkVariable, tkSpace, tkIdentifier, tkSpace, tkString},
                    rsUnknown},
        DialectCase{"UnclosedString", sqlStandard, "'abc", {tkString}, rsString},
        DialectCase{"UnknownCharacter", sqlStandard, "a№", {tkIdentifier, tkUnknown}, rsUnknown},
        DialectCase{"CyrillicIdentifier",
                    sqlStandard,
                    "имя <> 2",
                    {tkIdentifier, tkSpace, tkSymbol, tkSpace, tkNumber},
                    rsUnknown},
        // Words are found in any case, and only whole: a word's prefix, a longer name sharing
        // its length, first, middle and last letters, or a word glued to another are names.
        DialectCase{"WordsInAnyCase",
                    sqlStandard,
                    "SeLeCt varchar Count",
                    {tkKey, tkSpace, tkDatatype, tkSpace, tkFunction},
                    rsUnknown},
        DialectCase{"NearWordsAreNames",
                    sqlStandard,
                    "SELEC SELECTS SEXECT SELECTSELECT",
                    {tkIdentifier, tkSpace, tkIdentifier, tkSpace, tkIdentifier, tkSpace, tkIdentifier},
                    rsUnknown},
        // Longer than the upper-case buffer's first size, and then a word again.
        DialectCase{"LongNameThenWord",
                    sqlStandard,
                    "a_name_of_forty_letters_and_more_than_that_x from",
                    {tkIdentifier, tkSpace, tkKey},
                    rsUnknown},
        DialectCase{"StandardDollarAndHashEndAName",
                    sqlStandard,
                    "V$S A#B",
                    {tkIdentifier, tkSymbol, tkIdentifier, tkSpace, tkIdentifier, tkSymbol, tkIdentifier},
                    rsUnknown},
        DialectCase{"StandardQuotesAndSigns",
                    sqlStandard,
                    "\"a b\" `x` @y : z",
                    {tkIdentifier, tkSpace, tkSymbol, tkIdentifier, tkSymbol, tkSpace, tkSymbol, tkIdentifier, tkSpace,
                     tkSymbol, tkSpace, tkIdentifier},
                    rsUnknown},
        DialectCase{"MySqlColonIsASymbol", sqlMySQL, ":x", {tkSymbol, tkIdentifier}, rsUnknown},
        DialectCase{"ControlCharactersAreSpace",
                    sqlStandard,
                    "a\t\x01"
                    "b -x",
                    {tkIdentifier, tkSpace, tkIdentifier, tkSpace, tkSymbol, tkIdentifier},
                    rsUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

// The first line is scanned just for the range it leaves. The second then starts inside the
// string, so `cd'` is a string token at column 0 with length 3, the space is at 3 and the name y
// at 4. Without the carried range, cd would be a name.
TEST(SqlHighlighter, StringRangeGoesOnToTheNextLine) {
    TSynSQLSyn hl;
    LineTokens(hl, "x = 'ab");
    EXPECT_EQ(LineTokens(hl, "cd' y"),
              (std::vector<TokenRow>{
                  {0, 3, tkString, "String"}, {3, 1, tkSpace, "Space"}, {4, 1, tkIdentifier, "Identifier"}}));
}

// A name in the list turns an identifier into a table name whatever its case, while a key word
// beside it stays a key word.
TEST(SqlHighlighter, TableNamesAreIdentifiersInTheList) {
    TSynSQLSyn hl;
    int changes = 0;
    hl.AddListener([&](bool) { ++changes; });
    hl.SetTableNames({"Orders"});
    // One call tells the listener once, however the list is filled.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Kinds(hl, "orders select"), (std::vector<int>{tkTableName, tkSpace, tkKey}));
    // Names of any letters and length, in any case.
    const QString longName(70, u'q');
    // A new list replaces the old one, so `orders` is a plain identifier again below. The last
    // word has 71 letters against the 70 in the list, which shows that a name matches as a whole
    // and not by its beginning.
    hl.SetTableNames({"Заказы", longName});
    EXPECT_EQ(Kinds(hl, "заказЫ " + longName.toUpper() + " orders " + longName + "q"),
              (std::vector<int>{tkTableName, tkSpace, tkTableName, tkSpace, tkIdentifier, tkSpace, tkIdentifier}));
    // A plain SQL highlighter's assignment leaves the table names.
    TSynSQLSyn other;
    other.Assign(hl);
    EXPECT_TRUE(other.TableNames().isEmpty());
}

// The lists are read from the class without a highlighter object, and each dialect has its own:
// LIMIT is in the MySQL list but not in the standard one.
TEST(SqlHighlighter, KeyWordsAreCommaSeparatedPerDialect) {
    const QStringList oracle = TSynSQLSyn::KeyWords(sqlOracle).split(',');
    for (const char* word : {"SELECT", "ROWNUM", "MINUS", "CONNECT", "PRIOR"})
        EXPECT_TRUE(oracle.contains(word)) << word;
    EXPECT_FALSE(oracle.contains("VARCHAR2"));  // a data type
    // Splitting gives an empty entry for a leading, trailing or doubled comma, so this checks that
    // the list is joined cleanly.
    EXPECT_FALSE(oracle.contains(""));
    EXPECT_TRUE(TSynSQLSyn::KeyWords(sqlMySQL).split(',').contains("LIMIT"));
    EXPECT_FALSE(TSynSQLSyn::KeyWords(sqlStandard).split(',').contains("LIMIT"));
}

// GetDefaultAttribute has to return the highlighter's own attribute object, not an equal one, and
// null for an index it does not know, such as 99.
TEST(SqlHighlighter, DefaultAttributes) {
    TSynSQLSyn hl;
    EXPECT_EQ(hl.GetDefaultAttribute(SYN_ATTR_IDENTIFIER), hl.IdentifierAttri());
    EXPECT_EQ(hl.GetDefaultAttribute(SYN_ATTR_COMMENT), hl.CommentAttri());
    EXPECT_EQ(hl.GetDefaultAttribute(99), nullptr);
    for (const auto& attr : hl.Attributes()) EXPECT_TRUE(attr->IsDefault());
    // Style and colour are judged apart: changing the style ends the default state of the style
    // alone, and the untouched foreground still counts as default.
    hl.KeyAttri()->SetStyle(0);
    EXPECT_FALSE(hl.KeyAttri()->IsStyleDefault());
    EXPECT_TRUE(hl.KeyAttri()->IsForegroundDefault());
    EXPECT_FALSE(hl.IsFilterStored());
}

// One highlighter runs through all the lines, so their order matters: the second opens a comment
// that the third closes, and the third opens a template that the fourth closes.
TEST(JsHighlighter, TokensAndTheCommentRange) {
    TSynJScriptSyn hl;
    hl.ResetRange();
    // The scanner sees `'a\'b'`, where the escaped quote does not end the string, so it stays one
    // token. `Math` is a non-reserved key but `max` after the dot is a plain identifier, and the
    // closing bracket and the semicolon are two symbols.
    EXPECT_EQ(
        Kinds(hl, "var x = Math.max(0x1F, 'a\\'b', \"c\"); // end"),
        (std::vector<int>{jtkKey,    jtkSpace,      jtkIdentifier, jtkSpace,  jtkSymbol, jtkSpace, jtkNonReservedKey,
                          jtkSymbol, jtkIdentifier, jtkSymbol,     jtkNumber, jtkSymbol, jtkSpace, jtkString,
                          jtkSymbol, jtkSpace,      jtkString,     jtkSymbol, jtkSymbol, jtkSpace, jtkComment}));
    EXPECT_EQ(Kinds(hl, "a /* open"), (std::vector<int>{jtkIdentifier, jtkSpace, jtkComment}));
    EXPECT_EQ(hl.GetRange(), jrsComment);
    EXPECT_EQ(Kinds(hl, "x */ typeof `t"), (std::vector<int>{jtkComment, jtkSpace, jtkKey, jtkSpace, jtkString}));
    EXPECT_EQ(hl.GetRange(), jrsTemplate);
    // The part up to the backquote still belongs to the template and is a string. Closing it here
    // is also what lets the words below be scanned as code.
    EXPECT_EQ(Kinds(hl, "u` 1.5"), (std::vector<int>{jtkString, jtkSpace, jtkNumber}));
    // Each word is scanned as a line of its own and has to give exactly one token.
    for (const char* word :
         {"break",  "case",   "catch",      "class",   "const", "continue", "default", "delete",   "do",
          "else",   "enum",   "export",     "extends", "false", "finally",  "for",     "function", "if",
          "import", "in",     "instanceof", "new",     "null",  "return",   "switch",  "throw",    "true",
          "try",    "typeof", "undefined",  "var",     "void",  "while"})
        EXPECT_EQ(Kinds(hl, word), std::vector<int>{jtkKey}) << word;
}

}  // namespace
}  // namespace kiv
