/*
 * Parses the editor's items into a tree and marks the ones where the syntax breaks. Build clears
 * the old errors, then hands one iterator down the compile methods, from the loosest operators to
 * the single token; each moves it past what it has taken. Items still ahead of the iterator when
 * the root comes back are marked as left over. Nodes name items by number and belong to the tree,
 * so a node pointer is good only until the next Build.
 */
#include "rtl/core/expr/UniParser.h"

#include "rtl/core/expr/ExpEditorControl.h"

namespace kiv {

// ---- the editor's items

TEditorRTFItems::TEditorRTFItems(TExpressionEditorControl* editor) : _editor(editor) {
    // Kinds are read once here, so the object must not outlive a change to the editor's items.
    // Every kind but ikNone has to imply a TProxyRVLabelItemInfo, which the unchecked casts below
    // rely on.
    _kinds.resize(editor->ItemCount(), ikNone);
    for (int i = 0; i < editor->ItemCount(); ++i) {
        TSurfaceItem* item = editor->Item(i);
        if (dynamic_cast<TDecorationItem*>(item))
            _kinds[i] = ikDecoration;
        else if (dynamic_cast<TOperationItem*>(item))
            _kinds[i] = ikOperation;
        else if (dynamic_cast<TProxyRVLabelItemInfo*>(item))
            _kinds[i] = ikOther;
    }
}

TUniPriority TEditorRTFItems::Priority(int index) const {
    return static_cast<TProxyRVLabelItemInfo*>(_editor->Item(index))->GetPriority();
}

void TEditorRTFItems::SetError(int index, const std::string& text) {
    static_cast<TProxyRVLabelItemInfo*>(_editor->Item(index))->SetError(text);
}

void TEditorRTFItems::EnsureId(int index) {
    if (TBaseExprElement* e = static_cast<TProxyRVLabelItemInfo*>(_editor->Item(index))->Element()) e->GetID();
}

// ---- the iterator

TRTFIterator::TRTFIterator(TRTFItems& source) : items(source) {
    // One backward pass gives every place its next items, so neither step ever scans.
    const int n = items.Count();
    // The extra entry at n stays -1, so index + 1 can be looked up from the last item. For the
    // kinds other, decoration, none, operation, _nextAny becomes 0 1 3 3 -1 and _nextToken 0 3 3 3
    // -1.
    _nextAny.assign(n + 1, -1);
    _nextToken.assign(n + 1, -1);
    for (int i = n - 1; i >= 0; --i) {
        const TRTFItems::TKind kind = items.Kind(i);
        _nextAny[i] = kind != TRTFItems::ikNone ? i : _nextAny[i + 1];
        _nextToken[i] = kind != TRTFItems::ikNone && kind != TRTFItems::ikDecoration ? i : _nextToken[i + 1];
    }
    next();
}

int TRTFIterator::next() {
    const int n = items.Count();
    const int found = index + 1 <= n ? _nextToken[index + 1] : -1;
    current = found;
    index = found < 0 ? n : found;
    return current;
}

bool TRTFIterator::hasNext() const { return index + 1 <= items.Count() && _nextAny[index + 1] >= 0; }

// ---- nodes

TRTFEvaluator* TRTFEvaluator::Add(TRTFEvaluator* child) {
    // A null child keeps its place: in a binary node child 1 is the right operand even when the
    // left one could not be parsed.
    _children.push_back(child);
    if (child) child->_parent = this;
    return this;
}

// ---- the tree

namespace {
// Counts a level of the descent for as long as it runs.
struct TDepth {
    explicit TDepth(int& depth) : value(++depth) {}
    ~TDepth() { --value; }
    int& value;
};
}  // namespace

template <class N, class... A>
N* TRTFTree::Make(A&&... args) {
    auto node = std::make_unique<N>(std::forward<A>(args)...);
    N* raw = node.get();
    _nodes.push_back(std::move(node));
    return raw;
}

TRTFEvaluator* TRTFTree::Binary(int op, TRTFEvaluator* left, TRTFEvaluator* right) {
    return Make<TRTFBinaryOperator>(op)->Add(left)->Add(right);
}

TRTFEvaluator* TRTFTree::Nop(TRTFEvaluator* a, TRTFEvaluator* b) { return Make<TRTFNop>()->Add(a)->Add(b); }

TUniPriority TRTFTree::CurPriority(const TRTFIterator& it) const {
    return it.current < 0 ? upNone : it.items.Priority(it.current);
}

bool TRTFTree::CurIs(const TRTFIterator& it, TRTFItems::TKind kind) const {
    return it.current >= 0 && it.items.Kind(it.current) == kind;
}

TRTFEvaluator* TRTFTree::Build(TExpressionEditorControl* editor) {
    TEditorRTFItems items(editor);
    TRTFEvaluator* root = Build(items);
    _editor = editor;
    return root;
}

TRTFEvaluator* TRTFTree::Build(TRTFItems& items) {
    _nodes.clear();
    _depth = 0;
    _root = nullptr;
    _editor = nullptr;
    for (int i = 0; i < items.Count(); ++i) {
        if (items.Kind(i) == TRTFItems::ikNone) continue;
        items.SetError(i, {});
        items.EnsureId(i);
    }
    TRTFIterator it(items);
    // A lone operand is an expression too: the parse starts whenever there is an item at all.
    if (it.current >= 0) _root = compileOr(it);
    if (items.Count() > 1)
        for (int i = it.current; i >= 0; i = it.next()) items.SetError(i, kRTFLeftOver);
    return _root;
}

// The operand level under each binary level.
TRTFEvaluator* TRTFTree::compileLevel(TRTFIterator& it, TUniPriority priority) {
    switch (priority) {
        case upOr: return compileBinary(it, upAnd);
        case upAnd: return compileNot(it);
        case upCompare: return compileBinary(it, upAdd);
        case upAdd: return compileBinary(it, upMul);
        default: return compileToken(it);
    }
}

// Folds operators of one priority to the left: operand, operator, operand, operator, operand
// numbered 0 to 4 give Binary(3, Binary(1, 0, 2), 4). hasNext counts decorations, so an operator
// followed by nothing but a decoration enters the loop and is marked as lacking an operand.
TRTFEvaluator* TRTFTree::compileBinary(TRTFIterator& it, TUniPriority priority) {
    TRTFEvaluator* left = compileLevel(it, priority);
    // An operator that is the last item stays for the left-over check of Build.
    while (it.hasNext() && CurPriority(it) == priority) {
        const int op = it.current;
        it.next();
        TRTFEvaluator* right = compileLevel(it, priority);
        if (!right) {
            it.items.SetError(op, kRTFNoOperand);
            break;
        }
        left = Binary(op, left, right);
    }
    return left;
}

// A negation takes a whole comparison as its operand, since anything else goes on to upCompare.
// Past the nesting limit the operand is null, and the null result marks the enclosing negations in
// turn.
TRTFEvaluator* TRTFTree::compileNot(TRTFIterator& it) {
    if (CurPriority(it) != upNot) return compileBinary(it, upCompare);
    const int op = it.current;
    it.next();
    TDepth depth(_depth);
    TRTFEvaluator* operand = _depth <= kMaxNesting ? compileNot(it) : nullptr;
    if (!operand) {
        it.items.SetError(op, kRTFNoOperand);
        return nullptr;
    }
    return Make<TRTFUnaryOperator>(op)->Add(operand);
}

TRTFEvaluator* TRTFTree::compileToken(TRTFIterator& it) {
    TDepth depth(_depth);
    // Deeper than that, the item stays where it is and is marked as the brackets around it are.
    if (it.current < 0 || _depth > kMaxNesting) return nullptr;
    const int item = it.current;
    switch (CurPriority(it)) {
        // A sign takes one token only, so it binds tighter than multiplication: a sign before a *
        // b applies to a.
        case upAdd: {
            it.next();
            TRTFEvaluator* operand = compileToken(it);
            return operand ? Make<TRTFUnaryOperator>(item)->Add(operand) : nullptr;
        }
        case upOperand: it.next(); return compileInline(it, Make<TRTFArgument>(item));
        case upFunction: return compileFunction(it);
        case upBrace: return compileBrace(it);
        case upInline: {
            it.next();
            TRTFEvaluator* node = Make<TRTFInline>(item);
            if (it.current >= 0 && !CurIs(it, TRTFItems::ikOperation)) {
                TRTFEvaluator* group = Make<TRTFNop>()->Add(node);
                if (TRTFEvaluator* token = compileToken(it)) group->Add(token);
                node = group;
            }
            return compileInline(it, node);
        }
        default:
            // An operator where an operand is due is marked and skipped with the token after it,
            // so that token is not reported as left over. An item of another kind stays current
            // for the caller, which may be waiting for it.
            if (CurIs(it, TRTFItems::ikOperation)) {
                it.items.SetError(item, kRTFNoOperand);
                it.next();
                compileToken(it);
            }
            return nullptr;
    }
}

TRTFEvaluator* TRTFTree::compileFunction(TRTFIterator& it) {
    const int function = it.current;
    TRTFEvaluator* node = Make<TRTFFunction>(function);
    it.next();
    if (CurPriority(it) != upBrace) {
        it.items.SetError(function, kRTFNoFunctionBrace);
        return node;
    }
    // Each pass first steps over the opening bracket or a comma. The inner loop ends when
    // compileOr meets the next comma or the closing bracket and returns null without taking it,
    // which holds as long as those items are not of kind ikOperation.
    for (;;) {
        it.next();
        while (TRTFEvaluator* arg = compileOr(it)) node->Add(arg);
        switch (CurPriority(it)) {
            case upCloseBrace: it.next(); return compileInline(it, node);
            case upComma: continue;
            default: it.items.SetError(function, kRTFNoFunctionClose); return node;
        }
    }
}

TRTFEvaluator* TRTFTree::compileBrace(TRTFIterator& it) {
    const int open = it.current;
    it.next();
    auto* brace = Make<TRTFBrace>(open);
    TRTFEvaluator* inner = compileOr(it);
    if (CurPriority(it) != upCloseBrace) {
        it.items.SetError(open, kRTFNoClose);
        return brace;
    }
    brace->_closeBrace = it.current;
    it.next();
    // Closed brackets around an expression leave no node: for (a) the result is the node of a. The
    // brace node is returned for an empty or unclosed pair.
    return inner ? compileInline(it, inner) : brace;
}

// Joins inline items with what follows them: operand a, inline i, operand b become Nop(Nop(a, i),
// b). An operation after i ends the group here so that the binary levels above can take it.
TRTFEvaluator* TRTFTree::compileInline(TRTFIterator& it, TRTFEvaluator* node) {
    while (CurPriority(it) == upInline && it.current >= 0) {
        TRTFEvaluator* group = Nop(node, Make<TRTFInline>(it.current));
        it.next();
        if (it.current < 0 || CurPriority(it) == upInline) {
            node = group;
            continue;
        }
        if (CurIs(it, TRTFItems::ikOperation)) return group;
        TRTFEvaluator* token = compileToken(it);
        if (!token) return group;
        node = Nop(group, token);
    }
    return node;
}

}  // namespace kiv
