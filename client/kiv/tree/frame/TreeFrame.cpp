/*
 * Hosts the metadata tree in a dock area with side panels, and routes keys, mouse events, menu
 * items and dropped files to commands on the current node. The constructor builds panels and
 * actions without a kernel; Init must follow, as it connects the actions, creates the tree grid
 * and installs the root. Most input ends in WMCommand, which offers a command to the quick-access
 * panel before acting on GetCurrentNode. Selecting a node refreshes it, rereads its access entries
 * and recomputes the action states, which the context menu then copies. StoreConfig and LoadConfig
 * carry the recently used parent nodes from one session to the next.
 */
#include "kiv/tree/frame/TreeFrame.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "kiv/images/ImgManager.h"
#include "kiv/mainwindow/window/WindowMetrics.h"
#include "kiv/tree/diagnostics/DiagnosticFrame.h"
#include "kiv/tree/find/FindInTreeFrame.h"
#include "kiv/tree/diagnostics/NodeChildeInfo.h"
#include "kiv/tree/dialogs/NodeProps.h"
#include "kiv/tree/frame/QuickAccessPanel.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/frame/TreePaintReport.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

using namespace platform;

namespace {

// StoreConfig and LoadConfig must use the same topic name; after a change here, settings stored
// under the former name are no longer read.
constexpr char kCorrelationsTopic[] = "correlations_panel";
// The image of the quick-access action.
constexpr int32_t kFastAccessImage = 3490;
// The tags are part of the stored format: LoadConfig skips a tag it does not know, so renumbering
// one silently drops the value stored under it.
constexpr TBinTag kTagPanelWidth = 1;
constexpr TBinTag kTagExecutedNode = 5;
// The last-run grid's columns: date, time, and the node, which takes what is left.
constexpr int32_t kLastRunnedColWidths[] = {60, 50, 100};

// Tests one bit of a set whose members are bit positions: for the set 0b101, member 2 is in and
// member 1 is not. The member must lie between 0 and 31, since a longer shift of a 32-bit value is
// undefined.
bool Has(uint32_t set, int member) { return (set >> member) & 1u; }

}  // namespace

// One row of the table in CreateActions. The name becomes the QAction's object name, by which
// Action finds it, and the command becomes its "command" property, which Init and AddActionItem
// read.
struct TMetaTreeFrame::TActionRow {
    const char* name;
    const char* caption;
    int command;  // 0: none
};

// Puts another menu's action into the frame's menu without moving it there. Text, icon and state
// are copied once, so a later change of the delegate does not show here until the menu is built
// again.
TXMenuItem::TXMenuItem(QObject* AOwner, QAction* ADelegate) : QAction(AOwner), _delegate(ADelegate) {
    setText(ADelegate->text());
    setIcon(ADelegate->icon());
    setEnabled(ADelegate->isEnabled());
    setCheckable(ADelegate->isCheckable());
    setChecked(ADelegate->isChecked());
    // The delegate is the connection's context object, so Qt drops the connection when the
    // delegate is destroyed and the lambda cannot call a dead pointer.
    connect(this, &QAction::triggered, ADelegate, [d = ADelegate] { d->trigger(); });
}

// ---------------------------------------------------------------------------------------------
// Creation

TMetaTreeFrame::TMetaTreeFrame(QWidget* AOwner) : QWidget(AOwner) {
    // Everything made here must work without a kernel. The tree grid is missing until Init, which
    // is why many methods test fTreeGrid or TreeNodes first.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    docks_ = new QMainWindow(this);
    // A QMainWindow is a top-level window by default, even with a parent. The plain widget flag
    // embeds it in the layout, while it still provides the dock areas.
    docks_->setWindowFlags(Qt::Widget);
    layout->addWidget(docks_);
    pnlMain = new QWidget(docks_);
    pnlMain->setObjectName("pnlMain");
    new QVBoxLayout(pnlMain);
    pnlMain->layout()->setContentsMargins(0, 0, 0, 0);
    docks_->setCentralWidget(pnlMain);
    CreatePanels();
    CreateActions();
    // FindAvailable depends on IntfRec, which Init fills in, so UpdateActions evaluates this
    // visibility again later.
    Action("action_Find")->setVisible(FindAvailable());
    // The hooks get working defaults here, so a host that wants its own dialogs must assign them
    // after construction.
    ShowError = [](const QString& text) { AppUi::AlertError(text.toStdString()); };
    OnShowChildrenInfo = [this](double id) { GetChildeInfo()->ShowNodeChildeInfo(id); };
    ScriptGuideFile =
        QCoreApplication::applicationDirPath() + QStringLiteral("/Modules/script_editor/script_guide.html");
    // The viewer is the desktop's, started without a shell.
    OpenScriptGuide = [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(ScriptGuideFile)); };
    OpenFileDialog = [this](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, {}, filter);
    };
    InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
        bool ok = false;
        value = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        return ok;
    };
}

TMetaTreeFrame::~TMetaTreeFrame() {
    // Before the grids go: the panel watches their events.
    delete quickAccess_;
    // GetCurrentNode and UpdateActions test this pointer, so a call that reaches them during the
    // rest of the teardown passes the deleted panel by.
    quickAccess_ = nullptr;
    delete fMainPopupMenu;
    // The grid lets go of the root before the nodes are deleted; otherwise it would hold a
    // dangling pointer until Qt destroys it with the frame's other children.
    if (fTreeGrid) fTreeGrid->SetRootNode(nullptr);
    delete TreeNodes;
}

// Creates a hidden dock panel and registers it under its name for Panel. The same name is the
// object name.
QDockWidget* TMetaTreeFrame::AddPanel(const char* name, const char* caption, Qt::DockWidgetAreas areas,
                                      Qt::DockWidgetArea area) {
    auto* panel = new QDockWidget(QString::fromUtf8(caption), docks_);
    panel->setObjectName(name);
    panel->setAllowedAreas(areas);
    docks_->addDockWidget(area, panel);
    // A panel with no allowed area cannot be docked by the user, so it starts as a floating
    // window. The area argument is still needed, because addDockWidget has to place the panel
    // somewhere first.
    if (areas == Qt::NoDockWidgetArea) panel->setFloating(true);
    panel->hide();
    panels_[name] = panel;
    return panel;
}

// Creates each panel that Panel is later asked for, which is why the callers use its result
// without a check. The find, diagnostics and properties panels stay empty here and get their
// contents on first use.
void TMetaTreeFrame::CreatePanels() {
    QDockWidget* quick = AddPanel("QuickAccessPanel", "Быстрый доступ", Qt::LeftDockWidgetArea, Qt::LeftDockWidgetArea);
    trgQuickAccess = new TTreeGrid(quick);
    trgQuickAccess->setObjectName("trgQuickAccess");
    trgQuickAccess->SetOneClickAction(true);
    quick->setWidget(trgQuickAccess);
    AddPanel("dpCorrelations", "Взаимосвязи", Qt::RightDockWidgetArea, Qt::RightDockWidgetArea);
    QDockWidget* diagnostics =
        AddPanel("DiagnosticPanel", "Диагностика узлов", Qt::NoDockWidgetArea, Qt::RightDockWidgetArea);
    // With this shortcut context Escape acts while the focus is in the panel or one of its
    // children, so it does not take the key from the rest of the frame.
    auto* close =
        new QShortcut(QKeySequence(Qt::Key_Escape), diagnostics, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, diagnostics, &QWidget::hide);
    AddPanel("FindPanel", "Поиск", Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea, Qt::RightDockWidgetArea);
    QDockWidget* props = AddPanel("PropsPanel", "Свойства узла", Qt::NoDockWidgetArea, Qt::RightDockWidgetArea);
    // Escape closes the properties and the diagnostics panels.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), props, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Unsaved properties are asked about first.
        if (!fNodeProps || fNodeProps->CloseQuery()) PropsPanelClose();
    });
    AddPanel("TrackingFilesPanel", "Редактируемые внешние файлы", Qt::AllDockWidgetAreas, Qt::BottomDockWidgetArea);
    AddPanel("UserEditorPanel", "Настройки пользователя", Qt::AllDockWidgetAreas, Qt::RightDockWidgetArea);
    // The last-run grid shares the central widget with the tree grid. It stays hidden and outside
    // the layout until Init adds it below the tree.
    grdLastRunned = new TTreeGrid(pnlMain);
    grdLastRunned->setObjectName("grdLastRunned");
    for (const char* title : {"Дата", "Время", "Запущенный узел"}) grdLastRunned->Columns().Add().Title = title;
    // The header row names the columns; a click on "Дата" sorts the runs by day.
    grdLastRunned->Model().SetRowCount(2);
    grdLastRunned->Model().SetFixedRows(1);
    for (int col = 0; col < 3; ++col) grdLastRunned->Model().SetColWidths(col, kLastRunnedColWidths[col]);
    grdLastRunned->hide();
}

// Creates the actions from the table but connects just the quick-access one; the others get their
// handlers in Init. A new action needs a row here, and a command number if the dispatcher is to
// run it.
void TMetaTreeFrame::CreateActions() {
    static const TActionRow kRows[] = {
        {"action_Cut", "Вырезать", tree_cmd::Cut},
        {"action_Copy", "Копировать", tree_cmd::Copy},
        {"action_Paste", "Вставить", tree_cmd::Paste},
        {"action_Delete", "Удалить", tree_cmd::Delete},
        {"action_PasteWithChild", "Вставить с подчиненными", tree_cmd::PasteWithChild},
        {"action_Property", "Свойства...", tree_cmd::Property},
        {"action_NewNode", "Добавить...", tree_cmd::NewNode},
        {"action_NewFolder", "Новая папка", tree_cmd::NewFolder},
        {"action_ExportNode", "Выгрузить...", tree_cmd::ExportNode},
        {"action_ImportNode", "Загрузить...", tree_cmd::ImportNode},
        {"action_MoveNodeUp", "Переместить вверх", tree_cmd::MoveNodeUp},
        {"action_MoveNodeDown", "Переместить вниз", tree_cmd::MoveNodeDown},
        {"action_Refresh", "Обновить", tree_cmd::Refresh},
        {"action_Rename", "Переименовать", tree_cmd::Rename},
        {"action_GoToNodeObj", "Перейти к объекту", tree_cmd::GoToNodeObj},
        {"action_Correlation", "Показать взаимосвязи", tree_cmd::Correlation},
        {"action_GoToNode", "Перейти", tree_cmd::GoToNode},
        {"action_Find", "Найти", tree_cmd::Find},
        {"action_Copy_To_Find", "Копировать в результаты поиска", tree_cmd::CopyToFind},
        {"action_CopyVersion", "Копировать версию...", tree_cmd::CopyVersion},
        {"action_ExportQuickAccess", "Выгрузить...", tree_cmd::ExportQuickAccess},
        {"action_FindBadLinks", "Диагностика узла", 0},
        {"action_fast_access", "Быстрый доступ к узлам", 0},
        {"action_ExportUserConf", "Выгрузить настройки пользователя...", 0},
        {"action_ImportUserConf", "Загрузить настройки пользователя...", 0},
        {"action_DeleteUserConf", "Удалить настройки пользователя", 0},
    };
    for (const TActionRow& row : kRows) {
        auto* action = new QAction(QString::fromUtf8(row.caption), this);
        action->setObjectName(row.name);
        action->setProperty("command", row.command);
        TreeActions_.push_back(action);
    }
    QAction* fast = Action("action_fast_access");
    fast->setCheckable(true);
    // Qt has already flipped the check mark when this runs. The mark is therefore set again from
    // the panel's real visibility, by UpdateActions after the toggle, so that the two cannot drift
    // apart.
    connect(fast, &QAction::triggered, this, [this](bool) {
        trgQuickAccess->SetSelectedNode(trgQuickAccess->RootNode());
        QDockWidget* quick = Panel("QuickAccessPanel");
        quick->setVisible(!quick->isVisible());
        UpdateActions();
    });
}

// Looks the action up by object name and gives null for an unknown one. Callers use the result at
// once, so a name passed here has to be in the CreateActions table, or be the reload action that
// Init adds.
QAction* TMetaTreeFrame::Action(const char* name) const {
    for (QAction* a : TreeActions_)
        if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
}

QDockWidget* TMetaTreeFrame::Panel(const char* name) const {
    auto it = panels_.find(name);
    return it == panels_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Init and the root

void TMetaTreeFrame::Init(IKivoraKernel* kernel, PIntfRec intfRec, double rootID,
                          const std::vector<int32_t>& childrenFilter) {
    Kernel = ComPtr<IKivoraKernel>(kernel);
    IntfRec = intfRec;
    ITreeManipulator* manipulator = nullptr;
    kernel->GetModule("metabase", ITreeManipulator::IID, reinterpret_cast<void**>(&manipulator));
    // Attach takes over the reference GetModule handed out without adding another. If the module
    // is not there the pointer stays null, and GetNodeInfo then answers false.
    _treeManipulatorI = ComPtr<ITreeManipulator>::Attach(manipulator);

    action_ReloadTree = new QAction(QStringLiteral("Reload Tree"), this);
    action_ReloadTree->setObjectName("action_ReloadTree");
    action_ReloadTree->setProperty("command", tree_cmd::ReloadTree);
    // The reload action must join the list before the loop below, which gives the actions their
    // handlers.
    TreeActions_.push_back(action_ReloadTree);

    FUserSettings = kernel->GetUserUiSettings();
    kernel->GetImageList(ImageList, size16x16);
    // The icon can be fetched just from this kind of image list; with another kind, or a missing
    // picture, the action keeps its text alone.
    if (auto* images = qobject_cast<TVirtualImageList*>(ImageList)) {
        const QPixmap fastAccess = images->GetIcon(kFastAccessImage);
        if (!fastAccess.isNull()) Action("action_fast_access")->setIcon(QIcon(fastAccess));
    }

    // Actions without a handler of their own send their command number to the dispatcher; the
    // number is the action's "command" property.
    for (QAction* action : TreeActions_) {
        const int command = action->property("command").toInt();
        // This action was connected in CreateActions; a second handler here would run on the same
        // click.
        if (action->objectName() == "action_fast_access") continue;
        if (action->objectName().endsWith("UserConf")) {
            // The name is captured by value because the handler runs long after the loop. The host
            // tells the user-configuration actions apart by it, as they share command number 0.
            connect(action, &QAction::triggered, this, [this, name = action->objectName()](bool) {
                if (OnUserConfAction) OnUserConfAction(name);
            });
            continue;
        }
        // The states are recomputed after the command, since it may have changed the selection,
        // the node's position or the clipboard.
        connect(action, &QAction::triggered, this, [this, command](bool) {
            WMCommand(command);
            UpdateActions();
        });
    }

    // The metadata tree filters by typed words while the kernel unlocks experimental features.
    fTreeGrid = new TSmartTreeGrid(pnlMain);
    fTreeGrid->setObjectName("fTreeGrid");
    fTreeGrid->SetKernel(Kernel.Get());
    fTreeGrid->SetVisibilityChecker([this](TGridNode* node) { return IsNodeVisible(node); });
    fTreeGrid->SetAllowDrag(true);
    fTreeGrid->SetOneClickAction(true);
    fTreeGrid->Columns().Add().Title = QStringLiteral("Метадерево");
    fTreeGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fTreeGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fTreeGrid->OnSelectedNode = [this](TTreeGrid* sender) { TreeSelectedNode(sender); };
    // A single click runs the node that eventFilter recorded at the mouse press, not the selected
    // one. A press on empty space recorded null, and ExecuteNode ignores that.
    fTreeGrid->OnOneClick = [this](TTreeGrid*, int, int) { ExecuteNode(fPressedNode); };
    // The drag's source is again the node recorded at the press. The target is passed as null when
    // the drop did not land on a tree node, so the handler must cope with that.
    fTreeGrid->OnEndDrag = [this](TTreeGrid*, TGridNode* target, int x, int y) {
        if (fPressedNode && OnNodeDropped)
            OnNodeDropped(fPressedNode, dynamic_cast<TKivNode*>(target),
                          fTreeGrid->viewport()->mapToGlobal(QPoint(x, y)));
    };
    fTreeGrid->OnShowInplaceEditor = [this](TGenericGrid*, TInplaceEdit*) {
        if (TKivNode* node = dynamic_cast<TKivNode*>(fTreeGrid->SelectedNode())) {
            QFont font = fTreeGrid->font();
            node->AdjustFont(&font);
            fTreeGrid->setFont(font);
        }
    };
    // Both objects are watched because a Qt scroll area receives keys itself, while mouse and drop
    // events arrive at its viewport.
    fTreeGrid->installEventFilter(this);
    fTreeGrid->viewport()->installEventFilter(this);
    fTreeGrid->viewport()->setAcceptDrops(true);
    // Under this policy Qt sends a context-menu event, which eventFilter catches and turns into
    // TreeContextPopup.
    fTreeGrid->setContextMenuPolicy(Qt::DefaultContextMenu);
    ReportFirstTreePaint(fTreeGrid);
    pnlMain->layout()->addWidget(fTreeGrid);
    pnlMain->layout()->addWidget(grdLastRunned);

    // The options are bit sets tested with Has. Leaving out tfNotAllowExchange keeps the export
    // and import items available in BuildContextMenu.
    fOptions = static_cast<TTreeFrameOptions>((1u << tfAllowEditNodeProps) | (1u << tfAllowNodePropsNotModal));
    trgQuickAccess->SetAllowDrag(true);
    trgQuickAccess->SetUnselectedExpand(true);

    // The image number stays 0 when there is no painter to look it up, and the root is then
    // created with that.
    int32_t linkImage = 0;
    if (IntfRec->ImagePainter) {
        IntfRec->ImagePainter->FindImageByName("symlink_expanding_not_allowed", linkImage);
        IntfRec->ImagePainter->FindImageByName("copied_node", CopiedNodeImage);
    }
    // A root the grid already holds is detached before it is deleted, so that the grid never
    // points at freed memory.
    if (fTreeGrid->RootNode()) {
        TGridNode* old = fTreeGrid->RootNode();
        fTreeGrid->SetRootNode(nullptr);
        delete old;
    }
    InstallRoot(NewRoot(rootID, childrenFilter, linkImage));

    for (const char* name : {"FindPanel", "DiagnosticPanel"}) {
        QDockWidget* panel = Panel(name);
        panel->setFloating(true);
        panel->resize(400, 550);
        CentrePanel(panel);
    }

    // In the simple mode the menu offers node commands alone, plus deletion for those who manage
    // users. FPopupMenuItems counts only under the custom layout, so both must be set together.
    if (IntfRec->UserUiSettings.simplePopup) {
        FPopupMenuItems = static_cast<TTreePopupMenuItems>(
            IntfRec->UserUiSettings.manageUsers ? (1u << piNodeCommands) | (1u << piDelete) : (1u << piNodeCommands));
        fTreeGrid->SetPopupMenuLayout(TPopupMenuLayout::pmlCustom);
    } else {
        fTreeGrid->SetPopupMenuLayout(TPopupMenuLayout::pmlFull);
    }
    trgQuickAccess->Columns().Add();
    trgQuickAccess->SetUnselectedOneClick(true);
    // The panel is created once; its constructor hooks both grids, which must exist by now.
    if (!quickAccess_) quickAccess_ = new TQuickAccessPanel(*this, trgQuickAccess, grdLastRunned);
}

// Makes a root that nothing shows yet. IntfRec is filled in before InstallRoot refreshes the node,
// and the filter and link image are parameters so that ChangeRootNode can carry them over from the
// old root.
TKivNode* TMetaTreeFrame::NewRoot(double id, const std::vector<int32_t>& filter, int32_t linkImage) {
    auto* root = new TKivNode();
    root->IntfRec = IntfRec;
    root->ID = id;
    root->SetChildrenFilter(filter);
    root->Text = "/";
    root->Image = 1;
    root->ImageSLENA = linkImage;
    return root;
}

// Makes the node the frame's root and takes ownership through TreeNodes. It does not free the
// previous root: the caller must have detached and deleted that one. The final call runs the
// selection handling with a null sender, which brings the actions in line with the new tree.
void TMetaTreeFrame::InstallRoot(TKivNode* root) {
    TreeNodes = root;
    fTreeGrid->SetRootNode(root);
    root->Refresh(true);
    root->SetExpanded(true);
    TreeSelectedNode(nullptr);
}

// Moves a floating panel over the middle of the frame and leaves a docked one where it is. For a
// frame of 1000 by 800 at (100, 100) and a panel of 400 by 550, the corner is (100 + 500 - 200,
// 100 + 400 - 275), that is (400, 225), before the screen limits apply.
void TMetaTreeFrame::CentrePanel(QDockWidget* panel) {
    if (!panel->isFloating()) return;
    // Centred on the frame, which may not be placed yet: the panel stays on a screen all the same.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const int left = origin.x() + width() / 2 - panel->width() / 2,
              top = origin.y() + height() / 2 - panel->height() / 2;
    const TRect r = KeepOnMonitor({left, top, left + panel->width(), top + panel->height()}, ScreenWorkAreas());
    panel->move(r.Left, r.Top);
}

bool TMetaTreeFrame::FindAvailable() { return IntfRec && IntfRec->TreeManipulator; }

// Creates the search frame on first use and gives null while there is no tree manipulator, so
// callers have to check the result.
TFindInTreeFrame* TMetaTreeFrame::GetFindInTreeFrame() {
    if (!fFindInTree && FindAvailable()) {
        QDockWidget* find = Panel("FindPanel");
        fFindInTree = new TFindInTreeFrame(find);
        fFindInTree->closeButton->hide();
        fFindInTree->FMetaTree = fTreeGrid;
        fFindInTree->FPanel = find;
        find->setWidget(fFindInTree);
        fFindInTree->Init(Kernel.Get(), this, IntfRec->TreeManipulator);
        // However the panel gets hidden, the focus goes back to the tree, so that the keyboard
        // keeps working there.
        connect(find, &QDockWidget::visibilityChanged, this, [this](bool visible) {
            if (!visible) SearchPanelClosed();
        });
    }
    return fFindInTree;
}

void TMetaTreeFrame::ShowFindPanel() {
    if (!GetFindInTreeFrame()) return;
    QDockWidget* find = Panel("FindPanel");
    if (!find->isVisible()) CentrePanel(find);
    find->show();
}

// Replaces the whole tree by one that starts at another node. Nothing happens when the node is
// already the root or its information cannot be read; that is checked before anything is torn
// down, so a bad id leaves the present tree intact.
void TMetaTreeFrame::ChangeRootNode(double nodeID) {
    if (!TreeNodes || TreeNodes->ID == nodeID) return;
    TKivNodeInfo info;
    if (!GetNodeInfo(nodeID, info, 0)) return;
    TKivNode* old = TreeNodes;
    fTreeGrid->SetRootNode(nullptr);
    // The filter and the link image are read from the old root, so the new one has to be made
    // before the old one is deleted.
    TKivNode* root = NewRoot(nodeID, old->ChildrenFilter(), old->ImageSLENA);
    delete old;
    // The recorded press may point into the tree just deleted, and a later click or drag would use
    // it.
    fPressedNode = nullptr;
    InstallRoot(root);
    Panel("FindPanel")->hide();
    Panel("DiagnosticPanel")->hide();
}

bool TMetaTreeFrame::GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options) {
    if (!_treeManipulatorI) return false;
    return _treeManipulatorI->GetNodeInfo(id, info, options);
}

double TMetaTreeFrame::GetRootNodeID() { return TreeNodes ? TreeNodes->ID : 0; }

double TMetaTreeFrame::GetSelectedNodeID() {
    TKivNode* node = GetCurrentNode();
    return node ? node->ID : 0;
}

// Unlike the overload with two arguments, this one returns the id of the node that is current
// afterwards, or 0. When the requested node was not reached that is some other node, so a caller
// learns of success by comparing the ids.
double TMetaTreeFrame::ShowNode(double NodeID) {
    ShowNode(NodeID, false);
    if (fTreeGrid->isVisible() && fTreeGrid->parentWidget()) fTreeGrid->setFocus();
    return GetSelectedNodeID();
}

// ---------------------------------------------------------------------------------------------
// Finding and showing nodes

bool TMetaTreeFrame::IsNodeVisible(TGridNode* node) {
    if (_visibleNodes.empty() || node == TreeNodes) return true;
    auto* kiv = dynamic_cast<TKivNode*>(node);
    if (!kiv) return true;
    if (std::find(_visibleParents.begin(), _visibleParents.end(), kiv->ID) != _visibleParents.end()) return true;
    return std::any_of(_visibleNodes.begin(), _visibleNodes.end(), [kiv](double id) { return kiv->IsAncestor(id); });
}

// The one place that decides which node commands act on. While a quick-access grid has the focus
// it is the node behind that grid's selection, otherwise the tree's selection. The result is null
// when nothing is selected or the selected row is not a tree node.
TKivNode* TMetaTreeFrame::GetCurrentNode() const {
    if (!fTreeGrid) return nullptr;
    if (quickAccess_ && quickAccess_->Active()) return quickAccess_->CurrentNode();
    return dynamic_cast<TKivNode*>(fTreeGrid->SelectedNode());
}

namespace {

// Looks through direct children, not deeper. The ids are compared exactly, which works because
// they are passed around unchanged and never computed.
TKivNode* ChildByID(TKivNode* node, double id) {
    for (int i = 0; i < node->Count(); ++i)
        if (node->Child(i)->ID == id) return node->Child(i);
    return nullptr;
}

}  // namespace

// Finds a node without selecting or expanding anything, loading children on the way as needed. Id
// 0 stands for the frame's root whatever that root's own id is. The path lists the ancestors from
// the top and leaves out the node itself, which is why the last step looks for the id separately.
TKivNode* TMetaTreeFrame::FindNodeByID(double id) {
    if (!TreeNodes) return nullptr;
    if (id == 0) return TreeNodes;
    TKivNodeInfo info;
    if (!GetNodeInfo(id, info, SetOf({tmIDPathNeeded}))) return nullptr;
    TKivNode* node = nullptr;
    for (double step : info.NodeIDPath) {
        // Steps above the frame's root are passed over until the root turns up. With root 10 and
        // path 0, 10, 20 the step 0 is ignored, 10 gives the root and 20 is looked up among its
        // children. A root with id 0 is taken at the first step, even if the path does not name
        // it.
        if (!node) {
            if (step == TreeNodes->ID || TreeNodes->ID == 0) node = TreeNodes;
            if (step == TreeNodes->ID) continue;
            if (!node) continue;
        }
        node->MustBeLoaded();
        node = ChildByID(node, step);
        if (!node) return nullptr;
    }
    if (!node) return nullptr;
    node->MustBeLoaded();
    return ChildByID(node, id);
}

// Opens the path to a node and selects it. On failure it returns false; once the node's
// information has been read, it also leaves the selection on the nearest place reached: the
// frame's root for a node outside this tree, or the last ancestor found.
bool TMetaTreeFrame::ShowNode(double nodeID, bool dontUpdateProps) {
    if (!TreeNodes) return false;
    TKivNodeInfo info;
    if (!GetNodeInfo(nodeID, info, SetOf({tmIDPathNeeded}))) return false;
    std::vector<double> path = info.NodeIDPath;
    if (TreeNodes->ID != 0) {
        auto at = std::find(path.begin(), path.end(), TreeNodes->ID);
        if (at == path.end() && nodeID != TreeNodes->ID) {
            fTreeGrid->SetSelectedNode(TreeNodes);
            return false;
        }
        // Cuts off what lies above the frame's root, so that path[0] is the root and the loop
        // below starts at 1. With root 10, path 0, 10, 20, 30 becomes 10, 20, 30, and the nodes 20
        // and 30 are opened in turn.
        path.erase(path.begin(), at);
    }
    TKivNode* target = nullptr;
    if (nodeID == TreeNodes->ID) {
        target = TreeNodes;
    } else {
        TKivNode* node = TreeNodes;
        node->SetExpanded(true);
        for (size_t i = 1; i < path.size(); ++i) {
            TKivNode* child = ChildByID(node, path[i]);
            if (!child) {
                fTreeGrid->SetSelectedNode(node);
                return false;
            }
            node = child;
            node->SetExpanded(true);
        }
        target = ChildByID(node, nodeID);
        if (!target) {
            // The parent's children may have been loaded before this node was added, so they are
            // reread once before giving up. Steps higher up the path get no such second try.
            node->Refresh(true);
            node->SetExpanded(true);
            target = ChildByID(node, nodeID);
        }
        if (!target) {
            // Still missing: the current selection stays the target.
            fTreeGrid->SetSelectedNode(node);
            return false;
        }
    }
    // The selection handler runs later and clears the mark when it sees it.
    FDontUpdateNodePropsNode = dontUpdateProps;
    fTreeGrid->SetSelectedNode(target);
    return true;
}

void TMetaTreeFrame::RefreshSelectedNode() {
    if (TKivNode* node = GetCurrentNode()) node->Refresh(true);
}

// Refreshes a node in place, without moving the selection or expanding anything. A node that is
// not found along the path is left alone.
void TMetaTreeFrame::RefreshChild(double nodeID) {
    if (!TreeNodes) return;
    TKivNodeInfo info;
    if (!GetNodeInfo(nodeID, info, SetOf({tmIDPathNeeded}))) return;
    TKivNode* node = TreeNodes;
    for (size_t i = 1; i < info.NodeIDPath.size() && node; ++i) node = ChildByID(node, info.NodeIDPath[i]);
    if (node) node = ChildByID(node, nodeID);
    if (!node) return;
    node->Refresh(true);
    if (isVisible()) fTreeGrid->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Selection

void TMetaTreeFrame::TreeSelectedNode(QObject* Sender) {
    if (fSelectNodeSemaphore) return;
    TKivNode* node = GetCurrentNode();
    if (node) {
        node->Refresh(true);
        ReadNodeAcl(node);
        // The mark set by ShowNode holds for one selection: it is cleared here whether or not the
        // properties panel is open, so the next selection updates the properties again.
        if (FDontUpdateNodePropsNode) {
            FDontUpdateNodePropsNode = false;
        } else if (QDockWidget* props = Panel("PropsPanel"); props->isVisible()) {
            props->setWindowTitle(QStringLiteral("Свойства: ") + QString::fromStdString(node->Text));
            if (fNodeProps) fNodeProps->SetNode(node);
        }
    }
    if (fDiagnostic && Panel("DiagnosticPanel")->isVisible()) fDiagnostic->UpdateCurrentNode();
    if (fOnSelectedCell) fOnSelectedCell(Sender);
    UpdateActions();
}

// Reads the node's access-control entries from the tagged data of the tree manipulator. The first
// field with tag 5 or 17 decides and ends the reading. When neither tag occurs the node keeps the
// entries it had; an empty field replaces them with none.
void TMetaTreeFrame::ReadNodeAcl(TKivNode* node) {
    std::vector<uint8_t> data;
    IntfRec->TreeManipulator->_GetNodeInfo(node->ID, data, NodeInfoFlags(SetOf({tmFullPathNeeded})));
    TMemoryTaggedReader reader(data.data(), data.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag != 5 && tag != 17) {
            // The value must be consumed before the next tag can be read; without this the reader
            // would take the value's bytes for a tag.
            reader.Skip();
            continue;
        }
        const std::vector<uint8_t> bytes = reader.GetBytes();
        // A size that is no multiple of an entry is the server's fault: the node keeps its entries.
        if (bytes.size() % 16 != 0) {
            PutFmt(TLogLevel::WARN, "node %s: access-control entries of %zu bytes, not a multiple of 16",
                   FormatID(node->ID).c_str(), bytes.size());
            return;
        }
        // Each entry takes 16 bytes: 8 for the user id, then 4 for the allowed and 4 for the
        // denied rights, so 48 bytes give three entries. The fields are copied bytewise because
        // the buffer promises no alignment for them.
        TAclEntryDynArray acl(bytes.size() / 16);
        for (size_t i = 0; i < acl.size(); ++i) {
            const uint8_t* p = bytes.data() + i * 16;
            std::memcpy(&acl[i].user_id, p, 8);
            std::memcpy(&acl[i].allowed, p + 8, 4);
            std::memcpy(&acl[i].denied, p + 12, 4);
        }
        node->AclEntrys = std::move(acl);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Executed nodes and the stored configuration

void TMetaTreeFrame::RememberExecutedNode(double id) {
    auto at = std::find(fLastExecutedNodes.begin(), fLastExecutedNodes.end(), id);
    if (at == fLastExecutedNodes.end()) at = fLastExecutedNodes.end() - 1;
    std::move_backward(fLastExecutedNodes.begin(), at, at + 1);
    fLastExecutedNodes[0] = id;
}

// Marks the remembered ids whose nodes are expanded, with marked[i] standing for slot i. The walk
// stops at a collapsed node, so an expanded node under a collapsed parent is not marked and will
// not be reopened by LoadConfig.
void TMetaTreeFrame::MarkExpanded(TKivNode* node, std::array<bool, 5>& marked) const {
    if (!node->Expanded()) return;
    for (size_t i = 0; i < marked.size(); ++i)
        if (fLastExecutedNodes[i] == node->ID) marked[i] = true;
    for (int i = 0; i < node->Count(); ++i) MarkExpanded(node->Child(i), marked);
}

// The search and diagnostics frames and the favourites store themselves first, because they do so
// even when the frame has no Configuration.
void TMetaTreeFrame::StoreConfig() {
    if (fFindInTree) fFindInTree->StoreConfig();
    if (fDiagnostic) fDiagnostic->StoreConfig();
    if (quickAccess_) quickAccess_->Root()->StoreIfModified();
    if (!Configuration) return;
    if (QDockWidget* props = Panel("PropsPanel"); props->isVisible()) Configuration->SetUIMetrics(props, 0, 0);
    TMemoryTaggedWriter writer;
    writer.PutInt(kTagPanelWidth, Panel("dpCorrelations")->width());
    std::array<bool, 5> marked{};
    if (TreeNodes) MarkExpanded(TreeNodes, marked);
    // The oldest id is written first, because LoadConfig puts each one it reads at the front.
    // Slots A B C are written as C, B, A, and reading them restores A B C. An id of 0 is left out,
    // which also covers a root with that id.
    for (int i = 4; i >= 0; --i)
        if (marked[i] && fLastExecutedNodes[i] != 0) writer.PutDouble(kTagExecutedNode, fLastExecutedNodes[i]);
    const uint8_t* p = writer.Memory();
    Configuration->SetTopic(kCorrelationsTopic, std::vector<uint8_t>(p, p + writer.MemorySize()));
}

// Needs an installed tree to reopen nodes in. Tags it does not know are skipped, so a topic with
// additional fields can still be read.
void TMetaTreeFrame::LoadConfig() {
    if (!Configuration) return;
    const std::vector<uint8_t> topic = Configuration->GetTopic(kCorrelationsTopic);
    TMemoryTaggedReader reader(topic.data(), topic.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == kTagPanelWidth) {
            const int32_t w = reader.GetInt();
            // A stored width is ignored if it would take two thirds of the frame or more: in a
            // frame 1200 wide, 799 is applied and 800 is not.
            if (w < width() * 2 / 3) Panel("dpCorrelations")->resize(w, Panel("dpCorrelations")->height());
        } else if (tag == kTagExecutedNode) {
            const double id = reader.GetDouble();
            // Showing a node selects it, so after the loop the selection rests on the last one
            // read, which is the most recently used. Expanding works on the current node, and the
            // id is remembered whether or not ShowNode reached it.
            ShowNode(id, false);
            if (TKivNode* node = GetCurrentNode()) node->SetExpanded(true);
            RememberExecutedNode(id);
        } else {
            reader.Skip();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Dropped files

void TMetaTreeFrame::LoadDroppedFiles(const QList<QUrl>& files) {
    if (!FUserSettings.uploadPex) return;
    for (const QUrl& url : files) {
        if (!url.isLocalFile()) continue;
        const QString file = url.toLocalFile();
        const QString suffix = QFileInfo(file).suffix();
        // The suffix is what follows the last dot, in lower case for the comparison, so "A.PEX"
        // counts as "pex". The error message keeps the user's spelling.
        const std::string ext = suffix.toLower().toStdString();
        if (ext == "pex" || ext == "pre" || ext == "mtrs" || ext == "rql" || ext == "srql") {
            if (OnOpenDroppedFile) OnOpenDroppedFile(ext, file);
        } else if (ext == "chl") {
            ViewRecordHistoryFromFile(file.toStdString());
        } else {
            ShowError(QStringLiteral("Невозможно загрузить файл %1: неизвестный тип \"%2\"")
                          .arg(file, suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
        }
    }
}

// An empty name means that the user is asked for a file, and cancelling the dialog ends the call.
// A dropped file already has a name and goes straight to the handler.
void TMetaTreeFrame::ViewRecordHistoryFromFile(const std::string& fileName) {
    std::string file = fileName;
    if (file.empty()) {
        file = OpenFileDialog(QStringLiteral("Импорт истории изменения записи"),
                              QStringLiteral("Файлы аудита записей (*.chl)"))
                   .toStdString();
        if (file.empty()) return;
    }
    if (OnShowRecordHistoryFile) OnShowRecordHistoryFile(file);
}

// Made on first use like the search frame, and null under the same condition. DiagnosticNodes then
// shows the panel without contents.
TDiagnosticFrame* TMetaTreeFrame::GetDiagnosticFrame() {
    if (!fDiagnostic && FindAvailable()) {
        QDockWidget* panel = Panel("DiagnosticPanel");
        fDiagnostic = new TDiagnosticFrame(panel);
        fDiagnostic->FMetaTree = fTreeGrid;
        fDiagnostic->FPanel = panel;
        panel->setWidget(fDiagnostic);
        fDiagnostic->Init(Kernel.Get(), this, IntfRec->TreeManipulator);
        connect(panel, &QDockWidget::visibilityChanged, this, [this](bool visible) {
            if (!visible) SearchPanelClosed();
        });
    }
    return fDiagnostic;
}

// The frame itself takes the focus first, so that it does not stay in the closed panel when the
// tree is hidden.
void TMetaTreeFrame::SearchPanelClosed() {
    setFocus();
    if (fTreeGrid && fTreeGrid->isVisible()) fTreeGrid->setFocus();
}

void TMetaTreeFrame::DiagnosticNodes() {
    QDockWidget* panel = Panel("DiagnosticPanel");
    TDiagnosticFrame* frame = GetDiagnosticFrame();
    if (panel->isFloating()) {
        // At the window's top-left, on its screen.
        const QPoint origin = window()->mapToGlobal(QPoint(0, 0));
        const TRect r = KeepOnMonitor(
            {origin.x(), origin.y(), origin.x() + panel->width(), origin.y() + panel->height()}, ScreenWorkAreas());
        panel->move(r.Left, r.Top);
    }
    panel->show();
    panel->raise();
    if (frame) {
        frame->FindNextButton->setFocus();
        // TreeSelectedNode updates the diagnostics only while their panel is visible, so the node
        // selected in the meantime has to be caught up with here, after the panel is shown.
        frame->UpdateCurrentNode();
    }
}

void TMetaTreeFrame::ShowGlobalMetadataHistory() {
    if (FUserSettings.viewMetadataHistory && OnShowGlobalHistory) OnShowGlobalHistory();
}

// ---------------------------------------------------------------------------------------------
// Actions

bool TMetaTreeFrame::ActionEnabled(const char* name) const { return Action(name)->isEnabled(); }

// Explains a refusal that comes from a missing right; an empty answer means there is nothing to
// explain, not that the command is allowed. No node, the root, and a type that takes no children
// all give an empty text. UpdateActions uses the text as a hint, WMCommand as a message.
QString TMetaTreeFrame::RefusalReason(TKivNode* node, int command) const {
    if (!node || !node->Parent()) return {};
    const QString name = QString::fromStdString(node->Text);
    const uint32_t mask = node->AcsessMask;
    const TNodeTypeRec* type = TypeOf(node);
    switch (command) {
        case tree_cmd::Rename:
            if (node->NodeTypeID == kUserNodeType || (mask & kAccessRename)) return {};
            return QStringLiteral("Нет права переименовать узел «%1»").arg(name);
        case tree_cmd::Delete:
        case tree_cmd::Cut:
            if (mask & kAccessDelete) return {};
            return QStringLiteral("Нет права удалить узел «%1»").arg(name);
        case tree_cmd::NewFolder:
        case tree_cmd::NewNode:
        case tree_cmd::Paste:
        case tree_cmd::PasteWithChild:
            // A leaf or a node of unknown type cannot take children whatever the rights are, so
            // blaming a missing right would mislead the user.
            if (!type || type->IsLeaf || (mask & kAccessInsert)) return {};
            return QStringLiteral("Нет права добавлять узлы в «%1»").arg(name);
        case tree_cmd::Property:
            if (mask & kAccessProperties) return {};
            return QStringLiteral("Нет права изменять свойства узла «%1»").arg(name);
        default: return {};
    }
}

// Recomputes the state of the actions for the current node. The order counts at the end: the hints
// need the final enabled states of this method, and the quick-access panel then adjusts the
// actions for its own selection.
void TMetaTreeFrame::UpdateActions() {
    TKivNode* n = GetCurrentNode();
    const uint32_t mask = n ? n->AcsessMask : 0;
    // With no node the mask is 0, so each bit test fails. For example, bit(30) is true when the
    // mask contains 0x40000000.
    auto bit = [mask](int k) { return ((mask >> k) & 1u) != 0; };
    auto perm = [n](int k) { return n && n->CheckPermission(k); };
    Action("action_Rename")->setEnabled(perm(1) && n->NodeTypeID != kUserNodeType);
    // Shown before it is enabled: a hidden action stays disabled whatever it is told.
    Action("action_Delete")->setVisible(perm(2) || !FUserSettings.simplePopup);
    Action("action_Delete")->setEnabled(perm(2));
    Action("action_NewFolder")->setEnabled(perm(4));
    Action("action_Property")->setEnabled(n && bit(30));
    Action("action_ExportNode")->setEnabled(n && bit(31));
    Action("action_NewNode")->setEnabled(perm(5));
    Action("action_Cut")->setEnabled(perm(2));
    Action("action_Copy")->setEnabled(n != nullptr);
    // What the clipboard offers for pasting is the tree operations' to tell.
    const bool paste = perm(3) && OnCanPaste;
    Action("action_Paste")->setEnabled(paste && OnCanPaste(n, false));
    Action("action_PasteWithChild")->setVisible(paste && OnCanPaste(n, true));
    TGridNode* parent = n ? n->Parent() : nullptr;
    // The first child has index 0 and cannot go up; the last has Count() - 1 and cannot go down. A
    // node without a parent can do neither.
    Action("action_MoveNodeUp")->setEnabled(parent && parent->IndexOf(n) > 0);
    Action("action_MoveNodeDown")->setEnabled(parent && parent->IndexOf(n) < parent->Count() - 1);
    Action("action_ImportNode")->setEnabled(n && bit(24));
    Action("action_Copy_To_Find")->setEnabled(Panel("FindPanel")->isVisible());
    // The search is offered once its panel has the find frame to show.
    Action("action_Find")->setVisible(FindAvailable());
    Action("action_CopyVersion")->setEnabled(n && bit(31));
    Action("action_FindBadLinks")->setEnabled(n != nullptr);
    Action("action_fast_access")->setChecked(Panel("QuickAccessPanel")->isVisible());
    // A command refused for want of a right says which, in its hint.
    for (QAction* action : TreeActions_) {
        const QString why = action->isEnabled() ? QString() : RefusalReason(n, action->property("command").toInt());
        action->setToolTip(why.isEmpty() ? action->text() : why);
        action->setStatusTip(why);
    }
    if (quickAccess_) quickAccess_->UpdateActions();
}

// The dispatcher for menus, keys and actions. True means that the command was dealt with, even if
// there was nothing to do, and false that it is not the frame's or that a caption is being edited.
// The quick-access panel comes before the rights check, because its own selection may give the
// same command another meaning.
bool TMetaTreeFrame::WMCommand(int command) {
    // While a caption is being edited, keys such as those for copy and paste belong to the text
    // and must not touch the node.
    if (fTreeGrid && fTreeGrid->EditorMode()) return false;
    if (quickAccess_ && quickAccess_->Command(command)) return true;
    TKivNode* n = GetCurrentNode();
    // A key of a command the node's rights refuse tells why instead of doing nothing.
    if (const QString why = RefusalReason(n, command); !why.isEmpty()) {
        if (ShowError) ShowError(why);
        return true;
    }
    switch (command) {
        case tree_cmd::Cut:
        case tree_cmd::Copy:
        case tree_cmd::Paste:
        case tree_cmd::Delete:
        case tree_cmd::PasteWithChild:
        case tree_cmd::NewNode:
        case tree_cmd::NewFolder:
        case tree_cmd::ExportNode:
        case tree_cmd::ImportNode:
        case 7:
        case 423:
        case 441:
        case 442:
        case 443:
        case 444:
        case 445:
        case tree_cmd::Refresh:
        case tree_cmd::CopyVersion:
        case tree_cmd::ExportQuickAccess:
        case tree_cmd::ReloadTree:
            // These commands are carried out by the host, which gets the bare number and has to
            // find the node itself.
            if (OnTreeOperation) OnTreeOperation(command);
            return true;
        case tree_cmd::CopyToFind:
            if (Panel("FindPanel")->isVisible() && fFindInTree) fFindInTree->CopyToNodeGrid(0);
            return true;
        case tree_cmd::Property: ShowNodeProperties(); return true;
        case tree_cmd::RunNode: ExecuteNode(n); return true;
        case tree_cmd::MoveNodeUp:
        case tree_cmd::MoveNodeDown:
            if (n) {
                if (command == tree_cmd::MoveNodeUp)
                    n->MoveUp();
                else
                    n->MoveDown();
                // The node is selected again after the move, so that the selection follows it and
                // repeated moves act on the same node.
                fTreeGrid->SetSelectedNode(n);
            }
            return true;
        case tree_cmd::Rename:
            if (n && n->NodeTypeID != kUserNodeType) fTreeGrid->SetEditorMode(true);
            return true;
        case tree_cmd::GoToNodeObj: GoToNodeObj(); return true;
        case tree_cmd::Correlation: ShowCorrelations(); return true;
        case tree_cmd::GoToNode: GoToNode(); return true;
        case tree_cmd::Find: ShowFindPanel(); return true;
        default: break;
    }
    // Node commands are numbered by position in the type's action list, as AddNodeCommands does:
    // FirstNodeCommand + 2 runs the action at index 2.
    if (command >= tree_cmd::FirstNodeCommand && command <= tree_cmd::LastNodeCommand) {
        if (n) RunNodeCommand(n, command - tree_cmd::FirstNodeCommand);
        return true;
    }
    return false;
}

// Opens the properties window for the current node, provided that the frame's options allow
// editing and the node's mask has the properties right. The form is made once and later calls just
// give it another node.
void TMetaTreeFrame::ShowNodeProperties() {
    TKivNode* n = GetCurrentNode();
    if (!n || !Has(fOptions, tfAllowEditNodeProps) || !(n->AcsessMask & kAccessProperties)) return;
    QDockWidget* props = Panel("PropsPanel");
    props->setFloating(true);
    TreeNodes->Refresh(false);
    n->Refresh(false);
    if (!fNodeProps) {
        fNodeProps = new TNodeProps(props, IntfRec, Kernel.Get());
        // The form's own closing goes through the same method as Escape, so the window's placement
        // is stored either way.
        fNodeProps->OnCloseHost = [this] { PropsPanelClose(); };
        props->setWidget(fNodeProps);
        // The window takes the frame's size, over the middle of the tree's window; a stored
        // placement replaces both below.
        const QSize size = props->sizeHint();
        props->setGeometry(QRect(window()->geometry().center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    props->setWindowTitle(QStringLiteral("Свойства: ") + QString::fromStdString(n->Text));
    // The floating window comes back where the user left it.
    if (Configuration) Configuration->GetUIMetrics({}, props, nullptr, 0, 0);
    fNodeProps->SetNode(n);
    props->show();
}

TNodeChildeInfo* TMetaTreeFrame::GetChildeInfo() {
    // A top-level form of its own, made on first use and reused.
    if (!fChildeInfo) {
        fChildeInfo = new TNodeChildeInfo(this);
        fChildeInfo->Init(Kernel.Get());
    }
    return fChildeInfo;
}

// The placement is stored before hiding, as it is taken only from a visible window. The focus then
// returns to whichever grid is showing.
void TMetaTreeFrame::PropsPanelClose() {
    QDockWidget* props = Panel("PropsPanel");
    if (Configuration && props->isVisible()) Configuration->SetUIMetrics(props, 0, 0);
    props->hide();
    if (fTreeGrid && fTreeGrid->isVisible())
        fTreeGrid->setFocus();
    else if (grdLastRunned->isVisible())
        grdLastRunned->setFocus();
}

void TMetaTreeFrame::ShowCorrelations() {
    TKivNode* n = GetCurrentNode();
    if (!n || !(n->AcsessMask & kAccessExport) || !OnFindCorrelations) return;
    QAction* action = Action("action_Correlation");
    action->setEnabled(false);
    // Qt keeps override cursors on a stack, so each one set must be taken off exactly once; the
    // destructor below does that on each way out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The action and the cursor come back also when the finder fails.
    struct TRestore {
        QAction* action;
        ~TRestore() {
            action->setEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } restore{action};
    OnFindCorrelations(n->ID, Panel("dpCorrelations"));
}

// For a symbolic link this goes to the link's target. For a run picked in the last-run grid it
// goes to the node's place in the tree. Other nodes have nowhere to go, and the call throws.
void TMetaTreeFrame::GoToNodeObj() {
    TKivNode* n = GetCurrentNode();
    if (!n) return;
    if (n->IsSymLink) {
        ShowNode(n->SymLinkID, false);
    } else if (grdLastRunned->isVisible()) {
        if (ShowNode(n->ID, false)) fTreeGrid->setFocus();
    } else {
        throw Exception(QStringLiteral("Неопознанный тип узла %1").arg(n->NodeTypeID).toStdString());
    }
}

// Cancelling and an empty answer both end the call without a message.
void TMetaTreeFrame::GoToNode() {
    QString value;
    if (!InputQuery(QStringLiteral("Переход к узлу"), QStringLiteral("введите ID узла:"), value)) return;
    if (value.isEmpty()) return;
    // A node that cannot be reached (unknown, or outside this tree) is said so, not passed over.
    if (!ShowNode(ParseID(value.toStdString()), false))
        ShowError(QStringLiteral("Не удалось перейти к узлу %1").arg(value));
}

// ---------------------------------------------------------------------------------------------
// Running nodes

const TNodeTypeRec* TMetaTreeFrame::TypeOf(const TKivNode* node) const {
    if (!IntfRec || !IntfRec->NodeTypes) return nullptr;
    return IntfRec->NodeTypes->GetByID(node->IsInTrash() ? kTrashedNodeType : node->NodeTypeID);
}

QString TMetaTreeFrame::TypeText(const TKivNode* node) const {
    const TNodeTypeRec* type = TypeOf(node);
    if (type && !type->Title.empty()) return QStringLiteral("«%1»").arg(QString::fromStdString(type->Title));
    return QString::number(node->IsInTrash() ? kTrashedNodeType : node->NodeTypeID);
}

// What a click, double click or Enter does: a folder or the trash opens or closes, and another
// node runs its default action. The action is looked up in the type's list because
// RunPermittedAction takes an index.
void TMetaTreeFrame::ExecuteNode(TKivNode* node) {
    if (!node) return;
    const TNodeTypeRec* type = TypeOf(node);
    if (type && (type->Id == kFolderNodeType || type->Id == kTrashNodeType)) {
        node->SetExpanded(!node->Expanded());
        return;
    }
    // Opening a node always answers: a node that cannot be opened says why.
    TNodeAction* action = type ? node->GetDefaultAction() : nullptr;
    if (!action) {
        PutFmt(TLogLevel::INFO, "node %.0f: no module opens node type %d", node->ID, node->NodeTypeID);
        SayNotOpened(node);
        return;
    }
    for (int i = 0; i < type->Actions->Count(); ++i) {
        if (type->Actions->Get(i) != action) continue;
        RunPermittedAction(node, i);
        return;
    }
}

// Runs an action after checking the node's rights and tells the user when they fall short. The
// index must be valid for the type that TypeOf gives, not for the node's own type number if the
// two differ.
void TMetaTreeFrame::RunPermittedAction(TKivNode* node, int index) {
    const TNodeTypeRec* type = TypeOf(node);
    KIV_ASSERT(type && index >= 0 && index < type->Actions->Count());
    const TNodeAction* action = type->Actions->Get(index);
    // All the required bits must be present, not just one. With required 0b110 and a mask of 0b010
    // the result is 0b010, so the action is refused; a requirement of 0 passes for anyone.
    if ((node->AcsessMask & action->Permissions) != action->Permissions) {
        PutFmt(TLogLevel::INFO, "node %.0f: command %d of node type %d is not permitted", node->ID, action->Command,
               node->NodeTypeID);
        ShowError(QStringLiteral("Недостаточно прав для открытия узла «%1» (тип %2)")
                      .arg(QString::fromStdString(node->Text), TypeText(node)));
        return;
    }
    RunNodeCommand(node, index);
    const int32_t t = node->NodeTypeID;
    if (t == 3 || t == 4 || t == 51 || t == 57) node->Refresh(false);
}

void TMetaTreeFrame::SayNotOpened(const TKivNode* node) {
    ShowError(QStringLiteral("Узел «%1» не открывается: узлы типа %2 не открывает ни один модуль этой установки")
                  .arg(QString::fromStdString(node->Text), TypeText(node)));
}

// Runs a command by its index in the type's action list. The checks come first, then the run is
// recorded, and the module is called last, so a command that fails inside its module still appears
// in the last-run list.
void TMetaTreeFrame::RunNodeCommand(TKivNode* node, int index) {
    const TNodeTypeRec* type = TypeOf(node);
    KIV_ASSERT(type && index >= 0 && index < type->Actions->Count());
    const TNodeAction* action = type->Actions->Get(index);
    const TCommand* command = IntfRec->Commands ? IntfRec->Commands->GetByID(action->Command) : nullptr;
    KIV_ASSERT(command);
    // A module that this installation lacks is the user's answer, not the kernel's text; the node
    // did not run, so it does not join the last-run list.
    if (!NodeActionOf(action->Module)) {
        SayNotOpened(node);
        return;
    }
    TNodeDescriptor descriptor;
    // A link hands its target's id to the module, while type, name, path and rights remain the
    // link's own. In the trash the link stands for itself.
    descriptor.NodeID = node->IsSymLink && !node->IsInTrash() ? node->SymLinkID : node->ID;
    descriptor.NodeType = node->NodeTypeID;
    descriptor.Name = node->Text;
    descriptor.Path = node->Path();
    descriptor.AccessMask = node->AcsessMask;
    if (OnNodeRunned) OnNodeRunned(node->ID);
    trgQuickAccess->viewport()->update();
    grdLastRunned->viewport()->update();
    // The parent is remembered, not the node: after a restart LoadConfig reopens the folder in
    // which the user was working.
    if (TKivNode* parent = node->KivParent()) RememberExecutedNode(parent->ID);
    InvokeNodeAction(action->Module, command->ID, descriptor);
}

// Gives the module's command interface, or null with a log entry when the kernel throws or returns
// nothing. Starting with a null pointer is what makes the second case detectable.
ComPtr<INodeAction> TMetaTreeFrame::NodeActionOf(const std::string& module) {
    INodeAction* raw = nullptr;
    try {
        Kernel->GetModule(module, INodeAction::IID, reinterpret_cast<void**>(&raw));
    } catch (const Exception& e) {
        PutFmt(TLogLevel::INFO, "module %s runs no node commands: %s", module.c_str(), e.what());
        return nullptr;
    }
    if (!raw) PutFmt(TLogLevel::INFO, "module %s runs no node commands", module.c_str());
    return ComPtr<INodeAction>::Attach(raw);
}

// Calls the module and then updates the parts of the tree that the command may have changed.
// Command -1 does nothing. A returned error object becomes an exception, so the updates below run
// only after success.
void TMetaTreeFrame::InvokeNodeAction(const std::string& module, int32_t commandID, const TNodeDescriptor& descriptor) {
    if (commandID == -1) return;
    ComPtr<INodeAction> nodeAction = NodeActionOf(module);
    if (!nodeAction) throw EMetatreeError("Ошибка при запросе INodeAction");
    if (ComPtr<IError> e = nodeAction->Invoke(commandID, descriptor, {}, 0)) throw Exception(e->GetMessage());
    if (module == "metabase" && (commandID == 4 || commandID == 6)) {
        // The trash is reloaded before the node is shown, so that the path to it is searched in a
        // tree already brought up to date.
        ReloadFoldersOfType1(TreeNodes);
        if (commandID == 4) ShowNode(descriptor.NodeID, false);
    } else if (module == "exchange") {
        TreeNodes->Refresh(true);
    }
}

// Despite its name it looks for nodes of the trash type and reloads their children. It does not go
// below such a node, and it leaves out branches whose children are not loaded, so the walk does
// not pull the whole tree from the server.
void TMetaTreeFrame::ReloadFoldersOfType1(TKivNode* node) {
    if (node->NodeTypeID == kTrashNodeType) {
        node->ReloadChildren(false);
        fTreeGrid->viewport()->update();
        return;
    }
    if (!node->ChildrenLoaded()) return;
    for (int i = 0; i < node->Count(); ++i) ReloadFoldersOfType1(node->Child(i));
}

// The list of types is read on the first call and kept. A section counts as soon as it has the
// run_ability key, whatever its value.
bool TMetaTreeFrame::HasRunAbility(int32_t nodeTypeID) {
    if (!runAbilityRead_) {
        // Set before reading, so that a missing environment is not queried again: from then on the
        // answer is false for each type.
        runAbilityRead_ = true;
        if (ComPtr<IIniEnvironment> ini = Kernel->GetIniEnvironment())
            if (ComPtr<ISectionList> sections = ini->GetTypedSections("node_type"))
                for (int32_t i = 0; i < sections->Count(); ++i) {
                    ComPtr<ISection> s = sections->ByIndex(i);
                    if (s->IndexOf("run_ability") >= 0) m_run_ability.push_back(s->ID());
                }
    }
    return std::find(m_run_ability.begin(), m_run_ability.end(), nodeTypeID) != m_run_ability.end();
}

// ---------------------------------------------------------------------------------------------
// Context menu

QMenu* TMetaTreeFrame::GetMainPopupMenu() {
    if (!fMainPopupMenu) fMainPopupMenu = new QMenu(this);
    return fMainPopupMenu;
}

// Adds an item that mirrors the action with this command number, with its state as of now. The
// number must belong to an existing action, or the assertion fails. Choosing the item triggers the
// action, which leads through its handler to WMCommand.
void TMetaTreeFrame::AddActionItem(QMenu* menu, int command, const char* shortcut) {
    QAction* action = nullptr;
    for (QAction* a : TreeActions_)
        if (a->property("command").toInt() == command) action = a;
    KIV_ASSERT(action);
    QString text = action->text();
    // Qt shows the text after a tab in the menu's shortcut column without binding any key; the
    // keys themselves are handled in TreeKeyDown.
    if (shortcut) text += QStringLiteral("\t") + QString::fromUtf8(shortcut);
    QAction* item = menu->addAction(text);
    item->setEnabled(action->isEnabled());
    item->setVisible(action->isVisible());
    item->setToolTip(action->toolTip());
    menu->setToolTipsVisible(true);
    item->setProperty("command", command);
    connect(item, &QAction::triggered, action, [action] { action->trigger(); });
}

// Lists the commands of the node's type with the default one in bold. A command the user lacks
// rights for stays in the list, greyed out and with the reason as a tooltip.
void TMetaTreeFrame::AddNodeCommands(QMenu* menu, TKivNode* node) {
    const TNodeTypeRec* type = TypeOf(node);
    if (!type) return;
    TNodeAction* def = node->GetDefaultAction();
    for (int i = 0; i < type->Actions->Count(); ++i) {
        TNodeAction* action = type->Actions->Get(i);
        // An obsolete action gets no item but keeps its index. If the second of three is obsolete,
        // the items are numbered FirstNodeCommand + 0 and + 2, which still match the positions
        // RunNodeCommand uses.
        if (action->obsolete) continue;
        const TCommand* command = IntfRec->Commands ? IntfRec->Commands->GetByID(action->Command) : nullptr;
        KIV_ASSERT(command);
        QAction* item = menu->addAction(QString::fromStdString(command->Title));
        item->setProperty("command", tree_cmd::FirstNodeCommand + i);
        const bool permitted = (node->AcsessMask & action->Permissions) == action->Permissions;
        item->setEnabled(permitted);
        if (!permitted) {
            item->setToolTip(QStringLiteral("Нет прав на узел «%1» для команды «%2»")
                                 .arg(QString::fromStdString(node->Text), QString::fromStdString(command->Title)));
            menu->setToolTipsVisible(true);
        }
        if (action == def) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        const int commandNumber = tree_cmd::FirstNodeCommand + i;
        // The item carries a number, not the node, so the command acts on whatever node is current
        // when it is chosen.
        connect(item, &QAction::triggered, this, [this, commandNumber] { WMCommand(commandNumber); });
    }
    menu->addSeparator();
}

QMenu* TMetaTreeFrame::BuildContextMenu() { return BuildContextMenu(GetCurrentNode(), kAllPopupMenuItems); }

QMenu* TMetaTreeFrame::BuildContextMenu(TKivNode* n, TTreePopupMenuItems only) {
    // The action states must be fresh, because AddActionItem copies them into the items.
    UpdateActions();
    QMenu* menu = GetMainPopupMenu();
    menu->clear();
    if (!n) return menu;
    TTreePopupMenuItems items = kAllPopupMenuItems;
    if (fTreeGrid->PopupMenuLayout() == TPopupMenuLayout::pmlShort)
        items = static_cast<TTreePopupMenuItems>((1u << piCopy) | (1u << piPaste));
    else if (fTreeGrid->PopupMenuLayout() == TPopupMenuLayout::pmlCustom)
        items = FPopupMenuItems;
    // The caller can narrow the layout's choice but not widen it: the short layout's copy and
    // paste, combined with a set holding paste alone, leave paste.
    items &= only;
    auto has = [items](TTreePopupMenuItem i) { return Has(items, i); };
    if (HostPopupMenu) {
        // The wrappers belong to the menu, so the next clear() deletes them and the host's own
        // actions stay untouched.
        for (QAction* a : HostPopupMenu->actions()) menu->addAction(new TXMenuItem(menu, a));
        menu->addSeparator();
    }
    if (has(piNodeCommands)) AddNodeCommands(menu, n);
    if (has(piGotoSymlink) && n->IsSymLink && n->SymLinkID != 1) {
        AddActionItem(menu, tree_cmd::GoToNodeObj, nullptr);
        menu->addSeparator();
    }
    if (has(piRename)) AddActionItem(menu, tree_cmd::Rename, "F2");
    if (has(piInsert)) AddActionItem(menu, tree_cmd::NewNode, "Insert");
    if (has(piNewFolder)) AddActionItem(menu, tree_cmd::NewFolder, "Alt+Insert");
    if (has(piDelete)) AddActionItem(menu, tree_cmd::Delete, "Ctrl+Del");
    // The separators are added without checking whether their groups have any items; QMenu by
    // default merges neighbouring ones and hides those at the ends.
    menu->addSeparator();
    if (has(piCut)) AddActionItem(menu, tree_cmd::Cut, "Ctrl+X");
    if (has(piCopy)) AddActionItem(menu, tree_cmd::Copy, "Ctrl+C");
    if (has(piPaste)) AddActionItem(menu, tree_cmd::Paste, "Ctrl+V");
    if (has(piPasteWithChildren)) AddActionItem(menu, tree_cmd::PasteWithChild, nullptr);
    const bool exchange = !Has(fOptions, tfNotAllowExchange);
    if (has(piExport) && FUserSettings.writePex && exchange) AddActionItem(menu, tree_cmd::ExportNode, nullptr);
    if (has(piImport) && FUserSettings.uploadPex && exchange) AddActionItem(menu, tree_cmd::ImportNode, nullptr);
    menu->addSeparator();
    // Moving changes the order within the parent, so the parent's rights decide, not the node's.
    // The root has no parent and gets no such items.
    if (TKivNode* parent = n->KivParent(); parent && (parent->AcsessMask & kAccessProperties)) {
        menu->addSeparator();
        if (has(piMoveUp)) AddActionItem(menu, tree_cmd::MoveNodeUp, "Ctrl+Up");
        if (has(piMoveDown)) AddActionItem(menu, tree_cmd::MoveNodeDown, "Ctrl+Down");
    }
    menu->addSeparator();
    if (Has(fOptions, tfAllowEditNodeProps) && has(piProperties)) {
        menu->addSeparator();
        AddActionItem(menu, tree_cmd::Property, "Alt+Enter");
    }
    return menu;
}

// A mouse click first selects the row under the pointer, because the menu is built for the current
// node; over empty space the selection stays. From the keyboard the given point is ignored and the
// menu opens at the selected cell.
void TMetaTreeFrame::TreeContextPopup(QPoint pos, bool fromKeyboard) {
    if (fTreeGrid->EditorMode()) return;
    if (!fromKeyboard) {
        if (TGridNode* node = fTreeGrid->NodeFromPoint(pos.x(), pos.y())) fTreeGrid->SetSelectedNode(node);
    } else {
        pos = fTreeGrid->CellRect(fTreeGrid->Col(), fTreeGrid->Row()).topLeft();
    }
    if (!GetCurrentNode()) return;
    QMenu* menu = BuildContextMenu();
    if (!menu->isEmpty()) menu->popup(fTreeGrid->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------------------------
// Keyboard

bool TMetaTreeFrame::TreeKeyDown(TVirtualKey key, TShiftState shift) {
    if (fTreeGrid->EditorMode()) return false;
    // Other state bits are dropped, because the comparisons below ask for an exact combination of
    // these three.
    shift &= ssShift | ssAlt | ssCtrl;
    TKivNode* n = GetCurrentNode();
    auto send = [this](int command) {
        WMCommand(command);
        return true;
    };
    switch (key) {
        case VK_F1:
            if (OpenScriptGuide) OpenScriptGuide();
            return true;
        case VK_F2:
            // A user node is not renamed in place, so F2 is used up here. A refused rename goes to
            // WMCommand for its message, and an allowed one is left to the grid, which gets the
            // key.
            if (n && n->NodeTypeID == kUserNodeType) return true;
            if (shift == 0 && !RefusalReason(n, tree_cmd::Rename).isEmpty()) return send(tree_cmd::Rename);
            return false;
        case VK_RETURN:
            if (shift == ssAlt) return send(tree_cmd::Property);
            if (shift == 0) return send(tree_cmd::RunNode);
            return false;
        case VK_DELETE:
            if (shift == ssCtrl) {
                fTreeGrid->SetEditorMode(false);
                return send(tree_cmd::Delete);
            }
            if (shift == ssShift) return send(tree_cmd::Cut);
            return false;
        case VK_INSERT:
            if (shift == ssCtrl) return send(tree_cmd::Copy);
            if (shift == ssShift) return send(tree_cmd::Paste);
            if (shift == ssAlt) return send(tree_cmd::NewFolder);
            if (shift == 0) return send(tree_cmd::NewNode);
            return false;
        case VK_UP:
        case VK_DOWN:
            if (shift == ssCtrl) return send(key == VK_UP ? tree_cmd::MoveNodeUp : tree_cmd::MoveNodeDown);
            return false;
        case VK_HOME:
            if (TreeNodes) fTreeGrid->SetSelectedNode(TreeNodes);
            return true;
        default: break;
    }
    if (key == VK_F1 + 4) {  // F5
        send(shift == ssCtrl ? tree_cmd::ReloadTree : tree_cmd::Refresh);
        fTreeGrid->viewport()->update();
        return true;
    }
    // Letter keys have the code of the capital letter, which allows comparing them with character
    // literals. Adding Shift or Alt makes the test fail, so those combinations fall through to the
    // checks below.
    if (shift == ssCtrl) {
        switch (key) {
            case 'X': return send(tree_cmd::Cut);
            case 'C': return send(tree_cmd::Copy);
            case 'V': return send(tree_cmd::Paste);
            case 'G': return send(tree_cmd::GoToNode);
            case 'H': ShowGlobalMetadataHistory(); return true;
            case 'I':
                if (n) ShowDebugSummary(n);
                return true;
            default: break;
        }
    }
    // Ctrl+E exports and Ctrl+Shift+E imports; with Alt the key is not handled here.
    if (key == 'E' && (shift == ssCtrl || shift == (ssCtrl | ssShift))) {
        const bool import = shift & ssShift;
        // The keys run only what the menu would offer.
        UpdateActions();
        const bool allowed = import ? ActionEnabled("action_ImportNode") && FUserSettings.uploadPex
                                    : ActionEnabled("action_ExportNode") && FUserSettings.writePex;
        if (n && allowed && OnExchangeNode) OnExchangeNode(import, n->ID);
        return true;
    }
    if (key == 'F' && (shift & ssCtrl)) {
        if (!(shift & ssShift))
            ShowFindPanel();
        else if (n && OnShowChildrenInfo)
            OnShowChildrenInfo(n->ID);
        return true;
    }
    if (key >= '0' && key <= '9' && (shift & ssCtrl)) {
        // The process's bookmarks, which the kernel makes at its start.
        TMetatreeBookmarks* bookmarks = MetatreeBookmarks();
        const int digit = key - '0';
        if (!bookmarks) return true;
        // Ctrl+Shift with a digit stores the current node under that digit, and Ctrl with the
        // digit goes to the stored one: '7' - '0' is slot 7.
        if (shift & ssShift) {
            if (n) bookmarks->SetItem(digit, n->ID);
        } else {
            ShowNode(bookmarks->GetItem(digit), false);
        }
        return true;
    }
    return false;
}

void TMetaTreeFrame::ShowDebugSummary(TKivNode* node) {
    if (ShowDebugInfo) ShowDebugInfo(NodeIdentificationRows(*node));
}

// ---------------------------------------------------------------------------------------------
// Events of the tree grid

bool TMetaTreeFrame::eventFilter(QObject* watched, QEvent* event) {
    if (!fTreeGrid || (watched != fTreeGrid && watched != fTreeGrid->viewport()))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(event);
            if (fTreeGrid->EditorMode()) return false;
            if (TreeKeyDown(VirtualKeyFromQt(e->key()), ShiftStateFromQt(e->modifiers()))) return true;
            // Enter is the frame's alone while the grid does not edit.
            return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        }
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            const bool keyboard = e->reason() == QContextMenuEvent::Keyboard;
            // The event may come from the grid or from its viewport, whose origins can differ, so
            // the position is taken from the global point. The keyboard case passes a dummy point
            // that TreeContextPopup replaces.
            TreeContextPopup(keyboard ? QPoint(-1, -1) : fTreeGrid->viewport()->mapFromGlobal(e->globalPos()),
                             keyboard);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Only records the node for the later click or drag and returns false, since the grid
            // still has to select the row. A press on empty space records null.
            fPressedNode = dynamic_cast<TKivNode*>(
                fTreeGrid->NodeFromPoint(e->position().toPoint().x(), e->position().toPoint().y()));
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (fTreeGrid->EditorMode()) return false;
            TKivNode* under = dynamic_cast<TKivNode*>(
                fTreeGrid->NodeFromPoint(e->position().toPoint().x(), e->position().toPoint().y()));
            // The double click counts when the row under it is the current node; otherwise the
            // grid gets the event.
            if (!under || under != GetCurrentNode()) return false;
            if (e->modifiers() & Qt::AltModifier)
                WMCommand(tree_cmd::Property);
            else
                ExecuteNode(under);
            return true;
        }
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(event);
            // Only drags with file addresses are taken. Others, such as the grid's own node drags,
            // return false and go on to the grid.
            if (e->mimeData()->hasUrls()) e->acceptProposedAction();
            return e->mimeData()->hasUrls();
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!e->mimeData()->hasUrls()) return false;
            LoadDroppedFiles(e->mimeData()->urls());
            e->acceptProposedAction();
            return true;
        }
        default: return false;
    }
}

}  // namespace kiv
