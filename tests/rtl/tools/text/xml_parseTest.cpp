#include "rtl/tools/text/xml_parse.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// The tree in one line: name, attributes in braces, text in quotes, children in brackets.
std::string Shape(const TXMLNode& n) {
    std::string s = n.Name();
    if (!n.Attrs().empty()) {
        s += "{";
        for (const auto& [k, v] : n.Attrs()) s += k + "=" + v + ";";
        s += "}";
    }
    if (!n.Text().empty()) s += "'" + n.Text() + "'";
    if (!n.Childs().empty()) {
        s += "[";
        for (const auto& c : n.Childs()) {
            EXPECT_EQ(c->Parent(), &n);
            s += Shape(*c) + ",";
        }
        s += "]";
    }
    return s;
}

std::string ShapeOf(std::string_view text) {
    auto root = ParseXML(text);
    return root ? Shape(*root) : "nil";
}

TEST(xml_parse, EdgeCases) {
    struct Case {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\r\n<root a=\"1\"/>", "root{a=1;}"},  // the declaration is passed over
        {"<bad a='x'><child/></bad>", "child"},                        // reading goes on after "="
        {"<p>a<c/>b</p>", "p'ab'[c,]"},                                // mixed content
        {"<p><a/><b>t", "p[a,b't',]"},                                 // unclosed at the end
        {"", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShapeOf(c.text), c.shape) << c.text;
}

TEST(xml_parse, SmallTexts) {
    struct Case {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {"   ", "nil"},
        {"just text", "nil"},
        {"<a>", "a"},
        {"<a", "nil"},                                    // cut off in the start tag
        {"<a b=\"1", "nil"},                              // cut off in a value
        {"<a b=\"1\" b=\"2\" c=\"3\"/>", "a{b=2;c=3;}"},  // a repeated name keeps the last value
        {"<a x y=\"v\"/>", "a{x y=v;}"},                  // the name reaches the "=", blanks included
        {"<a-b=\"1\"/>", "a{-b=1;}"},                     // a hyphen ends the name
        {"<a>  lead <b/> tail </a>", "a'  lead  tail '[b,]"},
        {"<a><b></c>x</a>", "a'x'[b,]"},         // end tags are not compared
        {"<a>&amp;<!-- c --></a>", "a'&amp;'"},  // no entities; "<!" is a nameless node
        {"<ns:n_1 k=\"v\">t</ns:n_1>", "ns:n_1{k=v;}'t'"},
        {"<a><b><c>deep</c></b>x</a>", "a'x'[b[c'deep',],]"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShapeOf(c.text), c.shape) << c.text;
}

TEST(xml_parse, CollectTextIsDepthFirst) {
    auto root = ParseXML("<a>1<b>2<c>3</c>4</b>5<d>6</d></a>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Text(), "15");
    EXPECT_EQ(root->CollectText(), "152436");
    EXPECT_EQ(root->Attr("none"), "");
}

TEST(xml_parse, DeepNestingEndsTheLevelThere) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "<n>";
    auto root = ParseXML(text);
    ASSERT_TRUE(root);
    int depth = 0;
    for (const TXMLNode* n = root.get(); !n->Childs().empty(); n = n->Childs().front().get()) ++depth;
    EXPECT_EQ(depth, TXMLNode::kMaxDepth);
    EXPECT_EQ(root->CollectText(), "");
}

}  // namespace
}  // namespace kiv
