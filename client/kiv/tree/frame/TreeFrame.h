// The panel in which the user browses the server's metadata tree: the tree grid of TKivNode rows,
// the quick-access and last-run places, the dockable search, properties, relations and
// diagnostics panels, the frame's actions, context menu and keys, and the dispatcher that turns
// every command number into its operation. The operations that change the tree, the quick-access
// tree and the panels' own frames are filled in through the seams below by their own units.
// Everything runs on the GUI thread; commands are dispatched synchronously.
#pragma once

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "kiv/tree/find/find_in_tree.h"
#include "platform/ui/KeyCodes.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/gui/trees/TreeGridSmart.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"

class QMainWindow;

namespace kiv {

class TNodeChildeInfo;
class TNodeProps;
class TFindInTreeFrame;
class TDiagnosticFrame;
class TQuickAccessPanel;

class EMetatreeError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EMetatreeError"; }
};

// Items of the tree's context menu, bit 0 first.
enum TTreePopupMenuItem : uint8_t {
    piNodeCommands,
    piRename,
    piInsert,
    piNewFolder,
    piDelete,
    piCut,
    piCopy,
    piPaste,
    piPasteWithChildren,
    piExport,
    piImport,
    piMoveUp,
    piMoveDown,
    piFavourite,
    piProperties,
    piGotoSymlink,
};
using TTreePopupMenuItems = uint16_t;  // SetOf<TTreePopupMenuItem>
inline constexpr TTreePopupMenuItems kAllPopupMenuItems = 0xFFFF;

enum TTreeFrameOption : uint8_t { tfAllowEditNodeProps, tfAllowNodePropsNotModal, tfNotAllowExchange };
using TTreeFrameOptions = uint8_t;  // SetOf<TTreeFrameOption>

// A menu item that mirrors another: its caption, icon, enabled state and checkability are copied
// when it is made, and triggering it triggers the mirrored one.
class TXMenuItem : public QAction {
public:
    TXMenuItem(QObject* AOwner, QAction* ADelegate);
    QAction* _delegate;
};

// Command numbers of the frame.
namespace tree_cmd {
inline constexpr int Cut = 101, Copy = 102, Paste = 103, Delete = 107, PasteWithChild = 108, Property = 111,
                     NewNode = 401, NewFolder = 402, RunNode = 403, ExportNode = 412, ImportNode = 413,
                     MoveNodeUp = 421, MoveNodeDown = 422, Refresh = 424, Rename = 431, GoToNodeObj = 446,
                     Correlation = 447, GoToNode = 448, Find = 449, CopyToFind = 450, CopyVersion = 451,
                     ExportQuickAccess = 452, ReloadTree = 601, FirstNodeCommand = 701, LastNodeCommand = 800;
}

// Ids of the kinds of node the frame treats apart.
inline constexpr int32_t kTrashedNodeType = nodetype::kDeleted;  // the commands a node in the trash offers
inline constexpr int32_t kUserNodeType = nodetype::kUser;
// Access-mask bits the frame reads.
inline constexpr uint32_t kAccessImport = 1u << 24;
inline constexpr uint32_t kAccessProperties = 1u << 30;
inline constexpr uint32_t kAccessExport = 1u << 31;

class TMetaTreeFrame : public QWidget, public IMetatreeHost {
public:
    explicit TMetaTreeFrame(QWidget* AOwner = nullptr);
    ~TMetaTreeFrame() override;

    void Init(IKivoraKernel* kernel, PIntfRec intfRec, double rootID, const std::vector<int32_t>& childrenFilter);
    void ChangeRootNode(double nodeID);
    void LoadConfig();
    void StoreConfig();
    bool ShowNode(double nodeID, bool dontUpdateProps);
    void RefreshSelectedNode();
    void RefreshChild(double nodeID);
    // What a double click, Enter or a one-click opening does to a node.
    virtual void ExecuteNode(TKivNode* node);
    void ShowNodeProperties();
    // Hides the properties panel (also its host's close request) and gives the focus back to the
    // tree, else to the last-run list.
    void PropsPanelClose();
    void ShowGlobalMetadataHistory();
    // Shows the node-diagnostics panel for the current node.
    void DiagnosticNodes();
    void ViewRecordHistoryFromFile(const std::string& fileName);

    // --- IMetatreeHost
    double GetSelectedNodeID() override;
    double ShowNode(double NodeID) override;
    double GetRootNodeID() override;
    void ShowSelectedNodeProperties() override { ShowNodeProperties(); }

    // --- Used by the tree operations, the quick-access tree and the last-run list
    TKivNode* GetRootNode() const { return TreeNodes; }
    TKivNode* GetCurrentNode() const;
    TKivNode* FindNodeByID(double id);
    void UpdateActions();
    // Why the command cannot act on the node for want of a right of the node's access mask, in
    // Russian; empty when it can, or when no right is what stops it. The hint of the disabled
    // item and the answer to the command's key.
    QString RefusalReason(TKivNode* node, int command) const;
    // Runs the index-th action of the node's type when the node's access mask holds the action's
    // permissions; otherwise tells the user that the rights are lacking.
    void RunPermittedAction(TKivNode* node, int index);
    // Runs the index-th action of the node's type; tells the user when no module of this
    // installation runs it.
    void RunNodeCommand(TKivNode* node, int index);
    // Tells the user that no module of this installation opens the node.
    void SayNotOpened(const TKivNode* node);
    void InvokeNodeAction(const std::string& module, int32_t commandID, const TNodeDescriptor& descriptor);
    void RememberExecutedNode(double id);
    bool HasRunAbility(int32_t nodeTypeID);
    // The context menu as the current layout gives it, rebuilt on each call.
    QMenu* BuildContextMenu();
    // The same for a node, with only those of the layout's items that are in only.
    QMenu* BuildContextMenu(TKivNode* n, TTreePopupMenuItems only);
    QMenu* GetMainPopupMenu();
    // Files dropped on the tree, as local-file URLs.
    void LoadDroppedFiles(const QList<QUrl>& files);

    // The dispatcher of the command numbers; false for a number it leaves to the standard
    // handling, and for every number while the tree grid edits.
    bool WMCommand(int command);
    // The frame's keys; true when the key was consumed.
    bool TreeKeyDown(platform::TVirtualKey key, platform::TShiftState shift);

    TSmartTreeGrid* TreeGrid() const { return fTreeGrid; }
    // The node under the last mouse press in the tree, nil after a reload.
    TKivNode* PressedNode() const { return fPressedNode; }
    void ClearPressedNode() { fPressedNode = nullptr; }
    // The image of a copy's placeholder row (-1: none).
    int32_t CopiedImage() const { return CopiedNodeImage; }
    // The metabase module's node service; nil before Init.
    ITreeManipulator* TreeManipulator() const { return _treeManipulatorI.Get(); }
    QAction* Action(const char* name) const;
    const std::vector<QAction*>& TreeActions() const { return TreeActions_; }
    const std::array<double, 5>& LastExecutedNodes() const { return fLastExecutedNodes; }
    QDockWidget* Panel(const char* name) const;
    // The quick-access panel's favourites, history and grids; nil before Init.
    TQuickAccessPanel* QuickAccess() const { return quickAccess_; }

    // --- Public fields
    PIntfRec IntfRec = nullptr;
    ComPtr<IKivoraKernel> Kernel;
    // Set by the host after Init; may stay nil.
    ComPtr<IConfiguration> Configuration;
    // The kernel's image list of the first size, read by Init.
    QObject* ImageList = nullptr;
    QAction* action_ReloadTree = nullptr;
    TTreeFrameOptions fOptions = 0;
    TTreePopupMenuItems FPopupMenuItems = 0;
    // The host's handler after every change of the tree selection.
    std::function<void(QObject* Sender)> fOnSelectedCell;
    // The host's own popup menu, mirrored at the top of the context menu; may be nil.
    QMenu* HostPopupMenu = nullptr;

    // --- Seams filled by the units that own these operations
    // The tree operations (cut, copy, paste, delete, new node and folder, export and import,
    // refresh, reload, copy version, drop choices): the command number.
    std::function<void(int command)> OnTreeOperation;
    // Whether the clipboard offers something to paste into the node (with or without children).
    std::function<bool(TKivNode* node, bool withChildren)> OnCanPaste;
    // A node of the tree was dragged onto another (target nil: onto no node), at a screen point.
    std::function<void(TKivNode* pressed, TKivNode* target, QPoint globalPos)> OnNodeDropped;
    // A node was run: the quick-access root's last-run list takes its id.
    std::function<void(double nodeID)> OnNodeRunned;
    // The exchange manager's handling of a dropped exchange file (".pex", ".pre", ".mtrs") and
    // the request inspectors' of ".rql" and ".srql" files, by extension in lower case.
    std::function<void(const std::string& extension, const QString& file)> OnOpenDroppedFile;
    // Components of modules outside the program, asked for by name: the global metadata
    // history ("node_history_frame"), a record history file ("record_history_form") and the
    // relations of a node filled into the relations panel ("correlation_finder").
    std::function<void()> OnShowGlobalHistory;
    std::function<void(const std::string& fileName)> OnShowRecordHistoryFile;
    std::function<void(double nodeID, QDockWidget* panel)> OnFindCorrelations;
    // The export, import and deletion of the user's configurations: the name of the action
    // ("action_ExportUserConf", "action_ImportUserConf", "action_DeleteUserConf").
    std::function<void(const QString& action)> OnUserConfAction;
    // The children-info form of a node (Ctrl+Shift+F).
    std::function<void(double nodeID)> OnShowChildrenInfo;
    // The children-info form, made on first use.
    TNodeChildeInfo* GetChildeInfo();
    // The search panel's frame, made in the find panel on first use; nil before Init.
    TFindInTreeFrame* GetFindInTreeFrame();
    // Nil until the search panel was first needed.
    TFindInTreeFrame* FindInTreeFrame() const { return fFindInTree; }
    // The diagnostics panel's frame, made in its panel on first use; nil before Init.
    TDiagnosticFrame* GetDiagnosticFrame();
    // The open-file dialog: the chosen file, empty when cancelled.
    std::function<QString(const QString& title, const QString& filter)> OpenFileDialog;
    // The exchange manager's import to (true) or export of a node (Ctrl+Shift+E, Ctrl+E).
    std::function<void(bool import, double nodeID)> OnExchangeNode;
    // The error box, the input box, the script guide and the debug summary (the UI layer's).
    std::function<void(const QString& text)> ShowError;
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
    // F1: opens ScriptGuideFile in the desktop's viewer.
    std::function<void()> OpenScriptGuide;
    // The script guide, an HTML file of the script editor's module: by default in its folder below
    // the program's modules folder; the host may place it elsewhere.
    QString ScriptGuideFile;
    std::function<void(const QStringList& rows)> ShowDebugInfo;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TQuickAccessPanel;
    struct TActionRow;
    void CreatePanels();
    void CreateActions();
    QDockWidget* AddPanel(const char* name, const char* caption, Qt::DockWidgetAreas areas, Qt::DockWidgetArea area);
    TKivNode* NewRoot(double id, const std::vector<int32_t>& filter, int32_t linkImage);
    void InstallRoot(TKivNode* root);
    void CentrePanel(QDockWidget* panel);
    // The search can be made (the frame has its module), and showing it, placed on a screen.
    bool FindAvailable();
    void ShowFindPanel();
    // The search or diagnostics panel closed: the focus goes back to the frame, then the tree.
    void SearchPanelClosed();
    bool IsNodeVisible(TGridNode* node);
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions options);
    void TreeSelectedNode(QObject* Sender);
    // The node's access-control entries as the server gives them with the node's full path.
    void ReadNodeAcl(TKivNode* node);
    void TreeContextPopup(QPoint pos, bool fromKeyboard);
    void AddActionItem(QMenu* menu, int command, const char* shortcut);
    void AddNodeCommands(QMenu* menu, TKivNode* node);
    const TNodeTypeRec* TypeOf(const TKivNode* node) const;
    // The node's type as the user reads it: its title, or its number where no ini file describes it.
    QString TypeText(const TKivNode* node) const;
    // The module's node commands; nil, with the kernel's reason in the log, where this
    // installation lacks them.
    ComPtr<INodeAction> NodeActionOf(const std::string& module);
    void GoToNodeObj();
    void GoToNode();
    void ShowCorrelations();
    void MarkExpanded(TKivNode* node, std::array<bool, 5>& marked) const;
    void ReloadFoldersOfType1(TKivNode* node);
    void ShowDebugSummary(TKivNode* node);
    bool ActionEnabled(const char* name) const;

    QMainWindow* docks_ = nullptr;
    QWidget* pnlMain = nullptr;
    TSmartTreeGrid* fTreeGrid = nullptr;
    TTreeGrid* trgQuickAccess = nullptr;
    TTreeGrid* grdLastRunned = nullptr;
    std::map<std::string, QDockWidget*> panels_;
    std::vector<QAction*> TreeActions_;
    QMenu* fMainPopupMenu = nullptr;
    TKivNode* TreeNodes = nullptr;
    TKivNode* fPressedNode = nullptr;
    int32_t CopiedNodeImage = -1;
    TUserUiSettings FUserSettings;
    bool FDontUpdateNodePropsNode = false;
    QPointer<TNodeChildeInfo> fChildeInfo;
    QPointer<TNodeProps> fNodeProps;
    TFindInTreeFrame* fFindInTree = nullptr;
    TDiagnosticFrame* fDiagnostic = nullptr;
    bool fSelectNodeSemaphore = false;
    std::array<double, 5> fLastExecutedNodes{};
    std::vector<double> _visibleParents;
    std::vector<double> _visibleNodes;
    std::vector<int32_t> m_run_ability;
    bool runAbilityRead_ = false;
    ComPtr<ITreeManipulator> _treeManipulatorI;
    TQuickAccessPanel* quickAccess_ = nullptr;
};

}  // namespace kiv
