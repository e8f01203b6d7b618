// One row of the metadata tree as the client shows it: a node of the server's tree (folder, table,
// form, script, ...) held as a row of the tree grid. It knows its identity, caption, image, style,
// times, rights and link target; loads its children on first expansion; refreshes itself and its
// expanded subtree; renames and moves itself; answers which commands the user may run on it; and
// paints its image and caption. Everything runs on the GUI thread; requests are synchronous.
#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/TreeTypes.h"
#include "rtl/gui/GridNodes.h"
#include "rtl/intf/core_intf.h"

namespace kiv {

class TTaggedReader;
class TChildrenById;

// The fields a node record sets, kept together so that a record that fails half-way can be undone.
struct TKivNodeData {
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
    bool isInactive = false;
    TAclEntryDynArray AclEntrys;
    TAclEntryDynArray InheritedAclEntrys;
    bool AclInherite = false;
    uint32_t AcsessMask = 0;
    int32_t nodeState = 0;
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
inline constexpr int32_t kFolderNodeType = 0;
inline constexpr int32_t kTrashNodeType = 1;
inline constexpr int32_t kSymLinkNodeType = 2;
inline constexpr int32_t kAdminOnlyNodeType = 3;  // shows no children to a user without the administrator role

inline constexpr char kBadNodeNameText[] = "Имя узла не может содержать специальные символы \"\\\" и \"/\".";

class TKivNode : public TGridNode, public TKivNodeData, public IDragNodeIDContainer {
public:
    explicit TKivNode(QObject* AOwner = nullptr);
    // Raises the no-references assertion while references to the drag container are held.
    ~TKivNode() override;

    // --- IDragNodeIDContainer: the references only count; the tree owns the node.
    HRESULT QueryInterface(const GUID& iid, void** obj) noexcept override;
    uint32_t AddRef() noexcept override { return static_cast<uint32_t>(++FRefCount); }
    uint32_t Release() noexcept override { return static_cast<uint32_t>(--FRefCount); }
    TNodeIDDynArray GetDragNodeIDs() override { return {ID}; }

    // --- The tree grid's operations this node replaces
    bool HasChildren() override;
    void SetExpanded(bool Value) override;
    void DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
    QString GetCaption() override;
    int GetImageSize(QPainter&, TGridDrawState) override { return 16; }
    int CaptionWidth(QPainter& Canvas) override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;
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
    // Loads the children unless they are loaded; a failure is logged and leaves the node empty.
    void MustBeLoaded();
    // Reads the node's own record again; with Recursive the expanded subtree reloads too.
    void Refresh(bool Recursive);
    bool ChildrenLoaded() const { return FChildrenLoaded; }

    // --- The tree around the node
    // Depth-first among the loaded nodes.
    TKivNode* Descendant(double DescendantID);
    // Removes the descendants with that id; links to it lose their loaded children.
    void DeleteDescendants(double DescendantID);
    bool IsAncestor(const TGridNode* Ancestor) const;
    bool IsAncestor(double Ancestor) const;
    bool IsRelative(const TGridNode* Node) const;
    bool IsInTrash() const;
    // The path of the node's folder, ending in "/"; "/" for the root and its children.
    std::string Path() const;
    std::string FullName() const;
    // The parent as a tree node of this kind; nil for the root or a parent of another kind.
    TKivNode* KivParent() const;
    TKivNode* Child(int index) const;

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

    // --- Children types, moving, default action
    std::vector<int32_t> GetChildrenTypes();
    // Moves the node after Node (nil: first among its siblings); a Node of another folder moves it
    // into that folder.
    void SetPrecedingNodeID(TKivNode* Node);
    TKivNode* GetPrecedingNode() const;
    void SetChildrenFilter(const std::vector<int32_t>& Filter) { fChildrenFilter = Filter; }
    const std::vector<int32_t>& ChildrenFilter() const { return fChildrenFilter; }
    void SetDefaultAction(int32_t command) {
        fDefaultAction = command;
        fDefaultActionRec = nullptr;
    }
    TNodeAction* GetDefaultAction();

protected:
    TKivNode* GetByID(double Id) const;
    TKivNode* GetByText(const std::string& Text) const;

    bool FChildrenLoaded = false;
    int32_t fDefaultAction = 0;  // 0: the node type's default; -1: none
    TNodeAction* fDefaultActionRec = nullptr;
    std::vector<int32_t> fChildrenFilter;

private:
    void ReadNodeRecord(TTaggedReader& reader, bool Recursive);
    void ApplyRecordItems(TTaggedReader& reader, bool& hasChildren);
    void RemoveAllChildren();
    void BumpParentChangeNo();
    // Puts the children met by a reload first, in the reply's order, and frees those whose id the
    // reply did not list.
    void OrderChildren(std::vector<TKivNode*>& met, const TChildrenById& byId);
    // The caption's width in the node's font.
    int TextWidth(QPainter& Canvas);
    TRequestExecutor& Executor() const;
    TNodeTypeRec* NodeType() const;

    int32_t parentChangeNo = 0;
    int32_t lastParentChangeNo = -1;
    std::vector<int32_t> childrenTypes;
    int32_t FRefCount = 0;
    uint32_t metInReload_ = 0;  // the reload of the parent that last listed the node
};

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
