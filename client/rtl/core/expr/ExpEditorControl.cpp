/*
 * Shows an expression as items on an editing surface and turns the edited items back into
 * elements. SetExpression builds one item per element; ToBinary and GetExpression write them out
 * in a tagged form that the clipboard shares. Toolbar, popup menu, keys, typed characters and
 * drops change the items inside nested edit scopes, counted in _editCount, so that the outermost
 * one reports the end. Commands that act on the item at the caret find it through GetCurItemNo. An
 * expression must be set before new elements are made, and Init should run before menus are
 * filled, since it loads the icons.
 */
#include "rtl/core/expr/ExpEditorControl.h"

#include <QActionGroup>
#include <QDragMoveEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/ImageList.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// Each stored item is a pair: its kind as an integer under tagKind, then its content as a nested
// stream under tagStream. StoreItems writes the pair and PasteItems reads it back, so both must
// use the same values.
constexpr TBinTag tagKind = 1;
constexpr TBinTag tagStream = 202;
constexpr TColor kBracketPaired = 0x00FFFF;    // yellow
constexpr TColor kBracketUnpaired = 0x80FF80;  // RGB (128, 255, 128)

bool IsSymbolItem(TSurfaceItem* item, TUESymbol symbol) {
    auto* s = dynamic_cast<TSymbolItem*>(item);
    return s && s->GetSymbol() == symbol;
}

bool IsBracket(TSurfaceItem* item) { return IsSymbolItem(item, symLBrace) || IsSymbolItem(item, symRBrace); }

TSurfaceTextStyle EditorStyle(QColor color, bool bold, bool italic) {
    TSurfaceTextStyle style;
    style.face = QStringLiteral("Verdana");
    style.size = 10;
    style.color = color;
    style.bold = bold;
    style.italic = italic;
    return style;
}

}  // namespace

TExpressionEditorControl::TExpressionEditorControl(QWidget* parent) : ItemSurface(parent) {
    AddDefaultStyles(*this);
    const QColor red = ItemColor(CL_ITEM_ERROR);
    AddStyle(EditorStyle(Qt::black, false, false));  // 6
    AddStyle(EditorStyle(Qt::black, true, false));   // 7
    AddStyle(EditorStyle(red, false, false));        // 8
    AddStyle(EditorStyle(Qt::gray, false, true));    // 9
    AddStyle(EditorStyle(Qt::blue, false, false));   // 10
    AddStyle(EditorStyle(red, false, false));        // 11
    AddStyle(EditorStyle(Qt::black, false, true));   // 12
    AddStyle(EditorStyle(Qt::blue, true, false));    // 13
    TSurfaceTextStyle marked = EditorStyle(Qt::black, true, false);
    marked.underline = true;
    marked.dashedUnderline = true;
    marked.underlineColor = red;
    AddStyle(marked);  // 14

    auto action = [this](const char* caption, std::function<void()> run) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setToolTip(a->text());
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    // Undo and redo count as changes of their own: undoing back to the loaded state still leaves
    // the editor marked as modified, and FChangeNo goes up.
    FRedo = action("Повторить", [this] {
        Redo();
        SetModified(true);
    });
    FUndo = action("Отменить", [this] {
        Undo();
        SetModified(true);
    });
    FCopy = action("Копировать", [this] { CopyToClipboard(); });
    FPaste = action("Вставить", [this] { PasteFromClipboard(); });
    FGroup = action("Группировка элементов", [this] {
        const int cur = GetCurItemNo();
        int bracket = -1;
        // The click has already flipped the check: the item says which way to go.
        if (CanUngroup(cur)) {
            UngroupItems(cur);
        } else if (CanGroup(cur, &bracket)) {
            GroupItems(bracket);
        }
        // Triggering a checkable action flips its check even when nothing could be grouped, so the
        // state is read anew from the current item.
        RefreshActions();
    });
    FGroup->setCheckable(true);
    FMoveRight = action("Переместить вправо", [this] { MoveRightClick(); });
    FMoveLeft = action("Переместить влево", [this] { MoveLeftClick(); });
    // BracketPartners works from a cache of item indexes; a change may shift these, so the cache
    // is dropped here and rebuilt when next asked for.
    connect(this, &ItemSurface::changed, this, [this] {
        _partnersValid = false;
        RefreshUndoActions();
    });
    connect(this, &ItemSurface::keyDown, this, &TExpressionEditorControl::OnKeyDown);
    connect(this, &ItemSurface::characterInput, this, &TExpressionEditorControl::OnCharacter);
    connect(this, &ItemSurface::caretMoved, this, &TExpressionEditorControl::DoCaretMove);
    // A deleted item lives on in the history only until it is cleared.
    connect(this, &ItemSurface::itemDeleted, this,
            [this](TSurfaceItem* item) { std::erase(_marked, dynamic_cast<TProxyRVLabelItemInfo*>(item)); });
    connect(this, &ItemSurface::itemDoubleClicked, this, [this](int index) {
        int bracket = -1;
        // A group opens on a double click, but collapsing needs a symbol item here: a double click
        // on an argument inside a captioned pair leaves the pair open, though the menu action
        // would collapse it.
        if (CanUngroup(index)) {
            UngroupItems(index);
        } else if (dynamic_cast<TSymbolItem*>(Item(index)) && CanGroup(index, &bracket)) {
            GroupItems(bracket);
        }
    });
    FClipboardFormat = RegisterClipboardFormat(kClipboardFormatName);
    connect(this, &ItemSurface::popupAboutToShow, this, [this] {
        QMenu* menu = PopupMenu();
        if (!menu) return;
        menu->clear();
        // The item's own entries come first.
        if (auto* item = dynamic_cast<IExpEditorItem*>(Item(GetCurItemNo()))) item->CustomizePopupMenu(menu);
        // _eto holds the options of the last fill, be it of a toolbar or a menu. etoClear is
        // masked out because clearing now would remove the item's own entries added just above.
        FillToolMenuItems(menu, _eto & ~(1u << etoClear));
        RefreshActions();
    });
    connect(this, &ItemSurface::dragMoved, this, &TExpressionEditorControl::OnDragMoved);
    connect(this, &ItemSurface::dropped, this, &TExpressionEditorControl::OnDropped);
    setAcceptDrops(true);
    RefreshUndoActions();
}

TExpressionEditorControl::~TExpressionEditorControl() { DestroyItems(); }

void TExpressionEditorControl::Init(ComPtr<IKivoraKernel> kernel) {
    FKernel = std::move(kernel);
    QObject* list = nullptr;
    // The cast leaves the pointer null when there is no kernel or the object is no image list. The
    // local is reset before the second call, so that a call which sets nothing cannot pass the
    // 16-pixel list off as the 24-pixel one.
    if (FKernel) FKernel->GetImageList(list, size16x16);
    FImages16 = dynamic_cast<const platform::TImageList*>(list);
    list = nullptr;
    if (FKernel) FKernel->GetImageList(list, size24x24);
    FImages24 = dynamic_cast<const platform::TImageList*>(list);
    for (auto [a, image] : {std::pair{FUndo, 109},
                            {FRedo, 110},
                            {FCopy, 102},
                            {FPaste, 103},
                            {FGroup, 3205},
                            {FMoveRight, 2452},
                            {FMoveLeft, 2459}})
        a->setIcon(ImageIcon(FImages16, image));
    if (!PopupMenu()) SetPopupMenu(CreatePopupMenu());
}

void TExpressionEditorControl::RefreshUndoActions() {
    FUndo->setEnabled(CanUndo());
    FRedo->setEnabled(CanRedo());
}

// ---- loading and saving

std::unique_ptr<TSurfaceItem> TExpressionEditorControl::CreateItemForKind(int32_t kind) {
    // Four element kinds share TArgumentItem. The item comes back without an element; the caller
    // binds one of the same kind with SetElement before inserting it. An unknown kind, for
    // instance from pasted data, ends in an error and not in a null item.
    switch (kind) {
        case eekField:
        case eekGlobalConst:
        case eekParam:
        case eekDatasourceProp: return std::make_unique<TArgumentItem>(this);
        case eekConst: return std::make_unique<TConstantItem>(this);
        case eekFunc: return std::make_unique<TFunctionItem>(this);
        case eekOperation: return std::make_unique<TOperationItem>(this);
        case eekSymbol: return std::make_unique<TSymbolItem>(this);
        case eelDecor: return std::make_unique<TDecorationItem>(this);
        case eelInsert: return std::make_unique<TInsertItem>(this);
        default: RaiseUnknownElementKind(kind);
    }
}

// Replaces the content with one item per element, or with nothing for null. The items refer to the
// expression's own elements, so it has to outlive its stay in the editor. On an exception painting
// and editing are restored and the error goes on to the caller; items already inserted stay.
void TExpressionEditorControl::SetExpression(TUniversalExpression* value) {
    SetCaretAtStart();
    BeginEdit();
    SuspendPaint();
    try {
        Clear();
        FExpression = value;
        if (value) {
            bool first = true;
            for (TBaseExprElement* element : value->Elements().Items()) {
                std::unique_ptr<TSurfaceItem> item = CreateItemForKind(element->Kind());
                dynamic_cast<IExpEditorItem*>(item.get())->SetElement(element);
                // Line breaks come from the elements: one whose SameIsPrev is false starts a new
                // line, except the first. With true, true, false for the second to fourth element,
                // three stand on the first line and the fourth begins the second.
                if (!first && !element->SameIsPrev()) NewLine();
                InsertItem(std::move(item));
                first = false;
            }
            // Collapsing waits until everything is inserted, since GroupItems needs the closing
            // bracket. ItemCount is read on every pass because a collapse shrinks the list;
            // brackets inside a collapsed stretch are no longer met, as they are part of the
            // group.
            for (int i = 0; i < ItemCount(); ++i) {
                auto* symbol = dynamic_cast<TSymbolItem*>(Item(i));
                if (!symbol || symbol->GetSymbol() != symLBrace) continue;
                if (static_cast<TSymbolExprElement*>(symbol->Element())->FIsCollapsed) GroupItems(i);
            }
        }
    } catch (...) {
        ResumePaint();
        EndEdit();
        Reformat();
        ClearUndo();
        throw;
    }
    ResumePaint();
    EndEdit();
    Reformat();
    AfterSetExpression();
    ClearUndo();
    RefreshUndoActions();
    SetModified(false);
}

// Finds the bracket that ends the level around index, going forward or backward; index itself is
// not looked at. In ( a ( b ) c ), indexes 0 to 6, forward from 0 the bracket at 2 raises depth to
// 1, the one at 4 takes it back to 0, and 6 is returned. Backward from 3 the answer is 2. Without
// a match it is -1.
int TExpressionEditorControl::GetProperBracket(int index, bool forward) const {
    const TUESymbol open = forward ? symLBrace : symRBrace;
    const TUESymbol close = forward ? symRBrace : symLBrace;
    int depth = 0;
    for (int i = forward ? index + 1 : index - 1; i >= 0 && i < ItemCount(); i += forward ? 1 : -1) {
        auto* symbol = dynamic_cast<TSymbolItem*>(Item(i));
        if (!symbol) continue;
        if (symbol->GetSymbol() == open)
            ++depth;
        else if (symbol->GetSymbol() == close && depth-- == 0)
            return i;
    }
    return -1;
}

// Replaces the stretch from the opening bracket at index to its partner by one TGroupItem. A
// bracket without a partner is left as it is, with its flag unchanged. A caption is not required
// here, while CanGroup does ask for one.
void TExpressionEditorControl::GroupItems(int index) {
    auto* bracket = dynamic_cast<TSymbolItem*>(Item(index));
    KIV_ASSERT(bracket && bracket->GetSymbol() == symLBrace);
    const int close = GetProperBracket(index, true);
    if (close < 0) return;
    static_cast<TSymbolExprElement*>(bracket->Element())->FIsCollapsed = true;
    // Gathers the elements before the items go. A group already in the stretch is dissolved into
    // its elements, so the new list is flat and its first entry is the opening bracket, on which
    // UngroupItems relies.
    auto elements = std::make_unique<TExprElementsList>();
    for (int i = index; i <= close; ++i) {
        TSurfaceItem* item = Item(i);
        if (auto* group = dynamic_cast<TGroupItem*>(item)) {
            for (TBaseExprElement* element : group->GetElements().Items()) elements->Add(element);
        } else if (auto* label = dynamic_cast<TProxyRVLabelItemInfo*>(item); label && label->Element()) {
            elements->Add(label->Element());
        } else if (auto* plain = dynamic_cast<TPlainConstantItem*>(item)) {
            elements->Add(plain->Element());
        }
    }
    BeginEdit();
    // The item after the stretch keeps its own line, whatever the deleted items had.
    TSurfaceItem* after = Item(close + 1);
    const bool afterSameAsPrev = after && after->SameAsPrev;
    // Deleting from the back keeps the lower indexes valid: for index 2 and close 6, items 6 down
    // to 3 go, item 2 becomes the group and the former item 7 ends up at 3.
    for (int i = close; i > index; --i) DeleteItem(i);
    if (after) after->SameAsPrev = afterSameAsPrev;
    auto group = std::make_unique<TGroupItem>(this);
    group->SetElements(std::move(elements));
    ReplaceItem(index, std::move(group));
    EndEdit();
    ClearUndo();
    Reformat();
    SetCaret(index, 0);
}

// Hands back the opening bracket of the pair that can be collapsed from index. An opening bracket
// needs a caption and a partner itself; for an ordinary item the nearest enclosing pair does, and
// a captioned pair further out is not tried. Other symbols and groups give false. With no item at
// index, *bracket is not written, so callers set theirs to -1 first.
bool TExpressionEditorControl::CanGroup(int index, int* bracket) const {
    TSurfaceItem* item = Item(index);
    if (!item) return false;
    auto captioned = [this](int i) {
        auto* symbol = dynamic_cast<TSymbolItem*>(Item(i));
        return symbol && symbol->GetSymbol() == symLBrace && symbol->Element() &&
               !static_cast<TSymbolExprElement*>(symbol->Element())->FCaption.empty();
    };
    int open = -1;
    if (dynamic_cast<TSymbolItem*>(item)) {
        if (captioned(index) && GetProperBracket(index, true) >= 0) open = index;
    } else if (!dynamic_cast<TGroupItem*>(item)) {
        const int before = GetProperBracket(index, false);
        if (before >= 0 && captioned(before) && GetProperBracket(index, true) >= 0) open = before;
    }
    if (bracket) *bracket = open;
    return open >= 0;
}

bool TExpressionEditorControl::CanUngroup(int index) const { return dynamic_cast<TGroupItem*>(Item(index)); }

void TExpressionEditorControl::UngroupItems(int index) {
    auto* group = dynamic_cast<TGroupItem*>(Item(index));
    if (!group) return;
    // A copy is taken because replacing the item at index removes the group that holds the list.
    std::vector<TBaseExprElement*> elements = group->GetElements().Items();
    if (elements.empty()) return;
    {
        TEditScope edit(*this);
        for (size_t i = 0; i < elements.size(); ++i) {
            std::unique_ptr<TSurfaceItem> item = CreateItemForKind(elements[i]->Kind());
            // The list begins with the opening bracket, which the cast depends on. Its flag is
            // cleared so that the pair is not collapsed again when these elements are next shown
            // by SetExpression.
            if (i == 0) static_cast<TSymbolExprElement*>(elements[0])->FIsCollapsed = false;
            dynamic_cast<IExpEditorItem*>(item.get())->SetElement(elements[i]);
            if (i == 0) {
                ReplaceItem(index, std::move(item));
            } else {
                const bool sameIsPrev = elements[i]->SameIsPrev();
                InsertItemAt(index + static_cast<int>(i), std::move(item));
                Item(index + static_cast<int>(i))->SameAsPrev = sameIsPrev;
            }
        }
    }
    ClearUndo();
    Reformat();
    SetCaret(index, 0);
    SetModified(true);
}

// Gives for each item the index of its matching bracket, or -1. Open brackets wait on a stack and
// a closing one takes the latest: ( ( ) gives -1, 2, 1. A closing bracket met with an empty stack
// stays at -1. The size check also catches a changed item count while the flag is still set.
const std::vector<int>& TExpressionEditorControl::BracketPartners() {
    if (_partnersValid && static_cast<int>(_partners.size()) == ItemCount()) return _partners;
    _partners.assign(ItemCount(), -1);
    std::vector<int> open;
    for (int i = 0; i < ItemCount(); ++i) {
        auto* symbol = dynamic_cast<TSymbolItem*>(Item(i));
        if (!symbol) continue;
        if (symbol->GetSymbol() == symLBrace) {
            open.push_back(i);
        } else if (symbol->GetSymbol() == symRBrace && !open.empty()) {
            _partners[i] = open.back();
            _partners[open.back()] = i;
            open.pop_back();
        }
    }
    _partnersValid = true;
    return _partners;
}

// A caret behind an item and in front of another on the same line counts for the latter. At item
// 2, offset 1, the answer is 3 if item 3 has SameAsPrev, and 2 if item 3 starts a new line or does
// not exist.
int TExpressionEditorControl::GetCurItemNo() const {
    const int cur = CurItemNo();
    if (cur < 0) return cur;
    TSurfaceItem* next = Item(cur + 1);
    return Caret().offset == 1 && next && next->SameAsPrev ? cur + 1 : cur;
}

// Marks the item at the caret and, for a bracket, its partner too. The colour tells a bracket with
// a partner from one without; an ordinary item is marked as current but not selected.
void TExpressionEditorControl::DoCaretMove() {
    // Only the items marked last time are cleared, so a caret walk stays linear.
    for (TProxyRVLabelItemInfo* item : _marked) {
        item->selected = false;
        item->current = false;
        item->selColor = CL_HIGHLIGH;
    }
    _marked.clear();
    auto mark = [this](int index, bool selected, bool current, TColor color) {
        if (auto* item = dynamic_cast<TProxyRVLabelItemInfo*>(Item(index))) {
            item->selected = selected;
            item->current = current;
            item->selColor = color;
            // These raw pointers are used again at the next caret move; the itemDeleted handler
            // therefore takes a deleted item out of the list.
            _marked.push_back(item);
        }
    };
    const int cur = GetCurItemNo();
    if (cur >= 0) {
        const int partner = IsBracket(Item(cur)) ? BracketPartners()[cur] : -1;
        if (IsBracket(Item(cur))) {
            mark(cur, true, true, partner >= 0 ? kBracketPaired : kBracketUnpaired);
            if (partner >= 0) mark(partner, true, false, kBracketPaired);
        } else {
            mark(cur, false, true, CL_HIGHLIGH);
        }
    }
    viewport()->update();
    // Within an edit the caret may pass through several places; EndEdit sends the signal once for
    // the outermost scope.
    if (_editCount == 0) emit selectItem();
}

void TExpressionEditorControl::StoreItems(int startNo, int finishNo, TTaggedWriter& writer) {
    KIV_ASSERT(startNo >= 0 && finishNo >= startNo && finishNo < ItemCount());
    for (int i = startNo; i <= finishNo; ++i) {
        TSurfaceItem* item = Item(i);
        // A group is tested first and lets its element list do the writing, so the elements inside
        // are stored and not a group of its own. Items that are neither a group nor an
        // IExpEditorItem leave nothing in the output.
        if (auto* group = dynamic_cast<TGroupItem*>(item)) {
            group->GetElements().Store(writer);
        } else if (auto* editorItem = dynamic_cast<IExpEditorItem*>(item)) {
            writer.PutInt(tagKind, editorItem->GetType());
            TMemoryTaggedWriter stream;
            editorItem->Store(stream);
            writer.PutStream(stream);
        }
    }
}

void TExpressionEditorControl::Store(TTaggedWriter& writer) {
    if (ItemCount() > 0) StoreItems(0, ItemCount() - 1, writer);
}

std::vector<uint8_t> TExpressionEditorControl::ToBinary() {
    TMemoryTaggedWriter writer;
    Store(writer);
    return writer.ToByteArray();
}

void TExpressionEditorControl::GetExpression(TUniversalExpression* expression) {
    KIV_ASSERT(FExpression != nullptr);
    KIV_ASSERT(expression != nullptr);
    if (expression == FExpression)
        expression->Elements().Clear();
    else
        expression->Clear();
    expression->LoadFromBinary(ToBinary());
    SetModified(false);
}

// ---- clipboard

void TExpressionEditorControl::CopyToClipboard() {
    if (!HasSelection()) return;
    TSurfacePlace start, end;
    GetSelectionBounds(start, end);
    // Offset 1 places the start behind its item, so the first item taken is the next one: a start
    // of {2, 1} with an end at item 5 copies 3 to 5, a start of {2, 0} copies 2 to 5. If nothing
    // is left to copy, the clipboard keeps its content.
    const int first = start.item + start.offset;
    if (first > end.item || end.item >= ItemCount()) return;
    TMemoryTaggedWriter writer;
    StoreItems(first, end.item, writer);
    const std::vector<uint8_t> bytes = writer.ToByteArray();
    ReplaceClipboardMemory(FClipboardFormat, bytes.data(), bytes.size());
}

void TExpressionEditorControl::PasteFromClipboard() {
    TClipboardTaggedReader reader(FClipboardFormat);
    if (reader.IsEmpty()) return;
    PasteItems(reader);
}

void TExpressionEditorControl::PasteItems(TTaggedReader& reader) {
    KIV_ASSERT(FExpression != nullptr);
    SuspendPaint();
    // Declared before the edit scope, so it is destroyed after it: the edit closes first, then
    // painting resumes and the layout is rebuilt. This also holds when an exception ends the
    // paste.
    struct TResume {
        TExpressionEditorControl* self;
        ~TResume() {
            self->ResumePaint();
            self->Reformat();
        }
    } resume{this};
    TEditScope edit(*this);
    int count = 0;
    std::unique_ptr<TMemoryTaggedReader> stream;
    while (TBinTag tag = reader.NextTag()) {
        if (tag != tagKind) continue;
        // Checked before the item is read, so a block of exactly kMaxPasteItems passes and one
        // more item throws. Items inserted up to then stay in the editor.
        if (++count > kMaxPasteItems)
            throw TaggedReaderException("Too many items in the pasted block: more than " +
                                        std::to_string(kMaxPasteItems));
        const int32_t kind = reader.GetInt();
        std::unique_ptr<TSurfaceItem> item = CreateItemForKind(kind);
        if (reader.NextTag() != tagStream) reader.CheckTag(tagStream);
        reader.GetStream(stream);
        TBaseExprElement* element = CreateElement(kind, FKernel, FExpression);
        element->Load(*stream, true);
        dynamic_cast<IExpEditorItem*>(item.get())->SetElement(element);
        InsertItem(std::move(item));
        SetModified(true);
    }
}

void TExpressionEditorControl::CutToClipboard() {
    if (!HasSelection()) return;
    // The copy has to come first, as the deletion removes what it reads.
    CopyToClipboard();
    TEditScope edit(*this);
    DeleteSelection();
    SetModified(true);
}

void TExpressionEditorControl::PasteCondition() {
    TClipboardTaggedReader reader(FClipboardFormat);
    if (reader.IsEmpty()) return;
    // The outer scope joins the move of the caret, the connector and the pasted items into one
    // edit. The position must be found before the connector goes in, since that is inserted at the
    // caret.
    TEditScope edit(*this);
    SetConditionInsertionPosition();
    AddConditionConnector();
    PasteItems(reader);
}

void TExpressionEditorControl::AddConditionConnector() {
    // With at most one item in the editor no connector is added. Otherwise it starts a new line,
    // unless the item at the caret is an operation or is no IExpEditorItem; the line break after
    // it makes room for the condition.
    if (ItemCount() <= 1) return;
    TSurfaceItem* cur = Item(GetCurItemNo());
    const bool plainText = cur && !dynamic_cast<IExpEditorItem*>(cur);
    if (!plainText && !dynamic_cast<TOperationItem*>(cur)) NewLine();
    AddOperationItem(opAnd);
    NewLine();
}

// ---- inserting

template <class I>
std::unique_ptr<I> TExpressionEditorControl::NewItem(TExprElementKind kind) {
    KIV_ASSERT(FExpression != nullptr);
    auto item = std::make_unique<I>(this);
    item->SetElement(CreateElement(kind, FKernel, FExpression));
    return item;
}

// Puts a finished item in at the caret and reports the change. The surface takes the item over, so
// the raw pointer is fetched before the move and is what callers go on with. Inside an outer scope
// the inner one ends without endEdit, so several insertions can form one edit.
template <class I>
I* TExpressionEditorControl::InsertNew(std::unique_ptr<I> item) {
    if (focusPolicy() != Qt::NoFocus && isVisible()) setFocus();
    I* raw = item.get();
    {
        TEditScope edit(*this);
        InsertItem(std::move(item));
        SetModified(true);
    }
    Reformat();
    return raw;
}

bool TExpressionEditorControl::TuneArgument(TArgumentItem* item) {
    if (_onDoTune)
        _onDoTune(item);
    else
        item->DoTune();
    return !item->IsEmpty();
}

TArgumentItem* TExpressionEditorControl::AddArgumentItem() {
    KIV_ASSERT(FExpression != nullptr);
    // Not made by NewItem, because the choice decides which of the argument kinds its element has.
    // If the item stays empty it is dropped here, before the surface has seen it.
    auto item = std::make_unique<TArgumentItem>(this);
    if (!TuneArgument(item.get())) return nullptr;
    return InsertNew(std::move(item));
}

TConstantItem* TExpressionEditorControl::AddConstantItem(int32_t datatype) {
    auto item = NewItem<TConstantItem>(eekConst);
    item->SetDatatype(datatype);
    return InsertNew(std::move(item));
}

TFunctionItem* TExpressionEditorControl::AddFunctionItem(int32_t fid) {
    auto item = NewItem<TFunctionItem>(eekFunc);
    item->SetFunctionID(fid);
    TEditScope edit(*this);
    TFunctionItem* function = InsertNew(std::move(item));
    const int after = LinearCaret();
    // If an opening bracket already follows, it is used as it stands; otherwise a pair is added
    // and the caret put inside. For a function inserted as item 0 the pair becomes items 1 and 2
    // and the caret goes to {1, 1}.
    if (!IsSymbolItem(Item(after), symLBrace)) {
        AddSymbolItem(symLBrace);
        AddSymbolItem(symRBrace);
        SetCaret(after, 1);
    }
    return function;
}

TOperationItem* TExpressionEditorControl::AddOperationItem(TUEOperation operation) {
    auto item = NewItem<TOperationItem>(eekOperation);
    item->SetOperation(operation);
    return InsertNew(std::move(item));
}

TSymbolItem* TExpressionEditorControl::AddSymbolItem(TUESymbol symbol) {
    auto item = NewItem<TSymbolItem>(eekSymbol);
    item->SetSymbol(symbol);
    return InsertNew(std::move(item));
}

TDecorationItem* TExpressionEditorControl::AddDecorationItem(const std::string& text) {
    auto item = NewItem<TDecorationItem>(eelDecor);
    item->SetValue(text);
    return InsertNew(std::move(item));
}

TInsertItem* TExpressionEditorControl::AddInsertItem() { return InsertNew(NewItem<TInsertItem>(eelInsert)); }

void TExpressionEditorControl::AddConditionButtonClick() {
    KIV_ASSERT(FExpression != nullptr);
    auto argument = std::make_unique<TArgumentItem>(this);
    // The choice is made before caret or items are touched, so cancelling leaves the editor as it
    // was.
    if (!TuneArgument(argument.get())) return;
    AddCondition(std::move(argument));
}

// Looks for the place of a further condition by walking over argument, comparison and constant.
// With a = 5 and b = 7 as items 0 to 6 and the caret on item 0, T goes over 1 and 2 to 3, and the
// caret lands in front of the "and". On the last constant, item 6, T becomes 7, is brought back to
// 6, equals S, and the caret goes behind it.
void TExpressionEditorControl::SetConditionInsertionPosition() {
    TSurfacePlace start, end;
    GetSelectionBounds(start, end);
    if (HasSelection()) {
        Deselect();
        SetCaret(end.item, end.offset);
    }
    if (ItemCount() < 2) return;
    const int s0 = GetCurItemNo();
    int S = s0, T = s0;
    auto operation = [this](int i, TUEOperationsSet set) {
        auto* op = dynamic_cast<TOperationItem*>(Item(i));
        return op && InOperations(set, op->GetOperation());
    };
    int current = T;
    // On a logical operation the condition before it is meant: S and T step back one item and the
    // caret goes behind that item. At index 0 this gives -1 and the caret is not moved.
    if (operation(current, logicUniOperations)) {
        T = T - 1;
        S = T;
        current = T;
        if (T >= 0) SetCaret(T, 1);
    }
    if (dynamic_cast<TArgumentItem*>(Item(current)) && T + 1 < ItemCount()) current = ++T;
    if (operation(current, compareUniOperations) && T + 1 < ItemCount()) current = ++T;
    if (dynamic_cast<TConstantItem*>(Item(current)) || dynamic_cast<TPlainConstantItem*>(Item(current))) ++T;
    if (T == S) return;
    T = std::clamp(T, 0, ItemCount() - 1);
    // Brought back to the condition's last item, the caret goes behind it (also from its start,
    // where the new condition would otherwise split the one at the caret).
    SetCaret(T, T != S ? 0 : 1);
}

// Adds argument, equals sign and constant as one edit and leaves the caret at the constant. The
// argument must already be tuned, because its data type is passed on to the constant.
void TExpressionEditorControl::AddCondition(std::unique_ptr<TArgumentItem> argument) {
    KIV_ASSERT(argument && !argument->IsEmpty());
    {
        TEditScope edit(*this);
        SetConditionInsertionPosition();
        AddConditionConnector();
        TArgumentItem* arg = InsertNew(std::move(argument));
        TOperationItem* equal = AddOperationItem(opEqual);
        auto constant = NewItem<TConstantItem>(eekConst);
        const int32_t type = arg->GetArgumentDataType();
        constant->SetDatatype(type);
        if (type == 10) constant->SetIsNull(true);
        constant->SetLinkArgumentItem(arg);
        constant->SetLinkOpearion(equal);
        TConstantItem* c = InsertNew(std::move(constant));
        NewLine();
        SetCaret(IndexOf(c), 0);
    }
    Reformat();
}

void TExpressionEditorControl::AddBracesByBounds() {
    if (ItemCount() == 0 && !FExpression) return;
    int first = 0, last = 0;
    if (SelectedItems(first, last)) {
        // A selection that begins with an opening or ends with a closing bracket is left alone,
        // even if these two are not partners.
        if (IsSymbolItem(Item(first), symLBrace) || IsSymbolItem(Item(last), symRBrace)) return;
        TEditScope edit(*this);
        Deselect();
        // The closing bracket goes in first, so that first still holds. With items 2 to 4 selected
        // it becomes item 5; the opening one then takes 2 and shifts it to 6, and the old items,
        // now 3 to 5, are selected again.
        SetCaret(last, 1);
        AddSymbolItem(symRBrace);
        SetCaret(first, 0);
        AddSymbolItem(symLBrace);
        SetSelection({first + 1, 0}, {last + 1, 1});
        return;
    }
    const bool empty = ItemCount() == 0;
    TEditScope edit(*this);
    AddSymbolItem(symLBrace);
    const int between = LinearCaret();
    AddSymbolItem(symRBrace);
    // In an editor that was empty the caret goes between the two brackets; otherwise it stays
    // where the second insertion left it.
    if (empty) SetCaret(between - 1, 1);
}

bool TExpressionEditorControl::GoToElement(int32_t id) {
    for (int i = 0; i < ItemCount(); ++i) {
        auto* item = dynamic_cast<IExpEditorItem*>(Item(i));
        if (item && item->GetID() == id) {
            SetSelection({i, 0}, {i, 1});
            ScrollToItem(i);
            return true;
        }
    }
    return false;
}

// ---- moving

void TExpressionEditorControl::MoveItem(int delta) {
    // Exchanges the current item with a neighbour; at either end nothing happens. SwapItems gets
    // the lower index of the two: moving item 4 left passes 3, and the caret then follows to 3, so
    // that repeated moves carry the same item on.
    const int cur = GetCurItemNo();
    const int other = cur + delta;
    if (cur < 0 || other < 0 || other >= ItemCount()) return;
    {
        TEditScope edit(*this);
        SwapItems(std::min(cur, other));
    }
    Reformat();
    Deselect();
    SetCaret(other, 0);
    SetModified(true);
}

void TExpressionEditorControl::MoveLeftClick() { MoveItem(-1); }
void TExpressionEditorControl::MoveRightClick() { MoveItem(1); }

// ---- keyboard and characters

void TExpressionEditorControl::DeleteByKey(bool backspace) {
    {
        TEditScope edit(*this);
        if (!HasSelection()) {
            // The item the key would remove: the one before the caret for Backspace, the one
            // behind it for Delete. If it is an opening bracket directly followed by a closing
            // one, both go: with the pair at 2 and 3 and the caret between them, LinearCaret is 3
            // and Backspace gets 2.
            const int at = LinearCaret() - (backspace ? 1 : 0);
            if (IsSymbolItem(Item(at), symLBrace) && IsSymbolItem(Item(at + 1), symRBrace)) {
                DeleteItem(at + 1);
                DeleteItem(at);
                if (at < ItemCount()) SetCaret(at, 0);
            } else if (backspace) {
                Backspace();
            } else {
                DeleteKey();
            }
        } else {
            DeleteSelection();
        }
        SetModified(true);
    }
    Reformat();
}

void TExpressionEditorControl::OnKeyDown(QKeyEvent* event, bool& handled) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // A case that returns has consumed the key; one that breaks reaches the last line, which
    // reports it as not handled. A read-only editor swallows its editing keys without acting on
    // them.
    handled = true;
    switch (event->key()) {
        case Qt::Key_Tab:
            if (!ReadOnly()) AddDecorationItem("  ");
            return;
        case Qt::Key_Left:
        case Qt::Key_Down:
            if (!ctrl) break;
            if (!ReadOnly()) MoveLeftClick();
            return;
        case Qt::Key_Right:
        case Qt::Key_Up:
            if (!ctrl) break;
            if (!ReadOnly()) MoveRightClick();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (!ReadOnly()) DeleteByKey(event->key() == Qt::Key_Backspace);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (ReadOnly()) return;
            {
                TEditScope edit(*this);
                NewLine();
                SetModified(true);
            }
            Reformat();
            return;
        case Qt::Key_C:
            if (!ctrl) break;
            CopyToClipboard();
            return;
        case Qt::Key_X:
            if (!ctrl) break;
            if (!ReadOnly()) CutToClipboard();
            return;
        case Qt::Key_V:
            if (!ctrl) break;
            if (!ReadOnly()) PasteFromClipboard();
            return;
        case Qt::Key_G: {
            if (!ctrl) break;
            QString value;
            const QString caption = QStringLiteral("Переход к элементу"),
                          prompt = QStringLiteral("Введите ID элемента");
            bool ok = false;
            if (_inputQuery) {
                ok = _inputQuery(caption, prompt, value);
            } else {
                value = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, {}, &ok);
            }
            bool number = false;
            const int id = value.trimmed().toInt(&number);
            if (ok && number) GoToElement(id);
            return;
        }
        case Qt::Key_F1:
            if (FOnF1Click) FOnF1Click();
            return;
        case Qt::Key_BracketLeft:
        case Qt::Key_BracketRight: {
            if (!ctrl) break;
            const int cur = GetCurItemNo();
            if (cur >= 0 && IsBracket(Item(cur))) {
                const int partner = BracketPartners()[cur];
                if (partner >= 0) SetSelection({partner, 0}, {partner, 1});
            }
            return;
        }
        default: break;
    }
    handled = false;
}

void TExpressionEditorControl::OnCharacter(const QString& text) {
    if (ReadOnly() || !FExpression) return;
    for (QChar ch : text) {
        const char c = ch.unicode() < 128 ? static_cast<char>(ch.unicode()) : '\0';
        TUEOperation operation;
        TUESymbol symbol;
        if (c == ' ') {
            AddDecorationItem(" ");
        } else if (IsSymbol(std::string_view(&c, 1), symbol)) {
            if (symbol == symLBrace) {
                // Read before the insertion, which moves the caret. At an existing bracket a lone
                // opening one is typed; elsewhere the closing one is added and the caret put
                // between the two.
                const bool atBracket = IsBracket(Item(GetCurItemNo()));
                TEditScope edit(*this);
                AddSymbolItem(symLBrace);
                if (!atBracket) {
                    const int open = LinearCaret() - 1;
                    AddSymbolItem(symRBrace);
                    SetCaret(open, 1);
                }
            } else {
                AddSymbolItem(symbol);
            }
        } else if (c != '\0' && IsOperand(c, operation)) {
            // "=" completes the "!", ">" or "<" right before the caret.
            auto* before = Caret().offset == 1 ? dynamic_cast<TOperationItem*>(Item(CurItemNo())) : nullptr;
            // opPlus merely stands in when there is no operation before the caret; the condition
            // below tests for that as well.
            const TUEOperation was = before ? before->GetOperation() : opPlus;
            if (c == '=' && before && (was == opNo || was == opMore || was == opLess)) {
                before->SetOperation(was == opNo ? opNoEqual : was == opMore ? opMoreEqual : opLessEqual);
                SetModified(true);
                Reformat();
            } else {
                AddOperationItem(operation);
            }
        }
    }
}

// ---- what the items ask

TParametersList* TExpressionEditorControl::GetParametersList() const {
    if (!FExpression) return nullptr;
    ComPtr<IExprDataProvider> provider = FExpression->GetDataProvider();
    return provider ? provider->GetParameters(FExpression->DesignKind()) : nullptr;
}

IFormatManager* TExpressionEditorControl::GetFormatManager() {
    // The kernel is asked once, and a null answer is kept as well; Init must therefore come before
    // the first call.
    if (!_formatManagerAsked) {
        _formatManagerAsked = true;
        _formatManager = GetKernelComponent<IFormatManager>(FKernel.Get(), "format_manager");
    }
    return _formatManager.Get();
}

void TExpressionEditorControl::AddFunctions(const TUEFunctionsInfo& funcs, const std::string& caption, int32_t icon,
                                            bool isSubmenu, bool useSeparator, bool isButton) {
    TFunctionsGroup group;
    group.funcs = funcs;
    group.caption = caption;
    group.icon = icon;
    group.isSubmenu = isSubmenu;
    group.useSeparator = useSeparator;
    group.isButton = isButton;
    FFunctions.push_back(std::move(group));
}

bool TExpressionEditorControl::GetFunctionInfo(int32_t fid, TUEFunctionInfo& info) const {
    for (const TFunctionsGroup& group : FFunctions)
        for (const TUEFunctionInfo& function : group.funcs)
            if (function.ID == fid) {
                info = function;
                return true;
            }
    return false;
}

std::string TExpressionEditorControl::GetFunctionCaption(int32_t fid) const {
    TUEFunctionInfo info;
    return GetFunctionInfo(fid, info) ? info.caption : std::string();
}

void TExpressionEditorControl::GetFunctionsArray(TUEFunctionsInfo& ar) const {
    ar.clear();
    for (const TFunctionsGroup& group : FFunctions) ar.insert(ar.end(), group.funcs.begin(), group.funcs.end());
}

// ---- edits

void TExpressionEditorControl::BeginEdit() {
    // An open in-place editor commits before the items change under it.
    if (auto* constant = dynamic_cast<TConstantItem*>(Item(CurItemNo()))) constant->ClearFocus();
    // The outermost scope saves the read-only state and lifts it for the edit. An inner scope must
    // not save it: by then it is already false, and EndEdit would leave a read-only control
    // editable.
    if (_editCount == 0) _prevReadonly = ReadOnly();
    SetReadOnly(false);
    ++_editCount;
    ItemSurface::BeginEdit();
}

void TExpressionEditorControl::EndEdit() {
    ItemSurface::EndEdit();
    // Inner scopes end here. The outermost one restores the read-only state before it sends its
    // signals, so handlers already find the control as it was before the edit.
    if (--_editCount > 0) return;
    SetReadOnly(_prevReadonly);
    emit selectItem();
    emit endEdit();
}

void TExpressionEditorControl::SetModified(bool value) {
    FModified = value;
    // FChangeNo goes up with each change even if the flag was already set, so it can tell two
    // modified states apart; resetting the flag does not take it back. The signal is sent on every
    // call.
    if (value) ++FChangeNo;
    emit modifiedChanged(value);
}

// ---- menus

QIcon TExpressionEditorControl::ImageIcon(const platform::TImageList* list, int32_t image) const {
    return platform::ImageListIcon(list, image);
}

QMenu* TExpressionEditorControl::CreatePopupMenu() { return new QMenu(this); }

QToolBar* TExpressionEditorControl::CreateToolbar() {
    auto* toolbar = new QToolBar(this);
    if (FImages24) toolbar->setIconSize(QSize(FImages24->Width(), FImages24->Height()));
    FillToolMenuItems(toolbar, kDefaultToolbarOptions);
    return toolbar;
}

void TExpressionEditorControl::AddFunctionButtonClick(QAction* sender) { AddFunctionItem(sender->data().toInt()); }

void TExpressionEditorControl::FillFunctions(QMenu* menu, const TUEFunctionsInfo& funcs) {
    for (size_t i = 0; i < funcs.size(); ++i) {
        // Neighbours are compared, so the order of funcs matters: kinds 1, 1, 2, 1 give two
        // separators.
        if (i > 0 && funcs[i].kind != funcs[i - 1].kind) menu->addSeparator();
        menu->addAction(createItem(
            menu, funcs[i].caption, funcs[i].icon, [this](QAction* a) { AddFunctionButtonClick(a); }, funcs[i].ID));
    }
}

void TExpressionEditorControl::FillToolMenuItems(QWidget* root, TExprToolbarOptions options) {
    _eto = options;
    auto has = [options](TExprToolbarOption option) { return (options & (1u << option)) != 0; };
    if (has(etoClear)) {
        // removeAction takes the entries out without deleting them, which keeps the shared undo
        // and clipboard actions alive.
        for (QAction* a : root->actions()) root->removeAction(a);
    }
    if (!has(etoContext)) {
        root->addAction(createItem(root, "Добавить условие", 2168, [this](QAction*) { AddConditionButtonClick(); }));
        if (has(etoArguments))
            root->addAction(createItem(root, "Добавить аргумент", 1022, [this](QAction*) { AddArgumentItem(); }));

        QMenu* constants = createSubMenu(root, "Добавить константу", 203);
        auto addConstant = [this](QAction* a) { AddConstantItem(a->data().toInt()); };
        for (int32_t type : CONSTANT_DATATYPES)
            constants->addAction(
                createItem(constants, getFieldTypeToString(type), getFieldTypeToImage(type), addConstant, type));
        if (has(etoGuiConstants)) {
            constants->addAction(createItem(constants, "Цвет", 5006, addConstant, kExprColorType));
            constants->addAction(createItem(constants, "Начертание шрифта", 0, addConstant, kExprFontStyleType));
        }
        root->addAction(constants->menuAction());

        QMenu* functions = createSubMenu(root, "Добавить функцию", 2479);
        functions->menuAction()->setEnabled(false);
        functions->menuAction()->setVisible(!FFunctions.empty());
        for (size_t g = 0; g < FFunctions.size(); ++g) {
            const TFunctionsGroup& group = FFunctions[g];
            if (group.isButton) {
                // Its own drop-down button: a plain click adds the group's first function.
                QMenu* list = createSubMenu(root, group.caption, group.icon);
                QAction* button = list->menuAction();
                button->setEnabled(false);
                FillFunctions(list, group.funcs);
                if (!group.funcs.empty()) {
                    button->setText(QString::fromStdString(group.funcs.front().caption));
                    button->setData(group.funcs.front().ID);
                    button->setEnabled(true);
                    connect(button, &QAction::triggered, this, [this, button] { AddFunctionButtonClick(button); });
                }
                root->addAction(button);
                continue;
            }
            // A separator between groups, never one that would open the menu.
            if (group.useSeparator && g > 0 && !functions->actions().isEmpty()) functions->addSeparator();
            if (group.isSubmenu) {
                QMenu* sub = createSubMenu(functions, group.caption, group.icon);
                sub->menuAction()->setEnabled(!group.funcs.empty());
                FillFunctions(sub, group.funcs);
                functions->addMenu(sub);
            } else {
                FillFunctions(functions, group.funcs);
            }
        }
        if (!FSettings.TextInsertCaption.empty()) {
            functions->addSeparator();
            functions->addAction(createItem(functions, FSettings.TextInsertCaption, FSettings.TextInsertIcon,
                                            [this](QAction*) { AddInsertItem(); }));
        }
        // Checked after the groups are in: button groups go to root and add nothing here, so the
        // submenu can be empty despite registered functions.
        functions->menuAction()->setEnabled(!functions->actions().isEmpty());
        root->addAction(functions->menuAction());

        QMenu* arithmetic = createSubMenu(root, "Добавить операцию", 2142);
        QMenu* compare = createSubMenu(root, "Добавить сравнение", 90017);
        arithmetic->menuAction()->setEnabled(false);
        compare->menuAction()->setEnabled(false);
        for (const TUEOperationInfo& info : OperationsInfo) {
            if (!InOperations(FOperations, info.operation)) continue;
            // The split rests on the order of the enumeration: values up to opMod go to the
            // arithmetic menu, the rest to the comparison menu.
            QMenu* target = info.operation <= opMod ? arithmetic : compare;
            if (target->actions().isEmpty()) {
                if (info.image > 0) target->setIcon(ImageIcon(FImages16, info.image));
                if (target == arithmetic || has(etoConditions)) target->menuAction()->setEnabled(true);
            }
            target->addAction(createItem(
                target, info.caption, info.image,
                [this](QAction* a) { AddOperationItem(static_cast<TUEOperation>(a->data().toInt())); },
                info.operation));
        }
        root->addAction(arithmetic->menuAction());
        // A comparison menu that was not enabled is not shown and is deleted at once, since its
        // parent would otherwise keep it.
        if (compare->menuAction()->isEnabled())
            root->addAction(compare->menuAction());
        else
            delete compare;
        root->addAction(separator(root));
    }
    for (QAction* a :
         {FUndo, FRedo, separator(root), FCopy, FPaste, separator(root), FMoveLeft, FMoveRight, separator(root),
          createItem(root, "Добавить скобки", 90022, [this](QAction*) { AddBracesByBounds(); })})
        root->addAction(a);
    if (has(etoGrouping)) root->addAction(FGroup);
}

QAction* TExpressionEditorControl::separator(QWidget* root) {
    auto* a = new QAction(root);
    a->setSeparator(true);
    return a;
}

void TExpressionEditorControl::FillToolMenuWithOperations(QWidget* root, TUEOperationsSet operations) {
    // Comparisons come first; the first operation outside them adds a separator and starts a group
    // for the logical ones. This relies on OperationsInfo listing the comparisons before the
    // logical operations. A QActionGroup is exclusive by default, so checking one entry clears the
    // others of its group.
    TUEOperationsSet groupSet = compareUniOperations;
    auto* group = new QActionGroup(root);
    int groupIndex = 1;
    for (const TUEOperationInfo& info : OperationsInfo) {
        if (!InOperations(operations, info.operation)) continue;
        if (!InOperations(groupSet, info.operation)) {
            root->addAction(separator(root));
            groupSet = logicUniOperations;
            ++groupIndex;
            group = new QActionGroup(root);
        }
        // Logical operations show their caption in bold, the others their translation and picture;
        // the text not shown becomes the tooltip.
        const bool logical = InOperations(logicUniOperations, info.operation);
        QAction* a = createItem(
            root, logical ? info.caption : info.translation, logical ? 0 : info.image,
            [this](QAction* sender) { AddOperationItem(static_cast<TUEOperation>(sender->data().toInt())); },
            info.operation);
        a->setToolTip(QString::fromStdString(logical ? info.translation : info.caption));
        if (logical) {
            QFont bold = a->font();
            bold.setBold(true);
            a->setFont(bold);
        }
        a->setCheckable(true);
        a->setProperty("groupIndex", groupIndex);
        group->addAction(a);
        root->addAction(a);
    }
}

void TExpressionEditorControl::UpdateView() {
    const int caret = LinearCaret();
    Reformat();
    SetLinearCaret(caret);
}

void TExpressionEditorControl::GetInspectableItems(std::vector<IInspectable*>& items) {
    items.clear();
    const int current = GetCurItemNo();
    if (auto* item = current < 0 ? nullptr : dynamic_cast<IInspectable*>(Item(current))) items.push_back(item);
}

HRESULT TExpressionEditorControl::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == IObjectInspectorSelection::IID || iid == IUnknown::IID) {
        *out = static_cast<IObjectInspectorSelection*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

void TExpressionEditorControl::RefreshActions() {
    RefreshUndoActions();
    FPaste->setEnabled(!TClipboardTaggedReader(FClipboardFormat).IsEmpty());
    const int cur = GetCurItemNo();
    // The grouping action serves both directions: it is enabled if either is possible and shown as
    // checked on a collapsed group.
    FGroup->setEnabled(CanGroup(cur) || CanUngroup(cur));
    FGroup->setChecked(CanUngroup(cur));
}

// ---- highlight queries

bool TExpressionEditorControl::IsHighlightеd(const TCheckFunction& func) {
    int first = 0, last = 0;
    // A selection takes precedence: if no argument in it matches, the answer is false and the item
    // at the caret is not tried.
    if (SelectedItems(first, last)) {
        for (int i = first; i <= last; ++i)
            if (auto* argument = dynamic_cast<TArgumentItem*>(Item(i)); argument && func(argument)) return true;
        return false;
    }
    auto* argument = dynamic_cast<TArgumentItem*>(Item(GetCurItemNo()));
    return argument && func(argument);
}

bool TExpressionEditorControl::IsFieldHighlightеd(int32_t datasourceId, const std::vector<int32_t>& fieldPath) {
    return IsHighlightеd([&](TArgumentItem* a) {
        // The whole path has to match, so an argument with the path {4, 9} highlights field 9
        // below field 4 but not field 4 itself.
        return a->GetType() == eekField && a->GetDatasource() == datasourceId && a->GetField() == fieldPath;
    });
}

bool TExpressionEditorControl::IsParamHighlightеd(int32_t paramId) {
    return IsHighlightеd([&](TArgumentItem* a) { return a->GetType() == eekParam && a->GetParameter() == paramId; });
}

bool TExpressionEditorControl::IsGlobalConstHighlightеd(int32_t constId) {
    return IsHighlightеd(
        [&](TArgumentItem* a) { return a->GetType() == eekGlobalConst && a->GetGlobalConst() == constId; });
}

// ---- drag and drop

ITuneProvider* TExpressionEditorControl::DropProvider(QObject* source) const {
    // Drags from other programs have no source here and are never taken.
    if (!source || !FExpression) return nullptr;
    // A drag may be started by a child widget, such as a scroll area's viewport, so the parent is
    // tried as well. The provider must also agree to the design kind of the expression.
    auto* provider = dynamic_cast<ITuneProvider*>(source);
    if (!provider)
        if (auto* widget = qobject_cast<QWidget*>(source); widget && widget->parentWidget())
            provider = dynamic_cast<ITuneProvider*>(widget->parentWidget());
    return provider && provider->CanDoTuning(FExpression->DesignKind()) ? provider : nullptr;
}

void TExpressionEditorControl::OnDragMoved(QDragMoveEvent* event) {
    if (ReadOnly() || !DropProvider(event->source())) return;
    setFocus(Qt::OtherFocusReason);
    event->acceptProposedAction();
}

void TExpressionEditorControl::OnDropped(QDropEvent* event) {
    if (DropArgument(event->source())) event->acceptProposedAction();
}

TArgumentItem* TExpressionEditorControl::DropArgument(QObject* source) {
    ITuneProvider* provider = ReadOnly() ? nullptr : DropProvider(source);
    if (!provider) return nullptr;
    setFocus(Qt::OtherFocusReason);
    auto argument = std::make_unique<TArgumentItem>(this);
    TArgumentItem* tuned = argument.get();
    provider->TuneArgumentItem(FExpression->DesignKind(), tuned);
    // The provider fills the item it is given; it never hands another back.
    KIV_ASSERT(tuned == argument.get());
    if (argument->IsEmpty()) return nullptr;
    return InsertNew(std::move(argument));
}

QAction* TExpressionEditorControl::createItem(QObject* parent, const std::string& caption, int32_t image,
                                              std::function<void(QAction*)> onClick, int32_t tag) {
    auto* action = new QAction(QString::fromStdString(caption), parent);
    action->setToolTip(action->text());
    action->setIcon(ImageIcon(FImages16, image));
    // The tag carries what the click needs, such as a datatype, a function ID or an operation;
    // onClick receives the action and reads it from there.
    action->setData(tag);
    if (onClick) connect(action, &QAction::triggered, action, [action, onClick] { onClick(action); });
    return action;
}

// The menu is created but not yet shown in parent; callers add its menuAction, which lets them
// disable it or leave it out first.
QMenu* TExpressionEditorControl::createSubMenu(QWidget* parent, const std::string& caption, int32_t image) {
    auto* menu = new QMenu(QString::fromStdString(caption), parent);
    menu->setToolTip(menu->title());
    menu->setIcon(ImageIcon(FImages16, image));
    // On a toolbar the submenu opens from an arrow beside its button.
    menu->menuAction()->setProperty("popupMode", static_cast<int>(QToolButton::MenuButtonPopup));
    return menu;
}

}  // namespace kiv
