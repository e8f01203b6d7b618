// One row of the metadata tree as the client shows it: a node of the server's tree (folder, table,
// form, script, ...) held as a row of the tree grid. It knows its identity, caption, image, style,
// times, rights and link target; loads its children on first expansion; refreshes itself and its
// expanded subtree; renames and moves itself; answers which commands the user may run on it; and
// paints its image and caption. Everything runs on the GUI thread; requests are synchronous.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/gui/trees/GridNodes.h"
#include "rtl/gui/trees/TreeGridSmartModel.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

class TTaggedReader;
class TRequestExecutor;
class TChildrenById;

// The fields a node record sets that both kinds of tree node have, kept together so that a record
// that fails half-way can be undone.
struct TMetaTreeNodeData {
    double ID = 0;
    int32_t Image = 0;
    // The overlay of a link that may not be expanded (copied from the parent).
    int32_t ImageSLENA = 0;
    std::string Text;
    // Shown in parentheses after the name when not empty.
    std::string TextExtended;
    TIntfRec* IntfRec = nullptr;
    int32_t NodeTypeID = 0;
    uint32_t Style = 0;
    TNodeTime NodeTime;
    std::string Description;
    std::string Identifier;
    int32_t Size = 0;
    bool IsSymLink = false;
    double SymLinkID = 0;
    bool StrictSymLink = false;
    bool UserIsLocked = false;
    double PinID = 0;
    double ModUserID = 0;
    TAclEntryDynArray AclEntrys;
    bool AclInherite = false;
    uint32_t AcsessMask = 0;
    int32_t nodeState = 0;
};

// The further fields of the tree's own nodes.
struct TKivNodeData {
    bool isInactive = false;
    TAclEntryDynArray InheritedAclEntrys;
    bool auditEvents = false;
    double ReplId = 0;
    int32_t subType = 0;
    TAclEntryDynArray childrenAclEntrys;
    bool childrenAclInherited = false;
};

// Bits of Style.
inline constexpr uint32_t kStyleColorMask = 0x00FFFFFF;  // a Windows colour, red in the low byte
inline constexpr uint32_t kStyleItalic = 1u << 24;
inline constexpr uint32_t kStyleBold = 1u << 25;
inline constexpr uint32_t kStyleUnderline = 1u << 26;
inline constexpr uint32_t kStyleStrikeOut = 1u << 27;
inline constexpr uint32_t kStyleColored = 1u << 28;
inline constexpr uint32_t kStyleDescriptionHint = 1u << 29;

// Bits of AcsessMask that the node reads.
inline constexpr uint32_t kAccessInsert = 0x10000000;
inline constexpr uint32_t kAccessDelete = 0x20000000;
inline constexpr uint32_t kAccessRename = 0x40000000;

// Node types with fixed behaviour.
inline constexpr int32_t kFolderNodeType = nodetype::kFolder;
inline constexpr int32_t kTrashNodeType = nodetype::kTrash;
inline constexpr int32_t kSymLinkNodeType = nodetype::kLink;
// A user node shows no children to a user without the administrator role.
inline constexpr int32_t kAdminOnlyNodeType = nodetype::kUser;

// An item of 16-byte access-control entries; a size that is no multiple of 16 raises the reader's
// size error.
TAclEntryDynArray ReadAclEntries(TTaggedReader& reader);

inline constexpr char kBadNodeNameText[] = "Имя узла не может содержать специальные символы \"\\\" и \"/\".";

// What the tree's own nodes and the nodes of another user's view share: the records, children,
// refresh, names, moves, permissions, hints and captions. Each kind makes its own children, so a
// tree holds nodes of one kind only.
class TMetaTreeNode : public TGridNode, public TMetaTreeNodeData {
public:
    explicit TMetaTreeNode(QObject* AOwner = nullptr) : TGridNode(AOwner) {}

    // --- The tree grid's operations the nodes replace
    bool HasChildren() override;
    void SetExpanded(bool Value) override;
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    QString GetCaption() override;
    int CaptionWidth(QPainter& Canvas) override;
    // The rename: see Rename.
    void SetEditText(int ACol, int ColumnID, const QString& Value) override;
    bool CanEditShow(int, int) override { return CheckPermission(1); }
    void ShowHint(bool& CanShow, THintInfo& HintInfo) override;
    void ShowImageHint(bool& CanShow, THintInfo& HintInfo) override;
    bool IsCaptionFitsInRect(QPainter& Canvas, const QRect& Rect) override;
    // Both ask the server to move the node and return false: the order comes back with the refresh.
    bool MoveUp() override;
    bool MoveDown() override;
    bool IsOneClickAvailable() override;
    // 1 rename, 2 delete, 3 insert into, 4 new folder, 5 new node; any other: always.
    virtual bool CheckPermission(int32_t Action);

    // --- Loading and refreshing
    // Reads the children from the server, reusing the children it already has (matched by id) and
    // freeing those the server no longer lists; the order becomes the server's.
    void ReloadChildren(bool Recursive);
    // Reads the node's own record again (request 1, as the current user); with Recursive the
    // expanded subtree reloads too.
    void Refresh(bool Recursive);
    bool ChildrenLoaded() const { return FChildrenLoaded; }

    // --- The tree around the node
    // Depth-first among the loaded nodes.
    TMetaTreeNode* Descendant(double DescendantID);
    // Removes the descendants with that id; links to it lose their loaded children.
    void DeleteDescendants(double DescendantID);
    bool IsAncestor(const TGridNode* Ancestor) const;
    bool IsAncestor(double Ancestor) const;
    bool IsRelative(const TGridNode* Node) const;
    bool IsInTrash() const;
    // The path of the node's folder, ending in "/"; "/" for the root and its children.
    std::string Path() const;
    std::string FullName() const;
    // The parent as a node of this kind; nil for the root.
    TMetaTreeNode* ParentNode() const;
    TMetaTreeNode* Child(int index) const;

    // --- Names
    // A name no child has yet, built from the parts with " (n) " between them.
    std::string GenerateNewChildName(const std::string& LeftPart, const std::string& RightPart,
                                     const std::string& OldName);
    // Cleans the name and makes it unique among the siblings; true when "/" or "\" was removed.
    bool IsNewNameInvalid(const std::string& NewName, std::string& ClearNewName);
    // Removes every "/" and "\" and then the blanks and control characters at both ends; true when
    // a slash was removed.
    static bool CleanUpNameString(const std::string& DirtyName, std::string& ClearName);
    // Renames the node on the server (tag 4) and then here; an empty name changes nothing.
    void Rename(const std::string& Value);

    // --- Drawing
    // The font in the node's style: italic, bold, underline and strike-out from Style; the
    // colour, when asked for, black unless Style gives one.
    void AdjustFont(QFont* Font, QColor* Color = nullptr) const;

    // --- Moving, default action
    // Moves the node after Node (nil: first among its siblings); a Node of another folder moves it
    // into that folder.
    void SetPrecedingNodeID(TMetaTreeNode* Node);
    TMetaTreeNode* GetPrecedingNode() const;
    void SetChildrenFilter(const std::vector<int32_t>& Filter) { fChildrenFilter = Filter; }
    const std::vector<int32_t>& ChildrenFilter() const { return fChildrenFilter; }
    // The node's own default action: 0 the node type's default, -1 none, else a command.
    int32_t DefaultActionCommand() const { return fDefaultAction; }
    void SetDefaultAction(int32_t command) {
        fDefaultAction = command;
        fDefaultActionRec = nullptr;
    }
    TNodeAction* GetDefaultAction();

protected:
    TMetaTreeNode* GetByID(double Id) const;
    TMetaTreeNode* GetByText(const std::string& Text) const;

    // --- What each kind does its own way
    // A new child of this node, of this kind, with what children inherit besides the id.
    virtual TMetaTreeNode* NewChild() = 0;
    // The node as one of this kind, nil when it is another.
    virtual TMetaTreeNode* OfThisKind(TGridNode* node) const = 0;
    // The children's records from the server.
    virtual ComPtr<IInputStream> RequestChildren();
    // Applies the items of one record after its id, up to the next record; the node is left as it
    // was when an item fails. hasChildren: the record carried tag 10.
    virtual void ApplyRecord(TTaggedReader& reader, bool& hasChildren) = 0;
    // After a record and the children rule.
    virtual void RecordApplied() {}
    // Expanding a node whose children are not loaded.
    virtual void LoadForExpansion() = 0;
    // The name of the class in assertion texts.
    virtual const char* KindName() const = 0;

    // The items both kinds read the same way; false for any other tag, whose item stays current.
    bool ApplyCommonItem(TTaggedReader& reader, TBinTag tag, bool& hasChildren);
    // The node's images at (x, top): its own, the link's, the locks and states, and the overlay of
    // sub-type 1 to 4 (0: none).
    void DrawImages(QPainter& Canvas, int x, int top, int32_t subType);
    TRequestExecutor& Executor() const;
    TNodeTypeRec* NodeType() const;
    void RemoveAllChildren();

    bool FChildrenLoaded = false;
    int32_t fDefaultAction = 0;  // 0: the node type's default; -1: none
    TNodeAction* fDefaultActionRec = nullptr;
    std::vector<int32_t> fChildrenFilter;

private:
    void ReadNodeRecord(TTaggedReader& reader, bool Recursive);
    // Puts the children met by a reload first, in the reply's order, and frees those whose id the
    // reply did not list.
    void OrderChildren(std::vector<TMetaTreeNode*>& met, const TChildrenById& byId);
    // The caption's width in the node's font.
    int TextWidth(QPainter& Canvas);

    uint32_t metInReload_ = 0;  // the reload of the parent that last listed the node
};

// A node of the metadata tree as the user sees it, the row type of the tree window.
// The smart tree grid's filter loads its unexpanded folders through ISmartGridNode.
class TKivNode : public TMetaTreeNode, public TKivNodeData, public IDragNodeIDContainer, public ISmartGridNode {
public:
    explicit TKivNode(QObject* AOwner = nullptr);
    // Logs the no-references assertion while references to the drag container are held.
    ~TKivNode() override;

    // --- IDragNodeIDContainer: the references only count; the tree owns the node.
    HRESULT QueryInterface(const GUID& iid, void** obj) noexcept override;
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++FRefCount); }
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--FRefCount); }
    TNodeIDDynArray GetDragNodeIDs() override { return {ID}; }

    int GetImageSize(QPainter&, TGridDrawState) override { return 16; }
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;

    // Loads the children unless they are loaded; a failure is logged and leaves the node empty.
    void MustBeLoaded() override;
    const void* GetSmartUniquePointer() override { return this; }
    // The node types children may have: the node's own list, else its parent's.
    std::vector<int32_t> GetChildrenTypes();
    TKivNode* KivParent() const { return static_cast<TKivNode*>(ParentNode()); }
    TKivNode* Child(int index) const { return static_cast<TKivNode*>(TMetaTreeNode::Child(index)); }
    TKivNode* Descendant(double DescendantID) {
        return static_cast<TKivNode*>(TMetaTreeNode::Descendant(DescendantID));
    }

protected:
    TMetaTreeNode* NewChild() override;
    TMetaTreeNode* OfThisKind(TGridNode* node) const override { return dynamic_cast<TKivNode*>(node); }
    void ApplyRecord(TTaggedReader& reader, bool& hasChildren) override;
    void RecordApplied() override;
    void LoadForExpansion() override { MustBeLoaded(); }
    const char* KindName() const override { return "TKivNode"; }

private:
    void ApplyItems(TTaggedReader& reader, bool& hasChildren);

    int32_t parentChangeNo = 0;
    int32_t lastParentChangeNo = -1;
    std::vector<int32_t> childrenTypes;
    int32_t FRefCount = 0;
};

// The node's identification as Ctrl+I shows it: its id, the target of a link, its type and its
// access mask in hexadecimal.
QStringList NodeIdentificationRows(const TKivNode& node);

// The row shown while an asynchronous paste runs on the server: no children, no insertion; when
// the request completes, the parent refreshes and its reload frees the placeholder.
class TCopiedKivNode : public TKivNode {
public:
    TCopiedKivNode(QObject* AOwner, IAsyncExecutor* Executor, IKivoraKernel* Kernel);
    ~TCopiedKivNode() override;

    bool HasChildren() override { return false; }
    void SetExpanded(bool) override {}
    bool CheckPermission(int32_t Action) override { return Action != 3 && TKivNode::CheckPermission(Action); }
    void RequestCompletionHandler(IAsyncExecutor* Executor);

private:
    ComPtr<IKivoraKernel> fKernel;
    ComPtr<IAsyncExecutor> fExecutor;
};

}  // namespace kiv
