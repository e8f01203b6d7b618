/*
 * Builds the metadata tree window and joins its menus to the tree frame, the helpers and the
 * kernel's services. BuildTreeForm lays out the named parts, the constructor finds them by those
 * names and connects them, and Init, run once by the first showing, loads the stored settings and
 * decides which commands the user gets. After that most commands pass to MetaTreeFrame, either by
 * number or through its actions. The frame and the form share one Configuration object: StoreState
 * writes both into it when the window loses focus and when it is destroyed.
 */
#include "kiv/tree/window/TreeForm.h"

#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <exception>

#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/tree/users/AccessRightsHistory.h"
#include "kiv/tree/dialogs/CopyNodeVersionForm.h"
#include "kiv/tree/dialogs/CreateNodeDialog.h"
#include "kiv/tree/dialogs/CreateSLFrm.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/window/TrackingFiles.h"
#include "kiv/tree/window/TreeFormMenus.h"
#include "kiv/tree/users/UserConfExchange.h"
#include "kiv/tree/users/UserRolesAndConsts.h"
#include "rtl/core/modules/OfferedServices.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/forms/CommandEvent.h"
#include "rtl/inspect/DebugMenu.h"
#include "rtl/inspect/rq_inspector_form.h"
#include "rtl/inspect/ssrq_inspector_dlg.h"
#include "rtl/gui/docks/ToolDock.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/gui/text/GlobalSpellCheck.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// The main window knows the tree window by its class name, which the tree gives it as soon as
// its code is loaded (before any window exists).
[[maybe_unused]] const bool kTreeWindowNamed = (TreeWindowClassName = TMetaTreeForm::staticMetaObject.className(), true);

namespace {

constexpr int32_t kDeveloperTag = 38;

// The form owns the menu and the bar only shows it. The object name is what the constructor later
// looks the menu up by.
QMenu* AddMenu(QWidget* owner, QMenuBar* bar, const char* name, const char* caption) {
    auto* menu = new QMenu(QString::fromUtf8(caption), owner);
    menu->setObjectName(name);
    // A disabled item's hint says why it is disabled.
    menu->setToolTipsVisible(true);
    bar->addMenu(menu);
    return menu;
}

// An empty caption is allowed: BindFrameItem puts in the text of the frame's action later.
QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(name);
    return item;
}

// The designed window: the frame below the menu dock, an empty dock at the bottom.
void BuildTreeForm(TTopLevelForm* form) {
    form->resize(541, 438);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* dockTop = new TToolDock(tdsTop, form);
    dockTop->setObjectName("DockTop");
    auto* bar = new QMenuBar(dockTop);
    bar->setObjectName("MainMenu");
    // Keeps the menu bar inside the dock on platforms that would otherwise move it to the system's
    // global menu.
    bar->setNativeMenuBar(false);
    dockTop->Insert(bar, 0, 0);
    auto* tools = new QToolBar(QStringLiteral("Разработка"), dockTop);
    tools->setObjectName("ExtendedTollbar");
    dockTop->Insert(tools, 1, 0);
    layout->addWidget(dockTop);

    auto* frame = new TMetaTreeFrame(form);
    frame->setObjectName("MetaTreeFrame");
    layout->addWidget(frame, 1);
    auto* dockBottom = new TToolDock(tdsBottom, form);
    dockBottom->setObjectName("DockBottom");
    layout->addWidget(dockBottom);

    QMenu* file = AddMenu(form, bar, "smFile", "Файл");
    AddItem(file, "miExport", "Выгрузить...");
    AddItem(file, "miImport", "Загрузить...");
    file->addSeparator()->setObjectName("miExchangeSeparator");
    AddItem(file, "miExit", "Выход");

    QMenu* edit = AddMenu(form, bar, "smEdit", "Правка");
    // The frame's own actions: offered once Init has bound them.
    for (const char* name : {"miCut", "miCopy", "miPaste", "miDelete"}) AddItem(edit, name, "")->setVisible(false);
    // The number in the "command" property is read when the item is triggered and handed to the
    // frame's WMCommand, so such an item needs no handler of its own.
    AddItem(edit, "miCopyVersion", "Копировать версию...")->setProperty("command", tree_cmd::CopyVersion);
    AddItem(edit, "miCopyToFind", "Копировать в результаты поиска");
    // The text after the tab is only drawn in the menu's shortcut column; it binds no key.
    AddItem(edit, "miGoto", "Перейти\tCtrl+G")->setProperty("command", tree_cmd::GoToNode);
    QAction* find = AddItem(edit, "miFind", "Найти\tCtrl+F");
    find->setProperty("command", tree_cmd::Find);
    find->setVisible(false);  // until the frame's search is bound and offered

    QMenu* view = AddMenu(form, bar, "smView", "Вид");
    auto* toolbars = new QMenu(QStringLiteral("Панели инструментов"), form);
    toolbars->setObjectName("smToolbars");
    view->addMenu(toolbars);
    AddItem(view, "miFastAccess", "Быстрый доступ к узлам")->setVisible(false);

    QMenu* service = AddMenu(form, bar, "smService", "Сервис");
    AddItem(service, "miShowMessage", "Отправить сообщение\tCtrl+Shift+M");
    AddItem(service, "ChangePasswordTBX", "Сменить пароль");
    AddItem(service, "SendClientLogTBX", "Отправить логи")->setVisible(false);
    auto* userConf = new QMenu(QStringLiteral("Управление настройками пользователя"), form);
    userConf->setObjectName("miManageUserConf");
    service->addMenu(userConf);
    // Captions come from the frame's actions when Init binds these three items.
    for (const char* name : {"miExportUserConf", "miImportUserConf", "miDeleteUserConf"}) AddItem(userConf, name, "");
    AddItem(service, "miShowCorrelation", "Показать взаимосвязи");
    AddItem(service, "miReplaceDependencies", "Заменить ссылки")->setEnabled(false);
    AddItem(service, "miGlobalHistory", "История изменения метаданных\tCtrl+H");
    AddItem(service, "miAccessChange", "История изменения прав доступа пользователей");
    AddItem(service, "miShowUserConstsAndRoles", "Роли и константы пользователей");
    AddItem(service, "miAvailableNodes", "Доступные узлы пользователя");
    AddItem(service, "miJobsMonitoring", "Мониторинг назначенных заданий");
    AddItem(service, "miNodeDiagnostic", "Диагностика узла");
    AddItem(service, "miNodesDiagnostic", "Диагностика узлов");
    AddItem(service, "miMetadataDiagnostics", "Диагностика метаданных");
    AddItem(service, "miCheckMtdTables", "Диагностика системных таблиц метаданных");
    AddItem(service, "miRunKivReg", "Регистрация для запуска по-умолчанию");
    AddItem(service, "miAXReg", "Регистрация компонента ActiveX");
    auto* autoSave = new QMenu(QStringLiteral("Настройки автосохранения"), form);
    autoSave->setObjectName("miAutoSave");
    service->addMenu(autoSave);
    const char* autoSaveCaptions[] = {"Автосохранение форм", "Автосохранение отчетов", "Все остальные узлы"};
    // The index ties three places together: the caption here, the object name miAutoSave0 to
    // miAutoSave2, and the place in miAutoSaveItems, where 0 is forms, 1 reports and 2 the other
    // nodes. Changing the order here means changing it in the constructor and in Init too.
    for (int tag = 0; tag < 3; ++tag) {
        QAction* item = AddItem(autoSave, "", autoSaveCaptions[tag]);
        item->setObjectName(QStringLiteral("miAutoSave%1").arg(tag));
        item->setCheckable(true);
        // Only the last switch can be clicked; the first two just show the kernel's setting.
        item->setEnabled(tag == 2);
    }
    AddItem(service, "miExperimentalFeatures", "Экспериментальные возможности")->setCheckable(true);
    AddItem(service, "miSpellCheck", "Проверка орфографии")->setCheckable(true);
    AddItem(service, "miViewRecordHistoryForm", "Открыть файл с историей изменения записи...");

    AddMenu(form, bar, "smWindow", "Окно");
    QMenu* help = AddMenu(form, bar, "smHelp", "Справка");
    AddItem(help, "miHelp", "Справка");
    AddItem(help, "miAbout", "О программе ...");

    auto* launch = new QMenu(QStringLiteral("Запуск"), form);
    launch->setObjectName("QuorvelZNTBX");
    // The toolbar gets the menu's own action, which shows as a button that opens the menu. Its
    // items are filled in later by the launcher, in ApplyDeveloper.
    tools->addAction(launch->menuAction());
}

// The comma expression makes the registration run while the program's static objects are set up,
// before a window can be made. The constructor passes the same meta object to TTopLevelForm and
// looks for the parts directly afterwards, so the builder has to be known by then.
const bool gResourceRegistered = (RegisterFormResource(TMetaTreeForm::staticMetaObject, &BuildTreeForm), true);

// Searches the whole tree of children by object name and type. A name that BuildTreeForm does not
// give, or gives to an object of another type, fails the assertion, so names must be changed in
// both places together.
template <class T>
T* Part(QObject* form, const char* name) {
    T* part = form->findChild<T*>(QString::fromUtf8(name));
    KIV_ASSERT(part);
    return part;
}

// Copies the double's bytes as they lie in memory, eight of them. Init reads the selected node
// back the same way and accepts a topic of exactly this size.
std::vector<uint8_t> DoubleBytes(double value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Compares the extension as it is given: lower case and without the dot.
bool IsExchangeFile(const std::string& ext) { return ext == "pex" || ext == "pre" || ext == "mtrs"; }

// Does a module give the node history that versions are chosen from? The kernel's refusal of a
// component that no module describes is the expected answer of most installations: only noted.
bool HistoryFrameSupplied(IKivoraKernel* kernel) {
    try {
        return GetKernelComponent<INodeHistoryFrameFactory>(kernel, "node_history_frame") != nullptr;
    } catch (const std::exception& e) {
        Put(TLogLevel::INFO, std::string("TMetaTreeForm.Init: no node history: ") + e.what());
        return false;
    }
}

}  // namespace

// Walks the tagged record up to the first developer tag and returns its number. A record without
// the tag gives 0, which CheckDeveloper takes as not a developer.
int32_t DeveloperTagValue(const std::vector<uint8_t>& userNodeInfo) {
    TMemoryTaggedReader reader(userNodeInfo.data(), userNodeInfo.size());
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == kDeveloperTag) return reader.GetInt();
        // The value of a tag that is not wanted has to be passed over, so that the next read
        // starts at a tag.
        reader.Skip();
    }
    return 0;
}

const QIcon& KivFolderIcon() {
    // Built at the first call and not at program start, because the style and the pixmaps need a
    // living QApplication. Later calls return the same icon, which holds the folder in 32 and 16
    // pixels.
    static const QIcon icon = [] {
        const QIcon folder = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        QIcon both;
        both.addPixmap(folder.pixmap(32, 32));
        both.addPixmap(folder.pixmap(16, 16));
        return both;
    }();
    return icon;
}

// Sets up everything that needs no stored settings: first the parts are found, then the handlers
// connected, then the helpers created that work on them. The parent argument is ignored and the
// form starts without one. A nil kernel is accepted here, which is why the handlers test fKernel
// before they use it.
TMetaTreeForm::TMetaTreeForm(QWidget*, IKivoraKernel* kernel)
    : TTopLevelForm(nullptr, &staticMetaObject), fKernel(kernel) {
    SetCaption(QString::fromStdString(kernel ? kernel->GetDatabaseName() : std::string()));
    setWindowIcon(KivFolderIcon());
    MetaTreeFrame = Part<TMetaTreeFrame>(this, "MetaTreeFrame");
    MainMenu = Part<QMenuBar>(this, "MainMenu");
    ExtendedTollbar = Part<QToolBar>(this, "ExtendedTollbar");
    smFile = Part<QMenu>(this, "smFile");
    smEdit = Part<QMenu>(this, "smEdit");
    smView = Part<QMenu>(this, "smView");
    smService = Part<QMenu>(this, "smService");
    smWindow = Part<QMenu>(this, "smWindow");
    smHelp = Part<QMenu>(this, "smHelp");
    smToolbars = Part<QMenu>(this, "smToolbars");
    QuorvelZNTBX = Part<QMenu>(this, "QuorvelZNTBX");
    miExit = Part<QAction>(this, "miExit");
    miCut = Part<QAction>(this, "miCut");
    miCopy = Part<QAction>(this, "miCopy");
    miPaste = Part<QAction>(this, "miPaste");
    miDelete = Part<QAction>(this, "miDelete");
    miFastAccess = Part<QAction>(this, "miFastAccess");
    SendClientLogTBX = Part<QAction>(this, "SendClientLogTBX");
    miExperimentalFeatures = Part<QAction>(this, "miExperimentalFeatures");
    miSpellCheck = Part<QAction>(this, "miSpellCheck");
    miExport = Part<QAction>(this, "miExport");
    miImport = Part<QAction>(this, "miImport");
    miExchangeSeparator = Part<QAction>(this, "miExchangeSeparator");
    miCopyVersion = Part<QAction>(this, "miCopyVersion");
    miCopyToFind = Part<QAction>(this, "miCopyToFind");
    miGoto = Part<QAction>(this, "miGoto");
    miFind = Part<QAction>(this, "miFind");
    miShowCorrelation = Part<QAction>(this, "miShowCorrelation");
    miReplaceDependencies = Part<QAction>(this, "miReplaceDependencies");
    miGlobalHistory = Part<QAction>(this, "miGlobalHistory");
    miCheckMtdTables = Part<QAction>(this, "miCheckMtdTables");
    miShowMessage = Part<QAction>(this, "miShowMessage");
    for (int tag = 0; tag < 3; ++tag)
        miAutoSaveItems[tag] = Part<QAction>(this, QStringLiteral("miAutoSave%1").arg(tag).toUtf8().constData());

    // Items that only send a command number to the frame; bound items replace the command.
    for (QAction* item : {miCopyVersion, miGoto, miFind})
        connect(item, &QAction::triggered, this, [this, item] {
            // The bound action is looked up at each click, not when the handler is connected,
            // because BindFrameItem sets the property only later, in Init. Until then, or when
            // nothing is bound, the command number is sent instead.
            if (QAction* bound = item->property("bound").value<QAction*>())
                bound->trigger();
            else
                MetaTreeFrame->WMCommand(item->property("command").toInt());
        });
    for (QAction* item : miAutoSaveItems)
        connect(item, &QAction::triggered, this, [this] {
            if (!fKernel) return;
            // The kernel takes the three switches as one set, so a click on one sends the state of
            // all. Qt has already toggled the clicked item when triggered arrives.
            fKernel->SetAutosaveOptions(
                {miAutoSaveItems[0]->isChecked(), miAutoSaveItems[1]->isChecked(), miAutoSaveItems[2]->isChecked()});
        });
    // Leaving by the menu is closing the main window, with its close query.
    connect(miExit, &QAction::triggered, this, [this] { window()->close(); });
    connect(smService, &QMenu::aboutToShow, this, [this] { ServiceMenuOpening(); });
    connect(QuorvelZNTBX, &QMenu::aboutToShow, this, [this] { QuorvelZNTBXPopup(); });
    // The debug submenu is for whoever opens the help menu with Shift held.
    ShiftHeld = [] { return QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    connect(smHelp, &QMenu::aboutToShow, this, [this] {
        if (fDebugMenu) fDebugMenu->menuAction()->setVisible(ShiftHeld());
    });
    connect(miExperimentalFeatures, &QAction::triggered, this, [this](bool checked) {
        if (fKernel) fKernel->SetExperimentalFeaturesUnlocked(checked);
    });
    connect(miSpellCheck, &QAction::triggered, this, [this](bool checked) {
        try {
            GlobalSpellCheck::SetSpellCheckActive(checked);
        } catch (...) {
            AppUi::HandleApplicationException(std::current_exception());
        }
        // Read back instead of trusting the click: if switching failed, the tick returns to the
        // real state. setChecked emits toggled but not triggered, so this handler is not entered
        // again.
        miSpellCheck->setChecked(GlobalSpellCheck::IsSpellCheckActive());
    });
    connect(SendClientLogTBX, &QAction::triggered, this, [this] { SendClientLog(); });
    connect(miShowMessage, &QAction::triggered, this, [this] {
        try {
            ComPtr<IMessengerCore> messenger = GetKernelMessenger(fKernel.Get());
            if (!messenger) throw Exception(kNoMessenger);
            messenger->GetUI()->ShowMessenger();
        } catch (...) {
            AppUi::HandleApplicationException(std::current_exception());
        }
    });
    Menus = new TTreeFormMenus(*this, kernel);
    Menus->ShowAccessRightsHistory = [this](double nodeId) {
        TAccessRightsChangeForm::ShowAccessRightsHistory(fKernel.Get(), nodeId);
    };
    Menus->ShowUserRolesAndConsts = [this] { TUserRolesAndConstsForm::ShowUserRolesAndConsts(fKernel.Get()); };
    ShowError = [](const QString& text) { AppUi::AlertError(text.toStdString()); };
    UserConf = std::make_unique<TUserConfExchange>(kernel ? kernel->GetKivoraSession().Get() : nullptr, MetaTreeFrame);
    MetaTreeFrame->OnUserConfAction = [this](const QString& action) { UserConf->Run(action); };
    // Kept as a replaceable function and called by ShowTrackingList when the panel is first
    // needed; a user who opens no file in an outside program gets no tracking frame.
    CreateTrackingFrame = [this](QWidget* panel) -> std::unique_ptr<TTrackingFrame> {
        return std::make_unique<TFrameTrakingFile>(panel, fKernel.Get());
    };
    // Goes through the form's own ShowError at the time of the error, so replacing that one
    // function redirects the frame's messages as well.
    MetaTreeFrame->ShowError = [this](const QString& text) {
        if (ShowError) ShowError(text);
    };
    TreeOperations = std::make_unique<TTreeOperations>(*MetaTreeFrame);
    // The callbacks hold a plain pointer to the operations object. Whoever replaces TreeOperations
    // must set all three callbacks again.
    MetaTreeFrame->OnTreeOperation = [ops = TreeOperations.get()](int command) { ops->Execute(command); };
    MetaTreeFrame->OnCanPaste = [ops = TreeOperations.get()](TKivNode* node, bool withChildren) {
        return ops->CanPaste(node, withChildren);
    };
    MetaTreeFrame->OnNodeDropped = [ops = TreeOperations.get()](TKivNode* pressed, TKivNode* target, QPoint at) {
        // No menu means that the drop offers nothing at this target, and nothing opens.
        if (QMenu* menu = ops->TreeDragDrop(pressed, target, at)) menu->exec(at);
    };
    TreeOperations->ChooseConstructor = [this](TKivNode* parent, std::string& name, TNodeConstructor& constructor) {
        PIntfRec rec = MetaTreeFrame->IntfRec;
        int32_t id = 0;
        // A missing module record, a missing constructor list and a cancelled dialog all count as
        // no choice, and the caller's constructor stays untouched.
        if (!rec || !rec->Constructors || !TCreateNodeDialog::Execute(fKernel.Get(), rec, parent, id, name))
            return false;
        TNodeConstructor* chosen = rec->Constructors->Get(id);
        // The caller gets a copy, not a pointer into the module's list. An id that the list does
        // not know ends as no choice too.
        if (chosen) constructor = *chosen;
        return chosen != nullptr;
    };
    TreeOperations->ChooseLinkTarget = [this](TKivNode*, double& target, std::string& name) {
        return TCreateSLFrm::Execute(fKernel.Get(), name, target);
    };
    TreeOperations->ChooseVersion = [this](double nodeID, double& versionID) {
        return TCopyNodeVersionForm::Execute(fKernel.Get(), nodeID, versionID);
    };
}

TMetaTreeForm::~TMetaTreeForm() {
    try {
        // Hidden before StoreState runs, so the state is taken with the find panel closed.
        if (QDockWidget* find = MetaTreeFrame->Panel("FindPanel")) find->hide();
        // A window that was made but not initialised has loaded no settings and so has none to
        // store. A failure is logged, because an exception that leaves a destructor ends the
        // program.
        if (Inited) StoreState();
    } catch (const std::exception& e) {
        PutException(e);
    }
    setAcceptDrops(false);
}

// Makes a menu item the double of a frame action. Text and checkability are copied once;
// visibility, enabling, tick and hint are copied now and again whenever the action changes. If the
// frame has no action of that name, the item stays as it was designed.
void TMetaTreeForm::BindFrameItem(QAction* item, const char* actionName) {
    QAction* action = MetaTreeFrame->Action(actionName);
    if (!action) return;
    item->setText(action->text());
    // Found by the constructor's handler for the items that would otherwise send a command number.
    item->setProperty("bound", QVariant::fromValue(action));
    item->setCheckable(action->isCheckable());
    // Offered, usable and checked exactly as the frame's action.
    const auto follow = [item, action] {
        item->setVisible(action->isVisible());
        item->setEnabled(action->isEnabled());
        item->setChecked(action->isChecked());
        item->setToolTip(action->toolTip());
    };
    follow();
    // With the item as the receiver, Qt drops the connection when the item is destroyed. The
    // copying changes only the item and not the action, so it cannot set itself off again.
    connect(action, &QAction::changed, item, follow);
    // These three already have the constructor's handler, which triggers the bound action. A
    // second connection here would run the command twice at each click.
    if (item != miFind && item != miCopyVersion && item != miGoto)
        connect(item, &QAction::triggered, action, [action] { action->trigger(); });
}

// Does its work once, however often the window is shown. It expects MetaTreeFrame to have been
// initialised already, since it reads the frame's module record and selects a node in its tree.
// Inited is set only near the end, so if an exception leaves an earlier step, the next call starts
// again from the beginning.
void TMetaTreeForm::Init() {
    if (Inited) return;
    // 1. Images and the active control.
    if (fKernel) fKernel->GetImageList(fImageList, TImageSize{});
    SetActiveControl(MetaTreeFrame->TreeGrid());
    // 2. The window's configuration.
    // A configuration the server refuses leaves the window without its stored state, not without
    // the tree.
    try {
        Configuration = fKernel ? fKernel->CreateConfiguration() : nullptr;
        if (Configuration) Configuration->Load(configMetatree);
    } catch (const std::exception& e) {
        Put(TLogLevel::WARN, std::string("TMetaTreeForm.Init: the window's configuration: ") + e.what());
        // A nil configuration is what the later steps and StoreState test: they then skip loading
        // and storing.
        Configuration = nullptr;
    }
    // 3. A secondary window of a running client is never maximized.
    uint32_t options = 0;
    if (!startedSecondary) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool anyVisible = std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
        // The option is set only if there is more than one top-level widget and at least one of
        // them is visible. While nothing is on the screen yet, or when the client was started as a
        // secondary one, options stays 0.
        if (windows.size() > 1 && anyVisible) options = 4;
    }
    if (Configuration) {
        // 4. Placement and toolbars.
        Configuration->GetUIMetrics(kTreeWindowName, this, &MetaTreeFrame->TreeActions(), options, 0);
        // 5. The frame's own settings.
        MetaTreeFrame->Configuration = Configuration;
        // The frame must have its Configuration before this call, which reads from it. It is the
        // form's own object, so what the frame writes into it later is stored together with the
        // form's state.
        MetaTreeFrame->LoadConfig();
        // 6. The node selected last time.
        const std::vector<uint8_t> selected = Configuration->GetTopic(kSelectedNodeTopic);
        // A topic that is absent or has another length is ignored and the tree keeps its own
        // selection. A stored 0, written when nothing was selected, leads back to the root.
        if (selected.size() == sizeof(double)) {
            double id = 0;
            std::memcpy(&id, selected.data(), sizeof id);
            MetaTreeFrame->ShowNode(id, false);
        }
    }
    // 7. The autosave switches.
    if (fKernel) {
        // The kernel holds these switches, not the window's configuration, so they are right even
        // when the configuration could not be loaded.
        const TAutoSaveOptions autosave = fKernel->GetAutosaveOptions();
        miAutoSaveItems[0]->setChecked(autosave.Forms);
        miAutoSaveItems[1]->setChecked(autosave.Reports);
        miAutoSaveItems[2]->setChecked(autosave.Other);
    }
    // 8. The toolbar manager.
    if (Configuration) fTBManager = Configuration->GetToolbarManager(this);
    RegisterToolbars();
    // 9. Exchange packages by the user's rights.
    const TUserUiSettings moduleSettings =
        MetaTreeFrame->IntfRec ? MetaTreeFrame->IntfRec->UserUiSettings : TUserUiSettings{};
    miExport->setEnabled(moduleSettings.writePex);
    miImport->setEnabled(moduleSettings.uploadPex);
    // The exchange manager's interface offers neither its export nor its import yet, so the two
    // items cannot act: hidden. An installation without the manager is the usual case; a manager
    // that cannot be loaded is a fault, and logged as one.
    try {
        if (fKernel && OfferedComponent<IExChangeManager>(fKernel.Get(), "exchange_manager"))
            Put(TLogLevel::INFO, "TMetaTreeForm.Init: the exchange manager's export and import are not built yet");
    } catch (const std::exception& e) {
        PutException(e);
    }
    HideExchangeItems();
    // ... and the frame's context menu leaves them out too.
    MetaTreeFrame->fOptions |= static_cast<TTreeFrameOptions>(1u << tfNotAllowExchange);
    // The version history that a version copy is chosen from comes from a module outside the
    // program: the command is offered only while a module gives it.
    const bool versions = HistoryFrameSupplied(fKernel.Get());
    // The menu item is not bound to this action, so nothing carries the visibility over and both
    // are set here.
    MetaTreeFrame->Action("action_CopyVersion")->setVisible(versions);
    miCopyVersion->setVisible(versions);
    // 10. Dropped files.
    setAcceptDrops(fKernel && fKernel->GetUserUiSettings().uploadPex);
    // 11.
    miReplaceDependencies->setEnabled(true);
    // From here on a loss of focus stores the window's state. Set earlier, it would let a
    // half-loaded window overwrite the stored settings.
    Inited = true;
    // 12. Items bound to the frame's actions.
    BindFrameItem(miCopyToFind, "action_Copy_To_Find");
    BindFrameItem(miFind, "action_Find");
    BindFrameItem(miShowCorrelation, "action_Correlation");
    BindFrameItem(miCut, "action_Cut");
    BindFrameItem(miCopy, "action_Copy");
    BindFrameItem(miPaste, "action_Paste");
    BindFrameItem(miDelete, "action_Delete");
    BindFrameItem(miFastAccess, "action_fast_access");
    BindFrameItem(Part<QAction>(this, "miExportUserConf"), "action_ExportUserConf");
    BindFrameItem(Part<QAction>(this, "miImportUserConf"), "action_ImportUserConf");
    BindFrameItem(Part<QAction>(this, "miDeleteUserConf"), "action_DeleteUserConf");
    // 13. Developer items.
    CheckDeveloper();
    // 14. The debug submenu. A module's ini entry that cannot be had leaves the window without
    // the submenu, not without its other steps; the error goes to the log.
    try {
        fDebugMenu = new TDebugFunctionsMenu(smHelp, fKernel.Get());
        // Hidden until the help menu is opened with Shift held; the handler in the constructor
        // decides that at each opening.
        fDebugMenu->menuAction()->setVisible(false);
        smHelp->addMenu(fDebugMenu);
    } catch (const std::exception& e) {
        PutException(e);
    }
}

// Offers the bars and the two submenus to the toolbar manager; without a manager nothing is
// registered. One try covers the whole list, so an entry that fails also leaves out those after
// it, while Init goes on.
void TMetaTreeForm::RegisterToolbars() {
    if (!fTBManager) return;
    try {
        fTBManager->RegisterToolbar("MainMenu", MainMenu, true);
        fTBManager->RegisterSubMenu(0, smWindow);
        fTBManager->RegisterSubMenu(1, smToolbars);
        fTBManager->RegisterToolbar("FindPanel", MetaTreeFrame->Panel("FindPanel"), true);
        fTBManager->RegisterToolbar("QuickAccessPanel", MetaTreeFrame->Panel("QuickAccessPanel"), true);
        // The development toolbar is offered to the manager only for users of role 1. This is a
        // separate test from the developer mark that CheckDeveloper reads.
        if (fKernel && fKernel->GetUserUiSettings().role == 1)
            fTBManager->RegisterToolbar("ExtendedTollbar", ExtendedTollbar, true);
    } catch (const std::exception& e) {
        PutException(e);
    }
}

void TMetaTreeForm::CheckDeveloper() {
    // A failed check leaves the user without the developer items; the window is complete anyway.
    bool developer = false;
    try {
        ComPtr<IKivoraSession> session = fKernel ? fKernel->GetKivoraSession() : nullptr;
        TRequestExecutor* executor = MetaTreeFrame->IntfRec ? MetaTreeFrame->IntfRec->TreeManipulator : nullptr;
        // Both the session and the module's request executor are needed; if either is missing, the
        // user counts as no developer.
        if (session && executor) {
            double userId = 0;
            // Only the user's id is wanted, so the other results are passed as nil.
            session->GetLoginInfo(&userId, nullptr, 0, nullptr);
            std::vector<uint8_t> info;
            executor->GetUserNodeInfo(userId, info, kNiDoExcept);
            // Exactly 1 counts. A record without the tag gives 0 and any other number is refused
            // as well.
            developer = DeveloperTagValue(info) == 1;
        }
    } catch (const std::exception& e) {
        Put(TLogLevel::WARN, std::string("TMetaTreeForm.Init: the developer check failed: ") + e.what());
        developer = false;
    }
    ApplyDeveloper(developer);
}

void TMetaTreeForm::ApplyDeveloper(bool developer) {
    developer_ = developer;
    // Must come after the bindings in Init: binding miShowCorrelation copies the visibility of the
    // frame's action and would override what is set here.
    for (QAction* item : {miShowCorrelation, miReplaceDependencies, miGlobalHistory, miCheckMtdTables})
        item->setVisible(developer);
    // The toolbar is only ever hidden here. For a developer it keeps the visibility it already
    // has.
    if (!developer) ExtendedTollbar->setVisible(false);
    // The launcher of other clients fills the development submenu once.
    if (developer && fKernel)
        if (ComPtr<IQuorvelZNLauncher> launcher = fKernel->GetQuorvelZNLauncher())
            launcher->FillMenu(QuorvelZNTBX, SetOf({qznltExecute, qznltGoto}));
}

// Adapts the launcher's menu to the selected node just before it opens. Without a selection or a
// launcher the menu keeps its present items.
void TMetaTreeForm::QuorvelZNTBXPopup() {
    TKivNode* selected = MetaTreeFrame ? MetaTreeFrame->GetCurrentNode() : nullptr;
    if (!selected || !fKernel) return;
    if (ComPtr<IQuorvelZNLauncher> launcher = fKernel->GetQuorvelZNLauncher())
        launcher->UpdateMenu(QuorvelZNTBX, selected->ID);
}

void TMetaTreeForm::ShowTree() {
    // Comes before Show, so the window appears with its stored placement and selection already
    // applied. From the second call on it returns at once.
    Init();
    Show();
}

// Opens the tracked files panel and makes its frame at the first call. Later calls find the frame
// in place and only show and activate it, so a panel the user has moved is not moved again.
void TMetaTreeForm::ShowTrackingList() {
    QDockWidget* panel = MetaTreeFrame->Panel("TrackingFilesPanel");
    if (!panel) return;
    if (!_trackingFrame && CreateTrackingFrame) {
        _trackingFrame = CreateTrackingFrame(panel);
        if (_trackingFrame) {
            panel->setWidget(_trackingFrame->Widget());
            if (panel->isFloating()) {
                const QSize size = _trackingFrame->Widget()->size();
                panel->resize(size);
                const QRect window = frameGeometry();
                // Centres the panel on the window but keeps its top edge on the screen. With a
                // window top of 10, a window height of 300 and a panel height of 500, the result
                // is 10 + (300 - 500) / 2 = -90, and the panel is placed at 0.
                const int top = window.top() + (window.height() - size.height()) / 2;
                panel->move(window.left() + (window.width() - size.width()) / 2, top < 0 ? 0 : top);
            }
            // Runs after the frame is in the panel and only when it was just made, so its settings
            // are loaded once.
            _trackingFrame->LoadConfig();
        }
    }
    panel->setVisible(true);
    if (_trackingFrame) SetActiveControl(_trackingFrame->Widget());
}

void TMetaTreeForm::TrackExternalFile(IExFileModifier* efm) {
    // Comes first because it is what creates the frame that takes the modifier.
    ShowTrackingList();
    if (_trackingFrame) _trackingFrame->TrackExternalFile(efm);
}

// As long as no file has been tracked there is nothing to ask about and the window may close.
// Otherwise the panel decides, and false keeps the window open.
bool TMetaTreeForm::CloseQuery() { return !_trackingFrame || _trackingFrame->PanelCloseQuery(); }

void TMetaTreeForm::BeforeActivate() {
    TTopLevelForm::BeforeActivate();
    // With the toolbar hidden its menu cannot be opened from it, so the launcher is not asked at
    // each activation.
    if (!ExtendedTollbar->isVisible()) return;
    QuorvelZNTBXPopup();
    ExtendedTollbar->update();
}

void TMetaTreeForm::StoreState() {
    // The frame writes its settings first, and StoreIfModified comes last, so that the frame's
    // settings, the selected node and the window's placement are stored in one go, and only if
    // something changed.
    MetaTreeFrame->StoreConfig();
    if (!Configuration) return;
    TKivNode* selected = MetaTreeFrame->GetCurrentNode();
    // Without a selection the root is remembered.
    Configuration->SetTopic(kSelectedNodeTopic, DoubleBytes(selected ? selected->ID : 0));
    Configuration->SetUIMetrics(this, 0, 0);
    Configuration->StoreIfModified();
}

void TMetaTreeForm::DropFiles(const QList<QUrl>& files) {
    try {
        // The exchange manager is looked up once; without it the first exchange file fails.
        ComPtr<IExChangeManager> exchange;
        // Keeps the reason the lookup failed until an exchange file is actually met. Request and
        // statement files need no manager, so they must still open when it is absent.
        std::exception_ptr missing;
        try {
            exchange = GetKernelComponent<IExChangeManager>(fKernel.Get(), "exchange_manager");
        } catch (...) {
            missing = std::current_exception();
        }
        // The handler refers to local variables of this call, so it may be set only while the call
        // runs.
        MetaTreeFrame->OnOpenDroppedFile = [&](const std::string& ext, const QString& fileName) {
            // A request file opens in a window of its own, a statements file in the server-module
            // inspector's window; one that cannot be read is told and the other dropped files still
            // load.
            if (ext == "rql" || ext == "srql") {
                try {
                    if (ext == "rql")
                        ExecuteRequestInspectorWithFile(fileName.toStdString());
                    else
                        ExecuteServerRequestInspectorFormWithFile(fileName.toStdString());
                } catch (const std::exception& e) {
                    if (ShowError)
                        ShowError(QStringLiteral("Невозможно загрузить файл %1: %2")
                                      .arg(fileName, QString::fromStdString(e.what())));
                }
                return;
            }
            if (IsExchangeFile(ext) && !exchange) {
                // The lookup's own error tells more than the general message below, which is used
                // when the lookup gave nil without an error.
                if (missing) std::rethrow_exception(missing);
                throw Exception("the component \"exchange_manager\" is missing");
            }
            throw Exception("the exchange manager's file import is not built yet");
        };
        MetaTreeFrame->LoadDroppedFiles(files);
        // Taken away before the locals it refers to are gone.
        MetaTreeFrame->OnOpenDroppedFile = nullptr;
        // Reads the tree anew from the root, since the dropped files may have changed it.
        if (TKivNode* root = MetaTreeFrame->GetRootNode()) root->Refresh(true);
    } catch (const std::exception& e) {
        // The same removal for the path on which loading threw and the one above was not reached.
        MetaTreeFrame->OnOpenDroppedFile = nullptr;
        PutException(e);
        HideExchangeItems();
    }
}

// Brings the menu up to date at each opening, because the connection, the kernel's switch and the
// spell check can change while the window stays open. Without a session or a connection the
// command to send logs is hidden.
void TMetaTreeForm::ServiceMenuOpening() {
    bool logsTaken = false;
    if (ComPtr<IKivoraSession> session = fKernel ? fKernel->GetKivoraSession() : nullptr) {
        ComPtr<IConnection> connection;
        session->GetConnection(connection.Put());
        if (connection) {
            TConnectionInfo info;
            connection->GetConnectionInfo(info);
            logsTaken = info.sendCientLogAvailable;
        }
    }
    SendClientLogTBX->setVisible(logsTaken);
    miExperimentalFeatures->setChecked(fKernel && fKernel->IsExperimentalFeaturesUnlocked());
    miSpellCheck->setChecked(GlobalSpellCheck::IsSpellCheckActive());
    Menus->ServiceMenuOpening();
}

void TMetaTreeForm::SendClientLog() {
    try {
        ComPtr<IKivoraSession> session = fKernel ? fKernel->GetKivoraSession() : nullptr;
        if (!session) throw Exception("Нет подключения к серверу");
        ComPtr<IError> error;
        session->SendLogsToServer(false, error.Put());
        // Turns an error the server reports into an exception, so that it reaches the user by the
        // same message as a missing connection, and the notice of success is shown only if there
        // was none.
        CheckError(error);
        AppUi::Alert(QStringLiteral("Логи отправлены на сервер"));
    } catch (const std::exception& e) {
        AppUi::AlertException(QStringLiteral("Не удалось отправить логи"), &e);
    }
}

void TMetaTreeForm::HideExchangeItems() {
    miExport->setVisible(false);
    miImport->setVisible(false);
    // The separator goes with the two items, since it would otherwise stand alone at the top of
    // the file menu.
    miExchangeSeparator->setVisible(false);
}

// Answers for the two interfaces this class adds and leaves the others to the base. The casts
// matter: each interface is a base of its own, and the caller must get the address of that part of
// the object.
HRESULT TMetaTreeForm::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IClosableSingleForm::IID) {
        *out = static_cast<IClosableSingleForm*>(this);
        return S_OK;
    }
    if (iid == IDialogConfiguration::IID) {
        *out = static_cast<IDialogConfiguration*>(this);
        return S_OK;
    }
    return TTopLevelForm::QueryInterface(iid, out);
}

// Only queues the closing, so the caller, which may be running inside this window, returns before
// it closes. The guarded pointer covers a window that is gone by the time the queued call runs.
void TMetaTreeForm::CloseForm() {
    QMetaObject::invokeMethod(
        this,
        [form = QPointer<TMetaTreeForm>(this)] {
            if (form) form->Close();
        },
        Qt::QueuedConnection);
}

void TMetaTreeForm::GetDialogMetrics(QWidget* dialog, std::vector<uint8_t>& custom_data, double nodeId) {
    // Emptied first, so that without a configuration or a dialog the caller gets no data instead
    // of what its vector held before.
    custom_data.clear();
    if (!Configuration || !dialog) return;
    // Metrics and custom data are both kept per node, so one dialog can have a different layout
    // for each node id.
    Configuration->GetUIMetrics({}, dialog, nullptr, 0, nodeId);
    custom_data = Configuration->GetNodeTopic(CustomDataTopic(dialog), nodeId);
}

void TMetaTreeForm::SetDialogMetrics(QWidget* dialog, const std::vector<uint8_t>& custom_data, double nodeId) {
    if (!Configuration || !dialog) return;
    Configuration->SetUIMetrics(dialog, 0, nodeId);
    // Empty data is not written, so custom data stored earlier for this node stays. It does not
    // serve to delete it.
    if (!custom_data.empty()) Configuration->SetNodeTopic(CustomDataTopic(dialog), custom_data, nodeId);
    // Stored at once, without waiting for the window's next StoreState.
    Configuration->Store();
}

bool TMetaTreeForm::event(QEvent* e) {
    // The commands of the toolbar items the window's ini sections give it.
    if (e->type() == TCommandEvent::Type()) {
        // The cast relies on the type test above it. Returning true marks the event as handled, so
        // the base does not see it.
        MetaTreeFrame->WMCommand(static_cast<TCommandEvent*>(e)->Command());
        return true;
    }
    // The host window (a main window or the form's own frame) lost the focus.
    if (e->type() == QEvent::WindowDeactivate && Inited) {
        // The state is also stored here so that less is lost if the client ends without closing
        // the window. A failed store is logged and kept out of Qt's event loop, which exceptions
        // must not pass through; the event then still goes to the base.
        try {
            StoreState();
        } catch (const std::exception& ex) {
            PutException(ex);
        }
    }
    return TTopLevelForm::event(e);
}

void TMetaTreeForm::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers a drop only if the entering drag was accepted, so anything without file
    // addresses is refused here. Whether drags arrive at all is decided in Init by setAcceptDrops,
    // from the user's right to load packages.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMetaTreeForm::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    DropFiles(e->mimeData()->urls());
}

}  // namespace kiv
