/*
 * Checks an SQL highlighter that adds slash comments, the name "parameters" and directives
 * introduced by "#". The kind comes from the scan, while the attribute is chosen when it is asked
 * for and also depends on the token asked about before. That memory and the comment range both
 * pass from one line to the next, so the order of lines and of calls matters in these tests. The
 * remaining tests cover the sample text, the saved defaults, copying from another highlighter, the
 * inspector's answers and lifetime under counted references.
 */
#include "rtl/SynEdit/SynHighlighterSqlKivQuery.h"

#include <gtest/gtest.h>

#include "../../support/HighlighterTokens.h"

namespace kiv {
namespace {

using testing::LineTokens;
using testing::TokenRow;

class SqlKivQueryTest : public ::testing::Test {
protected:
    TSynSQLKivQuery hl;
    // Starts each test outside any comment, as for the first line of a text.
    void SetUp() override { hl.ResetRange(); }
};

struct LineCase {
    // Used as the test's name, so it must be unique and made of letters, digits and underscores.
    const char* name;
    // UTF-16 text, ended by a zero, as QString::fromUtf16 needs when it is given no length.
    const char16_t* line;
    std::vector<TokenRow> tokens;
};

class SqlKivQueryLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SqlKivQueryLines, Tokens) {
    // This suite does not use the fixture above, so it makes and resets a highlighter of its own;
    // the memory of "#" cannot leak between rows.
    TSynSQLKivQuery hl;
    hl.ResetRange();
    EXPECT_EQ(LineTokens(hl, QString::fromUtf16(GetParam().line)), GetParam().tokens);
}

// In "a // b" the comment starts at 2 and takes the remaining four characters, while "/" alone or
// "/=" is one symbol. In "#join(table2)" the word keeps its kind tkKey and only its attribute
// becomes the preprocessor one; the bracket after it is coloured normally again. "parameters" gets
// the table name attribute in lower case only and stays tkIdentifier. A doubled quote does not end
// a string, so 'a''b' is one token of six characters.
INSTANTIATE_TEST_SUITE_P(
    Table, SqlKivQueryLines,
    ::testing::Values(
        LineCase{"SlashesMidLine",
                 u"a // b",
                 {{0, 1, tkIdentifier, "Identifier"}, {1, 1, tkSpace, "Space"}, {2, 4, tkComment, "Comment"}}},
        LineCase{"LoneSlash",
                 u"a/b",
                 {{0, 1, tkIdentifier, "Identifier"}, {1, 1, tkSymbol, "Symbol"}, {2, 1, tkIdentifier, "Identifier"}}},
        LineCase{"SlashAtLineEnd", u"a/", {{0, 1, tkIdentifier, "Identifier"}, {1, 1, tkSymbol, "Symbol"}}},
        LineCase{"SlashEquals",
                 u"a /= 2",
                 {{0, 1, tkIdentifier, "Identifier"},
                  {1, 1, tkSpace, "Space"},
                  {2, 2, tkSymbol, "Symbol"},
                  {4, 1, tkSpace, "Space"},
                  {5, 1, tkNumber, "Number"}}},
        LineCase{
            "ParametersExact",
            u"parameters.pInt",
            {{0, 10, tkIdentifier, "TableName"}, {10, 1, tkSymbol, "Symbol"}, {11, 4, tkIdentifier, "Identifier"}}},
        LineCase{
            "ParametersCapitals",
            u"PARAMETERS.pInt",
            {{0, 10, tkIdentifier, "Identifier"}, {10, 1, tkSymbol, "Symbol"}, {11, 4, tkIdentifier, "Identifier"}}},
        LineCase{"JoinDirective",
                 u"#join(table2)",
                 {{0, 1, tkSymbol, "Preprocessor"},
                  {1, 4, tkKey, "Preprocessor"},
                  {5, 1, tkSymbol, "Symbol"},
                  {6, 6, tkIdentifier, "Identifier"},
                  {12, 1, tkSymbol, "Symbol"}}},
        // "parameters" leaves the memory of "#" as it was: the dot after it is still coloured so.
        LineCase{"ParametersAfterHash",
                 u"#parameters.x",
                 {{0, 1, tkSymbol, "Preprocessor"},
                  {1, 10, tkIdentifier, "TableName"},
                  {11, 1, tkSymbol, "Preprocessor"},
                  {12, 1, tkIdentifier, "Identifier"}}},
        LineCase{"SampleAliasLine",
                 u"    #alias(table1)--first datasource",
                 {{0, 4, tkSpace, "Space"},
                  {4, 1, tkSymbol, "Preprocessor"},
                  {5, 5, tkIdentifier, "Preprocessor"},
                  {10, 1, tkSymbol, "Symbol"},
                  {11, 6, tkIdentifier, "Identifier"},
                  {17, 1, tkSymbol, "Symbol"},
                  {18, 18, tkComment, "Comment"}}},
        LineCase{"StandardDialectHasNoConditionalComment",
                 u"/*! x */ y",
                 {{0, 8, tkComment, "Comment"}, {8, 1, tkSpace, "Space"}, {9, 1, tkIdentifier, "Identifier"}}},
        LineCase{"KeyWordsStringsAndFunctions",
                 u"SELECT 'a''b', COUNT(*)",
                 {{0, 6, tkKey, "KeyWord"},
                  {6, 1, tkSpace, "Space"},
                  {7, 6, tkString, "String"},
                  {13, 1, tkSymbol, "Symbol"},
                  {14, 1, tkSpace, "Space"},
                  {15, 5, tkFunction, "Function"},
                  {20, 1, tkSymbol, "Symbol"},
                  {21, 1, tkSymbol, "Symbol"},
                  {22, 1, tkSymbol, "Symbol"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlKivQueryTest, UnclosedBlockCommentCarriesItsRangeUntilClosed) {
    EXPECT_EQ(LineTokens(hl, "x /* open"),
              (std::vector<TokenRow>{
                  {0, 1, tkIdentifier, "Identifier"}, {1, 1, tkSpace, "Space"}, {2, 7, tkComment, "Comment"}}));
    // The helper does not reset the range, so the state at the end of this line is what the next
    // one starts with.
    EXPECT_EQ(hl.GetRange(), rsComment);
    // All twelve characters are comment; the slash inside is not examined as a symbol or a comment
    // start.
    EXPECT_EQ(LineTokens(hl, "still / here"), (std::vector<TokenRow>{{0, 12, tkComment, "Comment"}}));
    EXPECT_EQ(hl.GetRange(), rsComment);
    // The closing mark belongs to the comment, which makes it six characters long, and normal
    // scanning resumes right behind it.
    EXPECT_EQ(LineTokens(hl, "end */ y"),
              (std::vector<TokenRow>{
                  {0, 6, tkComment, "Comment"}, {6, 1, tkSpace, "Space"}, {7, 1, tkIdentifier, "Identifier"}}));
    EXPECT_EQ(hl.GetRange(), rsUnknown);
}

TEST_F(SqlKivQueryTest, LineEndingInHashColoursTheNextLinesFirstToken) {
    // Only the state left behind matters here, so the rows are thrown away. Reading them asks for
    // the attribute of "#", and that is what gets remembered.
    LineTokens(hl, "x #");
    // The kind is still tkKey; only the attribute is taken over from the directive.
    EXPECT_EQ(LineTokens(hl, "select y", 2).front(), (TokenRow{0, 6, tkKey, "Preprocessor"}));
}

TEST_F(SqlKivQueryTest, ConditionalCommentInTheMySqlDialectOnly) {
    hl.SetSQLDialect(sqlMySQL);
    // The exclamation mark right behind the opening makes the difference, and only in this
    // dialect. The comment keeps a range of its own, so the next line continues it in the same
    // colour.
    EXPECT_EQ(LineTokens(hl, "/*! open"), (std::vector<TokenRow>{{0, 8, tkConditionalComment, "ConditionalComment"}}));
    EXPECT_EQ(hl.GetRange(), rsConditionalComment);
    EXPECT_EQ(LineTokens(hl, "x */"), (std::vector<TokenRow>{{0, 4, tkConditionalComment, "ConditionalComment"}}));
    EXPECT_EQ(hl.GetRange(), rsUnknown);
    // An ordinary comment is not affected by the dialect, nor by the conditional one just closed.
    EXPECT_EQ(LineTokens(hl, "/* plain */"), (std::vector<TokenRow>{{0, 11, tkComment, "Comment"}}));
}

TEST_F(SqlKivQueryTest, AskingTwiceAfterHashGivesThePreprocessorColourOnlyOnce) {
    hl.SetLine("#join", 1);
    // This call is needed for the next result: asking about "#" is what sets the memory.
    EXPECT_EQ(hl.GetTokenAttribute(), hl.PPDirectiveAttri());
    hl.Next();
    EXPECT_EQ(hl.GetTokenAttribute(), hl.PPDirectiveAttri());
    // The call before answered for "join" and used up the memory, so the same token now gets its
    // own attribute. GetTokenAttribute therefore changes state, and a caller that wants a stable
    // colour asks once per token and keeps the answer.
    EXPECT_EQ(hl.GetTokenAttribute(), hl.KeyAttri());
}

TEST_F(SqlKivQueryTest, SampleIsTheNineLinesJoinedByCrLf) {
    // The separator goes between the lines only, so the text does not end in a line break.
    const QString expected = QStringList{"SELECT table1.ID AS result.ID",
                                         "     , to_char(table1.fName) AS result.fName",
                                         "     , parameters.pInt AS result.FINT",
                                         "     , 'kivora' AS result.FINT",
                                         "  FROM",
                                         "    #alias(table1)--first datasource",
                                         "    #join(table2)//second datasource",
                                         " WHERE",
                                         "    table2.F_LINK <> 2 AND table2.f_Str LIKE '%test%'"}
                                 .join("\r\n");
    EXPECT_EQ(hl.GetSampleSource().toStdString(), expected.toStdString());
}

TEST_F(SqlKivQueryTest, AttributesAndTheirSavedDefaults) {
    TSynHighlighterAttributes* pp = hl.PPDirectiveAttri();
    EXPECT_EQ(pp->Name(), "Preprocessor");
    EXPECT_EQ(pp->FriendlyName(), "Preprocessor");
    EXPECT_EQ(hl.AttributeByName("Preprocessor"), pp);
    EXPECT_EQ(pp->Foreground(), QColor("#0000FF"));
    EXPECT_EQ(hl.TableNameAttri()->Foreground(), QColor("#008000"));
    EXPECT_EQ(hl.StringAttri()->Foreground(), QColor("#0000FF"));
    // The colours given at construction are the defaults, the added preprocessor attribute
    // included.
    for (const auto& attr : hl.Attributes()) EXPECT_TRUE(attr->IsDefault()) << attr->Name().toStdString();
    int changes = 0;
    // A change adds 1 and a destruction 100, so a total of 1 means exactly one change and no
    // destruction.
    const int key = hl.AddListener([&](bool destroyed) { changes += destroyed ? 100 : 1; });
    pp->SetForeground(QColor("#FF0000"));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(pp->IsDefault());
    // The callback refers to a local variable, while the highlighter belongs to the fixture and
    // outlives this function. Left registered, it could be called when that variable is gone.
    hl.RemoveListener(key);
}

TEST_F(SqlKivQueryTest, AssignCopiesTheTableNamesOfAnSqlHighlighter) {
    TSynSQLSyn source;
    source.SetTableNames({"orders"});
    source.KeyAttri()->SetStyle(fsItalic);
    // The source is the general SQL highlighter; both its list of table names and its attribute
    // settings have to arrive.
    hl.Assign(source);
    EXPECT_EQ(hl.TableNames(), QStringList{"orders"});
    EXPECT_EQ(hl.KeyAttri()->Style(), fsItalic);
    // Listed names match in any letter case and have a kind of their own, unlike "parameters",
    // which needs lower case and stays an identifier.
    EXPECT_EQ(LineTokens(hl, "ORDERS").front(), (TokenRow{0, 6, tkTableName, "TableName"}));
}

TEST_F(SqlKivQueryTest, InspectorSeesNineAttributesByName) {
    EXPECT_EQ(hl.GetObjectName(), "SQL-подсветчик узла \"запрос\"");
    // The nine named first get 0 and the others 1, "Name" among them though it is no token
    // attribute.
    const std::pair<const char*, uint32_t> cases[] = {{"Identifier", 0},
                                                      {"TableName", 0},
                                                      {"Comment", 0},
                                                      {"Number", 0},
                                                      {"KeyWord", 0},
                                                      {"String", 0},
                                                      {"Function", 0},
                                                      {"Symbol", 0},
                                                      {"Preprocessor", 0},
                                                      {"Space", 1},
                                                      {"DataType", 1},
                                                      {"Variable", 1},
                                                      {"ConditionalComment", 1},
                                                      {"Name", 1}};
    for (const auto& [name, flags] : cases) {
        TPropOptions options;
        // Neither 0 nor 1, so a call that left the flags alone would fail for every name.
        options.flags = 256;
        hl.GetPropOptions(name, options);
        EXPECT_EQ(options.flags, flags) << name;
    }
    TTranslationArray translations;
    hl.GetTranslations(translations);
    EXPECT_TRUE(translations.empty());
    // Null even for a name whose flags are 0 above.
    EXPECT_EQ(hl.GetPropObject("Comment"), nullptr);
}

TEST(SqlKivQueryLifetime, CountedReferencesNeverFreeTheHighlighter) {
    QObject owner;
    // Created on the heap with a parent, because the parent deletes its children when it goes out
    // of scope at the end of the test.
    auto* hl = new TSynSQLKivQuery(&owner);
    {
        // Lives in an inner block so that its reference is given back before the count is read.
        ComPtr<IInspectable> inspectable;
        // The cast names the base whose QueryInterface is meant. The call fills the pointer
        // through its address, and the test stops on failure because the pointer is used next.
        ASSERT_EQ(static_cast<TInspectableObject*>(hl)->QueryInterface(IInspectable::IID,
                                                                       reinterpret_cast<void**>(inspectable.Put())),
                  S_OK);
        EXPECT_EQ(inspectable->GetObjectName(), "SQL-подсветчик узла \"запрос\"");
    }
    // The count is back at zero, which would normally delete a counted object; the call after this
    // one relies on that not happening.
    EXPECT_EQ(hl->RefCount(), 0);
    EXPECT_EQ(hl->GetLanguageName(), "SQL");  // still alive; the owner frees it
}

}  // namespace
}  // namespace kiv
