/*
 * Runs the node picker and hands out what was picked. Init stores the settings, Execute builds a
 * fresh window from them and runs it, and the reading methods then take the choice from that
 * window, which stays alive for this purpose. Before the first Execute they return empty values,
 * and each new Execute replaces the earlier result.
 */
#include "kiv/tree/dialogs/NodeSelector.h"

#include <QLineEdit>
#include <new>

#include "rtl/gui/forms/TopLevelForm.h"

namespace kiv {

TNodeSelector::TNodeSelector(IKivoraKernel* kernel, PIntfRec intfRec, double treeSelectedNodeID)
    : FIntfRec(intfRec), fKernel(kernel), f_TreeSelectedNodeID(treeSelectedNodeID) {}

bool TNodeSelector::Init(const std::vector<int32_t>& Filter, double ANodeID, bool forCreating) {
    // Cleared first, so that a filter copy that runs out of memory leaves the selector
    // uninitialised and the next Execute falls back to no filter and start node 0.
    FInited = false;
    try {
        FFilter = Filter;
    } catch (const std::bad_alloc&) {
        return false;
    }
    FNodeID = ANodeID;
    f_ForCreating = forCreating;
    FInited = true;
    return FInited;
}

bool TNodeSelector::Execute() {
    if (!FInited) Init({}, 0, f_ForCreating);
    QRect bounds;
    // The geometry must be read before the old window is freed. Freeing it also ends the life of
    // the nodes picked in the previous run.
    if (SNDlg) {
        bounds = SNDlg->geometry();
        SNDlg.reset();
    }
    SNDlg = TSelectNodeDialog::CreateDialog(fKernel.Get(), FIntfRec, FFilter, m_root_node_id, f_ForCreating);
    SNDlg->HomeNodeID = m_home_node_id;
    if (SNDlg->HomeNodeID == 0)
        if (ComPtr<ITopLevelFormWithNode> form = GetTopFormInterface<ITopLevelFormWithNode>())
            SNDlg->HomeNodeID = form->GetNodeID();
    // A picker opened again comes back where the user left it, unless its window keeps its own
    // placement.
    if (bounds.isValid() && !SNDlg->HasDialogConfiguration()) SNDlg->setGeometry(bounds);
    FNodePath.clear();
    // FNodeID is passed by reference and changes only on a successful pick; after a cancel it
    // still holds the start node, while the path is empty.
    return SNDlg->ShowDialog(FNodeID, FNodePath, f_TreeSelectedNodeID);
}

void TNodeSelector::GetNodeInfo(TKivNodeInfo& NodeInfo) {
    // Reset before the check, so a caller who asks without a pick gets default values and not
    // leftovers.
    NodeInfo = {};
    const TKivNode* node = SNDlg ? SNDlg->fSelectedNode : nullptr;
    if (!node) return;
    NodeInfo.NodeID = node->ID;
    NodeInfo.NodeTypeID = node->NodeTypeID;
    NodeInfo.Text = node->Text;
    NodeInfo.ImageID = node->Image;
    NodeInfo.Style = node->Style;
    NodeInfo.NodeTime = node->NodeTime;
    NodeInfo.Description = node->Description;
    NodeInfo.Identifier = node->Identifier;
    NodeInfo.Size = node->Size;
    NodeInfo.IsSymLink = node->IsSymLink;
    NodeInfo.SymLinkID = node->SymLinkID;
    NodeInfo.isInactive = node->isInactive;
    NodeInfo.nodeState = node->nodeState;
    NodeInfo.NodePath = FNodePath;
    if (const TKivNode* parent = node->KivParent()) NodeInfo.ParentID = parent->ID;
}

std::string TNodeSelector::NodeName() { return SNDlg && SNDlg->fSelectedNode ? SNDlg->fSelectedNode->Text : ""; }

std::string TNodeSelector::UserTypedNodeName() { return SNDlg ? SNDlg->edtNodeName->text().toStdString() : ""; }

}  // namespace kiv
