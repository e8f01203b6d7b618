// The operations of the tree frame that change the server's tree or carry nodes between windows:
// copy, cut and paste through the clipboard (also between two clients and between two
// databases), copy on the server with its placeholder, move, place before and after, delete,
// new node and new folder, links and launch nodes, replacing a node's content, export and import
// through the exchange manager, refresh and reload, and the menu after a node is dropped on
// another. The tree window makes one per frame and hands it the frame's command numbers; every
// change goes to the server first and the tree then follows the server. GUI thread only.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/clipboard/NodeClipboard.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/intf/kernel/core_intf.h"

class QMenu;

namespace kiv {

class TMetaTreeFrame;
class TRequestExecutor;

// Drop-menu command numbers beside the frame's own.
namespace tree_cmd {
inline constexpr int CreateLaunchNode = 7, MoveTo = 423, ReplaceContent = 441, CopyTo = 442, CreateShortcut = 443,
                     PlaceBefore = 444, PlaceAfter = 445;
}

// Node types these operations treat apart.
inline constexpr int32_t kLaunchNodeType = 20;
inline constexpr int32_t kRefHolderNodeType = 12;  // its properties hold references to type-10 nodes
inline constexpr int32_t kRefTargetNodeType = 10;

inline constexpr char kCopyToTrashText[] = "Невозможно копировать в корзину.";
inline constexpr char kReadNodeDataErrorText[] = "Ошибка при чтении данных.";

// The whole-node block read back: one record per node, in the order of the block.
struct TWholeNodeRecord {
    double oldID = 0;
    double oldParentID = 0;
    int32_t typeID = 0;
    std::string name;              // tag 3 of the properties, 8-bit text
    std::vector<uint8_t> content;  // the elements after tag 1, with tag 2 rewritten
};

class TTreeOperations {
public:
    explicit TTreeOperations(TMetaTreeFrame& frame);
    ~TTreeOperations();
    TTreeOperations(const TTreeOperations&) = delete;
    TTreeOperations& operator=(const TTreeOperations&) = delete;

    // The frame's command number (its OnTreeOperation).
    void Execute(int command);

    void CopyToClipboard(int32_t mode, double versionID);
    void Paste(bool withChildren);
    bool CanPaste(TKivNode* node, bool withChildren);
    void CopyNode(TKivNode* target, bool withChildren, double versionID, double sourceID);
    bool MoveNode(TKivNode* node, TKivNode* target);
    bool MoveNodeByID(double nodeID, double parentID);
    void ReplaceContent(double sourceID, double targetID);
    void Delete();
    void DeleteNode(TKivNode* node);
    TKivNode* NewNode(TKivNode* parent);
    void NewFolder(TKivNode* parent);
    void CreateLaunchNode(TKivNode* target, TKivNode* source);
    void CreateShortcut(TKivNode* target, TKivNode* source);
    void CopyVersion(double nodeID);
    void RefreshCurrent();
    void ReloadTree();
    void PlaceBefore();
    void PlaceAfter();
    bool ConfirmFirstLevelFolder(TKivNode* node, const std::string& verb);

    // The whole-node block of a node and its descendants (request 66 for each, preorder).
    QByteArray RenderWholeNode(double nodeID);
    // Re-creates the block's nodes under target: the id of the last node made. A block that
    // breaks off raises, after telling the user which nodes were made.
    double UploadWholeNode(const QByteArray& block, TKivNode* target);
    // The records of a block with references rewritten for this database; raises
    // TaggedReaderException for a damaged block.
    std::vector<TWholeNodeRecord> ReadWholeNodeBlock(const QByteArray& block);
    std::string GetSourceDatabaseName() const;
    bool HasConstructorForType(int32_t typeID) const;

    // The drop of a node on another: the menu of the choices that apply (nil when the drop is
    // refused or went to the trash).
    QMenu* TreeDragDrop(TKivNode* pressed, TKivNode* target, QPoint globalPos);
    TKivNode* DestNode() const { return fDestNode; }

    // --- Seams: the questions and dialogs, replaced by the tests.
    // The yes/no question with the question icon.
    std::function<bool(const QString& text)> ConfirmYes;
    // The delete confirmation.
    std::function<bool(const QString& text)> ConfirmDelete;
    // The create-node dialog for a parent: the name and the constructor; false when cancelled.
    std::function<bool(TKivNode* parent, std::string& name, TNodeConstructor& constructor)> ChooseConstructor;
    // The link dialog: the target node and the link's name; false when cancelled.
    std::function<bool(TKivNode* parent, double& target, std::string& name)> ChooseLinkTarget;
    // The node-version dialog: the chosen version; false when cancelled.
    std::function<bool(double nodeID, double& versionID)> ChooseVersion;
    // The user is told a text (the frame's error box unless replaced).
    std::function<void(const QString& text)> ShowError;
    // The hourglass while a copy is polled.
    std::function<void(bool busy)> SetBusy;
    // Sleeps between the copy's polls.
    std::function<void(int ms)> Sleep;

private:
    TRequestExecutor& Executor() const;
    ITreeManipulator& Manipulator() const;
    bool LowSpeed() const;
    void RefreshOrReload(TKivNode* node);
    void SelectChild(TKivNode* parent, double id);
    TKivNode* LoadedNode(double id);
    // The name for a new child of target from a source name: the name itself when target has no
    // child of that name, else the generated one from the prefix.
    std::string UniqueChildName(TKivNode* target, const std::string& name, const std::string& prefix,
                                const std::string& base);
    void CollectWholeNode(TKivNode& node, QByteArray& block);
    std::vector<uint8_t> ReadNodeContent(double id);
    void WriteNodeContent(const std::vector<uint8_t>& bytes, double id);
    void PasteWholeNode(TKivNode* target);
    std::vector<uint8_t> RewriteProperties(const std::vector<uint8_t>& properties, int32_t typeID, std::string& name);
    std::vector<uint8_t> RewriteReferences(const std::vector<uint8_t>& refs);
    bool IsReferenceTarget(double id);
    TNodeDescriptor Descriptor(double id, int32_t type, const std::string& name, uint32_t mask) const;
    void FillDropMenu(QMenu* menu, TKivNode* pressed, TKivNode* target);

    TMetaTreeFrame& frame_;
    // Lets a delayed rendering asked for after this object went answer nothing.
    std::shared_ptr<bool> alive_;
    TKivNode* fPressedNode = nullptr;
    TKivNode* fDestNode = nullptr;
    QMenu* fDragDropPopupMenu = nullptr;
};

}  // namespace kiv
