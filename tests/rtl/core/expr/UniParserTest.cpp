/*
 * Tests the parser that turns a flat row of expression items into a tree and marks the items that
 * don't fit. Most tests use a fake sequence in which a string gives the items, one character each,
 * and the marks are collected by position. Build walks the items through an iterator, sets ids and
 * error texts on them as it goes and returns the root, which Show writes back as text for
 * comparison. The last test runs the same parser over a real editor control.
 */
#include "rtl/core/expr/UniParser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "EditorFakes.h"

namespace kiv {
namespace {

// A sequence of items written one character per item: a b c operands, f a function, + - sign or
// plus, * times, = compare, & and, | or, ! not, ( ) , brackets and comma, ~ a decoration, i inline
// text, ? an item of no expression class.
class TFakeItems : public TRTFItems {
public:
    // Members are initialised in the order of their declaration, so _text has to stay declared
    // before errors and ids, which take their size from it.
    explicit TFakeItems(std::string text) : _text(std::move(text)), errors(_text.size()), ids(_text.size()) {}
    int Count() const override { return static_cast<int>(_text.size()); }
    // The parser skips both '?' and '~', but they differ in one point: a decoration still gets an
    // id, an item of no class doesn't.
    TKind Kind(int i) const override {
        switch (_text[i]) {
            case '?': return ikNone;
            case '~': return ikDecoration;
            case '+':
            case '-':
            case '*':
            case '=':
            case '&':
            case '|':
            case '!': return ikOperation;
            default: return ikOther;
        }
    }
    // The grammar depends on these values. '-' has one priority for both uses, so whether it is a
    // sign or a minus follows from its place: "-a" gives a node with one child, "a-b" would have
    // two.
    TUniPriority Priority(int i) const override {
        switch (_text[i]) {
            case 'a':
            case 'b':
            case 'c': return upOperand;
            case 'f': return upFunction;
            case '+':
            case '-': return upAdd;
            case '*': return upMul;
            case '=': return upCompare;
            case '&': return upAnd;
            case '|': return upOr;
            case '!': return upNot;
            case '(': return upBrace;
            case ')': return upCloseBrace;
            case ',': return upComma;
            case 'i': return upInline;
            default: return upNone;
        }
    }
    // An empty text stands for no error, so the parser can also use this call to take an old mark
    // away.
    void SetError(int i, const std::string& text) override { errors[i] = text; }
    void EnsureId(int i) override { ids[i] = true; }

    std::string _text;
    std::vector<std::string> errors;
    std::vector<bool> ids;
};

// The tree written back: a leaf is its item's character, an operator o(children), a function
// f(args), a grouping node {a b}, brackets [inner].
std::string Show(const TRTFEvaluator* node, const std::string& text) {
    // A missing tree shows as "_", which tells it apart from an empty grouping node, "{}".
    if (!node) return "_";
    // A node may belong to no item, with _element below 0. It then has no character of its own.
    std::string own = node->_element >= 0 ? std::string(1, text[node->_element]) : std::string();
    std::string kids;
    for (int i = 0; i < node->Count(); ++i) kids += (i ? " " : "") + Show(node->GetChild(i), text);
    switch (node->NodeKind()) {
        case TRTFEvaluator::nkNop: return "{" + kids + "}";
        case TRTFEvaluator::nkBrace: return "[" + kids + "]";
        case TRTFEvaluator::nkArgument:
        case TRTFEvaluator::nkInline: return own;
        default: return own + "(" + kids + ")";
    }
}

TEST(UniParserTest, ParsesAndMarksEveryCase) {
    const std::string L = kRTFLeftOver, O = kRTFNoOperand, FB = kRTFNoFunctionBrace, FC = kRTFNoFunctionClose,
                      C = kRTFNoClose;
    // Only the marked items are listed in errors, and the rest must stay without a mark. In "fa"
    // the function lacks its bracket and is marked at 0, and the a is then left over at 1. In
    // "a&|b" neither operator finds its operand, so both are marked and the tree is just a.
    struct Case {
        std::string items;
        std::string tree;
        std::vector<std::pair<int, std::string>> errors;
    } cases[] = {
        {"", "_", {}},
        {"a", "a", {}},
        {"a+b*c", "+(a *(b c))", {}},
        {"a*b+c", "+(*(a b) c)", {}},
        {"a+b=c&!b|a", "|(&(=(+(a b) c) !(b)) a)", {}},
        // A trailing operator is left over, not a missing operand.
        {"a+", "a", {{1, L}}},
        {"ab", "a", {{1, L}}},
        {"(a", "[]", {{0, C}}},
        {"fa", "f()", {{0, FB}, {1, L}}},
        {"f(a,b", "f(a b)", {{0, FC}}},
        {"f(a,b)", "f(a b)", {}},
        {"f(ab)", "f(a b)", {}},
        {"f()", "f()", {}},
        {"!!a", "!(!(a))", {}},
        {"a&|b", "a", {{1, O}, {2, O}}},
        {"()", "[]", {}},
        {"(a+b)*c", "*(+(a b) c)", {}},
        {"-a", "-(a)", {}},
        {"!", "_", {{0, O}}},
        {"!a&", "!(a)", {{2, L}}},
        // Decorations and items of no expression class are invisible to the grammar.
        {"~a~+~b~", "+(a b)", {}},
        {"a?+?b", "+(a b)", {}},
        {"~~", "_", {}},
        // Inline text groups with what follows it.
        {"ai", "{a i}", {}},
        {"aib", "{{a i} b}", {}},
        {"ia", "{i a}", {}},
        {"i+a", "+(i a)", {}},
        {"aii", "{{a i} i}", {}},
        {"ai+b", "+({a i} b)", {}},
        {"a)", "a", {{1, L}}},
        {"*a", "_", {{0, O}}},
    };
    for (const Case& c : cases) {
        TFakeItems items(c.items);
        TRTFTree tree;
        TRTFEvaluator* root = tree.Build(items);
        EXPECT_EQ(Show(root, c.items), c.tree) << c.items;
        std::vector<std::string> expected(c.items.size());
        // Spreads the short list over one entry per item, so that an unexpected mark on another
        // item fails the comparison too.
        for (const auto& [i, text] : c.errors) expected[i] = text;
        EXPECT_EQ(items.errors, expected) << c.items;
        // Each item except '?' must have received its id, including decorations and items the
        // parser gave up on.
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(items.ids[i], c.items[i] != '?') << c.items << " " << i;
    }
}

TEST(UniParserTest, ABuildClearsTheErrorsOfTheLastOne) {
    TFakeItems items("(a");
    TRTFTree tree;
    tree.Build(items);
    ASSERT_EQ(items.errors[0], kRTFNoClose);
    items._text = "(a)";
    items.errors.resize(3);
    EXPECT_NE(tree.Build(items), nullptr);
    // The mark at 0 was still there when the second build began, so the build itself must have
    // removed it.
    EXPECT_EQ(items.errors, std::vector<std::string>(3));
}

// Positions are those of the full row: the a is at 1 because the '?' before it counts. hasNext is
// true while only skipped items remain, so next may still give -1 after it, and callers have to
// check the result.
TEST(UniParserTest, TheIteratorSkipsDecorationsButCountsThem) {
    TFakeItems items("?a~?~");
    TRTFIterator it(items);
    EXPECT_EQ(it.current, 1);
    EXPECT_TRUE(it.hasNext());
    EXPECT_EQ(it.next(), -1);
    EXPECT_FALSE(it.hasNext());
    EXPECT_EQ(it.next(), -1);
}

TEST(UniParserTest, NodesKnowTheirParents) {
    TFakeItems items("a+b");
    TRTFTree tree;
    TRTFEvaluator* root = tree.Build(items);
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->GetChild(0)->_parent, root);
    EXPECT_EQ(root->GetChild(1)->_parent, root);
    // _operator is the position of the operator's item, here the '+' at 1.
    EXPECT_EQ(static_cast<TRTFBinaryOperator*>(root)->_operator, 1);
}

// A pasted block may nest as deep as it holds items: within the bound it parses, beyond it the
// brackets are marked and nothing overflows.
TEST(UniParserTest, NestingIsBounded) {
    for (int depth : {TRTFTree::MaxNesting() / 2, 10000}) {
        // The row holds depth brackets on each side plus "!a", which makes 2 * depth + 2 items. A
        // depth of 3 gives "(((!a)))" with 8 items.
        TFakeItems items(std::string(depth, '(') + "!a" + std::string(depth, ')'));
        TRTFTree tree;
        TRTFEvaluator* root = tree.Build(items);
        ASSERT_NE(root, nullptr) << depth;
        const auto clean = std::count(items.errors.begin(), items.errors.end(), std::string());
        if (depth < TRTFTree::MaxNesting()) {
            // Closed brackets around an expression leave no node of their own, so the root is the
            // '!' however many pairs enclose it.
            EXPECT_EQ(root->NodeKind(), TRTFEvaluator::nkUnary);
            EXPECT_EQ(clean, 2 * depth + 2);
        } else {
            // Past the bound the outermost bracket is reported as not closed, although the row
            // does hold its partner.
            EXPECT_EQ(items.errors[0], kRTFNoClose);
            EXPECT_LT(clean, 2 * depth + 2);
        }
    }
}

// Over the editor control: its real items, ids and error texts.
class UniParserEditorTest : public ::testing::Test, public test::EditorFixture {};

TEST_F(UniParserEditorTest, MarksTheControlsItems) {
    auto* f = NewElement<TFunctionExprElement>();
    expression->Elements().Add(f);
    auto* brace = NewElement<TSymbolExprElement>();
    brace->FValue = symLBrace;
    expression->Elements().Add(brace);
    auto* decor = NewElement<TDecorationExprElement>();
    decor->FText = " ";
    expression->Elements().Add(decor);
    auto* c = NewElement<TConstantExprElement>();
    expression->Elements().Add(c);
    // The control is given the expression once its elements are in place, and it makes one item
    // for each of them, the decoration included.
    control->SetExpression(expression.get());
    ASSERT_EQ(control->ItemCount(), 4);

    TRTFTree tree;
    TRTFEvaluator* root = tree.Build(control.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->NodeKind(), TRTFEvaluator::nkFunction);
    EXPECT_EQ(tree.Editor(), control.get());
    auto* fi = dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(0));
    // No closing bracket follows the constant, and the mark goes to the function at 0, not to its
    // opening bracket at 1. The decoration between bracket and argument doesn't disturb this.
    EXPECT_EQ(fi->ErrorText(), kRTFNoFunctionClose);
    // No id was asked for while the elements were made. It has to be there after the build, since
    // a stored id of 0 means none.
    EXPECT_NE(fi->Element()->StoredID(), 0);
    EXPECT_EQ(dynamic_cast<TProxyRVLabelItemInfo*>(control->Item(3))->ErrorText(), "");
}

}  // namespace
}  // namespace kiv
