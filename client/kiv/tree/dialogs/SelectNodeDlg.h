// The modal window in which the user picks one node of the metadata tree: its own tree of the
// node model below a given root, restricted to a set of acceptable node types, with the quick-access
// panel as a filter, the tree bookmarks, a jump to a typed node id, a jump to a home node and, when
// the pick is the place of a new node, new folders, new nodes and a box for the new node's name.
// The node selector makes one per run and reads the choice from it afterwards. GUI thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "kiv/tree/find/find_in_tree.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/intf/kernel/core_intf.h"

class QAction;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;

namespace kiv {

class TQuickAccessTree;

class TSelectNodeDialog : public QDialog, public IMetatreeHost {
public:
    // filter: the node types that may be picked (empty: all); rootID: the node shown as the root.
    static std::unique_ptr<TSelectNodeDialog> CreateDialog(IKivoraKernel* kernel, PIntfRec intfRec,
                                                           const std::vector<int32_t>& filter, double rootID,
                                                           bool forCreating);
    ~TSelectNodeDialog() override;

    // Runs the window modally, starting on nodeID when the server knows it, else on the node last
    // picked in any picker of the process, else on defaultID, else on the root. On OK nodeID
    // becomes the chosen node and path its full name; true then.
    bool ShowDialog(double& nodeID, std::string& path, double defaultID);
    bool HasDialogConfiguration() const { return Config != nullptr; }

    // The search and properties windows opened from here work on this window's tree.
    double GetSelectedNodeID() override;
    double ShowNode(double NodeID) override;
    double GetRootNodeID() override;
    void ShowSelectedNodeProperties() override;

    TTreeGrid* TreeGrid() const { return fTreeGrid; }
    TKivNode* RootNode() const { return root_.get(); }
    const std::vector<int32_t>& Filter() const { return fFilter; }
    // Nil until the quick-access panel is first shown.
    TQuickAccessTree* QuickAccess() const { return _qaTree; }

    // The node picked last in any picker of the process; 0 at start. Kept with the dialog
    // configuration's data too.
    static double LastSelectedNodeID;

    // The node selected in the tree when the window closed with OK; nil otherwise.
    TKivNode* fSelectedNode = nullptr;
    // The node the home jump goes to; 0 for none (the jump is hidden then).
    double HomeNodeID = 0;
    // The dialog configuration of the top-most form that offers one; nil without one.
    ComPtr<IDialogConfiguration> Config;
    // What the user typed as the new node's name; shown only when the pick is for creating.
    QLineEdit* edtNodeName = nullptr;
    QPushButton* btOK = nullptr;
    QAction* action_new_folder = nullptr;
    QAction* action_fast_access = nullptr;
    QAction* action_goto_home = nullptr;
    // The new node items, one per accepted type other than a folder.
    QMenu* tsNewNode = nullptr;
    // Asks for a text (the id of Ctrl+G); false when the user cancels. A box by default.
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
    // Shows the node's identification (Ctrl+I). A message box by default.
    std::function<void(const QStringList& rows)> ShowIdentification;

private:
    TSelectNodeDialog(IKivoraKernel* kernel, PIntfRec intfRec, const std::vector<int32_t>& filter, double rootID,
                      bool forCreating);
    void CreateActions();
    void CreateNewNodeItems();
    bool Accepts(const TKivNode* node) const;
    bool IsNodeShown(TGridNode* node) const;
    TKivNode* Current() const;
    // The id when the server has data of the node, else 0.
    double Validated(double id) const;
    // Walks path (ids from the tree's top to the node's parent) below the root, opening each
    // step, and selects the node's row under the last one; nil when a step is missing.
    TKivNode* SelectNodeByID(const std::vector<double>& path, double id);
    TKivNode* SelectNodeByID(double id);
    // The node, or the deepest node of its branch that exists; never nil.
    TKivNode* LocateNode(double id);
    void ExpandWithParents(TKivNode* node);
    void ScrollSelectedIntoView();
    void SelectAndShow(TKivNode* node);
    void AcceptSelection();
    void UpdateOkButton();
    bool TreeKeyDown(QKeyEvent* e);
    void GoToTypedNode();
    // Ctrl+F: the search panel in a modal window of its own, over this window's tree.
    void ShowSearchWindow();
    void action_fast_accessExecute(bool on);
    void QuickAccessSelected();
    void action_goto_homeExecute();
    void action_new_folderExecute();
    void NewNodeItemClick(int32_t nodeType);
    ComPtr<ITreeManipulator> Metabase() const;
    void ReadPayload(const std::vector<uint8_t>& data);
    std::vector<uint8_t> Payload() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    ComPtr<IKivoraKernel> fKernel;
    PIntfRec fIntfRec = nullptr;
    std::vector<int32_t> fFilter;
    bool f_ForCreating = false;
    TTreeGrid* fTreeGrid = nullptr;
    std::unique_ptr<TKivNode> root_;
    QToolBar* tlbTool = nullptr;
    QToolBar* tlbBottom = nullptr;
    QWidget* pnlTree = nullptr;
    QHBoxLayout* middle_ = nullptr;
    TQuickAccessTree* _qaTree = nullptr;
    QSplitter* _qaSplitter = nullptr;
    int32_t _qaWidth = 200;
    std::vector<double> _qaVisParents;
    std::vector<double> _qaVisNodes;
};

}  // namespace kiv
