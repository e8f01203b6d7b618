/*
 * Builds the window around one expression editor and keeps the object inspector and the argument
 * tree in step with it. The constructor makes the widgets and the editor. Init then brings the
 * kernel, the icons and the inspector, and AfterInit the context menu, the toolbar and the tree. A
 * selection in the editor runs through ItemSelect to InspectObject, which wraps the item in a Qt
 * object for the inspector; a change made there returns through PropertyChanged. The inspector can
 * be missing after a failed start, so the code that uses it tests FInspector first.
 */
#include "rtl/core/expr/ExpEditorForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/core/expr/ExpEditorArgTuningForm.h"
#include "rtl/core/expr/ExpEditorInspected.h"
#include "rtl/core/expr/ExpEditorPropEditors.h"
#include "rtl/core/expr/ExpEditorValueEdits.h"
#include "rtl/core/expr/UniParser.h"
#include "rtl/gui/docks/Docks.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// Must not be 0, because LoadConfig takes tag 0 as the end of the data.
constexpr TBinTag kTagRightDockWidth = 1;
constexpr int kImageShowInspector = 1001;
constexpr int kImageShowArguments = 2450;
constexpr int kImageSync = 3501;
constexpr int kRefreshInterval = 1000;
// The four item property types and the editors the window registers for them.
enum TItemEditorKind { kArgumentEditor, kFunctionIdEditor, kConstantEditor, kOperationEditor };
// Each row becomes one registration in InitObjectInspector. The strings are the names of the
// marker structs in ExpEditorInspected.h without their namespace, so renaming a struct means
// changing its row too.
constexpr struct {
    const char* type;
    TItemEditorKind kind;
} kItemEditors[] = {{"TArgumentValue", kArgumentEditor},
                    {"TFunctionID", kFunctionIdEditor},
                    {"TConstantValue", kConstantEditor},
                    {"TOperationKind", kOperationEditor}};

}  // namespace

ComPtr<IDialogConfiguration> TExpEditorFrm::GetTopFormDialogConfiguration() {
    return GetTopFormInterface<IDialogConfiguration>();
}

TExpEditorFrm::TExpEditorFrm(QWidget* owner, ComPtr<IDialogConfiguration> config)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      FConfig(std::move(config)) {
    setWindowTitle("Выражение");
    resize(760, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName("TopPanel");
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    MenuDock = new QWidget(TopPanel);
    MenuDock->setObjectName("MenuDock");
    auto* menuDock = new QVBoxLayout(MenuDock);
    menuDock->setContentsMargins(0, 0, 0, 0);
    top->addWidget(MenuDock);
    layout->addWidget(TopPanel);

    // The other three sides are dock sites that start empty: each with its splitter, both hidden
    // while nothing is docked there (a splitter shows no handle beside a hidden side).
    BottomSplitter = new TDkSplitter(Qt::Vertical, alBottom, this);
    // The splitters nest: bottom holds top, top holds left, left holds right. The top and bottom
    // docks therefore span the whole width, while the left and right ones lie between them, beside
    // the editor.
    TopSplitter = new TDkSplitter(Qt::Vertical, alTop, BottomSplitter);
    LeftSplitter = new TDkSplitter(Qt::Horizontal, alLeft, TopSplitter);
    TopDock = new TMultiDock(dpxTop, TopSplitter);
    LeftDock = new TMultiDock(dpxLeft, LeftSplitter);
    BottomDock = new TMultiDock(dpxBottom, BottomSplitter);
    for (auto [splitter, name] : {std::pair{LeftSplitter, "LeftSplitter"}, std::pair{TopSplitter, "TopSplitter"},
                                  std::pair{BottomSplitter, "BottomSplitter"}}) {
        splitter->setObjectName(name);
        splitter->setChildrenCollapsible(false);
    }
    for (auto [dock, name] :
         {std::pair{LeftDock, "LeftDock"}, std::pair{TopDock, "TopDock"}, std::pair{BottomDock, "BottomDock"}}) {
        dock->setObjectName(name);
        dock->hide();
    }
    RightSplitter = new TDkSplitter(Qt::Horizontal, alRight, LeftSplitter);
    RightSplitter->setObjectName("RightSplitter");
    RightSplitter->setChildrenCollapsible(false);
    EditorPanel = new QWidget(RightSplitter);
    EditorPanel->setObjectName("EditorPanel");
    auto* editorLayout = new QVBoxLayout(EditorPanel);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    RightDock = new TMultiDock(dpxRight, RightSplitter);
    RightDock->setObjectName("RightDock");
    InspectorPanel = new TDockablePanel("Инспектор объектов", RightDock);
    InspectorPanel->setObjectName("InspectorPanel");
    // This replaces the whole feature set: the panel can be closed, but neither moved nor floated
    // by the user.
    InspectorPanel->setFeatures(QDockWidget::DockWidgetClosable);
    RightDock->Dock(InspectorPanel);
    AddingArgsPanel = new TDockablePanel("Аргументы", RightDock);
    AddingArgsPanel->setObjectName("AddingArgsPanel");
    RightDock->Dock(AddingArgsPanel);
    // The order of these calls fixes the places, since addWidget moves a widget that is already in
    // the splitter to its end. RightDock has to come second: RightDockWidth and SetRightDockWidth
    // take index 1 for it.
    RightSplitter->addWidget(EditorPanel);
    RightSplitter->addWidget(RightDock);
    // With factors 1 and 0 the editor takes the space gained when the window grows, and the right
    // side keeps its width.
    RightSplitter->setStretchFactor(0, 1);
    RightSplitter->setStretchFactor(1, 0);
    LeftSplitter->addWidget(LeftDock);
    LeftSplitter->addWidget(RightSplitter);
    LeftSplitter->setStretchFactor(1, 1);
    TopSplitter->addWidget(TopDock);
    TopSplitter->addWidget(LeftSplitter);
    TopSplitter->setStretchFactor(1, 1);
    BottomSplitter->addWidget(TopSplitter);
    BottomSplitter->addWidget(BottomDock);
    BottomSplitter->setStretchFactor(0, 1);
    layout->addWidget(BottomSplitter, 1);

    BottomPnl = new QWidget(this);
    BottomPnl->setObjectName("BottomPnl");
    auto* bottom = new QHBoxLayout(BottomPnl);
    bottom->addStretch(1);
    applyBtn = new QPushButton("ОК", BottomPnl);
    CancelBtn = new QPushButton("Отмена", BottomPnl);
    bottom->addWidget(applyBtn);
    bottom->addWidget(CancelBtn);
    layout->addWidget(BottomPnl);
    connect(applyBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    action_ShowObjectInspector = MakeAction("Инспектор объектов", kImageShowInspector, nullptr);
    connect(action_ShowObjectInspector, &QAction::triggered, InspectorPanel, &QWidget::show);
    action_ShowArgumentPanel = MakeAction("Аргументы", kImageShowArguments, nullptr);
    connect(action_ShowArgumentPanel, &QAction::triggered, AddingArgsPanel, &QWidget::show);
    action_SyncArgument = MakeAction("Перейти", kImageSync, &TExpEditorFrm::SyncArgument);

    Timer = new QTimer(this);
    Timer->setInterval(kRefreshInterval);
    connect(Timer, &QTimer::timeout, this, &TExpEditorFrm::RefreshActions);
    // The timer fires only from the event loop, so FEditor, created just below, is set before
    // RefreshActions first uses it.
    Timer->start();

    FEditor = new TExpressionEditorControl(EditorPanel);
    editorLayout->addWidget(FEditor);
    // The window's editor opens the argument dialog and the in-place value editors.
    FEditor->SetArgTuneDialogFactory(TArgTuneForm::Factory());
    FEditor->SetConstantEditorFactory(CreateConstantValueEditor);
    connect(FEditor, &TExpressionEditorControl::selectItem, this, &TExpEditorFrm::ItemSelect);
    connect(FEditor, &TExpressionEditorControl::endEdit, this, &TExpEditorFrm::EditorEndEdit);
    // An item that leaves the document may be freed with the undo history: the inspector lets go
    // of it at once, hidden or not.
    connect(FEditor, &ItemSurface::itemDeleted, this, [this](TSurfaceItem* item) {
        if (FInspected && FInspected->Item() == item) InspectObject(nullptr);
    });
    FEditor->viewport()->installEventFilter(this);
    // The designed width comes first and a stored one replaces it. Both calls need the splitter
    // and the dock to exist, so they stand at the end.
    SetRightDockWidth(kRightDockWidth);
    LoadConfig();
}

// The order matters here: the inspector drops its objects and is released before FInspected is
// destroyed, and everything that can call back into the window is detached while the members are
// still alive.
TExpEditorFrm::~TExpEditorFrm() {
    Timer->stop();
    if (FInspector) {
        // Without a parent the control is no longer deleted by the panel as its child, which
        // leaves the inspector as its one owner. FInspectorControl is a QPointer and reads null if
        // the control has already gone.
        if (FInspectorControl) FInspectorControl->setParent(nullptr);
        FInspector->SetHost(nullptr);
        FInspector->SetObjects({});
        FInspector = nullptr;  // frees the control with the inspector
    }
    FInspected.reset();
    // eventFilter dereferences FEditor on every event it gets, so the filter must go before the
    // editor does.
    FEditor->viewport()->removeEventFilter(this);
    FEditor->SetHighlighter(nullptr);
    // Left to the base class, the editor would be deleted as a child after the members of this
    // class, and a signal it sent then, such as itemDeleted, would reach a destroyed FInspected.
    delete FEditor;
    FEditor = nullptr;
}

// Hands out the pointer without counting, as AddRef and Release do nothing but return 1. A ComPtr
// to the window therefore does not keep it alive, and whoever holds the host has to be given
// nullptr before the window goes.
HRESULT TExpEditorFrm::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == IObjectInspectorHost::IID || iid == IUnknown::IID) {
        *out = static_cast<IObjectInspectorHost*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The image number is kept in the action's data because the images arrive only with Init, which
// reads it back to set the icon. A null execute leaves the connecting to the caller.
QAction* TExpEditorFrm::MakeAction(const char* caption, int image, void (TExpEditorFrm::*execute)()) {
    auto* action = new QAction(caption, this);
    action->setToolTip(caption);
    action->setData(image);
    if (execute) connect(action, &QAction::triggered, this, execute);
    return action;
}

// The editor gets the kernel before its images are asked for, and FKernel and FImages_16x16 are
// set before InitObjectInspector, which uses both.
void TExpEditorFrm::Init(ComPtr<IKivoraKernel> kernel) {
    FKernel = kernel;
    FEditor->Init(kernel);
    if (FKernel) FKernel->GetImageList(FImages_16x16, size16x16);
    for (QAction* action : {action_ShowObjectInspector, action_ShowArgumentPanel, action_SyncArgument})
        action->setIcon(FEditor->ImageIcon(FEditor->Images16(), action->data().toInt()));
    InitObjectInspector();
}

ComPtr<IPropertyEditor> TExpEditorFrm::MakeItemEditor(int kind, IKivoraKernel* kernel,
                                                      const TPropertyEditorEnv& env) const {
    // The inspector hands the Qt objects it shows; the editors work on the items behind them.
    TItemPropertyEditorEnv itemEnv;
    // Copies the general part of the environment into the base of itemEnv; the items are added
    // after it. Objects that are no TInspectedItem are passed over, so items can be shorter than
    // objects.
    static_cast<TPropertyEditorEnv&>(itemEnv) = env;
    for (QObject* object : env.objects)
        if (auto* inspected = qobject_cast<TInspectedItem*>(object)) itemEnv.items.push_back(inspected->Item());
    switch (kind) {
        case kArgumentEditor: return ComPtr<IPropertyEditor>(new TArgumentPropertyEditor(kernel, itemEnv));
        case kFunctionIdEditor: return ComPtr<IPropertyEditor>(new TFunctionIDPropertyEditor(kernel, itemEnv));
        case kConstantEditor: return ComPtr<IPropertyEditor>(new TConstantValuePropertyEditor(kernel, itemEnv));
        // Stands for kOperationEditor, so a new kind without its own case would get the operation
        // editor.
        default: return ComPtr<IPropertyEditor>(new TOperationPropertyEditor(kernel, itemEnv));
    }
}

// An Exception in any step is logged and leaves the window usable without an inspector: FInspector
// ends up null, and InspectObject and ItemSelect then skip their inspector work.
void TExpEditorFrm::InitObjectInspector() {
    try {
        ComPtr<IObjectInspectorFactory> factory =
            GetKernelComponent<IObjectInspectorFactory>(FKernel.Get(), "object_inspector");
        if (!factory) throw Exception("Компонент \"object_inspector\" не найден");
        factory->CreateObjectInspector(InspectorPanel, FInspector);
        if (!FInspector) throw Exception("Компонент \"object_inspector\" не создал инспектор");
        // An inspector without a registrator is accepted and just gets no extra editors. With one,
        // a missing datamodel component gives up the whole inspector.
        if (ComPtr<IPropertyEditorRegistrator> registrator = FInspector.As<IPropertyEditorRegistrator>()) {
            ComPtr<IDatamodelFactory> datamodel = GetKernelComponent<IDatamodelFactory>(FKernel.Get(), "datamodel");
            if (!datamodel) throw Exception("Компонент \"datamodel\" не найден");
            datamodel->RegisterPropertyEditors(registrator.Get());
            for (const auto& editor : kItemEditors) {
                const TItemEditorKind kind = editor.kind;
                // The lambda copies kind but holds the window by pointer, so the factory may be
                // called only while the window lives.
                ComPtr<IPropertyEditorFactory> made = PropertyEditorFactory(
                    FKernel.Get(), [this, kind](IKivoraKernel* kernel, const TPropertyEditorEnv& env) {
                        return MakeItemEditor(kind, kernel, env);
                    });
                registrator->RegisterPropertyEditor(editor.type, made.Get());
            }
        }
        FInspector->SetHost(this);
        FInspector->SetImages(FImages_16x16);
        FInspectorControl = FInspector->GetControl();
        InspectorPanel->setWidget(FInspectorControl);
    } catch (const Exception& e) {
        Put(TLogLevel::INFO, e.Message());
        // The failure can come after SetHost(this), so the host is withdrawn before the reference
        // is dropped.
        if (FInspector) FInspector->SetHost(nullptr);
        FInspector = nullptr;
        FInspectorControl = nullptr;
    }
}

// Can be called again: the menu is built anew, the toolbar is emptied and refilled, and the tree
// is kept and only initialised with the new options.
void TExpEditorFrm::AfterInit(TExpEditorTreeOptions options) {
    QMenu* popup = FEditor->CreatePopupMenu();
    popup->addSeparator();
    popup->addAction(action_SyncArgument);
    QMenu* old = FEditor->PopupMenu();
    FEditor->SetPopupMenu(popup);
    // The old menu is freed from the event loop, not in the middle of this call. The comparison
    // covers an editor that returns the menu it already uses. action_SyncArgument belongs to the
    // window and outlives the menus it was added to.
    if (old && old != popup) old->deleteLater();
    if (FToolbar) {
        FToolbar->clear();
        FEditor->FillToolMenuItems(FToolbar, kDefaultToolbarOptions);
    } else {
        FToolbar = FEditor->CreateToolbar();
        FToolbar->setObjectName("MainToolbar");
        FToolbar->setParent(MenuDock);
        FToolbar->setFloatable(false);
        FToolbar->setMovable(false);
        MenuDock->layout()->addWidget(FToolbar);
    }
    // The tree and its connections are made once; connecting again on a later call would drop the
    // argument twice for one double click.
    if (!FArgumentTree) {
        FArgumentTree = new TArgumentTuneTree(AddingArgsPanel);
        AddingArgsPanel->setWidget(FArgumentTree);
        connect(FArgumentTree, &TArgumentTuneTree::nodeDoubleClicked, this, &TExpEditorFrm::ArgumentTreeDoubleClick);
        connect(FArgumentTree, &TArgumentTuneTree::selectedNodeChanged, FEditor->viewport(),
                qOverload<>(&QWidget::update));
        FEditor->SetHighlighter(FArgumentTree);
    }
    FArgumentTree->Init(nullptr, FEditor, options);
}

// The inspector lets go first, since its object points at an item that is about to be removed.
void TExpEditorFrm::Clear() {
    InspectObject(nullptr);
    FEditor->BeginEdit();
    FEditor->Clear();
    FEditor->EndEdit();
}

ComPtr<IPropertyEditorRegistrator> TExpEditorFrm::GetPropertyRegistrator() const {
    return FInspector ? FInspector.As<IPropertyEditorRegistrator>() : nullptr;
}

void TExpEditorFrm::InspectObject(TSurfaceItem* item) {
    if (!FInspector) return;
    // Emptied before the assignment below, which destroys the old Qt object the inspector would
    // otherwise still hold. For an item of another type the cast gives null, FInspected becomes
    // null and the inspector stays empty.
    FInspector->SetObjects({});
    FInspected = MakeInspectedItem(dynamic_cast<TProxyRVLabelItemInfo*>(item));
    if (FInspected) FInspector->SetObjects({FInspected.get()});
}

void TExpEditorFrm::ItemSelect() {
    // isVisibleTo also holds while the window itself is not shown yet, so a selection made before
    // it opens is inspected. With several inspectable items only the first is shown.
    if (InspectorPanel->isVisibleTo(this) && FInspector) {
        std::vector<IInspectable*> items;
        FEditor->GetInspectableItems(items);
        InspectObject(items.empty() ? nullptr : dynamic_cast<TSurfaceItem*>(items.front()));
    }
    RefreshActions();
    if (FArgumentTree) FArgumentTree->viewport()->update();
}

void TExpEditorFrm::PropertyChanged() {
    FEditor->UpdateView();
    if (FInspector) FInspector->UpdateValues();
}

TArgumentItem* TExpEditorFrm::CurrentArgument() const {
    const int current = FEditor->GetCurItemNo();
    return current < 0 ? nullptr : dynamic_cast<TArgumentItem*>(FEditor->Item(current));
}

// Runs on each selection change and on every tick of Timer.
void TExpEditorFrm::RefreshActions() {
    action_SyncArgument->setEnabled(CurrentArgument() != nullptr);
    FEditor->RefreshActions();
}

void TExpEditorFrm::SyncArgument() {
    if (TArgumentItem* argument = CurrentArgument(); argument && FArgumentTree) FArgumentTree->SelectArgument(argument);
}

void TExpEditorFrm::EditorEndEdit() {
    TRTFTree tree;
    // The tree is local and thrown away; Build is run for the marks it leaves on the items, which
    // the repaint then shows.
    tree.Build(FEditor);  // marks the faulty items
    FEditor->viewport()->update();
}

// Alt with the left button on an argument selects it in the tree. The press is not consumed here
// but goes on to the base class. A negative index from HitTest means that no item was hit.
bool TExpEditorFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEditor->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::AltModifier) && FArgumentTree) {
            const int index = FEditor->HitTest(mouse->position().toPoint());
            if (auto* argument = index < 0 ? nullptr : dynamic_cast<TArgumentItem*>(FEditor->Item(index)))
                FArgumentTree->SelectArgument(argument);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TExpEditorFrm::ArgumentTreeDoubleClick() {
    if (FArgumentTree->HasProperlySelection()) FEditor->DropArgument(FArgumentTree);
}

int TExpEditorFrm::RightDockWidth() const {
    const QList<int> sizes = RightSplitter->sizes();
    // If the splitter reports no width above 0 for the dock, the dock's own width counts, which
    // SetRightDockWidth sets as well.
    return sizes.size() == 2 && sizes[1] > 0 ? sizes[1] : RightDock->width();
}

void TExpEditorFrm::SetRightDockWidth(int width) {
    // Leaves the editor side at least 1 pixel even if the splitter is still narrow: width 250 in a
    // splitter of 100 gives a total of 251 and the sizes 1 and 250, in one of 760 the sizes 510
    // and 250. Where the sum differs from the real width, QSplitter shares the space out in
    // proportion.
    const int total = std::max(RightSplitter->width(), width + 1);
    RightSplitter->setSizes({total - width, width});
    RightDock->resize(width, RightDock->height());
}

void TExpEditorFrm::LoadConfig() {
    if (!FConfig) return;
    std::vector<uint8_t> data;
    FConfig->GetDialogMetrics(this, data, 0);
    if (data.empty()) return;
    TMemoryTaggedReader reader(data.data(), data.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag != kTagRightDockWidth) {
            // The value of an unknown tag has to be passed over before the next tag can be read.
            reader.Skip();
            continue;
        }
        const int32_t width = reader.GetInt();
        // A stored 0 or negative width is ignored, and the width set before stays.
        if (width > 0) SetRightDockWidth(width);
    }
}

void TExpEditorFrm::StoreConfig() {
    if (!FConfig) return;
    const int width = RightDockWidth();
    FConfig->SetDialogMetrics(this, WithTaggedWriter([&](TTaggedWriter& w) { w.PutInt(kTagRightDockWidth, width); }),
                              0);
}

// Both accept and reject end here, so the width is stored after "Отмена" too. It is read before
// the base class hides the window.
void TExpEditorFrm::done(int result) {
    StoreConfig();
    QDialog::done(result);
}

}  // namespace kiv
