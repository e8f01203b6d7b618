#include "rtl/core/expr/ExpEditorControl.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/ImageList.h"
#include "rtl/tools/Bugs.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {

namespace {

constexpr TBinTag tagKind = 1;

TSurfaceTextStyle EditorStyle(QColor color, bool bold, bool italic) {
    TSurfaceTextStyle style;
    style.face = QStringLiteral("Verdana");
    style.size = 10;
    style.color = color;
    style.bold = bold;
    style.italic = italic;
    return style;
}

// The six styles every surface document starts with: normal text, two headings, keywords and
// two jump styles.
void AddDefaultStyles(ItemSurface& surface) {
    TSurfaceTextStyle heading;
    heading.bold = true;
    heading.color = Qt::blue;
    TSurfaceTextStyle subheading = heading;
    subheading.color = QColor(0, 0, 128);
    TSurfaceTextStyle keywords;
    keywords.italic = true;
    keywords.color = QColor(128, 0, 0);
    TSurfaceTextStyle jump;
    jump.underline = true;
    jump.color = QColor(0, 128, 0);
    // Style 0 is the surface's own.
    for (const TSurfaceTextStyle& style : {heading, subheading, keywords, jump, jump}) surface.AddStyle(style);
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

    FRedo = new QAction(QStringLiteral("Повторить"), this);
    FUndo = new QAction(QStringLiteral("Отменить"), this);
    for (QAction* action : {FRedo, FUndo}) action->setToolTip(action->text());
    connect(FUndo, &QAction::triggered, this, [this] {
        Undo();
        SetModified(true);
    });
    connect(FRedo, &QAction::triggered, this, [this] {
        Redo();
        SetModified(true);
    });
    connect(this, &ItemSurface::changed, this, &TExpressionEditorControl::RefreshUndoActions);
    connect(this, &ItemSurface::popupAboutToShow, this, [this] {
        QMenu* menu = PopupMenu();
        if (!menu) return;
        menu->clear();
        if (auto* item = dynamic_cast<IExpEditorItem*>(Item(CurItemNo()))) item->CustomizePopupMenu(menu);
        menu->addAction(FUndo);
        menu->addAction(FRedo);
    });
    RefreshUndoActions();
}

TExpressionEditorControl::~TExpressionEditorControl() { DestroyItems(); }

void TExpressionEditorControl::Init(ComPtr<IKivoraKernel> kernel) {
    FKernel = std::move(kernel);
    QObject* list = nullptr;
    if (FKernel) FKernel->GetImageList(list, size16x16);
    FImages16 = dynamic_cast<const platform::TImageList*>(list);
    list = nullptr;
    if (FKernel) FKernel->GetImageList(list, size24x24);
    FImages24 = dynamic_cast<const platform::TImageList*>(list);
    FUndo->setIcon(ImageIcon(FImages16, 109));
    FRedo->setIcon(ImageIcon(FImages16, 110));
    if (!PopupMenu()) SetPopupMenu(CreatePopupMenu());
}

void TExpressionEditorControl::RefreshUndoActions() {
    FUndo->setEnabled(CanUndo());
    FRedo->setEnabled(CanRedo());
}

// ---- loading and saving

std::unique_ptr<TSurfaceItem> TExpressionEditorControl::CreateItemForKind(int32_t kind) {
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
                if (!first && !element->SameIsPrev()) NewLine();
                InsertItem(std::move(item));
                first = false;
            }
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

void TExpressionEditorControl::GroupItems(int index) {
    auto* bracket = dynamic_cast<TSymbolItem*>(Item(index));
    KIV_ASSERT(bracket && bracket->GetSymbol() == symLBrace);
    const int close = GetProperBracket(index, true);
    if (close < 0) return;
    static_cast<TSymbolExprElement*>(bracket->Element())->FIsCollapsed = true;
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

void TExpressionEditorControl::StoreItems(int startNo, int finishNo, TTaggedWriter& writer) {
    KIV_ASSERT(startNo >= 0 && finishNo >= startNo && finishNo < ItemCount());
    for (int i = startNo; i <= finishNo; ++i) {
        TSurfaceItem* item = Item(i);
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

// ---- what the items ask

TParametersList* TExpressionEditorControl::GetParametersList() const {
    if (!FExpression) return nullptr;
    ComPtr<IExprDataProvider> provider = FExpression->GetDataProvider();
    return provider ? provider->GetParameters(FExpression->DesignKind()) : nullptr;
}

IFormatManager* TExpressionEditorControl::GetFormatManager() {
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
    if (_editCount == 0) _prevReadonly = ReadOnly();
    SetReadOnly(false);
    ++_editCount;
    ItemSurface::BeginEdit();
}

void TExpressionEditorControl::EndEdit() {
    ItemSurface::EndEdit();
    if (--_editCount > 0) return;
    SetReadOnly(_prevReadonly);
    emit selectItem();
    emit endEdit();
}

void TExpressionEditorControl::SetModified(bool value) {
    FModified = value;
    if (value) ++FChangeNo;
    emit modifiedChanged(value);
}

// ---- menus

QIcon TExpressionEditorControl::ImageIcon(const platform::TImageList* list, int32_t image) const {
    if (!list || image <= 0) return {};
    QPixmap pixmap(list->Width(), list->Height());
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        list->Draw(painter, 0, 0, image);
    }
    return QIcon(pixmap);
}

QMenu* TExpressionEditorControl::CreatePopupMenu() { return new QMenu(this); }

QToolBar* TExpressionEditorControl::CreateToolbar() {
    auto* toolbar = new QToolBar(this);
    if (FImages24) toolbar->setIconSize(QSize(FImages24->Width(), FImages24->Height()));
    toolbar->addAction(FUndo);
    toolbar->addAction(FRedo);
    return toolbar;
}

QAction* TExpressionEditorControl::createItem(QObject* parent, const std::string& caption, int32_t image,
                                              std::function<void(QAction*)> onClick, int32_t tag) {
    auto* action = new QAction(QString::fromStdString(caption), parent);
    action->setToolTip(action->text());
    action->setIcon(ImageIcon(FImages16, image));
    action->setData(tag);
    if (onClick) connect(action, &QAction::triggered, action, [action, onClick] { onClick(action); });
    return action;
}

QMenu* TExpressionEditorControl::createSubMenu(QWidget* parent, const std::string& caption, int32_t image) {
    auto* menu = new QMenu(QString::fromStdString(caption), parent);
    menu->setToolTip(menu->title());
    menu->setIcon(ImageIcon(FImages16, image));
    // On a toolbar the submenu opens from an arrow beside its button.
    menu->menuAction()->setProperty("popupMode", static_cast<int>(QToolButton::MenuButtonPopup));
    return menu;
}

}  // namespace kiv
