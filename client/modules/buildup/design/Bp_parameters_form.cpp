/*
 * Presents the window as a thin view over model_: a user's action runs through Command into the
 * model, and ShowModel then copies the model's tabs, caption and Save state back into the widgets.
 * The model reaches the window through the callbacks made in Services, by which it creates pages,
 * reads node information, asks about saving and closes the window. TPageOfTab joins the two sides
 * by wrapping a page widget as the TBpDesignerPage the model works with. Init has to run before
 * ShowPage, because the pages and the tree manipulator are taken from the kernel and configuration
 * it stores.
 */
#include "modules/buildup/design/Bp_parameters_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "modules/buildup/design/Bp_parameters_page.h"
#include "modules/buildup/settings/Bp_Common.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/docks/AlignLayout.h"
#include "rtl/gui/docks/Splitter.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/SysLog.h"

namespace buildup {

namespace {

constexpr int kSaveImage = 112;
constexpr int kSplitterSize = 4;
// The node's record with its path.
constexpr kiv::tmOptions kWithPath = 1u << kiv::tmPathNeeded;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The page of one tab as the window's model sees it. The page is a child of the window's tab
// strip; it goes with its tab.
class TPageOfTab final : public TBpDesignerPage {
public:
    explicit TPageOfTab(TBpParametersPage* page) : page_(page) {}
    // deleteLater puts the deletion off until control is back in the event loop, so a handler of
    // the page that is still running can finish. Hiding comes first so that the page leaves the
    // screen at once. When the window itself is being destroyed, Qt deletes the page as a child of
    // TabControl and drops the pending request.
    ~TPageOfTab() override {
        page_->hide();
        page_->deleteLater();
    }
    TBpParametersPage* Widget() const { return page_; }

    double NodeID() const override { return page_->Params().NodeID; }
    std::string NodeName() const override { return page_->Params().Name; }
    bool Modified() const override { return page_->Modify(); }
    bool Saved() const override { return page_->Saved(); }
    void SetSaved(bool saved) override { page_->SetSaved(saved); }
    void Save() override { page_->SaveBpParameters(); }
    void StoreConfig() override { page_->StoreConfig(); }
    void SetShown(bool shown) override { page_->setVisible(shown); }
    void SetTimerActive(bool active) override {
        if (active)
            page_->UpdateTimer().Start();
        else
            page_->UpdateTimer().Stop();
    }
    void RunTablesWizard() override { page_->action_table_wizardExecute(); }

private:
    TBpParametersPage* const page_;
};

// QMenuBar::addMenu does not take ownership, so the menu gets its owner as parent to be freed with
// the window.
QMenu* AddMenu(QWidget* owner, QMenuBar* bar, const char* name, const char* caption) {
    auto* menu = new QMenu(QString::fromUtf8(caption), owner);
    menu->setObjectName(QString::fromUtf8(name));
    bar->addMenu(menu);
    return menu;
}

// Qt answers an action's shortcut only while the action belongs to a widget, so it is added to the
// owner as well as, later, to a menu.
QAction* NewAction(QWidget* owner, const char* name, const char* caption) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromUtf8(name));
    owner->addAction(action);
    return action;
}

}  // namespace

// Services() runs before any widget exists. That works because its callbacks only capture this and
// read the members when they are called. Changed is set last, once Tabs and the actions that
// ShowModel touches have been built.
TBpParametersForm::TBpParametersForm(QWidget* owner)
    : QWidget(owner, Qt::Window), model_(Services()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("BpParametersForm"));
    BuildLayout();
    // FormCreate.
    action_save->setEnabled(false);
    model_.Changed = [this] { ShowModel(); };
}

// model_ is destroyed after this body but before QWidget deletes the child widgets, so the page
// pointers held by its tabs are still valid then. Changed is cleared first to keep the model from
// calling ShowModel on a window that is being taken apart.
TBpParametersForm::~TBpParametersForm() {
    // The pages go before the widgets they live in.
    model_.Changed = nullptr;
}

// Refreshes the window after a failure too, since a step may have changed the model before it
// threw. If the step closed the window, WA_DeleteOnClose deletes it through the event loop, so
// ShowModel still finds its widgets.
template <class F>
void TBpParametersForm::Command(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        kiv::AppUi::AlertException(QString(), &e);
    }
    ShowModel();
}

// The actions are made first because the menus, and the popup menu's copy of the Close shortcut,
// are built from them.
void TBpParametersForm::BuildLayout() {
    setWindowTitle(QStringLiteral(" - Настройка"));
    setWindowIcon(BuildUpIcon());
    resize(677, 382);
    // FormResize: never narrower than 740 nor lower than 400.
    setMinimumSize(MinWidth, MinHeight);

    action_save = NewAction(this, "action_save", "Сохранить");
    action_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    action_close = NewAction(this, "action_close", "Закрыть");
    action_close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    action_table_wizard = NewAction(this, "action_table_wizard", "Создание таблиц по наработке");
    action_about = NewAction(this, "action_about", "О программе ...");
    connect(action_save, &QAction::triggered, this, [this] { Command([this] { SaveCurrentPage(); }); });
    connect(action_close, &QAction::triggered, this, [this] { Command([this] { CloseCurrentPage(); }); });
    connect(action_table_wizard, &QAction::triggered, this,
            [this] { Command([this] { model_.RunTablesWizard(); }); });
    connect(action_about, &QAction::triggered, this, [this] {
        Command([this] {
            if (Global.Kernel) Global.Kernel->ShowAbout();
        });
    });

    auto* layout = new kiv::TAlignLayout(this);
    TopDock = new kiv::TToolDock(kiv::tdsTop, this);
    TopDock->setObjectName(QStringLiteral("TopDock"));
    TBMenuToolbar = new QMenuBar(TopDock);
    TBMenuToolbar->setObjectName(QStringLiteral("TBMenuToolbar"));
    // On platforms with a global menu bar Qt would otherwise take the menu out of the window and
    // leave TopDock without it.
    TBMenuToolbar->setNativeMenuBar(false);
    TopDock->Insert(TBMenuToolbar, 0, 0);
    layout->AddWidget(TopDock, kiv::alTop);

    QMenu* file = AddMenu(this, TBMenuToolbar, "MenuItemFile", "Файл");
    file->addAction(action_save);
    file->addSeparator();
    file->addAction(action_close);
    QMenu* view = AddMenu(this, TBMenuToolbar, "MenuItemView", "Вид");
    MenuItemToolbars = new QMenu(QStringLiteral("Панели инструментов"), this);
    MenuItemToolbars->setObjectName(QStringLiteral("MenuItemToolbars"));
    view->addMenu(MenuItemToolbars);
    MenuItemWindow = AddMenu(this, TBMenuToolbar, "MenuItemWindow", "Окно");
    QMenu* help = AddMenu(this, TBMenuToolbar, "MenuItemHelp", "Справка");
    help->addAction(action_about);

    // The user's toolbars on the other three sides, each with its splitter towards the centre.
    const auto side = [this, layout](kiv::TToolDockSide dockSide, kiv::TAlign align, const char* name,
                                     kiv::TCustomUniversalSplitter*& splitter) {
        auto* dock = new kiv::TToolDock(dockSide, this);
        dock->setObjectName(QString::fromUtf8(name));
        layout->AddWidget(dock, align);
        splitter = new kiv::TCustomUniversalSplitter(this);
        splitter->setObjectName(QString::fromUtf8(name) + QStringLiteral("Splitter"));
        // The thin side depends on the dock: 4 pixels of height under a horizontal edge, 4 pixels
        // of width beside a vertical one.
        if (align == kiv::alBottom)
            splitter->setFixedHeight(kSplitterSize);
        else
            splitter->setFixedWidth(kSplitterSize);
        splitter->SetAssociate(dock);
        return dock;
    };
    BottomDock = side(kiv::tdsBottom, kiv::alBottom, "BottomDock", BottomSplitter);
    LeftDock = side(kiv::tdsLeft, kiv::alLeft, "LeftDock", LeftSplitter);
    RightDock = side(kiv::tdsRight, kiv::alRight, "RightDock", RightSplitter);

    TabControl = new QWidget(this);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    auto* tabColumn = new QVBoxLayout(TabControl);
    tabColumn->setContentsMargins(0, 0, 0, 0);
    tabColumn->setSpacing(0);
    Tabs = new QTabBar(TabControl);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setExpanding(false);
    tabColumn->addWidget(Tabs);
    layout->AddWidget(TabControl, kiv::alClient);
    // The signal also fires when ShowModel adds, removes or selects tabs. showingModel_ keeps
    // those changes from coming back to the model as if the user had switched tabs.
    connect(Tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!showingModel_) Command([this, index] { model_.TabControlChange(index); });
    });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    miClosePage = PopupMenu->addAction(QStringLiteral("Закрыть"));
    miClosePage->setObjectName(QStringLiteral("miClosePage"));
    // Shown beside the item; the window's own Close command answers the keys.
    miClosePage->setShortcut(action_close->shortcut());
    // Two actions active on the same keys would be ambiguous to Qt, and neither would be
    // triggered.
    miClosePage->setShortcutContext(Qt::WidgetShortcut);
    TBItem1 = PopupMenu->addAction(QStringLiteral("Перейти"));
    TBItem1->setObjectName(QStringLiteral("TBItem1"));
    connect(miClosePage, &QAction::triggered, this, [this] { Command([this] { CloseCurrentPage(); }); });
    connect(TBItem1, &QAction::triggered, this, [this] {
        Command([this] {
            if (FTreeBrowser && model_.CurrentPage()) FTreeBrowser->ShowNode(model_.CurrentPage()->NodeID(), false);
        });
    });
    Tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu works on the model's current page, whichever tab lies under the pointer. TBItem1 is
    // enabled on each opening because FTreeBrowser is only obtained in Init and may stay null.
    connect(Tabs, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!model_.CurrentPage()) return;
        TBItem1->setEnabled(FTreeBrowser != nullptr);
        PopupMenu->popup(Tabs->mapToGlobal(at));
    });
}

TBpDesignerServices TBpParametersForm::Services() {
    TBpDesignerServices services;
    services.NewPage = [this](const kiv::TNodeDescriptor& params) { return AddNodePage(params); };
    // Answers false without a tree manipulator, so the model must be able to do without fresh node
    // information.
    services.NodeInfo = [this](double nodeID, kiv::TKivNodeInfo& info) {
        return FTreeManipulator && FTreeManipulator->GetNodeInfo(nodeID, info, kWithPath);
    };
    services.AskSave = [](const std::string& name) { return kiv::AppUi::ConfirmSaveInto(Q(name), QString(), false); };
    // close() leads to closeEvent, which asks the model's FormClose before the window really goes.
    services.CloseWindow = [this] { close(); };
    // The window's metrics have to be put into the configuration before Store writes it.
    services.StoreWindowConfig = [this] {
        if (!Config) return;
        Config->SetUIMetrics(this, 0, 0);
        Config->Store();
    };
    return services;
}

// Without a kernel only Global is set and the interface members stay null, which is why their
// users test them. Without a configuration the window keeps its default placement, and
// FToolbarManager stays null too.
void TBpParametersForm::Init(const TBpGlobalContext& global) {
    Global = global;
    kiv::IKivoraKernel* kernel = Global.Kernel.Get();
    if (!kernel) return;
    Config = kernel->CreateConfiguration();
    FTreeBrowser = kiv::GetKernelComponent<kiv::ITreeBrowser>(kernel, "metabase");
    if (Config) {
        // Loaded before GetUIMetrics and GetToolbarManager, which work on the loaded
        // configuration.
        Config->Load(kBpDesignerConfiguration);
        const std::vector<QAction*> actions{action_save, action_close, action_table_wizard, action_about};
        Config->GetUIMetrics(kBpDesignerWindowName, this, &actions, 0, 0);
        FToolbarManager = Config->GetToolbarManager(this);
    }
    FImageTypePainter = kernel->GetImageManager();
    kernel->GetImageList(FImages, kiv::size16x16);
    if (FToolbarManager) {
        FToolbarManager->RegisterSubMenu(0, MenuItemWindow);
        FToolbarManager->RegisterSubMenu(1, MenuItemToolbars);
    } else {
        // Without a toolbar registry there is no list of windows or toolbars to offer.
        MenuItemWindow->menuAction()->setVisible(false);
        MenuItemToolbars->menuAction()->setVisible(false);
    }
    const QIcon save =
        kiv::platform::ImageListIcon(dynamic_cast<const kiv::platform::TImageList*>(FImages), kSaveImage);
    if (!save.isNull()) action_save->setIcon(save);
}

// The wrapper is made directly after the page, so if Init or LoadBpParameters throws, its
// destructor disposes of the page. The page stays hidden, and joins the layout only once it has
// loaded; the model shows it through SetShown.
std::unique_ptr<TBpDesignerPage> TBpParametersForm::AddNodePage(const kiv::TNodeDescriptor& params) {
    auto* page = new TBpParametersPage(TabControl);
    auto tab = std::make_unique<TPageOfTab>(page);
    page->hide();
    page->SetWindowParts(Config.Get(), action_save, action_close);
    page->Init(Global);
    page->LoadBpParameters(params);
    TabControl->layout()->addWidget(page);
    return tab;
}

// The manipulator is fetched before the model is called, because the model's NodeInfo callback
// reads it.
void TBpParametersForm::ShowPage(const kiv::TNodeDescriptor& params) {
    Params = params;
    FTreeManipulator = kiv::GetKernelComponent<kiv::ITreeManipulator>(Global.Kernel.Get(), "metabase");
    model_.ShowPage(params);
    kiv::AppUi::ShowForm(this);
}

void TBpParametersForm::SaveCurrentPage() { model_.SaveCurrentPage(); }

bool TBpParametersForm::CloseCurrentPage() { return model_.CloseCurrentPage(); }

// Fits the strip to the model by count and then rewrites the texts instead of building it anew.
// With three tabs shown and two in the model, the last tab is removed and the two left take the
// model's captions, whichever page was closed.
void TBpParametersForm::ShowModel() {
    showingModel_ = true;
    while (Tabs->count() > model_.TabCount()) Tabs->removeTab(Tabs->count() - 1);
    while (Tabs->count() < model_.TabCount()) Tabs->addTab(QString());
    for (int i = 0; i < model_.TabCount(); ++i) Tabs->setTabText(i, Q(model_.TabCaption(i)));
    Tabs->setCurrentIndex(model_.CurrentIndex());
    showingModel_ = false;
    // The cast holds because the model gets its pages from NewPage, and AddNodePage returns
    // nothing but TPageOfTab.
    const auto* current = static_cast<const TPageOfTab*>(model_.CurrentPage());
    FParamPage = current ? current->Widget() : nullptr;
    setWindowTitle(Q(model_.Caption()));
    action_save->setEnabled(model_.SaveEnabled());
}

// closes starts as false, so an exception from FormClose counts as a refusal.
void TBpParametersForm::closeEvent(QCloseEvent* event) {
    bool closes = false;
    try {
        closes = model_.FormClose();
    } catch (const std::exception& e) {
        // A page that could not be stored keeps the window open with its changes.
        kiv::AppUi::AlertException(QString(), &e);
    }
    if (closes)
        event->accept();
    else
        event->ignore();
}

// The pointer is handed out without counting a reference. The cast matters because the interface
// is a second base beside QWidget and may lie at another address than this.
kiv::HRESULT TBpParametersForm::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    if (iid == kiv::IUnknown::IID || iid == kiv::ITabsInfoProvider::IID) {
        *out = static_cast<kiv::ITabsInfoProvider*>(this);
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

// No exception may leave a noexcept method, so a failure gives the caller an empty list rather
// than a half-filled one.
void TBpParametersForm::GetTabsInfo(kiv::designer::TTabInfoArray& tabs) noexcept {
    try {
        tabs = model_.GetTabsInfo();
    } catch (const std::exception& e) {
        tabs.clear();
        kiv::PutException(e);
    }
}

void TBpParametersForm::ActivateTab(double id) noexcept {
    Command([this, id] { model_.ActivateTab(id); });
}

// Qt discards the posted call if the window is destroyed before it is delivered.
void TBpParametersForm::CloseDesigner() noexcept {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace buildup
