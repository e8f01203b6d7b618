/*
 * Builds a modal picker around a tree grid whose root node the dialog creates and owns. ShowDialog
 * checks the start ids with the server, walks the tree to the first usable one, runs the dialog
 * and reads the selection back into the caller's variables. Selection changes in the grid call
 * UpdateOkButton, while Enter and double clicks reach AcceptSelection through the event filter.
 * The list of node types is handed to the root node and also decides what may be accepted.
 */
#include "kiv/tree/SelectNodeDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "kiv/tree/RqExecutor.h"

namespace kiv {

std::unique_ptr<TSelectNodeDialog> TSelectNodeDialog::CreateDialog(IKivoraKernel* kernel, PIntfRec intfRec,
                                                                   const std::vector<int32_t>& filter, double rootID,
                                                                   bool forCreating) {
    return std::unique_ptr<TSelectNodeDialog>(new TSelectNodeDialog(kernel, intfRec, filter, rootID, forCreating));
}

TSelectNodeDialog::TSelectNodeDialog(IKivoraKernel* kernel, PIntfRec intfRec, const std::vector<int32_t>& filter,
                                     double rootID, bool forCreating)
    : fKernel(kernel), fIntfRec(intfRec), fFilter(filter), f_ForCreating(forCreating) {
    setObjectName("SelectNodeDialog");
    setWindowTitle(QStringLiteral("Выберите элемент дерева"));
    setMinimumSize(260, 341);
    resize(392, 393);
    auto* layout = new QVBoxLayout(this);

    fTreeGrid = new TTreeGrid(this);
    fTreeGrid->setObjectName("fTreeGrid");
    fTreeGrid->Columns().Add().Title = QStringLiteral("Метадерево");
    fTreeGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fTreeGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fTreeGrid->OnSelectedNode = [this](TTreeGrid*) { UpdateOkButton(); };
    fTreeGrid->installEventFilter(this);
    // Both objects are watched because Qt delivers key presses to the scroll area itself but mouse
    // events to its viewport.
    fTreeGrid->viewport()->installEventFilter(this);
    layout->addWidget(fTreeGrid, 1);

    auto* edit = new QWidget(this);
    edit->setObjectName("pnlEdit");
    auto* editLayout = new QHBoxLayout(edit);
    editLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Имя узла:"), edit);
    label->setObjectName("lblNodeName");
    edtNodeName = new QLineEdit(edit);
    edtNodeName->setObjectName("edtNodeName");
    editLayout->addWidget(label);
    editLayout->addWidget(edtNodeName, 1);
    edit->setVisible(f_ForCreating);
    layout->addWidget(edit);

    auto* buttons = new QHBoxLayout;
    action_goto_home = new QToolButton(this);
    action_goto_home->setObjectName("action_goto_home");
    action_goto_home->setToolTip(QStringLiteral("Перейти к ближайшему узлу"));
    // HomeNodeID is read at the click, so it may be set after the dialog has been created.
    connect(action_goto_home, &QToolButton::clicked, this, [this] { SelectNodeByID(HomeNodeID); });
    buttons->addWidget(action_goto_home);
    buttons->addStretch(1);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName("btCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btOK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The root is made from the arguments alone, without asking the server for its name or type;
    // its NodeTypeID is not set here.
    root_ = std::make_unique<TKivNode>();
    root_->IntfRec = fIntfRec;
    root_->ID = rootID;
    root_->Text = "/";
    root_->Image = 1;
    root_->SetChildrenFilter(fFilter);
    fTreeGrid->SetRootNode(root_.get());
    root_->Refresh(true);
    root_->SetExpanded(true);
    fTreeGrid->setFocus();
}

// root_ is destroyed with the members, before the QDialog base deletes the child grid, so the grid
// has to let go of the root first or it would hold a dangling pointer.
TSelectNodeDialog::~TSelectNodeDialog() { fTreeGrid->SetRootNode(nullptr); }

// No node is never acceptable, even with an empty filter.
bool TSelectNodeDialog::Accepts(const TKivNode* node) const {
    return node && (fFilter.empty() || std::find(fFilter.begin(), fFilter.end(), node->NodeTypeID) != fFilter.end());
}

TKivNode* TSelectNodeDialog::Current() const { return dynamic_cast<TKivNode*>(fTreeGrid->SelectedNode()); }

// Costs one request to the server unless the id is 0. Empty data means that the node is unknown.
double TSelectNodeDialog::Validated(double id) const {
    if (id == 0) return 0;
    std::vector<uint8_t> data;
    fIntfRec->TreeManipulator->_GetNodeInfo(id, data, 0);
    return data.empty() ? 0 : id;
}

TKivNode* TSelectNodeDialog::SelectNodeByID(double id) {
    TKivNode* node = root_.get();
    // Id 0 and the root's own id select the root without a request.
    if (id != 0 && id != node->ID) {
        TKivNodeInfo info;
        ITreeManipulator* raw = nullptr;
        fKernel->GetModule("metabase", ITreeManipulator::IID, reinterpret_cast<void**>(&raw));
        // Attach takes over the reference GetModule put into raw; an ordinary copy would count it
        // twice and leak the module.
        ComPtr<ITreeManipulator> manipulator = ComPtr<ITreeManipulator>::Attach(raw);
        if (manipulator && manipulator->GetNodeInfo(id, info, SetOf({tmIDPathNeeded}))) {
            // The path runs from the tree's root to the node's parent; the part above this
            // window's root is not shown.
            std::vector<double> path = info.NodeIDPath;
            path.push_back(id);
            // With the path 1, 20, 300, the id 4000 appended and a root of 20, the walk visits 300
            // and then 4000. If the root is not on the path the loop does not run and the root is
            // selected.
            auto at = std::find(path.begin(), path.end(), node->ID);
            for (auto step = at == path.end() ? path.end() : at + 1; step != path.end(); ++step) {
                // The children must be loaded before they are counted and compared, since the tree
                // is filled level by level.
                node->MustBeLoaded();
                node->SetExpanded(true);
                TKivNode* child = nullptr;
                for (int i = 0; i < node->Count() && !child; ++i)
                    if (node->Child(i)->ID == *step) child = node->Child(i);
                // A child can be missing, for instance when the filter hides it; the walk then
                // stops at the last node found.
                if (!child) break;
                node = child;
            }
        }
    }
    fTreeGrid->SetSelectedNode(node);
    UpdateOkButton();
    return node;
}

// path is cleared even when the user cancels, while nodeID changes only on OK.
bool TSelectNodeDialog::ShowDialog(double& nodeID, double treeSelectedNodeID, std::string& path) {
    path.clear();
    const double start = Validated(nodeID);
    if (start != 0)
        SelectNodeByID(start);
    else
        SelectNodeByID(Validated(treeSelectedNodeID));
    action_goto_home->setVisible(HomeNodeID != 0);
    UpdateOkButton();
    // With an empty filter the OK button is enabled even when nothing is selected, so acceptance
    // alone does not prove that there is a node to read.
    const bool ok = exec() == QDialog::Accepted && Current();
    // The node belongs to root_, so the pointer is of no use once the dialog is gone.
    fSelectedNode = Current();
    if (ok) {
        nodeID = fSelectedNode->ID;
        path = fSelectedNode->FullName();
    }
    return ok;
}

// Folders open or close here instead of being picked, even when the filter accepts them; such a
// folder is chosen with the OK button. The root is exempt and is accepted like other nodes.
void TSelectNodeDialog::AcceptSelection() {
    TKivNode* node = Current();
    if (!node) return;
    if (node->NodeTypeID == kFolderNodeType && node != root_.get()) {
        node->SetExpanded(!node->Expanded());
        return;
    }
    if (Accepts(node)) accept();
}

void TSelectNodeDialog::UpdateOkButton() { btOK->setEnabled(fFilter.empty() || Accepts(Current())); }

bool TSelectNodeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != fTreeGrid && watched != fTreeGrid->viewport()) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // While a cell is being edited Enter belongs to the editor and must pass through.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !fTreeGrid->EditorMode()) {
            AcceptSelection();
            // True consumes the key; otherwise it would travel on and could also press the default
            // button.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            AcceptSelection();
            return true;
        }
    }
    return false;
}

}  // namespace kiv
