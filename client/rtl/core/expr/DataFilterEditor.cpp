/*
 * Shows a data filter as a row of text items on an ItemSurface and keeps that row in step with the
 * expression elements behind it. Loading reads tagged data into an expression, then LoadExpression
 * rebuilds the row; storing goes the other way, collecting elements from the items. Elements of
 * one condition share a TDFEConditionBlock, and the Create methods build such a block with its
 * items for InsertConditionAt to place. Init must come before loading or creating elements. Undo
 * works on stored snapshots of the whole filter, and the copy functions widen a selection to whole
 * units first.
 */
#include "rtl/core/expr/DataFilterEditor.h"

#include <cxxabi.h>

#include <QKeyEvent>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "rtl/core/expr/DataFilterExecutor.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int kFieldStyle = 16;
constexpr int kErrorStyle = 24;

// The item's class as its developers name it, without the namespace: "TDFRVField".
std::string ClassName(const TSurfaceItem& item) {
    // On this ABI the name is mangled, so it is decoded first; when decoding fails the mangled
    // name is used as it stands. For "kiv::TDFRVField" the last "::" is at 3, so the text from 5
    // on is returned.
    const char* mangled = typeid(item).name();
    int status = 0;
    // The buffer comes from malloc, so it has to be released with free, not delete.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    const std::string name = status == 0 && demangled ? demangled.get() : mangled;
    const size_t at = name.rfind("::");
    return at == std::string::npos ? name : name.substr(at + 2);
}

TSurfaceTextStyle FilterStyle(QColor color, bool bold, bool grey) {
    TSurfaceTextStyle style;
    style.face = QStringLiteral("Tahoma");
    style.size = TDataFilterEditor::DEFAULT_FONT_SIZE;
    style.color = color;
    style.bold = bold;
    if (grey) style.background = QColor(0xE0, 0xE0, 0xE0);
    return style;
}

bool IsOrderComparison(TUEOperation op) {
    // The comparisons that ask for an order, which a null does not have; TDFRVCompare::InError
    // relies on equality and the text matches being left out.
    return op == opLess || op == opLessEqual || op == opMore || op == opMoreEqual;
}

// The format the field of a block shows its values in.
ComPtr<IFormat> FieldFormatOf(TDFEConditionBlock* block) {
    // Null when there is no block, when its field element is not a TDFEField or when the field's
    // info can't be had. Because the answer depends on the field, the field has to be in the block
    // before this is asked.
    auto* field = block ? dynamic_cast<TDFEField*>(block->GetFieldElement()) : nullptr;
    TUEExprDatasourceField info;
    return field && field->GetFieldInfo(info) ? info.formatIntf : nullptr;
}

}  // namespace

bool IsCompareDilterOperation(TUEOperation op) {
    // Decides how LoadExpression shows an operation: those listed become a TDFRVCompare tied to
    // their condition block, the others a TDFRVOperator with no block. A new comparison operation
    // has to be added here, or it would be shown as an operator between conditions.
    switch (op) {
        case opLess:
        case opLessEqual:
        case opMore:
        case opMoreEqual:
        case opEqual:
        case opNoEqual:
        case opLike:
        case opNotLike:
        case opStartWith:
        case opNotStartWith:
        case opBetween:
        case opBetweenInclusive: return true;
        default: return false;
    }
}

// --- items

TDataFilterRVItem::TDataFilterRVItem(TDataFilterEditor* editor) : _editor(editor) {
    SetSurface(editor);
    SameAsPrev = true;
    StyleNo = 10;
}

HRESULT TDataFilterRVItem::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == IExpEditorItem::IID || iid == IUnknown::IID) {
        *out = static_cast<IExpEditorItem*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The bracket items around a condition have no element, so they answer with the id 0 and, in
// GetType, with the kind of a symbol.
int32_t TDataFilterRVItem::GetID() { return _element ? _element->GetID() : 0; }

TExprElementKind TDataFilterRVItem::GetType() { return _element ? _element->Kind() : eekSymbol; }

void TDataFilterRVItem::Store(TTaggedWriter& writer) {
    if (!_element) return;
    _element->SetSameIsPrev(true);
    _element->Store(writer);
}

void TDataFilterRVItem::Load(TTaggedReader& reader, bool isPaste) {
    if (_element) _element->Load(reader, isPaste);
    SameAsPrev = true;
}

void TDataFilterRVItem::SetElement(TBaseExprElement* element) {
    // Refresh runs for a null element too; that is how the bracket items around a condition, bound
    // to no element, get their text.
    _element = element;
    Refresh();
}

void TDataFilterRVItem::Show(int styleNo) {
    StyleNo = styleNo;
    // The error flag wins over the element's own text, and an item without an element shows as
    // empty.
    text = _isError ? QStringLiteral("Ошибка") : QString::fromStdString(_element ? _element->TextPresentation() : "");
}

void TDataFilterRVItem::Refresh() { Show(10); }

void TDataFilterRVItem::SetModified() {
    if (_editor) _editor->SetModified(true);
}

TUESymbol TDFRVSymbol::Symbol() const {
    auto* symbol = dynamic_cast<TSymbolExprElement*>(_element);
    // An item whose element is missing or of another class counts as a comma, which is also what
    // Refresh shows for a symbol other than the two brackets.
    return symbol ? symbol->FValue : symComma;
}

void TDFRVSymbol::Refresh() {
    StyleNo = 22;
    switch (Symbol()) {
        case symLBrace: text = QStringLiteral(" ( "); break;
        case symRBrace: text = QStringLiteral(" ) "); break;
        default: text = QStringLiteral(", "); break;
    }
}

int TDFRVOperator::GetPriority() {
    auto* op = dynamic_cast<TOperationExprElement*>(_element);
    // Priority 0 stands for "does not join conditions": TFragmentTree treats just 1 and 2 as
    // connectors, so an item with no operation, or with a kind beyond opNotStartWith, becomes an
    // ordinary unit there.
    if (!op || op->GetOperationKind() > opNotStartWith) return 0;
    return op->GetPriority();
}

void TDFRVField::Refresh() {
    auto* field = dynamic_cast<TFieldExprElement*>(_element);
    const bool invalid = !field || !field->IsValidField();
    StyleNo = invalid ? kErrorStyle : kFieldStyle;
    text = invalid || _isError ? QStringLiteral("Ошибка") : QString::fromStdString(field->TextPresentation());
}

void TDFRVField::SetDatasourceField(int32_t dsId, const std::vector<int32_t>& path, double subId) {
    // An item that has no TDFEField yet gets one here, together with a new block holding just that
    // field; the item and the field must both refer to the same block. An existing field is
    // changed in place and keeps its block.
    auto* field = dynamic_cast<TDFEField*>(_element);
    if (!field) {
        TDataFilterExpression* expr = _editor->EditedExpression();
        auto* block = new TDFEConditionBlock(expr->Kernel(), expr);
        field = new TDFEField(expr->Kernel(), expr);
        block->AddItem(field);
        field->SetConditionElement(block);
        _condition = block;
        _element = field;
    }
    field->FDatasourceID = dsId;
    field->FFieldPath = path;
    field->_subId = subId;
    SetModified();
    Refresh();
}

bool TDFRVCompare::InError() const {
    auto* op = dynamic_cast<TOperationExprElement*>(_element);
    // Looks for a plain "field, comparison, value" condition that orders a field against null. The
    // count of 3 and the equal operation kinds leave out between conditions: those hold five
    // elements, and their comparisons carry other kinds than the block does.
    if (!op || !_condition || _condition->GetCount() != 3) return false;
    if (op->GetOperationKind() != _condition->BlockOperation() || !IsOrderComparison(op->GetOperationKind()))
        return false;
    auto* value = dynamic_cast<TDFEValue*>(_condition->GetArgument());
    if (!value) return false;
    const std::vector<TConstantExprElementValue>& values = value->Values();
    // One value that is not null is enough to make the comparison acceptable. An empty list of
    // values passes all_of as well, so it counts as null.
    return std::all_of(values.begin(), values.end(), [](const TConstantExprElementValue& v) { return v.isNull; });
}

void TDFRVCompare::Refresh() { Show(InError() ? kErrorStyle : 18); }

void TDFRVBeginBlock::Refresh() {
    StyleNo = 20;
    text = QStringLiteral(" (");
}

void TDFRVEndBlock::Refresh() {
    StyleNo = 20;
    text = QStringLiteral(") ");
}

// --- the editor

TDataFilterEditor::TDataFilterEditor(QWidget* owner) : ItemSurface(owner) {
    AddDefaultStyles(*this);
    const QColor navy(0, 0, 128), red(255, 0, 0);
    // Styles come in pairs, the even number plain and the odd one after it the same on grey. For n
    // = 19, even is 18, so the style is navy, bold and grey. The numbers have to agree with
    // kFieldStyle, kErrorStyle and the numbers set in the Refresh methods.
    for (int n = 6; n <= 25; ++n) {
        const int even = n & ~1;
        const QColor color = even == 12 || even == 16 || even == 18 || even == 22 ? navy : even == 24 ? red : Qt::black;
        const bool bold = even == 12 || even == 18 || even == 22;
        AddStyle(FilterStyle(color, bold, n % 2 == 1));
    }
    connect(this, &ItemSurface::caretMoved, this, &TDataFilterEditor::DoCaretMove);
    connect(this, &ItemSurface::keyDown, this, &TDataFilterEditor::OnKeyDown);
    TEditScope edit(*this);
    // An empty row still holds this text item at index 0. LoadExpression puts one there too, so
    // filter items start at 1, and the position and fragment code counts on that.
    InsertItem(std::make_unique<TSurfaceTextItem>());
}

TDataFilterEditor::~TDataFilterEditor() {
    // The items point at the filter's elements: they go first.
    DestroyItems();
    delete _loadedExpression;
}

void TDataFilterEditor::Init(ComPtr<IKivoraKernel> kernel) {
    _kernel = std::move(kernel);
    // Replaces the expression that Load reads into and makes it the edited one, to which
    // NewElement attaches what it creates. SetValueProvider and Load assert that this has been
    // done.
    delete _loadedExpression;
    _loadedExpression = new TDataFilterExpression(nullptr, _kernel);
    _editedExpression = _loadedExpression;
}

void TDataFilterEditor::SetValueProvider(ComPtr<IValueProvider> provider) {
    KIV_ASSERT(_loadedExpression != nullptr);
    _loadedExpression->SetDataProvider(ComPtr<IExprDataProvider>(provider));
}

void TDataFilterEditor::Load(TTaggedReader& reader) {
    KIV_ASSERT(_loadedExpression != nullptr);
    _loadedExpression->Load(reader);
    LoadExpression(_loadedExpression);
}

void TDataFilterEditor::LoadBinary(const std::vector<uint8_t>& bytes) {
    TMemoryTaggedReader reader(bytes);
    Load(reader);
}

void TDataFilterEditor::Store(TTaggedWriter& writer) {
    // StoreItems asserts a range that is not empty, so a row without items has to be stopped here;
    // it writes nothing at all.
    if (ItemCount() > 0) StoreItems(0, ItemCount() - 1, writer);
}

std::vector<uint8_t> TDataFilterEditor::StoreBinary() {
    TMemoryTaggedWriter writer;
    Store(writer);
    return writer.ToByteArray();
}

void TDataFilterEditor::StoreExpression(TDataFilterExpression* expr) {
    // The filter is copied through its stored form, so expr reads elements of its own instead of
    // sharing those the items point at.
    TMemoryTaggedReader reader(StoreBinary());
    expr->Load(reader);
}

TDataFilterRVItem* TDataFilterEditor::FilterItem(int index) const {
    // Null for an index out of range as well as for plain text items. Callers lean on this to walk
    // past either end of the row without checks of their own.
    return index >= 0 && index < ItemCount() ? dynamic_cast<TDataFilterRVItem*>(Item(index)) : nullptr;
}

template <class I>
std::unique_ptr<I> TDataFilterEditor::Bound(TBaseExprElement* element, TDFEConditionBlock* block) {
    std::unique_ptr<I> item;
    // The block is passed on just to item classes derived from TDFRVConditionItem; for the others
    // it is dropped. SetElement comes last because it composes the text, so whatever the text
    // depends on must be set in the element before this call.
    if constexpr (std::is_base_of_v<TDFRVConditionItem, I>)
        item = std::make_unique<I>(this, block);
    else
        item = std::make_unique<I>(this);
    item->SetElement(element);
    return item;
}

void TDataFilterEditor::LoadExpression(TDataFilterExpression* expr) {
    _editedExpression = expr;
    TEditScope edit(*this);
    SetCaretAtStart();
    Clear();
    InsertItem(std::make_unique<TSurfaceTextItem>());
    // One reformat at the end: a reformat per item would make a long filter quadratic.
    auto append = [this](std::unique_ptr<TSurfaceItem> item) {
        item->SameAsPrev = true;
        InsertItemAt(ItemCount(), std::move(item));
    };
    // The expression is a flat list, and the condition brackets are made up here wherever the
    // block changes. Three elements of block A, an operator without a block and three of block B
    // become: bracket, three items, bracket, operator, bracket, three items, bracket. Two blocks
    // side by side are closed and opened in the same step.
    TDFEConditionBlock* previous = nullptr;
    for (TBaseExprElement* element : expr->Elements().Items()) {
        TDFEConditionBlock* block = ConditionBlockOf(element);
        if (block != previous) {
            if (previous) append(Bound<TDFRVEndBlock>(nullptr, previous));
            if (block) append(Bound<TDFRVBeginBlock>(nullptr, block));
            previous = block;
        }
        std::unique_ptr<TDataFilterRVItem> item;
        switch (element->Kind()) {
            case eekField: item = Bound<TDFRVField>(element, block); break;
            case eekConst:
                // The value is shown in the format of its condition's field, so the format has to
                // be there before Bound composes the text.
                if (auto* value = dynamic_cast<TDFEValue*>(element)) value->_format = FieldFormatOf(block);
                item = Bound<TDFRVValue>(element, block);
                break;
            case eekOperation:
                if (IsCompareDilterOperation(static_cast<TOperationExprElement*>(element)->GetOperationKind()))
                    item = Bound<TDFRVCompare>(element, block);
                else
                    item = Bound<TDFRVOperator>(element, nullptr);
                break;
            case eekSymbol: item = Bound<TDFRVSymbol>(element, nullptr); break;
            default:
                throw std::runtime_error("Неизвестный тип элемента выражения [" + std::to_string(element->Kind()) +
                                         "]");
        }
        append(std::move(item));
    }
    // The loop closes a block when the next element differs, so a condition at the very end is
    // still open here.
    if (previous) append(Bound<TDFRVEndBlock>(nullptr, previous));
    Reformat();
    ClearUndo();
    SetModified(false);
}

void TDataFilterEditor::StoreItems(int startNo, int finishNo, TTaggedWriter& writer) {
    KIV_ASSERT(startNo >= 0 && startNo <= finishNo && finishNo < ItemCount());
    std::vector<TBaseExprElement*> elements;
    // Text items and the condition brackets have no element and are left out; LoadExpression makes
    // the brackets again from the blocks. Both ends of the range are included.
    for (int i = startNo; i <= finishNo; ++i)
        if (TDataFilterRVItem* item = FilterItem(i); item && item->Element()) {
            item->Element()->SetSameIsPrev(true);
            elements.push_back(item->Element());
        }
    StoreDataFilterElements(elements, writer, true);
}

void TDataFilterEditor::SetModified(bool value) {
    _modified = value;
    // An unmodified filter is a new starting point, so what was done before it can no longer be
    // undone.
    if (!value) ClearUndo();
}

void TDataFilterEditor::BeginEdit() {
    // Edits nest, and just the outermost one may remember the read-only state: an inner one would
    // find the false set below and EndEdit would leave the editor writable.
    if (_editCount == 0) _prevReadonly = ReadOnly();
    ++_editCount;
    SetReadOnly(false);
    ItemSurface::BeginEdit();
}

void TDataFilterEditor::EndEdit() {
    ItemSurface::EndEdit();
    // Inner edits end here. The read-only state comes back, and listeners hear of the selection,
    // once the outermost edit is over, so they don't see a half-built row.
    if (--_editCount > 0) return;
    SetReadOnly(_prevReadonly);
    if (OnSelectItem) OnSelectItem(this);
}

void TDataFilterEditor::DoCaretMove() {
    // Caret moves made by the code during an edit are not reported one by one; EndEdit reports
    // once for them all. Rows of three items or fewer stay silent.
    if (_editCount == 0 && ItemCount() > 3 && OnSelectItem) OnSelectItem(this);
}

void TDataFilterEditor::OnKeyDown(QKeyEvent* event, bool& handled) {
    if (event->key() == Qt::Key_Tab && onTab) {
        onTab(this);
        handled = true;
    }
    // The developers' look at the current item; a user typing never sees it.
    if (event->key() == Qt::Key_I && AppUi::DeveloperAlerts()) {
        const int current = CurItemNo();
        AppUi::AlertDebug("current: " + QString::fromStdString(current < 0 ? "nil" : ClassName(*Item(current))));
    }
}

void TDataFilterEditor::CheckForError() {
    // Stops at the first faulty comparison in the row and puts the caret there before throwing, so
    // that the user is looking at the place the message is about.
    for (int i = 0; i < ItemCount(); ++i)
        if (auto* compare = dynamic_cast<TDFRVCompare*>(Item(i)); compare && compare->InError()) {
            SetCaret(i, 1);
            Activate();
            throw std::runtime_error("Недопустимо сравнивать со значенеим null");
        }
}

// --- commands

template <class E>
E* TDataFilterEditor::NewElement() {
    // Needs an edited expression, set by Init or LoadExpression, since it is dereferenced at once.
    // The element is not yet in a block or in the row; that is up to the caller.
    return new E(_editedExpression->Kernel(), _editedExpression);
}

TDFEConditionBlock* TDataFilterEditor::NewBlock(TUEOperation op) {
    auto* block = NewElement<TDFEConditionBlock>();
    block->SetBlockOperation(op);
    return block;
}

std::unique_ptr<TDFRVField> TDataFilterEditor::NewField(const TDFFieldDesc* desc, TDFEConditionBlock* block) {
    auto* field = NewElement<TDFEField>();
    // Without a description the field stays unset but still takes its place in the block, so the
    // elements keep their order.
    if (desc) {
        field->FDatasourceID = desc->datasourceID;
        field->FFieldPath = desc->fieldPath;
        field->_subId = desc->columnID;
    }
    block->AddItem(field);
    field->SetConditionElement(block);
    return Bound<TDFRVField>(field, block);
}

std::unique_ptr<TDFRVCompare> TDataFilterEditor::NewCompare(TUEOperation op, TDFEConditionBlock* block) {
    auto* compare = NewElement<TDFEOperation>();
    compare->FOperationKind = op;
    block->AddItem(compare);
    compare->SetConditionElement(block);
    return Bound<TDFRVCompare>(compare, block);
}

std::unique_ptr<TDFRVValue> TDataFilterEditor::CreateValueArgument(const TDFFieldDesc& desc, TDFEConditionBlock* block,
                                                                   const QVariant& v) {
    // The value is tied to the block but not added to it: the caller adds it at the right place in
    // the order of elements. Format and values are set before Bound, which composes the text from
    // them.
    auto* value = NewElement<TDFEValue>();
    value->SetDataType(NormalizeDataType(desc.dataType));
    value->_format = FieldFormatOf(block);
    value->SetAllValues(v);
    value->SetConditionElement(block);
    return Bound<TDFRVValue>(value, block);
}

std::unique_ptr<TDFRVField> TDataFilterEditor::CreateFieldArgument(const TDFFieldDesc& desc,
                                                                   TDFEConditionBlock* block) {
    // Unlike NewField, this leaves adding the field to the block to the caller.
    auto* field = NewElement<TDFEField>();
    field->FDatasourceID = desc.datasourceID;
    field->FFieldPath = desc.fieldPath;
    field->_subId = desc.columnID;
    field->SetConditionElement(block);
    return Bound<TDFRVField>(field, block);
}

TDataFilterEditor::TItems TDataFilterEditor::CreateConditionValue(const TDFFieldDesc& desc, TUEOperation op,
                                                                  const QVariant& v) {
    // The order of the calls is the order of the elements in the block. The field also has to go
    // in before CreateValueArgument, which takes the value's format from the block's field. Five
    // items result, three of them with elements.
    TDFEConditionBlock* block = NewBlock(op);
    TItems items;
    items.push_back(Bound<TDFRVBeginBlock>(nullptr, block));
    items.push_back(NewField(&desc, block));
    items.push_back(NewCompare(op, block));
    std::unique_ptr<TDFRVValue> value = CreateValueArgument(desc, block, v);
    block->AddItem(value->Element());
    items.push_back(std::move(value));
    items.push_back(Bound<TDFRVEndBlock>(nullptr, block));
    return items;
}

TDataFilterEditor::TItems TDataFilterEditor::CreateBeteenValue(const TDFFieldDesc& desc, TUEOperation op,
                                                               const QVariant& first, const QVariant& second) {
    KIV_ASSERT(op == opBetween || op == opBetweenInclusive);
    const bool inclusive = op == opBetweenInclusive;
    // The block keeps the between operation while its two comparisons carry the order operations:
    // opBetweenInclusive gives opMoreEqual and opLessEqual, opBetween gives opMore and opLess.
    // With both brackets that is seven items for five elements.
    TDFEConditionBlock* block = NewBlock(op);
    TItems items;
    items.push_back(Bound<TDFRVBeginBlock>(nullptr, block));
    std::unique_ptr<TDFRVValue> low = CreateValueArgument(desc, block, first);
    block->AddItem(low->Element());
    items.push_back(std::move(low));
    items.push_back(NewCompare(inclusive ? opMoreEqual : opMore, block));
    items.push_back(NewField(&desc, block));
    items.push_back(NewCompare(inclusive ? opLessEqual : opLess, block));
    std::unique_ptr<TDFRVValue> high = CreateValueArgument(desc, block, second);
    block->AddItem(high->Element());
    items.push_back(std::move(high));
    items.push_back(Bound<TDFRVEndBlock>(nullptr, block));
    return items;
}

TDataFilterEditor::TItems TDataFilterEditor::CreateConditionField(const TDFFieldDesc& desc, TUEOperation op,
                                                                  const TDFFieldDesc& d) {
    // Yields just the three items with elements, without the bracket items that
    // CreateConditionValue adds, so callers can't count on a fixed number of items per condition.
    TDFEConditionBlock* block = NewBlock(op);
    TItems items;
    items.push_back(NewField(&desc, block));
    items.push_back(NewCompare(op, block));
    items.push_back(NewField(&d, block));
    return items;
}

TDataFilterEditor::TItems TDataFilterEditor::CreateBeteenField(const TDFFieldDesc& desc, TUEOperation op,
                                                               const TDFFieldDesc& d1, const TDFFieldDesc& d2) {
    KIV_ASSERT(op == opBetween || op == opBetweenInclusive);
    const bool inclusive = op == opBetweenInclusive;
    TDFEConditionBlock* block = NewBlock(op);
    TItems items;
    items.push_back(NewField(&d1, block));
    items.push_back(NewCompare(inclusive ? opMoreEqual : opMore, block));
    items.push_back(NewField(&desc, block));
    items.push_back(NewCompare(inclusive ? opLessEqual : opLess, block));
    items.push_back(NewField(&d2, block));
    return items;
}

void TDataFilterEditor::InsertRV(int position, std::unique_ptr<TSurfaceItem> item) {
    TEditScope edit(*this);
    item->SameAsPrev = true;
    // A position out of range is moved to the nearest end. The modified flag is left alone; the
    // callers set it.
    InsertItemAt(std::clamp(position, 0, ItemCount()), std::move(item));
    Reformat();
}

void TDataFilterEditor::InsertConditionAt(int position, TItems items) {
    TEditScope edit(*this);
    // Inserts after position, so -1 puts the condition at the very start. With five items and
    // position 4, five new items land at 5 to 9, at ends as 10 and the caret goes to the end of
    // item 9.
    int at = std::clamp(position + 1, 0, ItemCount());
    for (std::unique_ptr<TSurfaceItem>& item : items) {
        item->SameAsPrev = true;
        InsertItemAt(at++, std::move(item));
    }
    Reformat();
    SetCaret(at - 1, 1);
    SetModified(true);
}

void TDataFilterEditor::InsertOperator(TUEOperation operation) {
    auto* op = NewElement<TDFEOperation>();
    op->FOperationKind = operation;
    const int at = CurItemNo() + 1;
    InsertRV(at, Bound<TDFRVOperator>(op, nullptr));
    SetCaret(at, 1);
    SetModified(true);
}

void TDataFilterEditor::InsertOpenBraceAt(int position) {
    auto* symbol = NewElement<TDFESymbol>();
    symbol->FValue = symLBrace;
    InsertRV(position, Bound<TDFRVSymbol>(symbol, nullptr));
    SetModified(true);
}

void TDataFilterEditor::InsertCloseBraceAt(int position) {
    auto* symbol = NewElement<TDFESymbol>();
    symbol->FValue = symRBrace;
    InsertRV(position, Bound<TDFRVSymbol>(symbol, nullptr));
    SetModified(true);
}

void TDataFilterEditor::SetConditionInsertionPosition(bool& needBeforeOperator, bool& needAfterOperator) {
    // Moves the caret to where a new condition may go and tells whether an operator is needed
    // before or after it. With a condition in items 1 to 5, an operator at 6 and a condition in 7
    // to 11, a caret in item 2 moves to the end of 5 with an operator needed before; a caret on 6
    // stays after it with one needed after.
    needBeforeOperator = needAfterOperator = false;
    if (ItemCount() < 2) return;
    TSurfacePlace start, end;
    GetSelectionBounds(start, end);
    int i = std::min(end.item, ItemCount() - 1);
    while (i > 0 && !FilterItem(i)) --i;
    // The walk back ended on the leading text, so the first filter item after it is taken instead.
    if (i == 0 || !FilterItem(i)) ++i;
    TDataFilterRVItem* item = FilterItem(i);
    if (!item) return;
    TSurfacePlace place{i, 1};
    if (item->IsOpenBrace()) {
        // The condition goes in front of the bracket, not inside it, hence offset 0 and the
        // operator after.
        place = {i, 0};
        needAfterOperator = true;
    } else if (item->IsOperator()) {
        needAfterOperator = true;
    } else if (item->IsCloseBrace()) {
        needBeforeOperator = true;
    } else if (item->IsCondtionBlock()) {
        while (FilterItem(place.item + 1) && FilterItem(place.item + 1)->IsCondtionBlock()) ++place.item;
        needBeforeOperator = true;
    }
    SetCaret(place.item, place.offset);
}

bool TDataFilterEditor::DetermineCurrentCoditionBlock(int& startItem, int& endItem, TDFEConditionBlock*& block) {
    TSurfacePlace start, end;
    GetSelectionBounds(start, end);
    auto isCondition = [this](int i) { return FilterItem(i) && FilterItem(i)->IsCondtionBlock(); };
    int found = -1;
    // Looks forward from the end of the selection first and backward just when nothing follows, so
    // from an operator between two conditions the right-hand one is taken. The range then grows
    // over neighbouring condition items, while block is that of the item found. The results are
    // left untouched when false is returned.
    for (int i = end.item; i < ItemCount() && found < 0; ++i)
        if (isCondition(i)) found = i;
    for (int i = std::min(end.item, ItemCount() - 1); i >= 0 && found < 0; --i)
        if (isCondition(i)) found = i;
    if (found < 0) return false;
    block = FilterItem(found)->GetConditionBlock();
    startItem = endItem = found;
    while (isCondition(startItem - 1)) --startItem;
    while (isCondition(endItem + 1)) ++endItem;
    return true;
}

bool TDataFilterEditor::SelectColumnByID(double columnId) {
    for (int i = 0; i < ItemCount(); ++i)
        if (auto* item = dynamic_cast<TDFRVField*>(Item(i)))
            if (auto* field = dynamic_cast<TFieldExprElement*>(item->Element()); field && field->_subId == columnId) {
                SetSelection({i, 0}, {i, 1});
                return true;
            }
    return false;
}

// --- undo

void TDataFilterEditor::SetUndoPoint() {
    // Takes a snapshot of the whole filter with the end of the selection, so it has to be called
    // before the change it should take back.
    TSurfacePlace start, end;
    GetSelectionBounds(start, end);
    _undoList.push_back({end.item, end.offset, StoreBinary()});
}

void TDataFilterEditor::Undo() {
    if (_undoList.empty()) return;
    TDFUndoItem item = std::move(_undoList.back());
    _undoList.pop_back();
    LoadBinary(item.content);
    // The row is rebuilt from the elements and may come out with fewer items than when the
    // snapshot was taken, so the position is held within it.
    SetCaret(std::min(item.position, ItemCount() - 1), item.offset);
}

// --- copying fragments

namespace {

// A unit of one bracket level: a run of condition items, a bracketed stretch (with the units of
// its inner level) or a connector.
struct TFragmentNode {
    // Item indexes in the row, both included; for a bracketed stretch they are the brackets
    // themselves, and inner covers what lies between.
    int first = 0, last = 0;
    bool bracket = false;
    bool connector = false;
    std::vector<TFragmentNode> inner;
};
using TFragmentLevel = std::vector<TFragmentNode>;

class TFragmentTree {
public:
    explicit TFragmentTree(TDataFilterEditor* editor) : editor_(editor) {
        // Parse reads from the item after i, so starting at 0 passes over the leading text item.
        int i = 0;
        Parse(top_, i, false);
    }
    // The units of the start and end item lifted onto one level; false when none.
    bool Bounds(int startItem, int endItem, int& first, int& last) const {
        std::vector<std::pair<const TFragmentLevel*, int>> a, b;
        if (!Find(top_, startItem, a) || !Find(top_, endItem, b)) return false;
        // Goes down while both ends lie in the same bracketed unit. With a condition in 1 to 5, a
        // connector at 6 and a bracket from 7 to 19 holding units 8 to 12, 13 and 14 to 18, the
        // ends 3 and 8 part at the top level and give 1 to 19; the ends 9 and 13 part inside the
        // bracket.
        size_t depth = 0;
        while (depth + 1 < a.size() && depth + 1 < b.size() && a[depth] == b[depth]) ++depth;
        if (a[depth].first != b[depth].first) return false;
        const TFragmentLevel& level = *a[depth].first;
        int s = a[depth].second, e = b[depth].second;
        // A connector at an edge is useless without its operand, so the neighbouring unit is taken
        // in: in the example, the ends 9 and 13 give 8 to 18. This applies to an end that is the
        // connector itself, not one lying deeper.
        if (a.size() == depth + 1 && level[s].connector && s > 0) --s;
        if (b.size() == depth + 1 && level[e].connector && e + 1 < static_cast<int>(level.size())) ++e;
        // A single unit is no fragment: a selection within one condition, or on one whole bracket,
        // gives false. A connector alone has by now grown to both its neighbours.
        if (s == e || e < s) return false;
        first = level[s].first;
        last = level[e].last;
        return true;
    }

private:
    TDataFilterRVItem* At(int i) const { return editor_->FilterItem(i); }
    int Next(int i) const {
        while (++i < editor_->ItemCount())
            if (At(i)) return i;
        return -1;
    }
    // Reads units from the item after i; a nested level ends at its closing bracket, left in i.
    void Parse(TFragmentLevel& level, int& i, bool nested) {
        for (int k = Next(i); k >= 0; k = Next(i)) {
            TDataFilterRVItem* item = At(k);
            // At the top level there is nothing to close, so a closing bracket falls through and
            // becomes a unit like any other item.
            if (item->IsCloseBrace() && nested) {
                i = k;
                return;
            }
            TFragmentNode node;
            node.first = node.last = i = k;
            if (item->IsCondtionBlock()) {
                for (int n = Next(i); n >= 0 && At(n)->IsCondtionBlock(); n = Next(i)) node.last = i = n;
            } else if (item->IsOpenBrace()) {
                node.bracket = true;
                Parse(node.inner, i, true);
                if (i == node.first || !At(i) || !At(i)->IsCloseBrace())
                    throw std::runtime_error("В выражении отсутствует закрывающая скобка");
                node.last = i;
            } else {
                // Other operators and symbols stay plain units, which Bounds does not widen.
                node.connector = item->GetPriority() == 1 || item->GetPriority() == 2;
            }
            level.push_back(std::move(node));
        }
        // The row ended before the closing bracket. This index is past the last item, so At gives
        // null and the caller's check throws.
        if (nested) i = editor_->ItemCount();
    }
    // The chain of (level, index) down to the unit of the item.
    static bool Find(const TFragmentLevel& level, int item, std::vector<std::pair<const TFragmentLevel*, int>>& path) {
        for (int n = 0; n < static_cast<int>(level.size()); ++n) {
            const TFragmentNode& node = level[n];
            if (item < node.first || item > node.last) continue;
            path.emplace_back(&level, n);
            // An item that is itself a bracket belongs to the outer level, so selecting a bracket
            // stands for the whole stretch.
            if (node.bracket && item != node.first && item != node.last) return Find(node.inner, item, path);
            return true;
        }
        return false;
    }

    TDataFilterEditor* editor_;
    TFragmentLevel top_;
};

}  // namespace

bool GetDataFilterSelectionBounds(TDataFilterEditor* editor, int& startItem, int& startOffset, int& endOffset,
                                  int& endItem) {
    int first = 0, last = 0;
    // The selection is trimmed to filter items, as text items may lie outside every unit. The
    // results are whole items, from offset 0 of the first to offset 1 of the last, and are set
    // just on success. A bracket left open in the row makes this throw, and so
    // CanCopyDataFilterToClipboard too.
    if (!editor || editor->ItemCount() == 0 || !editor->SelectedItems(first, last)) return false;
    while (first <= last && !editor->FilterItem(first)) ++first;
    while (last >= first && !editor->FilterItem(last)) --last;
    if (last < first) return false;
    int unitFirst = 0, unitLast = 0;
    if (!TFragmentTree(editor).Bounds(first, last, unitFirst, unitLast)) return false;
    startItem = unitFirst;
    startOffset = 0;
    endItem = unitLast;
    endOffset = 1;
    return true;
}

bool CanCopyDataFilterToClipboard(TDataFilterEditor* editor) {
    int startItem = 0, startOffset = 0, endOffset = 0, endItem = 0;
    return GetDataFilterSelectionBounds(editor, startItem, startOffset, endOffset, endItem);
}

bool CopyDataFilterToClipboard(TDataFilterEditor* editor) {
    int startItem = 0, startOffset = 0, endOffset = 0, endItem = 0;
    if (!GetDataFilterSelectionBounds(editor, startItem, startOffset, endOffset, endItem)) return false;
    TMemoryTaggedWriter writer;
    // The widened range is stored, not the raw selection, so the fragment holds whole conditions
    // and both brackets of a pair. The clipboard is left alone when there is nothing to copy.
    editor->StoreItems(startItem, endItem, writer);
    const std::vector<uint8_t> bytes = writer.ToByteArray();
    ReplaceClipboardMemory(DataFilterFragmentClipboardFormat(), bytes.data(), bytes.size());
    return true;
}

}  // namespace kiv
