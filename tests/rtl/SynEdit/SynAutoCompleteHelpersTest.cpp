/*
 * Pins the text helpers behind script completion and the walk over reflection providers. Text2Code
 * strips comments, GetToken picks the path at the end of the text, and MatchSynonyms and
 * MatchPrefix replace a variable by the expression it was assigned. StripFunctionArguments then
 * leaves a dotted path that WalkObjectsPath can follow from a root provider, member by member.
 * FillFieldsObjectsPath lists what the object reached announces. Most tests are tables of input
 * and expected result, so a new edge case is usually one more row.
 */
#include "rtl/SynEdit/SynAutoCompleteHelpers.h"

#include <gtest/gtest.h>

#include "../../support/RecordingConsumer.h"
#include "rtl/core/objects/Reflector.h"
#include "rtl/script/ServerSideJSReflectors.h"

namespace kiv {
namespace {

using TLines = std::vector<std::string>;

// A block comment spanning lines leaves its line breaks behind: four lines in give four lines out,
// the inner ones empty, so line positions still match the source. CR LF, a lone CR and a lone LF
// each end a line, and a final line break adds no empty line.
TEST(Text2Code, RemovesCommentsLineByLine) {
    struct Case {
        const char* text;
        TLines lines;
    };
    const Case cases[] = {
        {"a = 1; // one", {"a = 1; "}},
        {"s = \"http://x\";", {"s = \"http:"}},  // quotes are not recognised
        {"a /* b */ c // d", {"a  c "}},
        {"a // b /* c", {"a "}},
        {"x /* one\ntwo\nthree\nfour */ y", {"x ", "", "", " y"}},
        {"p /* q */ r /* s\nt */ u", {"p  r ", " u"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Text2Code(c.text), c.lines) << c.text;
}

TEST(Text2Code, KeepsLineCommentsWhenAskedAndStillRemovesBlockComments) {
    struct Case {
        const char* text;
        TLines lines;
    };
    const Case cases[] = {
        {"var x; // Xml.createReader(s)", {"var x; // Xml.createReader(s)"}},
        {"a // b /* c\nd */ e", {"a // b /* c", "d */ e"}},  // the "/*" was inside the line comment
        {"p /* q // r */ s // t", {"p  s // t"}},
        {"x /* one\ntwo // three\n*/ y", {"x ", "", " y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Text2Code(c.text, true), c.lines) << c.text;
}

// A word starts at a letter, so "1abc" gives "abc" and "_z9" gives "z9". After a dot nothing more
// is taken: "Strings.format" yields "Strings" without "format".
TEST(TokenizeScript, TakesOneWordPerPiece) {
    EXPECT_EQ(TokenizeScript({"var x = Strings.format(x);", "", "  a+b|c", "1abc;_z9 q_1"}),
              (TLines{"var", "x", "Strings", "a", "b", "c", "abc", "z9", "q_1"}));
}

// With call false the result is the dotted path the text ends in, possibly with a trailing dot.
// With call true it is the function whose argument list is still open: in "foo(bar.baz(1), x" the
// inner call is closed, so the answer is "foo", and with no open list it is empty.
TEST(GetToken, PathAndCallModes) {
    struct Case {
        const char* text;
        bool call;
        const char* token;
    };
    const Case cases[] = {
        {"", false, ""},
        {"x = Xml.createReader(s).ta", false, "ta"},  // the parenthesis separates
        {"x = Xml.createReader.ta", false, "Xml.createReader.ta"},
        {"foo(bar.ba", false, "bar.ba"},
        {"a.b(1).c", false, "c"},
        {"Strings.", false, "Strings."},
        {"if (a &&b", false, "b"},
        {"x = ", false, ""},
        {"Strings.format(a, b", true, "Strings.format"},
        {"foo(bar.baz(1), x", true, "foo"},
        {"foo(bar.baz(1", true, "bar.baz"},
        {"x = Mail.createMessage(", true, "Mail.createMessage"},
        {"x = Mail.createMessage(a)", true, ""},
        {"plain", true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetToken(c.text, c.call), c.token) << c.text << " call " << c.call;
}

TEST(GetToken, AHugeIdentifierEndsEmptyUnderTheLimits) {
    const std::string line = std::string(20000, 'a') + ")";
    EXPECT_EQ(GetToken(line, false), "");
    EXPECT_EQ(GetToken(line, true), "");
    // Here the fallback is the name itself, unchanged, not an empty string.
    EXPECT_EQ(MatchSynonyms(std::string(20000, 'a'), TLines(20, line)), std::string(20000, 'a'));
}

TEST(SplitToken, SplitsAtTheLastDot) {
    struct Case {
        const char* path;
        const char* rest;
        const char* last;
    };
    const Case cases[] = {{"", "", ""}, {"a.b.cd", "a.b", "cd"}, {"Strings.", "Strings", ""}, {"abc", "", "abc"}};
    for (const Case& c : cases) {
        // "junk" shows that last is overwritten even when the part after the dot is empty.
        std::string path = c.path, last = "junk";
        SplitToken(path, last);
        EXPECT_EQ(path, c.rest) << c.path;
        EXPECT_EQ(last, c.last) << c.path;
    }
}

// The name itself comes back when no line gives a usable value, as for the sum "a + b". The
// variable name is case-sensitive although "VAR" is accepted, a later assignment beats an earlier
// one, and assignments chain: a leads to b, and b to Strings.split(s).
TEST(MatchSynonyms, AssignmentsConstructionsAndTypeComments) {
    struct Case {
        TLines lines;
        const char* name;
        const char* synonym;
    };
    const Case cases[] = {
        {{"var x; // Xml.createReader(s)"}, "x", "Xml.createReader(s)"},
        {{"x; //Xml.createReader(s) later"}, "x", "Xml.createReader(s)"},
        {{"x = new Foo();"}, "x", "Foo()"},
        {{"x =  new Foo();"}, "x", "x"},
        {{"  VAR x = Strings.split(s); // tail"}, "x", "Strings.split(s)"},
        {{"b = Strings.split(s);", "", "a = b;"}, "a", "Strings.split(s)"},
        {{"x = a + b;"}, "x", "x"},
        {{"X = a;"}, "x", "x"},
        {{"xy = a;"}, "x", "x"},
        {{"a = first;", "a = second;"}, "a", "second"},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchSynonyms(c.name, c.lines), c.synonym) << c.lines.back();
}

TEST(MatchPrefix, ReplacesLeadingSegments) {
    const TLines lines = {"x = Xml.createReader(s);", "y = x;"};
    EXPECT_EQ(MatchPrefix("x.tag", lines), "Xml.createReader(s).tag");
    // y is replaced by x, and x by Xml.createReader(s); the rest of the path, ".tag", is kept.
    EXPECT_EQ(MatchPrefix("y.tag", lines), "Xml.createReader(s).tag");  // a chain
    EXPECT_EQ(MatchPrefix("z.tag", lines), "z.tag");
    EXPECT_EQ(MatchPrefix("x", lines), "x");
}

// Nested lists vanish with the outer one, so "(x, c(d))" becomes "()". Unbalanced parentheses
// leave the text as it was.
TEST(StripFunctionArguments, EmptiesEveryArgumentList) {
    EXPECT_EQ(StripFunctionArguments("a.b(x, c(d)).e"), "a.b().e");
    EXPECT_EQ(StripFunctionArguments("a.b(x.y).c"), "a.b().c");
    EXPECT_EQ(StripFunctionArguments("f()(g)"), "f()()");
    EXPECT_EQ(StripFunctionArguments("a)b("), "a)b(");
}

TEST(ScriptLinesValid, NamesPlaceAndCodeNeverTheText) {
    std::string entries;
    EXPECT_TRUE(ScriptLinesValid({"a\tb", "c\r"}, entries));
    EXPECT_EQ(entries, "");
    EXPECT_FALSE(ScriptLinesValid({"ok", std::string("pass\x01word"), "\x1f"}, entries));
    // Lines and columns count from 1. The control character follows the four letters of "pass",
    // hence column 5, and 0x1f is reported in decimal as 31. Tab and CR are allowed.
    EXPECT_EQ(entries, "[pos: 2]: column 5, character 1\r\n[pos: 3]: column 1, character 31\r\n");
}

// ---------------------------------------------------------------------------------------------
// The walk, over a small tree of providers: root { a: A { b: B { leaf }, x: method "(n)" }, s: "S" }

struct TTree {
    // The lambdas of a and root capture this, so a tree must stay where it was built and outlive
    // the use of its providers.
    ComPtr<IReflectionProvider> b =
        Reflector("B", [](IReflectionConsumer* c) { c->AddProperty("leaf", std::string("L")); });
    ComPtr<IReflectionProvider> a = Reflector("A", [this](IReflectionConsumer* c) {
        c->AddProperty("b", b.Get());
        c->AddMethod("x", "n: Number", std::string("Number"));
        c->AddMethod("b", "k", b.Get());  // a later announcement overwrites
    });
    ComPtr<IReflectionProvider> root = Reflector("Root", [this](IReflectionConsumer* c) {
        c->AddProperty("a", a.Get());
        c->AddProperty("s", std::string("S"));
        const TFieldInfo bulk[] = {{fkPropertyField, "p", "", "P"}, {fkMethodField, "m", "u, v", "M"}};
        // The second argument is the last index, not the count: with 1, both p and m are
        // announced, as the lookup of m through fillRoot shows.
        c->AddBulkFields(bulk, 1);
    });
};

std::string NameOf(const ComPtr<IReflectionProvider>& p) {
    std::string n = "nil";
    if (p) p->GetName(n);
    return n;
}

TEST(WalkObjectsPath, FollowsMembersAnnouncedWithProviders) {
    TTree t;
    struct Case {
        const char* path;
        const char* reached;
    };
    // A step needs a member announced with a provider. x, s and leaf carry just a type name, so
    // paths ending there give nil, as does the unknown q.
    const Case cases[] = {{"", "Root"},   {"a", "A"},   {"a.b", "B"},   {"a..a", "A"},
                          {"a.x", "nil"}, {"s", "nil"}, {"q.b", "nil"}, {"a.b.leaf", "nil"}};
    for (const Case& c : cases) EXPECT_EQ(NameOf(WalkObjectsPath(c.path, t.root.Get())), c.reached) << c.path;
}

TEST(FillFieldsObjectsPath, ListsTheMembersOfTheObjectReached) {
    TTree t;
    struct Case {
        const char* path;
        std::vector<std::string> names;
    };
    // The listing does not merge repeated names: b appears both as a property and as a method. An
    // unreachable path adds nothing.
    const Case cases[] = {{"", {"property a: A", "property s: S", "bulk"}},
                          {"a", {"property b: B", "method x(n: Number): Number", "method b(k): B"}},
                          {"a.b", {"property leaf: L"}},
                          {"a.zz", {}}};
    for (const Case& c : cases) {
        ComPtr<test::TRecordingConsumer> names(new test::TRecordingConsumer);
        FillFieldsObjectsPath(c.path, t.root.Get(), names.Get());
        EXPECT_EQ(names->members, c.names) << c.path;
    }
}

TEST(ReflectionWalker, KeepsTheLastAnnouncementOfItsMember) {
    TTree t;
    const TReflectionFill fillA = [&](IReflectionConsumer* c) { t.a->GetFields(c); };
    const TReflectionFill fillRoot = [&](IReflectionConsumer* c) { t.root->GetFields(c); };
    EXPECT_EQ(GetCallParams("x", fillA), "n: Number");
    EXPECT_EQ(GetReturnType("x", fillA), "Number");
    // b is announced first as a property and then as a method with "k", so getting "k" proves that
    // the later one won.
    EXPECT_EQ(GetCallParams("b", fillA), "k");
    EXPECT_EQ(GetReturnType("b", fillA), "B");
    EXPECT_EQ(GetCallParams("m", fillRoot), "u, v");
    EXPECT_EQ(GetReturnType("p", fillRoot), "P");
    EXPECT_EQ(GetReturnType("nothing", fillRoot), "");
    // The argument list in "a(x)" is ignored when the walker compares names, so it finds member a.
    ComPtr<TReflectionWalker> walker(new TReflectionWalker("a(x)"));
    t.root->GetFields(walker.Get());
    EXPECT_EQ(NameOf(ComPtr<IReflectionProvider>(walker->Reflection())), "A");
    EXPECT_EQ(walker->GetScriptType(), stJavaScript);
}

TEST(WalkObjectsPath, TheServerSideCatalogueLeadsFromXmlToItsReader) {
    ComPtr<IReflectionProvider> root = Reflector("", AddCommonServerSideJSReflectors);
    // Stripping comes first because the dot inside "(s.x)" would otherwise be taken as a path
    // separator. The walk gets "Xml.createReader()".
    EXPECT_EQ(NameOf(WalkObjectsPath(StripFunctionArguments("Xml.createReader(s.x)"), root.Get())), "XmlReader");
}

}  // namespace
}  // namespace kiv
