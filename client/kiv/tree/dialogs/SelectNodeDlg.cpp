/*
 * Builds and runs the modal window in which the user picks a node, and in creating mode also adds
 * folders and nodes. ShowDialog restores the settings, selects a start node, runs the window and
 * returns the choice; toolbar commands, keys and the quick-access panel all move the same grid
 * selection, which UpdateOkButton checks against the type filter. SelectNodeByID reports a node it
 * cannot reach as null, whereas LocateNode settles for the nearest reachable ancestor. The
 * quick-access panel fills two id lists that IsNodeShown uses to hide nodes. The window owns its
 * node tree, so a picked node lives only as long as the window.
 */
#include "kiv/tree/dialogs/SelectNodeDlg.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "kiv/images/ImgManager.h"
#include "kiv/tree/quickaccess/Favourites.h"
#include "kiv/tree/find/FindInTreeFrame.h"
#include "kiv/tree/dialogs/NodeProperties.h"
#include "kiv/tree/quickaccess/QuickAccessTree.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/TopLevelForm.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/gui/forms/Screen.h"

namespace kiv {

namespace {

// Tags 1 and 2 are the window's stored settings, written by Payload and read by ReadPayload, so
// both must agree on them. Tag 15 belongs to a different stream, the node information parsed in
// SelectNodeByID.
constexpr TBinTag kTagLastSelected = 1;
constexpr TBinTag kTagQuickAccessWidth = 2;
constexpr TBinTag kTagIDPath = 15;
constexpr int32_t kNewNodeImage = 3482;
constexpr int32_t kNewFolderImage = 2;
constexpr int32_t kFastAccessImage = 3490;
constexpr int32_t kGotoHomeImage = 2263;

TKivNode* ChildByID(TKivNode* node, double id) {
    // The children must be loaded before they are counted, or a node not opened so far would seem
    // to lack the child.
    node->MustBeLoaded();
    for (int i = 0; i < node->Count(); ++i)
        if (node->Child(i)->ID == id) return node->Child(i);
    return nullptr;
}

void SetImage(QAction* action, QObject* images, int32_t index) {
    // The cast also yields null for a null list, so without a kernel or its image list the actions
    // just stay without icons.
    if (auto* list = qobject_cast<TVirtualImageList*>(images)) {
        const QPixmap icon = list->GetIcon(index);
        if (!icon.isNull()) action->setIcon(QIcon(icon));
    }
}

// The digit of Ctrl+0 .. Ctrl+9, also when Shift turns it into its symbol; -1 for another key.
int BookmarkDigit(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
    // The position in the string is the digit: with Shift held, 0 arrives as ")" and 3 as "#",
    // found at positions 0 and 3.
    static constexpr char kShifted[] = ")!@#$%^&*(";
    for (int digit = 0; digit < 10; ++digit)
        if (key == kShifted[digit]) return digit;
    return -1;
}

}  // namespace

// Shared by all windows of the process, so the next picker can start at the last pick. Zero means
// there is none, and stored settings overwrite it when a window is shown.
double TSelectNodeDialog::LastSelectedNodeID = 0;

std::unique_ptr<TSelectNodeDialog> TSelectNodeDialog::CreateDialog(IKivoraKernel* kernel, PIntfRec intfRec,
                                                                   const std::vector<int32_t>& filter, double rootID,
                                                                   bool forCreating) {
    auto dialog = std::unique_ptr<TSelectNodeDialog>(new TSelectNodeDialog(kernel, intfRec, filter, rootID, forCreating));
    // Its caller keeps and frees it, whether or not it has a parent.
    SetWindowOwned(dialog.get());
    return dialog;
}

// The order of construction matters: actions come before the toolbars that take them, and the OK
// button before the root is attached to the grid, because a change of selection calls
// UpdateOkButton, which uses that button.
TSelectNodeDialog::TSelectNodeDialog(IKivoraKernel* kernel, PIntfRec intfRec, const std::vector<int32_t>& filter,
                                     double rootID, bool forCreating)
    : fKernel(kernel), fIntfRec(intfRec), fFilter(filter), f_ForCreating(forCreating) {
    setObjectName("SelectNodeDialog");
    setWindowTitle(QStringLiteral("Выберите элемент дерева"));
    setMinimumSize(260, 341);
    resize(392, 393);
    CreateActions();

    auto* layout = new QVBoxLayout(this);
    middle_ = new QHBoxLayout;
    middle_->setContentsMargins(0, 0, 0, 0);
    tlbTool = new QToolBar(this);
    tlbTool->setObjectName("tlbTool");
    tlbTool->setOrientation(Qt::Vertical);
    tlbTool->addAction(action_new_folder);
    tlbTool->widgetForAction(action_new_folder)->setObjectName("tiNewFolder");
    tsNewNode = new QMenu(this);
    tsNewNode->setObjectName("tsNewNode");
    QAction* newNode = tlbTool->addAction(QStringLiteral("Создать узел"));
    newNode->setToolTip(QStringLiteral("Создать узел"));
    newNode->setMenu(tsNewNode);
    if (auto* button = qobject_cast<QToolButton*>(tlbTool->widgetForAction(newNode)))
        button->setPopupMode(QToolButton::InstantPopup);
    middle_->addWidget(tlbTool);

    // The tree and the name line share one panel, so that action_fast_accessExecute can move them
    // together into a splitter.
    pnlTree = new QWidget(this);
    pnlTree->setObjectName("pnlTree");
    auto* treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    fTreeGrid = new TTreeGrid(pnlTree);
    fTreeGrid->setObjectName("fTreeGrid");
    fTreeGrid->Columns().Add().Title = QStringLiteral("Метадерево");
    fTreeGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fTreeGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fTreeGrid->OnSelectedNode = [this](TTreeGrid*) { UpdateOkButton(); };
    fTreeGrid->SetVisibilityChecker([this](TGridNode* node) { return IsNodeShown(node); });
    fTreeGrid->installEventFilter(this);
    // Keys arrive at the grid itself but mouse events of a scroll area at its viewport, so
    // eventFilter has to watch both.
    fTreeGrid->viewport()->installEventFilter(this);
    treeLayout->addWidget(fTreeGrid, 1);

    auto* edit = new QWidget(pnlTree);
    edit->setObjectName("pnlEdit");
    auto* editLayout = new QHBoxLayout(edit);
    editLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Имя узла:"), edit);
    label->setObjectName("lblNodeName");
    edtNodeName = new QLineEdit(edit);
    edtNodeName->setObjectName("edtNodeName");
    editLayout->addWidget(label);
    editLayout->addWidget(edtNodeName, 1);
    treeLayout->addWidget(edit);
    middle_->addWidget(pnlTree, 1);
    layout->addLayout(middle_, 1);

    auto* buttons = new QWidget(this);
    buttons->setObjectName("pnlButtons");
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    tlbBottom = new QToolBar(buttons);
    tlbBottom->setObjectName("tlbBottom");
    tlbBottom->addAction(action_fast_access);
    tlbBottom->widgetForAction(action_fast_access)->setObjectName("tiFastAccess");
    tlbBottom->addAction(action_goto_home);
    tlbBottom->widgetForAction(action_goto_home)->setObjectName("SpTBXItem1");
    buttonsLayout->addWidget(tlbBottom);
    buttonsLayout->addStretch(1);
    btOK = new QPushButton(QStringLiteral("OK"), buttons);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    // Reached as the default button (Enter elsewhere in the window), OK picks as Enter in the tree.
    connect(btOK, &QPushButton::clicked, this, [this] {
        // The two ways differ for folders: with the focus on the button an accepted folder is
        // picked, while AcceptSelection only opens or closes it.
        if (btOK->hasFocus())
            accept();
        else
            AcceptSelection();
    });
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), buttons);
    cancel->setObjectName("btCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttonsLayout->addWidget(btOK);
    buttonsLayout->addWidget(cancel);
    layout->addWidget(buttons);

    root_ = std::make_unique<TKivNode>();
    root_->IntfRec = fIntfRec;
    root_->ID = rootID;
    root_->Text = "/";
    root_->Image = 1;
    // Set before the root is expanded, so the filter is already in place when its children are
    // first asked for.
    root_->SetChildrenFilter(fFilter);
    fTreeGrid->SetRootNode(root_.get());
    root_->SetExpanded(true);
    fTreeGrid->setFocus();

    Config = GetTopFormInterface<IDialogConfiguration>();
    if (Config) {
        // This call is made only for the window's placement; ShowDialog asks again and reads the
        // stored payload then.
        std::vector<uint8_t> unused;
        Config->GetDialogMetrics(this, unused, 0);
    }
    tlbTool->setVisible(f_ForCreating);
    edit->setVisible(f_ForCreating);
    if (f_ForCreating) {
        // Editing in the grid is switched on only for creating, where a new node's name is opened
        // for editing straight away.
        fTreeGrid->SetOptions(static_cast<TGridOptions>(fTreeGrid->Options() | goEditing));
        CreateNewNodeItems();
    }
    // The panel's width when nothing is stored; ReadPayload replaces it if the settings hold one.
    _qaWidth = 200;

    // A replaceable function, like ShowIdentification below. On cancel the value becomes empty as
    // well, so callers must go by the returned flag.
    InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
        bool ok = false;
        value = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        return ok;
    };
    ShowIdentification = [this](const QStringList& rows) {
        const std::string text = rows.join('\n').toStdString();
        // The message box appears only when the alert hook did not take the text.
        if (!AppUi::PassToAlertHook(text, {})) QMessageBox::information(this, windowTitle(), rows.join('\n'));
    };
}

TSelectNodeDialog::~TSelectNodeDialog() {
    // Before the grids go: the quick-access tree's handler reads the node tree.
    if (_qaTree) _qaTree->OnSelectedNode = nullptr;
    // Members are destroyed before the QWidget base deletes the child widgets, so the grid
    // outlives root_ and must let go of it here.
    fTreeGrid->SetRootNode(nullptr);
}

// Each handler runs inside RunGuarded, so an error raised by a command is dealt with there and
// does not travel through Qt's signal code.
void TSelectNodeDialog::CreateActions() {
    QObject* images = nullptr;
    if (fKernel) fKernel->GetImageList(images, size16x16);
    action_new_folder = new QAction(QStringLiteral("Создать папку"), this);
    action_new_folder->setObjectName("action_new_folder");
    action_new_folder->setToolTip(QStringLiteral("Создать папку"));
    SetImage(action_new_folder, images, kNewFolderImage);
    connect(action_new_folder, &QAction::triggered, this,
            [this] { AppUi::RunGuarded([this] { action_new_folderExecute(); }); });

    action_fast_access = new QAction(QStringLiteral("Быстрый доступ к узлам"), this);
    action_fast_access->setObjectName("action_fast_access");
    action_fast_access->setToolTip(QStringLiteral("Быстрый доступ к узлам"));
    action_fast_access->setCheckable(true);
    SetImage(action_fast_access, images, kFastAccessImage);
    // Connected to toggled and not to triggered, so the handler gets the new checked state and
    // also runs when the state is changed from code.
    connect(action_fast_access, &QAction::toggled, this,
            [this](bool on) { AppUi::RunGuarded([this, on] { action_fast_accessExecute(on); }); });

    action_goto_home = new QAction(QStringLiteral("Перейти к ближайшему узлу"), this);
    action_goto_home->setObjectName("action_goto_home");
    action_goto_home->setToolTip(QStringLiteral("Перейти к ближайшему узлу"));
    SetImage(action_goto_home, images, kGotoHomeImage);
    connect(action_goto_home, &QAction::triggered, this,
            [this] { AppUi::RunGuarded([this] { action_goto_homeExecute(); }); });
}

void TSelectNodeDialog::CreateNewNodeItems() {
    QObject* images = nullptr;
    if (fKernel) fKernel->GetImageList(images, size16x16);
    QAction* newNode = nullptr;
    // The constructor keeps no pointer to this action, so it is recognised by the menu attached to
    // it.
    for (QAction* a : tlbTool->actions())
        if (a->menu() == tsNewNode) newNode = a;
    SetImage(newNode, images, kNewNodeImage);
    for (int32_t type : fFilter) {
        // Folders have a toolbar button of their own and would otherwise be offered twice.
        if (type == kFolderNodeType) continue;
        QString name = QString::fromStdString(GetNodeTypeName(type, wcNominative));
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        QAction* item = tsNewNode->addAction(name);
        item->setData(type);
        SetImage(item, images, GetNodeTypeImgIndex(type));
        connect(item, &QAction::triggered, this,
                [this, type] { AppUi::RunGuarded([this, type] { NewNodeItemClick(type); }); });
    }
    // Without an accepted type of its own (all types, or folders only) there is nothing to offer.
    newNode->setEnabled(!tsNewNode->isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The tree

bool TSelectNodeDialog::Accepts(const TKivNode* node) const {
    // An empty filter accepts every type, but a null node is refused even then.
    return node && (fFilter.empty() || std::find(fFilter.begin(), fFilter.end(), node->NodeTypeID) != fFilter.end());
}

// Null both when nothing is selected and when the selected row is not a TKivNode, so callers need
// one check only.
TKivNode* TSelectNodeDialog::Current() const { return dynamic_cast<TKivNode*>(fTreeGrid->SelectedNode()); }

// Decides for the grid whether a node passes the quick-access limit. If leaf 9 lies under 5 under
// root 1, _qaVisParents holds 9, 5 and 1, which keeps the way to the leaf visible; other nodes
// depend on the IsAncestor test against each leaf.
bool TSelectNodeDialog::IsNodeShown(TGridNode* node) const {
    if (_qaVisNodes.empty() || node == root_.get()) return true;
    if (_qaTree) {
        TGridNode* qa = _qaTree->SelectedNode();
        // A selected panel root or a single reference sets no limit, even if the id lists are
        // still filled from an earlier selection.
        if (qa == _qaTree->Root() || dynamic_cast<TFavNodeRef*>(qa)) return true;
    }
    auto* kiv = dynamic_cast<TKivNode*>(node);
    if (!kiv) return true;
    if (std::find(_qaVisParents.begin(), _qaVisParents.end(), kiv->ID) != _qaVisParents.end()) return true;
    return std::any_of(_qaVisNodes.begin(), _qaVisNodes.end(), [kiv](double id) { return kiv->IsAncestor(id); });
}

double TSelectNodeDialog::Validated(double id) const {
    std::vector<uint8_t> data;
    fIntfRec->TreeManipulator->_GetNodeInfo(id, data, 0);
    // An empty reply means the server has no such node and turns the id into 0, which callers
    // treat as "no node". Errors pass through to the caller.
    return data.empty() ? 0 : id;
}

TKivNode* TSelectNodeDialog::SelectNodeByID(const std::vector<double>& path, double id) {
    // The path runs from the tree's top; the part above this window's root is not shown here.
    auto step = std::find(path.begin(), path.end(), root_->ID);
    // With path {1, 3, 8}, root 3 and id 20, the walk starts after 3, opens 8 and looks for 20
    // among its children. The path therefore has to end at the node's parent.
    if (step == path.end()) return nullptr;
    TKivNode* node = root_.get();
    node->SetExpanded(true);
    for (++step; step != path.end(); ++step) {
        node = ChildByID(node, *step);
        if (!node) return nullptr;
        node->SetExpanded(true);
        // Each ancestor is selected on the way, so when a later step fails the result is null but
        // the selection stays on the last ancestor reached.
        fTreeGrid->SetSelectedNode(node);
    }
    TKivNode* found = ChildByID(node, id);
    if (found) fTreeGrid->SetSelectedNode(found);
    return found;
}

TKivNode* TSelectNodeDialog::SelectNodeByID(double id) {
    // Zero is taken as a request for the root, so no server call is made for it.
    if (id == 0 || id == root_->ID) {
        fTreeGrid->SetSelectedNode(root_.get());
        return root_.get();
    }
    std::vector<uint8_t> data;
    fIntfRec->TreeManipulator->_GetNodeInfo(id, data, NodeInfoFlags(SetOf({tmIDPathNeeded})));
    TMemoryTaggedReader reader(data.data(), data.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        // A path whose size is no multiple of an id is the reader's size error.
        if (tag == kTagIDPath) return SelectNodeByID(reader.GetDoubleArray(), id);
        reader.Skip();
    }
    // The reply held no path: null is returned and the selection is not touched.
    return nullptr;
}

ComPtr<ITreeManipulator> TSelectNodeDialog::Metabase() const {
    ITreeManipulator* raw = nullptr;
    if (fKernel) fKernel->GetModule("metabase", ITreeManipulator::IID, reinterpret_cast<void**>(&raw));
    return ComPtr<ITreeManipulator>::Attach(raw);
}

// Always returns a node and leaves the selection alone. With root 1 and path {1, 4, 7}, if 7 is
// not among the children of 4 the result is 4; when nothing is known about the id it is the root.
TKivNode* TSelectNodeDialog::LocateNode(double id) {
    TKivNode* node = root_.get();
    node->SetExpanded(true);
    if (id == node->ID) return node;
    TKivNodeInfo info;
    ITreeManipulator* raw = nullptr;
    if (fKernel) fKernel->GetComponent("metabase", ITreeManipulator::IID, reinterpret_cast<void**>(&raw));
    ComPtr<ITreeManipulator> metabase = ComPtr<ITreeManipulator>::Attach(raw);
    // The component is asked first and the module is the fallback; with neither, the root is the
    // answer.
    if (!metabase) metabase = Metabase();
    if (!metabase || !metabase->GetNodeInfo(id, info, SetOf({tmIDPathNeeded}))) return node;
    auto step = std::find(info.NodeIDPath.begin(), info.NodeIDPath.end(), node->ID);
    if (step == info.NodeIDPath.end()) return node;
    for (++step; step != info.NodeIDPath.end(); ++step) {
        TKivNode* child = ChildByID(node, *step);
        if (!child) return node;
        node = child;
        node->SetExpanded(true);
    }
    TKivNode* found = ChildByID(node, id);
    return found ? found : node;
}

void TSelectNodeDialog::ExpandWithParents(TKivNode* node) {
    std::vector<TKivNode*> chain;
    for (TKivNode* p = node->KivParent(); p; p = p->KivParent()) chain.push_back(p);
    // The chain was collected from the node upwards, so it is walked backwards to open the topmost
    // parent first. The node itself is not expanded.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->SetExpanded(true);
}

void TSelectNodeDialog::ScrollSelectedIntoView() {
    // Scrolls only when the row lies below the visible part: with 10 rows visible from row 0 and
    // row 14 selected, the top becomes 5 and row 14 is the last one shown. A row above the top is
    // left alone.
    const int32_t row = fTreeGrid->Row();
    if (fTreeGrid->VisibleRowCount() + fTreeGrid->TopRow() <= row)
        fTreeGrid->SetTopRow(std::max(0, row - fTreeGrid->VisibleRowCount() + 1));
}

void TSelectNodeDialog::SelectAndShow(TKivNode* node) {
    // The parents are opened first, so the node has a row of its own by the time it is selected
    // and scrolled to.
    ExpandWithParents(node);
    fTreeGrid->SetSelectedNode(node);
    ScrollSelectedIntoView();
    UpdateOkButton();
}

void TSelectNodeDialog::AcceptSelection() {
    TKivNode* node = Current();
    if (!node) return;
    // The folder test precedes the filter test, so Enter or a double click opens or closes a
    // folder even where folders may be picked.
    if (node->NodeTypeID == kFolderNodeType) {
        node->SetExpanded(!node->Expanded());
        return;
    }
    if (Accepts(node)) accept();
}

// Without a filter the button stays enabled even when nothing is selected; ShowDialog therefore
// checks the selection again after the window closes.
void TSelectNodeDialog::UpdateOkButton() { btOK->setEnabled(fFilter.empty() || Accepts(Current())); }

// ---------------------------------------------------------------------------------------------
// Showing

void TSelectNodeDialog::ReadPayload(const std::vector<uint8_t>& data) {
    // Tag 0 ends the stream and unknown tags are skipped, so empty data or foreign items leave
    // both settings as they were.
    TMemoryTaggedReader reader(data.data(), data.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == kTagLastSelected)
            LastSelectedNodeID = reader.GetDouble();
        else if (tag == kTagQuickAccessWidth)
            _qaWidth = reader.GetInt();
        else
            reader.Skip();
    }
}

std::vector<uint8_t> TSelectNodeDialog::Payload() const {
    TMemoryTaggedWriter writer;
    writer.PutDouble(kTagLastSelected, LastSelectedNodeID);
    // The live panel's width is taken if the panel was built; otherwise the loaded width is
    // written back, so a run without the panel does not lose it.
    writer.PutInt(kTagQuickAccessWidth, _qaTree ? _qaTree->width() : _qaWidth);
    const auto* bytes = static_cast<const uint8_t*>(writer.Memory());
    // The bytes are copied out because the writer's buffer goes away with the writer on return.
    return {bytes, bytes + writer.MemorySize()};
}

bool TSelectNodeDialog::ShowDialog(double& nodeID, std::string& path, double defaultID) {
    path.clear();
    try {
        // A start node given by the caller has priority: the later candidates are tried only if it
        // is 0, no longer exists or cannot be reached in this window's tree.
        const double start = nodeID != 0 ? Validated(nodeID) : 0;
        TKivNode* found = start != 0 ? SelectNodeByID(start) : nullptr;
        if (Config) {
            std::vector<uint8_t> data;
            Config->GetDialogMetrics(this, data, 0);
            // Must precede the loop below, which takes the LastSelectedNodeID that this call may
            // have just loaded.
            ReadPayload(data);
        }
        // The last pick, then the default node, then the root: each only when the server still
        // has it.
        for (double candidate : {LastSelectedNodeID, defaultID}) {
            if (found || candidate == 0) continue;
            const double id = Validated(candidate);
            if (id != 0) found = SelectNodeByID(id);
        }
        if (!found) SelectNodeByID(0);
        ScrollSelectedIntoView();
    } catch (const EInterfaceError&) {
        // The server refused the start node: the window opens on its root as built.
    }
    UpdateOkButton();
    action_goto_home->setVisible(HomeNodeID != 0);
    // Accepting without a selected node counts as a cancel, and then nodeID keeps the caller's
    // value and the path stays empty.
    const bool ok = exec() == QDialog::Accepted && Current();
    if (ok) {
        // Points into the tree under root_, so the caller must keep this window for as long as it
        // reads the node.
        fSelectedNode = Current();
        nodeID = fSelectedNode->ID;
        LastSelectedNodeID = nodeID;
        path = fSelectedNode->FullName();
    }
    if (Config) {
        // The settings are saved after a cancel too. Config is then released, so another
        // ShowDialog on the same window would neither read nor save them.
        Config->SetDialogMetrics(this, Payload(), 0);
        Config = nullptr;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The host of the search and properties windows

double TSelectNodeDialog::GetSelectedNodeID() {
    TKivNode* node = Current();
    return node ? node->ID : 0;
}

double TSelectNodeDialog::ShowNode(double NodeID) {
    SelectNodeByID(NodeID);
    UpdateOkButton();
    if (fTreeGrid->isVisible() && fTreeGrid->parentWidget()) fTreeGrid->setFocus();
    // Returns what is really selected, which differs from NodeID when that node could not be
    // reached.
    return GetSelectedNodeID();
}

double TSelectNodeDialog::GetRootNodeID() { return root_->ID; }

void TSelectNodeDialog::ShowSelectedNodeProperties() {
    if (TKivNode* node = Current()) TNodeProperties::Launch(node, fKernel.Get(), Config.Get());
}

// ---------------------------------------------------------------------------------------------
// Keys and commands

void TSelectNodeDialog::GoToTypedNode() {
    QString value;
    if (!InputQuery(QStringLiteral("Переход к узлу"), QStringLiteral("введите ID узла:"), value) || value.isEmpty())
        return;
    const double id = ParseID(value.toStdString());
    // The filter goes first: a node it hides could not be selected.
    if (_qaTree) _qaTree->SetSelectedNode(_qaTree->Root());
    SelectAndShow(LocateNode(id));
}

// Returns true when the key is used up and must not reach the grid. Enter, F2 and the digit keys
// are handled first; after them only plain Ctrl combinations count.
bool TSelectNodeDialog::TreeKeyDown(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // While a name is being edited, Enter belongs to the editor and must not close the window.
        if (fTreeGrid->EditorMode()) return false;
        AcceptSelection();
        return true;
    }
    // F2 is swallowed in a plain pick and goes on to the grid in creating mode.
    if (key == Qt::Key_F2 && mods == Qt::NoModifier) return !f_ForCreating;
    const int digit = BookmarkDigit(key);
    if (digit >= 0 && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        TMetatreeBookmarks* bookmarks = MetatreeBookmarks();
        if (!bookmarks) return true;
        // With Shift the current node is stored under the digit, without it the stored node is
        // selected: Ctrl+Shift+3 saves bookmark 3 and Ctrl+3 goes back to it. A stored id of 0
        // leads to the root.
        if (mods & Qt::ShiftModifier) {
            if (TKivNode* node = Current()) bookmarks->SetItem(digit, node->ID);
        } else {
            SelectNodeByID(bookmarks->GetItem(digit));
            UpdateOkButton();
        }
        return true;
    }
    if (mods != Qt::ControlModifier) return false;
    switch (key) {
        case Qt::Key_I:
            if (TKivNode* node = Current()) ShowIdentification(NodeIdentificationRows(*node));
            return true;
        case Qt::Key_G: GoToTypedNode(); return true;
        case Qt::Key_F: ShowSearchWindow(); return true;
        default: return false;
    }
}

void TSelectNodeDialog::ShowSearchWindow() {
    // The window lives on the stack and exec blocks until it closes, so the pointers to the grid
    // and to this dialog given to the frame stay valid while the frame exists.
    QDialog window(this, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setObjectName("SearchWindow");
    window.setWindowTitle(QStringLiteral("Поиск"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TFindInTreeFrame(&window);
    frame->FMetaTree = fTreeGrid;
    layout->addWidget(frame);
    frame->Init(fKernel.Get(), this, fIntfRec ? fIntfRec->TreeManipulator : nullptr);
    frame->FindNextButton->setDefault(true);
    frame->FindCombo->setFocus();
    window.exec();
}

void TSelectNodeDialog::action_fast_accessExecute(bool on) {
    // The panel and its splitter are built on first use and later only shown or hidden, so a
    // window that does not use quick access keeps the plain layout.
    if (!_qaTree) {
        _qaSplitter = new QSplitter(Qt::Horizontal, this);
        _qaSplitter->setObjectName("_qaSplitter");
        _qaTree = new TQuickAccessTree(_qaSplitter, fKernel.Get());
        _qaTree->setObjectName("_qaTree");
        _qaTree->setFont(fTreeGrid->font());
        _qaTree->OnSelectedNode = [this](TTreeGrid*) { QuickAccessSelected(); };
        // Taken before the removal, so that the splitter lands in the place the tree panel had in
        // the row.
        const int index = middle_->indexOf(pnlTree);
        middle_->removeWidget(pnlTree);
        _qaSplitter->addWidget(_qaTree);
        _qaSplitter->addWidget(pnlTree);
        _qaSplitter->setStretchFactor(1, 1);
        middle_->insertWidget(index, _qaSplitter, 1);
        _qaSplitter->show();
        // The tree keeps at least one pixel: with a panel 160 wide and a stored width of 200 the
        // difference would be negative.
        _qaSplitter->setSizes({_qaWidth, std::max(1, pnlTree->width() - _qaWidth)});
    }
    // Hiding the panel keeps its selection: the filter stays.
    _qaTree->setVisible(on);
}

// Rebuilds the visibility lists from the panel's selection and then finds a node for the grid to
// select. A single reference jumps to its node without hiding others, an entry with leaves limits
// the tree to them, and the panel's root lifts the limit.
void TSelectNodeDialog::QuickAccessSelected() {
    TKivNode* before = Current();
    // Nodes are kept by id: locating nodes may reload folders.
    std::optional<double> remembered;
    if (before) remembered = before->ID;
    fTreeGrid->BeginUpdate();
    _qaVisNodes.clear();
    _qaVisParents.clear();
    TGridNode* selection = _qaTree->SelectedNode();
    if (auto* ref = dynamic_cast<TFavNodeRef*>(selection)) {
        // LocateNode may return an ancestor if the referenced node is out of reach, so it is the
        // id of the node found that is remembered.
        remembered = LocateNode(ref->ID())->ID;
    } else if (auto* entry = dynamic_cast<TAbstractFavNode*>(selection)) {
        const TNodeIDDynArray leafs = entry->Leafs();
        for (double id : leafs) {
            TKivNode* located = LocateNode(id);
            // For the same reason the located node's id is stored: a leaf that cannot be reached
            // is replaced by its nearest reachable ancestor. The loop below records the chain from
            // this node up to the root.
            _qaVisNodes.push_back(located->ID);
            for (TKivNode* n = located; n; n = n->KivParent()) _qaVisParents.push_back(n->ID);
        }
        // A group of one node goes to that node; of several, the selection stays where it can.
        if (leafs.size() == 1) remembered = _qaVisNodes.front();
    }
    fTreeGrid->EndUpdate();
    root_->UpdateTreePosition();
    // The root is compared separately from its descendants. A node the new limit hides is then
    // replaced by its nearest visible parent, and if none is found the selection stays as it is.
    TKivNode* shown = !remembered ? nullptr : *remembered == root_->ID ? root_.get() : root_->Descendant(*remembered);
    while (shown && !IsNodeShown(shown)) shown = shown->KivParent();
    if (shown) SelectAndShow(shown);
    UpdateOkButton();
    fTreeGrid->viewport()->update();
}

void TSelectNodeDialog::action_goto_homeExecute() { SelectAndShow(LocateNode(HomeNodeID)); }

void TSelectNodeDialog::action_new_folderExecute() {
    TKivNode* parent = Current();
    // Nothing is created without a current node or under node 0.
    if (!parent || parent->ID == 0) return;
    ComPtr<ITreeFolder> folder = Metabase()->CreateFolder(parent->ID, "Новая папка");
    // The children are read again before the search, as the folder was created through the
    // metabase and not in this tree. Once it is selected, its editor opens so the user can replace
    // the provisional name.
    parent->ReloadChildren(false);
    if (folder && SelectNodeByID(folder->GetFolderID())) {
        fTreeGrid->setFocus();
        fTreeGrid->SetEditorMode(true);
    }
}

void TSelectNodeDialog::NewNodeItemClick(int32_t nodeType) {
    TKivNode* parent = Current();
    if (!parent) return;
    // The name is provisional here too: after the reload the new node is selected and its editor
    // opened. If it cannot be selected, no editor opens and the node keeps this name.
    const double id = Metabase()->CreateNode(parent->ID, nodeType, "Новый узел", nullptr);
    parent->ReloadChildren(false);
    if (SelectNodeByID(id)) {
        fTreeGrid->setFocus();
        fTreeGrid->SetEditorMode(true);
    }
}

bool TSelectNodeDialog::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects go to the base class; for the grid and its viewport the result alone
    // decides whether the grid still gets the event.
    if (watched != fTreeGrid && watched != fTreeGrid->viewport()) return QDialog::eventFilter(watched, event);
    bool handled = false;
    if (event->type() == QEvent::KeyPress) {
        // The result comes back through the captured variable, which stays false if TreeKeyDown
        // raises before returning.
        AppUi::RunGuarded([&] { handled = TreeKeyDown(static_cast<QKeyEvent*>(event)); });
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !fTreeGrid->EditorMode()) {
        AppUi::RunGuarded([this] { AcceptSelection(); });
        // Marked as handled whatever AcceptSelection did, so the grid does not react to the same
        // double click a second time.
        handled = true;
    }
    return handled;
}

}  // namespace kiv
