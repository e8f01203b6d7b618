// The modal window in which the user picks one node of the metadata tree: its own tree of the
// node model below a given root, restricted to a set of acceptable node types, with a jump to a
// home node and, when the pick is the place of a new node, a box for the new node's name. The node
// selector makes one per run and reads the choice from it afterwards. This window keeps no stored
// placement of its own; the quick-access filter, bookmarks, search and new folders are not offered.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kiv/tree/KivNode.h"
#include "kiv/tree/TreeTypes.h"
#include "rtl/gui/TreeGrid.h"
#include "rtl/intf/core_intf.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kiv {

class TSelectNodeDialog : public QDialog {
public:
    // filter: the node types that may be picked (empty: all); rootID: the node shown as the root.
    static std::unique_ptr<TSelectNodeDialog> CreateDialog(IKivoraKernel* kernel, PIntfRec intfRec,
                                                           const std::vector<int32_t>& filter, double rootID,
                                                           bool forCreating);
    ~TSelectNodeDialog() override;

    // Runs the window modally, starting on nodeID (when the server knows it), else on
    // treeSelectedNodeID, else on the root. On OK nodeID becomes the chosen node and path its full
    // name; true then. The node selected when the window closed stays in fSelectedNode.
    bool ShowDialog(double& nodeID, double treeSelectedNodeID, std::string& path);
    // The window keeps its placement in a dialog configuration of its own.
    bool HasDialogConfiguration() const { return Config != nullptr; }
    TTreeGrid* TreeGrid() const { return fTreeGrid; }
    TKivNode* RootNode() const { return root_.get(); }
    const std::vector<int32_t>& Filter() const { return fFilter; }

    // The node selected in the tree when the window closed; nil before that or when none was.
    TKivNode* fSelectedNode = nullptr;
    // The node the home jump goes to; 0 for none (the jump is hidden then).
    double HomeNodeID = 0;
    // Nil: this window keeps no stored metrics.
    ComPtr<IDialogConfiguration> Config;
    // What the user typed as the new node's name; shown only when the pick is for creating.
    QLineEdit* edtNodeName = nullptr;
    QPushButton* btOK = nullptr;
    QToolButton* action_goto_home = nullptr;

private:
    TSelectNodeDialog(IKivoraKernel* kernel, PIntfRec intfRec, const std::vector<int32_t>& filter, double rootID,
                      bool forCreating);
    bool Accepts(const TKivNode* node) const;
    // Selects the node, opening its parents; the deepest node reached when the way is broken.
    TKivNode* SelectNodeByID(double id);
    // The id when the server knows the node, else 0.
    double Validated(double id) const;
    void AcceptSelection();
    void UpdateOkButton();
    TKivNode* Current() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    ComPtr<IKivoraKernel> fKernel;
    PIntfRec fIntfRec = nullptr;
    std::vector<int32_t> fFilter;
    bool f_ForCreating = false;
    TTreeGrid* fTreeGrid = nullptr;
    std::unique_ptr<TKivNode> root_;
};

}  // namespace kiv
