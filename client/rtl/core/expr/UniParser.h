// The syntax check of an expression while it is edited: a walk over the editor's items in
// document order that builds a tree of nodes by recursive descent over the items' priorities and
// leaves an error text on every item where the syntax breaks. Nothing is evaluated; the tree only
// tells what could be parsed.
//
// The checker reads the items through TRTFItems, so it runs over the editor control and over any
// other sequence of items alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/intf/script/UniExprTypes.h"

namespace kiv {

class TExpressionEditorControl;

// What the checker asks of the items it walks, by item number.
class TRTFItems {
public:
    enum TKind {
        ikNone,        // not an expression item: invisible to the checker
        ikDecoration,  // an expression item the grammar skips
        ikOperation,   // an operation item
        ikOther        // any other expression item
    };
    virtual ~TRTFItems() = default;
    virtual int Count() const = 0;
    virtual TKind Kind(int index) const = 0;
    virtual TUniPriority Priority(int index) const = 0;
    virtual void SetError(int index, const std::string& text) = 0;
    // Makes sure the item's element (when it has one) has an id.
    virtual void EnsureId(int index) = 0;
};

// The items of an editor control, their classes looked up once.
class TEditorRTFItems : public TRTFItems {
public:
    explicit TEditorRTFItems(TExpressionEditorControl* editor);
    int Count() const override { return static_cast<int>(_kinds.size()); }
    TKind Kind(int index) const override { return _kinds[index]; }
    TUniPriority Priority(int index) const override;
    void SetError(int index, const std::string& text) override;
    void EnsureId(int index) override;

private:
    TExpressionEditorControl* _editor;
    std::vector<TKind> _kinds;
};

// Walks the expression items: `next` skips decorations, `hasNext` counts them.
class TRTFIterator {
public:
    // Positioned on the first item at once.
    explicit TRTFIterator(TRTFItems& items);
    // The item after index that is an expression item and no decoration; -1 (and the end) when none.
    int next();
    // Whether some expression item follows index.
    bool hasNext() const;
    // The current item, -1 at the end.
    int current = -1;
    int index = -1;
    TRTFItems& items;

private:
    // Per item number, the next expression item after it and the next one that is no decoration.
    std::vector<int> _nextAny, _nextToken;
};

class TRTFEvaluator {
public:
    enum TNodeKind { nkEvaluator, nkBrace, nkFunction, nkUnary, nkBinary, nkArgument, nkInline, nkNop };
    explicit TRTFEvaluator(TNodeKind kind, int element) : _element(element), _kind(kind) {}
    virtual ~TRTFEvaluator() = default;
    TRTFEvaluator* Add(TRTFEvaluator* child);
    TRTFEvaluator* GetChild(int index) const { return _children[index]; }
    int Count() const { return static_cast<int>(_children.size()); }
    TNodeKind NodeKind() const { return _kind; }
    TRTFEvaluator* _parent = nullptr;
    // The item number the node stands for, -1 for none.
    int _element;

private:
    TNodeKind _kind;
    std::vector<TRTFEvaluator*> _children;  // not owned: the tree frees every node
};

class TRTFBrace : public TRTFEvaluator {
public:
    explicit TRTFBrace(int openBrace) : TRTFEvaluator(nkBrace, openBrace), _openBrace(openBrace) {}
    int _openBrace;
    int _closeBrace = -1;
};

class TRTFFunction : public TRTFEvaluator {
public:
    explicit TRTFFunction(int function) : TRTFEvaluator(nkFunction, function), _function(function) {}
    int _function;
};

class TRTFOperator : public TRTFEvaluator {
public:
    TRTFOperator(TNodeKind kind, int op) : TRTFEvaluator(kind, op), _operator(op) {}
    int _operator;
};

class TRTFUnaryOperator : public TRTFOperator {
public:
    explicit TRTFUnaryOperator(int op) : TRTFOperator(nkUnary, op) {}
};

class TRTFBinaryOperator : public TRTFOperator {
public:
    explicit TRTFBinaryOperator(int op) : TRTFOperator(nkBinary, op) {}
};

class TRTFArgument : public TRTFEvaluator {
public:
    explicit TRTFArgument(int operand) : TRTFEvaluator(nkArgument, operand) {}
};

class TRTFInline : public TRTFEvaluator {
public:
    explicit TRTFInline(int item) : TRTFEvaluator(nkInline, item), _inline(item) {}
    int _inline;
};

// Groups two nodes.
class TRTFNop : public TRTFEvaluator {
public:
    TRTFNop() : TRTFEvaluator(nkNop, -1) {}
};

inline constexpr const char* kRTFLeftOver = "Отсутвует оператор или скобка";
inline constexpr const char* kRTFNoOperand = "Отсутвует операнд";
inline constexpr const char* kRTFNoFunctionBrace = "В выражении отсутствует открывающая скобка перед функцией";
inline constexpr const char* kRTFNoFunctionClose = "В выражении отсутствует закрывающая скобка";
inline constexpr const char* kRTFNoClose = "В выражении отсутвует закрывающая скобка";

class TRTFTree {
public:
    // The brackets, functions, negations and signs one inside the other that are parsed.
    static int MaxNesting() { return kMaxNesting; }
    // The root node, nil when there is no expression item; the items' errors cleared first and set
    // where the syntax breaks; every element given an id. The nodes live until the next build.
    TRTFEvaluator* Build(TRTFItems& items);
    TRTFEvaluator* Build(TExpressionEditorControl* editor);
    TRTFEvaluator* Root() const { return _root; }
    TExpressionEditorControl* Editor() const { return _editor; }

private:
    template <class N, class... A>
    N* Make(A&&... args);
    TRTFEvaluator* Binary(int op, TRTFEvaluator* left, TRTFEvaluator* right);
    TRTFEvaluator* Nop(TRTFEvaluator* a, TRTFEvaluator* b);
    TUniPriority CurPriority(const TRTFIterator& it) const;
    bool CurIs(const TRTFIterator& it, TRTFItems::TKind kind) const;
    TRTFEvaluator* compileBinary(TRTFIterator& it, TUniPriority priority);
    TRTFEvaluator* compileLevel(TRTFIterator& it, TUniPriority priority);
    TRTFEvaluator* compileOr(TRTFIterator& it) { return compileBinary(it, upOr); }
    TRTFEvaluator* compileNot(TRTFIterator& it);
    TRTFEvaluator* compileToken(TRTFIterator& it);
    TRTFEvaluator* compileFunction(TRTFIterator& it);
    TRTFEvaluator* compileBrace(TRTFIterator& it);
    TRTFEvaluator* compileInline(TRTFIterator& it, TRTFEvaluator* node);

    // The descent recurses per bracket, function and negation; an outside block may nest as deep as
    // it holds items, so the nesting is bounded to keep the stack.
    static constexpr int kMaxNesting = 200;
    int _depth = 0;
    std::vector<std::unique_ptr<TRTFEvaluator>> _nodes;
    TRTFEvaluator* _root = nullptr;
    TExpressionEditorControl* _editor = nullptr;
};

}  // namespace kiv
