/*
 * Lays out a dialog whose tree is limited by a chosen user, a set of node types and a permission
 * mask. The constructor builds the widgets that need no kernel; Init must follow before the
 * buttons are used, since it makes the grid, the root node and the type strip and fetches the node
 * picker. ShowButtonClick gathers the three filters, passes them to the root node and reloads its
 * children. The root belongs to the form and is lent to the grid, which first gets it once a
 * reload has succeeded.
 */
#include "kiv/tree/users/AvailableUserNodesForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "kiv/tree/nodes/IndependedKivNode.h"
#include "kiv/tree/nodes/NodeTypesStrip.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/settings/IniLoader.h"

namespace kiv {
namespace {

constexpr int32_t kUserNodeType = 3;

}  // namespace

TAvailableUserNodesForm::TAvailableUserNodesForm(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName("AvailableUserNodesForm");
    setWindowTitle(QStringLiteral("Просмотр доступных узлов"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    setMinimumSize(336, 714);
    ShowAlert = [](const QString& text) { AppUi::Alert(text); };

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* filter = new QWidget(splitter);
    auto* filterLayout = new QVBoxLayout(filter);
    filterLayout->setContentsMargins(0, 0, 0, 0);

    auto* user = new QGroupBox(QStringLiteral("Пользователь"), filter);
    auto* userLayout = new QHBoxLayout(user);
    editSelUser = new QLineEdit(user);
    editSelUser->setObjectName("editSelUser");
    editSelUser->setReadOnly(true);
    editSelUserButton = new QToolButton(user);
    editSelUserButton->setText(QStringLiteral("..."));
    userLayout->addWidget(editSelUser);
    userLayout->addWidget(editSelUserButton);
    filterLayout->addWidget(user);

    // Stays empty and without a layout here: the strip that fills it needs the kernel, so Init
    // adds both.
    types_ = new QGroupBox(QStringLiteral("Типы узлов"), filter);
    filterLayout->addWidget(types_);

    auto* rights = new QGroupBox(QStringLiteral("Права доступа"), filter);
    auto* rightsLayout = new QVBoxLayout(rights);
    PermissionsCheckListBox = new QListWidget(rights);
    PermissionsCheckListBox->setObjectName("PermissionsCheckListBox");
    rightsLayout->addWidget(PermissionsCheckListBox);
    filterLayout->addWidget(rights);

    TreePanel = new QWidget(splitter);
    TreePanel->setObjectName("TreePanel");
    // A layout constructed with a widget installs itself on it; Init reaches this one again
    // through TreePanel->layout().
    new QVBoxLayout(TreePanel);
    TreePanel->layout()->setContentsMargins(0, 0, 0, 0);
    // Index 1 is TreePanel, the second widget created with the splitter as parent, so extra height
    // goes to the tree and not to the filters.
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    ShowButton = new QPushButton(QStringLiteral("Просмотр"), this);
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    bottom->addStretch();
    bottom->addWidget(ShowButton);
    bottom->addWidget(CloseButton);
    layout->addLayout(bottom);

    connect(editSelUserButton, &QToolButton::clicked, this, [this] { editSelUserSubEditButton0Click(); });
    connect(ShowButton, &QPushButton::clicked, this, [this] { ShowButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    // The form's saved placement, from the window that keeps dialogs' placements.
    if (IDialogConfiguration* config = OwnerConfiguration()) {
        std::vector<uint8_t> custom;
        config->GetDialogMetrics(this, custom, 0);
    }
}

TAvailableUserNodesForm::~TAvailableUserNodesForm() {
    // The grid does not own its root: the form does.
    if (fTreeGrid) fTreeGrid->SetRootNode(nullptr);
    // This body runs before QWidget's destructor takes down the child widgets, so the grid is
    // still alive above and has let go of the root by now. If Init was not called, both pointers
    // are null and nothing happens.
    delete fRootNode;
}

// Finds the placement store by going from the parent to its top-level window and cross-casting
// that to IUnknown. The result is null when there is no parent, when the window is not an IUnknown
// or when it refuses the interface; both callers then skip the placement.
IDialogConfiguration* TAvailableUserNodesForm::OwnerConfiguration() const {
    QWidget* top = parentWidget() ? parentWidget()->window() : nullptr;
    auto* unknown = dynamic_cast<IUnknown*>(top);
    IDialogConfiguration* config = nullptr;
    if (unknown && unknown->QueryInterface(IDialogConfiguration::IID, reinterpret_cast<void**>(&config)) == S_OK)
        return config;
    return nullptr;
}

// Meant to be called once per form: the grid, the root, the strip and the layout of the types box
// are created unconditionally. If the "metabase" component is absent, fNodeSelector stays null and
// the user button runs into its assertion.
void TAvailableUserNodesForm::Init(IKivoraKernel* kernel, PIntfRec intfRec) {
    fKernel = ComPtr<IKivoraKernel>(kernel);
    fIntfRec = intfRec;
    if (ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(kernel, "metabase"))
        fNodeSelector = browser->GetNodeSelector();

    fTreeGrid = new TTreeGrid(TreePanel);
    fTreeGrid->setObjectName("fTreeGrid");
    fTreeGrid->SetOptions(fTreeGrid->Options() & ~TGridOptions(goColSizing));
    fTreeGrid->Columns().Add().Title = QStringLiteral("Метадерево");
    fTreeGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TreePanel->layout()->addWidget(fTreeGrid);
    fTreeGrid->setFocus();

    // The root is prepared but not given to the grid yet. A null RootNode() in the grid is how
    // ShowButtonClick knows that nothing has been shown so far.
    fRootNode = new TIndependedKivNode();
    fRootNode->IntfRec = intfRec;
    fRootNode->ID = 0;
    fRootNode->Text = "/";
    fRootNode->Image = 1;
    // Sizes stays 0 without an image painter, and the root then gets ImageSize 0; a nonzero answer
    // for image 1 gives 16.
    TImageSizes sizes = 0;
    if (intfRec && intfRec->ImagePainter) intfRec->ImagePainter->GetImageSizes(1, sizes);
    fRootNode->ImageSize = sizes != 0 ? 16 : 0;

    LoadPermissions();
    grNodeTypes = new TNodeTypesStrip(types_, kernel);
    NodetypesButton = new QPushButton(QStringLiteral("Выбрать"), types_);
    auto* typesLayout = new QHBoxLayout(types_);
    typesLayout->addWidget(grNodeTypes);
    typesLayout->addStretch();
    typesLayout->addWidget(NodetypesButton);
    connect(NodetypesButton, &QPushButton::clicked, grNodeTypes, &TNodeTypesStrip::Choose);
}

// Rebuilds the permission list and its check boxes together, one row per entry in the same order,
// because PermissionMask pairs them by index. The rows start unticked, so the mask is 0 right
// after loading.
void TAvailableUserNodesForm::LoadPermissions() {
    fPermissionList.clear();
    ComPtr<IIniEnvironment> ini = fKernel ? fKernel->GetIniEnvironment() : nullptr;
    ComPtr<ISectionList> sections = ini ? ini->GetTypedSections("permission") : nullptr;
    for (int32_t i = 0; sections && i < sections->Count(); ++i) {
        ComPtr<ISection> section = sections->ByIndex(i);
        if (!section) continue;
        const int32_t title = section->IndexOf("title"), bits = section->IndexOf("bits");
        int32_t bit = 0;
        // A section lacking a title or bits, or whose bits value is not an integer, gets neither
        // an entry nor a row, which keeps the two lists aligned.
        if (title < 0 || bits < 0 || !IniStrToInt(section->ParamByIndex(bits), bit)) continue;
        fPermissionList.push_back(
            {section->Name(), section->ParamByIndex(title), bit, section->IndexOf("default") >= 0, false});
    }
    PermissionsCheckListBox->clear();
    for (const TPermissionItem& item : fPermissionList) {
        auto* row = new QListWidgetItem(QString::fromStdString(item.p_title), PermissionsCheckListBox);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
}

void TAvailableUserNodesForm::editSelUserSubEditButton0Click() {
    KIV_ASSERT(fNodeSelector);
    fNodeSelector->Init({kUserNodeType}, fSelectedUser, false);
    // Cancelling returns before any field changes, so the earlier user stays selected.
    if (!fNodeSelector->Execute()) return;
    TKivNodeInfo info;
    fNodeSelector->GetNodeInfo(info);
    fSelectedUser = fNodeSelector->NodeID();
    editSelUser->setText(QString::fromStdString(info.Text));
    fSelectedUserImg = info.ImageID;
    update();
}

// Each p_bit is a bit number, not a mask: ticked entries with bits 0 and 3 give 1 | 8 = 9. The
// unsigned remainder keeps the shift within 0 to 31, where it is defined for 32 bits; 35 becomes 3
// and -1 becomes 31.
uint32_t TAvailableUserNodesForm::PermissionMask() const {
    uint32_t mask = 0;
    for (int i = 0; i < PermissionsCheckListBox->count() && i < int(fPermissionList.size()); ++i)
        if (PermissionsCheckListBox->item(i)->checkState() == Qt::Checked)
            mask |= 1u << (static_cast<uint32_t>(fPermissionList[size_t(i)].p_bit) % 32);
    return mask;
}

// Checks user, node types and permissions in that order and stops at the first one missing, before
// the tree is touched, so an earlier result stays on screen.
void TAvailableUserNodesForm::ShowButtonClick() {
    if (fSelectedUser == 0) return ShowAlert(QStringLiteral("Не задан фильтр по пользователю!"));
    if (!grNodeTypes || grNodeTypes->Selected().empty())
        return ShowAlert(QStringLiteral("Не задан фильтр по типам узлов!"));
    const uint32_t mask = PermissionMask();
    if (mask == 0) return ShowAlert(QStringLiteral("Не заданы права доступа!"));

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A local guard object puts the cursor back on leaving the method, also when the reload
    // throws.
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The root is attached after the first reload that succeeds. If that reload throws, the next
    // press still counts as a first one.
    const bool again = fTreeGrid->RootNode() != nullptr;
    if (again) {
        // A second press: the previous result goes first.
        fRootNode->SetExpanded(false);
        // Goes from the last index down, so removing a child does not shift those still to be
        // visited.
        for (int i = fRootNode->Count() - 1; i >= 0; --i) delete fRootNode->Child(i);
    }
    std::vector<int32_t> filter;
    for (const auto& type : grNodeTypes->Selected()) filter.push_back(type.Id);
    fRootNode->SetChildrenFilter(filter);
    // The cast keeps the bit pattern: a mask with bit 31 set arrives as a negative number with the
    // same bits.
    fRootNode->SetUser(fSelectedUser, static_cast<int32_t>(mask));
    fRootNode->ReloadChildren(false);
    if (!again) fTreeGrid->SetRootNode(fRootNode);
    fRootNode->SetExpanded(true);
    fTreeGrid->viewport()->update();
}

// The counterpart of the restore in the constructor. The close button calls QDialog::close, which
// leads to closeEvent and so to here.
void TAvailableUserNodesForm::FormClose() {
    if (IDialogConfiguration* config = OwnerConfiguration()) config->SetDialogMetrics(this, {}, 0);
}

void TAvailableUserNodesForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

}  // namespace kiv
