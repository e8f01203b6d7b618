/*
 * Shows one user's roles and constants on two tabs of a modal dialog. ShowUserRolesAndConsts
 * creates the form, calls Init for the kernel's services and runs it. Init and the button for
 * changing the user both end in LoadUser, which refills the roles at once. The constants editor is
 * costlier and is built by PagesActiveTabChange when its tab is current, with
 * constants_initialized recording whether it matches the loaded user.
 */
#include "kiv/tree/users/UserRolesAndConsts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <exception>

#include "kiv/kernel/SessionRequests.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/users/Users.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr uint32_t kUserInfoRequest = 103;
constexpr uint32_t kNodeInfoRequest = 1;
constexpr TBinTag kRolesTag = 34;
constexpr TBinTag kLockedTag = 52;
constexpr int kLockedOverlay = 29;
constexpr int kUnknownRoleImage = 15;
constexpr int kRowHeight = 16;

}  // namespace

// The base class paints first, so the lock overlay lands on top of the node's own image. Without
// an image list the overlay is skipped.
void TGroupNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    TGridNodeEx::DrawImage(Canvas, Rect, State);
    if (Locked && Images) Images->Draw(Canvas, Rect.left(), Rect.top(), kLockedOverlay);
}

// Turns a path round so that the nearest parent comes first. For "a/b/c", name "n" and divider " >
// ", the loop builds "a" and then "b > a", the remainder makes it "c > b > a", and the name gives
// "n > c > b > a".
std::string GetCoolPath(const std::string& NodePath, const std::string& NodeName, const std::string& divider) {
    std::string result;
    std::string rest = NodePath;
    for (size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
        const std::string part = rest.substr(0, slash);
        if (!result.empty()) result = divider + result;
        result = part + result;
        rest = rest.substr(slash + 1);
    }
    if (!result.empty()) result = divider + result;
    if (!rest.empty()) result = rest + result;
    if (!NodeName.empty()) result = NodeName + divider + result;
    return result;
}

// The owner argument is not passed on: the dialog is created without a parent.
TUserRolesAndConstsForm::TUserRolesAndConstsForm(QWidget*) : QDialog(nullptr) {
    setObjectName("UserRolesAndConstsForm");
    setWindowTitle(QStringLiteral("Роли и константы текущего пользователя"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    resize(508, 437);
    setMinimumSize(300, 300);
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName("Pages");
    ConstsTab = new QWidget(Pages);
    ConstsTab->setObjectName("ConstsTab");
    ConstsTab->setLayout(new QVBoxLayout);
    ConstsTab->layout()->setContentsMargins(0, 0, 0, 0);
    RolesTab = new QWidget(Pages);
    RolesTab->setObjectName("RolesTab");
    Pages->addTab(ConstsTab, QStringLiteral("Константы"));
    Pages->addTab(RolesTab, QStringLiteral("Роли"));
    auto* roles = new QVBoxLayout(RolesTab);
    roles->setContentsMargins(0, 0, 0, 0);
    trgGroups = new TTreeGrid(RolesTab);
    trgGroups->setObjectName("trgGroups");
    trgGroups->SetEnableDrag(false);
    trgGroups->SetOneClickAction(false);
    trgGroups->SetOptions(static_cast<TGridOptions>(trgGroups->Options() | goRowSelect | goColSizing));
    trgGroups->Model().SetDefaultRowHeight(kRowHeight);
    // The rows keep their height whatever the font the grid is shown with.
    trgGroups->OnAgjustingRowHeight = [](TTreeGrid* grid) { grid->Model().SetDefaultRowHeight(kRowHeight); };
    roles->addWidget(trgGroups);
    layout->addWidget(Pages, 1);
    auto* bottom = new QHBoxLayout;
    btnSelectUser = new QPushButton(QStringLiteral("Сменить пользователя"), this);
    btnSelectUser->setObjectName("btnSelectUser");
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName("btnClose");
    bottom->addWidget(btnSelectUser);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Errors are caught inside the slot because Qt does not support exceptions passing through its
    // signal and event handling.
    connect(btnSelectUser, &QPushButton::clicked, this, [this] {
        try {
            btnSelectUserClick();
        } catch (...) {
            AppUi::HandleApplicationException(std::current_exception());
        }
    });
    // Connected after both tabs were added, so the change of current page caused by adding them
    // does not arrive here. LoadUser and showEvent make the call for the initial page.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int) { PagesActiveTabChange(); });
}

TUserRolesAndConstsForm::~TUserRolesAndConstsForm() {
    // The rows go with the grid; the root is the form's.
    if (TGridNode* root = trgGroups->RootNode()) {
        // The grid is detached first so that it does not keep a pointer to a deleted root. It
        // still exists here, since child widgets are destroyed after this body.
        trgGroups->SetRootNode(nullptr);
        delete root;
    }
}

// Kernel must not be null. The session, the tree manipulator and the images are set before
// LoadUser because filling the roles uses all three. The session is required; without a tree
// manipulator the roles appear as not found, and without images no lock overlay is drawn.
void TUserRolesAndConstsForm::Init(IKivoraKernel* Kernel) {
    f_kernel = ComPtr<IKivoraKernel>(Kernel);
    constants_initialized = false;
    session = Kernel->GetKivoraSession();
    if (!session) throw Exception("Нет сеанса для просмотра ролей и констант пользователя");
    session->GetLoginInfo(&current_user, nullptr, 0, nullptr);
    treeManipulator = GetKernelComponent<ITreeManipulator>(Kernel, "metabase");
    QObject* list = nullptr;
    Kernel->GetImageList(list, size16x16);
    // The list comes back as a plain QObject; any other kind of object gives null here.
    images = dynamic_cast<platform::TImageList*>(list);
    LoadUser(current_user);
}

void TUserRolesAndConstsForm::LoadUser(double UserID) {
    // Loaded aside first: a user the server refuses leaves the shown one.
    auto loaded = std::make_unique<TUser>();
    loaded->Init(UserID, f_kernel.Get(), false);
    loaded->Load(-1);
    // The last request that can refuse the user before the members change: a throw here or in Load
    // leaves user, title and rows as they were.
    const std::vector<double> roles = GetUserGroups(UserID);
    user = std::move(loaded);
    current_user = UserID;
    setWindowTitle(QStringLiteral("Роли и константы пользователя ") + QString::fromStdString(user->Data().login));
    FillGroups(roles);
    constants_initialized = false;
    if (const_editor) {
        // The editor on screen belongs to the previous user. Its widget is deleted once control
        // returns to the event loop, while the reference is dropped now.
        if (QWidget* control = const_editor->GetControl()) control->deleteLater();
        const_editor = nullptr;
    }
    // Builds the new editor at once if the constants tab is showing; otherwise that waits until
    // the tab is chosen.
    PagesActiveTabChange();
}

// Takes the first roles tag of the reply as a packed array of doubles in the machine's own byte
// order. A reply without that tag gives an empty list, meaning no roles.
std::vector<double> TUserRolesAndConstsForm::GetUserGroups(double userId) {
    TMemoryTaggedWriter body;
    body.PutInt(1, 2);
    // The server's refusal (the viewer is the administrators') is shown, not taken as no roles.
    const std::vector<uint8_t> reply = ExecuteSyncRequest(session.Get(), kUserInfoRequest, userId, body.ToByteArray());
    std::vector<double> ids;
    TMemoryTaggedReader reader(reply);
    while (TBinTag tag = reader.NextTag()) {
        if (tag != kRolesTag) continue;
        const std::vector<uint8_t> data = reader.GetBytes();
        // Whole values are kept and a remainder is ignored: 20 bytes give 2 ids. The copy length
        // below is computed from the ids, so it cannot exceed either buffer, and memcpy also
        // spares the bytes from having to be aligned for double.
        ids.resize(data.size() / sizeof(double));
        if (!ids.empty()) std::memcpy(ids.data(), data.data(), ids.size() * sizeof(double));
        break;
    }
    return ids;
}

void TUserRolesAndConstsForm::UpdateGroups() { FillGroups(GetUserGroups(current_user)); }

// Needs a loaded user, whose login becomes the root's text. The grid is switched to the new root
// before the old one is deleted, so it does not point at freed memory in between.
void TUserRolesAndConstsForm::FillGroups(const std::vector<double>& roles) {
    trgGroups->BeginUpdate();
    TGridNode* old = trgGroups->RootNode();
    auto* root = new TGridNodeEx;
    root->Text = QString::fromStdString(user->Data().login);
    root->Images = images;
    TKivNodeInfo record;
    if (treeManipulator && treeManipulator->GetNodeInfo(current_user, record, SetOf({tmPathNeeded})))
        root->SetImageIndex(record.ImageID);
    trgGroups->SetRootNode(root);
    delete old;
    // The column outlives a change of root, so it is added on the first fill and reused later.
    if (trgGroups->Columns().Count() == 0) trgGroups->Columns().Add();
    for (double id : roles) AddGroupNode(root, id);
    root->SetExpanded(true);
    trgGroups->Model().SetColWidths(0, trgGroups->viewport()->width());
    trgGroups->EndUpdate();
    root->SetExpanded(true);
}

// Has three outcomes: a node of type 4 or 57 gets a row with its path, a node of another type gets
// no row and returns null, and an id that cannot be read gets a placeholder row showing the id.
TGroupNode* TUserRolesAndConstsForm::AddGroupNode(TGridNode* Parent, double ID) {
    TKivNodeInfo record;
    bool read = false;
    try {
        read = treeManipulator && treeManipulator->GetNodeInfo(ID, record, SetOf({tmPathNeeded}));
    } catch (const std::exception&) {
        // One role that cannot be looked up must not stop the rest of the list, so the error turns
        // into the placeholder.
        read = false;
    }
    // Clears whatever a failed call may have left half filled.
    if (!read) record = TKivNodeInfo{};
    if (read && record.NodeTypeID != 4 && record.NodeTypeID != 57) return nullptr;
    auto* node = new TGroupNode;
    node->Images = images;
    if (!read) {
        char text[64];
        // Prints the id without decimals or an exponent, so 1234567.0 reads "1234567".
        std::snprintf(text, sizeof text, "%.0f", ID);
        node->Text = QStringLiteral("узел не найден [id:") + text + "]";
        node->SetImageIndex(kUnknownRoleImage);
    } else {
        node->Text = QString::fromStdString(GetCoolPath(record.NodePath, record.Text, " > "));
        node->SetImageIndex(record.ImageID);
    }
    // An unreadable role keeps the lock mark; the server is asked about the lock when the node was
    // read.
    node->Locked = true;
    if (read) node->Locked = GroupIsLocked(ID);
    Parent->AddChild(node);
    return node;
}

// Sends one synchronous request per call, so a fill costs one for each readable role. A reply
// without the lock tag means not locked.
bool TUserRolesAndConstsForm::GroupIsLocked(double id) {
    const std::vector<uint8_t> reply = ExecuteSyncRequest(session.Get(), kNodeInfoRequest, id);
    TMemoryTaggedReader reader(reply);
    while (TBinTag tag = reader.NextTag())
        if (tag == kLockedTag) return reader.GetBool();
    return false;
}

void TUserRolesAndConstsForm::btnSelectUserClick() {
    ComPtr<ITreeBrowser> browser = GetKernelComponent<ITreeBrowser>(f_kernel.Get(), "metabase");
    ComPtr<INodeSelector> selector = browser ? browser->GetNodeSelector() : nullptr;
    if (selector) {
        // Offers the shown user as the starting selection, or the last one picked when the current
        // id is 0.
        selector->Init({3, 4, 57}, current_user == 0 ? last_selected_user : current_user, false);
        if (selector->Execute()) {
            TKivNodeInfo record;
            selector->GetNodeInfo(record);
            current_user = record.NodeID;
            last_selected_user = record.NodeID;
        }
    }
    // Also reached after a cancel or without a selector, in which case the same user is loaded
    // afresh.
    LoadUser(current_user);
}

// Returns at once unless the constants tab is current, its editor is still to be built and a user
// is loaded, so callers may call it freely.
void TUserRolesAndConstsForm::PagesActiveTabChange() {
    if (Pages->currentWidget() != ConstsTab || constants_initialized || !user) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ComPtr<IConstEditorFactory> factory = GetKernelComponent<IConstEditorFactory>(f_kernel.Get(), "consts_editor");
        if (!factory) throw Exception("Компонент consts_editor не найден");
        ComPtr<IConstEditor> editor;
        factory->CreateEditor(editor.Put());
        if (!editor) throw Exception("Компонент consts_editor не создал редактор");
        editor->SetConstants(user->Data().constants, false);
        editor->SetReadOnly(true);
        if (QWidget* control = editor->GetControl()) {
            control->setParent(ConstsTab);
            ConstsTab->layout()->addWidget(control);
            control->show();
        }
        // The member and the flag are set after every step has succeeded, so a failure leaves the
        // constants marked as not built.
        const_editor = editor;
        constants_initialized = true;
    } catch (const std::exception& e) {
        const_editor = nullptr;
        // A failed editor costs its tab alone: it is hidden and the error is handed to
        // PutException instead of being rethrown, so the roles stay usable.
        Pages->setTabVisible(Pages->indexOf(ConstsTab), false);
        PutException(e);
    }
    QApplication::restoreOverrideCursor();
}

// Covers the page that is current when the form first appears. If Init has already built the
// editor, the flag makes this call do nothing.
void TUserRolesAndConstsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    PagesActiveTabChange();
}

// Blocks in exec until the dialog closes. The catch also covers Init, for instance when there is
// no session, so the failure is displayed and not passed to the caller.
void TUserRolesAndConstsForm::ShowUserRolesAndConsts(IKivoraKernel* kernel) {
    try {
        TUserRolesAndConstsForm form;
        form.Init(kernel);
        form.exec();
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
}

}  // namespace kiv
