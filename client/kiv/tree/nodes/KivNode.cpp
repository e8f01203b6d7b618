/*
 * Keeps a tree of metadata nodes in step with the server and draws its rows. ReloadChildren reads
 * a stream of tagged records, matches each to a child by id or makes a new one, and lets
 * ReadNodeRecord fill it; that method may in turn reload an expanded child, so one call can walk
 * down the open part of the tree. Refresh enters the same path for a single node. Rename and
 * SetPrecedingNodeID send their change first and show it only once the request has returned. Node
 * classes supply their own part through NewChild, RequestChildren and ApplyRecord.
 */
#include "kiv/tree/nodes/KivNode.h"

#include <QPainter>
#include <cstring>

#include "kiv/startup/version.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// The children of a folder by id, the first child of each id: an open-addressing table, so that a
// lookup in a folder of 100,000 children touches one cache line rather than a bucket and a node.
class TChildrenById {
public:
    // The capacity is a power of two and at least twice the expected count, so that a mask can
    // replace the remainder: 64 expected children give 128 slots and the mask 127.
    explicit TChildrenById(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        slots_.assign(capacity, {0, nullptr});
        mask_ = capacity - 1;
    }
    // The slot of id: its child, or nil for a free slot that the caller may fill.
    TMetaTreeNode*& operator[](double id) {
        // Growing before the search keeps the table at most half full, so the probing below is
        // sure to meet either the id or a free slot. It also moves the slots, so a reference
        // returned earlier is no longer valid after another call.
        if (size_ * 2 >= slots_.size()) Grow();
        for (size_t i = Hash(id) & mask_;; i = (i + 1) & mask_) {
            TSlot& slot = slots_[i];
            if (!slot.child) {
                slot.id = id;
                // The slot counts as taken from here on, so the caller has to fill it: left nil,
                // it would be handed out and counted a second time.
                ++size_;
                return slot.child;
            }
            if (slot.id == id) return slot.child;
        }
    }
    // A free slot ends the search with nil. That is sound because slots are never emptied one by
    // one, so a gap on the way means the id was not put in.
    TMetaTreeNode* Find(double id) const {
        for (size_t i = Hash(id) & mask_;; i = (i + 1) & mask_) {
            const TSlot& slot = slots_[i];
            if (!slot.child) return nullptr;
            if (slot.id == id) return slot.child;
        }
    }

private:
    struct TSlot {
        double id;
        TMetaTreeNode* child;
    };
    // A small whole number stored as a double has only zeros in its low bits, and the mask looks
    // at nothing else: unmixed, the ids 1 and 2 would both start at slot 0. The shifts and the
    // multiplication bring the high bits into play.
    static size_t Hash(double id) {
        uint64_t bits;
        std::memcpy(&bits, &id, sizeof bits);
        bits ^= bits >> 33;
        bits *= 0xff51afd7ed558ccdULL;
        bits ^= bits >> 33;
        return static_cast<size_t>(bits);
    }
    void Grow() {
        std::vector<TSlot> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, {0, nullptr});
        mask_ = slots_.size() - 1;
        // Reinserting through operator[] counts each child again, hence the start from zero. The
        // doubled table ends up about a quarter full, so Grow is not entered again on the way.
        size_ = 0;
        for (const TSlot& slot : old)
            if (slot.child) (*this)[slot.id] = slot.child;
    }
    std::vector<TSlot> slots_;
    size_t mask_ = 0;
    size_t size_ = 0;
};

namespace {

// Request 1 options of a refresh: the rights and the size, which the record reader applies. The
// path is not asked for: the node has no field for it.
constexpr uint32_t kRefreshFlags = kNiACL | kNiSize;

constexpr int kImageSize = 16;
constexpr int32_t kClosedFolderImage = 2, kOpenFolderImage = 54;
constexpr int32_t kLockedOverlay = 29, kPinnedOverlay = 30, kStateOverlay = 3011, kSubTypeOverlayBase = 260;
constexpr int32_t kStateLocked = 0x1, kStateMarked = 0x100;

// Blanks and control characters off both ends.
std::string Trim(const std::string& s) {
    // The casts matter where char is signed: without them the bytes of a Cyrillic letter in UTF-8
    // would be negative, pass for control characters and be cut off. A string of blanks gives an
    // empty one.
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

// The numbers of the set bits, bit 0 of byte 0 first.
std::vector<int32_t> SetBits(const std::vector<uint8_t>& bytes) {
    // The bytes 0x05, 0x80 give 0, 2 and 15: bits 0 and 2 of the first byte, then bit 7 of the
    // second as 1 * 8 + 7.
    std::vector<int32_t> bits;
    for (size_t i = 0; i < bytes.size(); ++i)
        for (int b = 0; b < 8; ++b)
            if (bytes[i] & (1u << b)) bits.push_back(static_cast<int32_t>(i * 8 + b));
    return bits;
}

// Red is the lowest byte, then green, then blue: 0x0000FF is pure red and 0xFF0000 pure blue. Bits
// above the third byte do not affect the colour.
QColor StyleColor(uint32_t style) { return QColor(style & 0xFF, (style >> 8) & 0xFF, (style >> 16) & 0xFF); }

const TGridNode* TopOf(const TGridNode* node) {
    while (node->Parent()) node = node->Parent();
    return node;
}

// The font and pen colour of a painter, put back when the scope ends.
class TSavedFont {
public:
    // The painter is held by reference and must outlive the scope. TextWidth relies on its result
    // being worked out before the destructor puts the old font back.
    explicit TSavedFont(QPainter& canvas) : canvas_(canvas), font_(canvas.font()), pen_(canvas.pen()) {}
    ~TSavedFont() {
        canvas_.setFont(font_);
        canvas_.setPen(pen_);
    }

private:
    QPainter& canvas_;
    QFont font_;
    QPen pen_;
};

}  // namespace

// An entry takes 16 bytes: the user id at 0, the allowed rights at 8, the denied ones at 12. The
// length is checked first because the division would silently drop a partial entry: 40 bytes would
// read as two entries. An empty item gives an empty list.
TAclEntryDynArray ReadAclEntries(TTaggedReader& reader) {
    reader.CheckTagSizeMultiple(16);
    const std::vector<uint8_t> bytes = reader.GetBytes();
    TAclEntryDynArray acl(bytes.size() / 16);
    for (size_t i = 0; i < acl.size(); ++i) {
        const uint8_t* p = bytes.data() + i * 16;
        std::memcpy(&acl[i].user_id, p, 8);
        std::memcpy(&acl[i].allowed, p + 8, 4);
        std::memcpy(&acl[i].denied, p + 12, 4);
    }
    return acl;
}

// Loading, renaming and moving all pass through here, so a node needs an IntfRec with a
// TreeManipulator before any of them; NewChild copies IntfRec down for that reason.
TRequestExecutor& TMetaTreeNode::Executor() const {
    KIV_ASSERT_MSG(IntfRec && IntfRec->TreeManipulator, "tree node: no request executor");
    return *IntfRec->TreeManipulator;
}

TNodeTypeRec* TMetaTreeNode::NodeType() const {
    return IntfRec && IntfRec->NodeTypes ? IntfRec->NodeTypes->GetByID(NodeTypeID) : nullptr;
}

// Nil at the root, but also under a parent that OfThisKind does not accept. IsNewNameInvalid and
// SetPrecedingNodeID therefore rule out the root through TGridNode::Parent() first and only then
// assert on this result.
TMetaTreeNode* TMetaTreeNode::ParentNode() const { return OfThisKind(TGridNode::Parent()); }

// The cast is unchecked, so nothing but TMetaTreeNode objects may be put among the children.
TMetaTreeNode* TMetaTreeNode::Child(int index) const { return static_cast<TMetaTreeNode*>(GetItem(index)); }

// A node not loaded yet answers yes, so that it can be expanded and asked. ReadNodeRecord marks a
// node whose record announces no children as loaded and empty, which turns the answer to no
// without a request.
bool TMetaTreeNode::HasChildren() {
    if (NodeTypeID == kAdminOnlyNodeType && !(IntfRec && IntfRec->UserUiSettings.adminRole)) return false;
    if (FChildrenLoaded && Count() == 0) return false;
    return true;
}

void TMetaTreeNode::SetExpanded(bool Value) {
    if (!Value && !TGridNode::Parent()) return;  // the root stays expanded
    // A link that points to one of its own ancestors would show the same branch inside itself
    // again and again, so it does not open.
    if (IsSymLink && IsAncestor(SymLinkID)) return;
    // Loading comes before the state changes: if it throws, the node stays collapsed.
    if (Value) LoadForExpansion();
    TGridNode::SetExpanded(Value);
}

QString TMetaTreeNode::GetCaption() {
    if (TextExtended.empty()) return QString::fromStdString(Text);
    return QString::fromStdString(Text + " (" + TextExtended + ")");
}

// --- Loading

void TMetaTreeNode::ReloadChildren(bool Recursive) {
    // The request is made before the tree is touched, so one that throws leaves the children as
    // they were.
    TTaggedInputStream reader(RequestChildren());

    // The first child of each id, so that finding a child costs the same in any folder size.
    TChildrenById byId(static_cast<size_t>(Count()) + 64);
    for (int i = 0; i < Count(); ++i) {
        TMetaTreeNode*& slot = byId[Child(i)->ID];
        if (!slot) slot = Child(i);
    }

    static uint32_t reloads = 0;
    // Each reload has its own number, so the children need no clearing of old marks. The local
    // copy is needed because ReadNodeRecord can start a nested reload, which raises the shared
    // counter while this loop is still running.
    const uint32_t reload = ++reloads;
    std::vector<TMetaTreeNode*> met;  // in the reply's order, each child once
    met.reserve(static_cast<size_t>(Count()) + 64);
    TTreeLines* lines = Lines();
    if (lines) lines->BeginUpdate();
    try {
        // Tag 1 carries an id and opens a record, 0 ends the stream. ReadNodeRecord takes the
        // items tagged 2 and above and stops at the next 1 or 0, which brings the loop back here
        // in step.
        while (reader.CurrentTag() != 0) {
            const double id = reader.GetDouble(1);
            // This refers to a slot inside byId, so byId must not be used again in this pass:
            // growing would leave the reference dangling.
            TMetaTreeNode*& child = byId[id];
            if (!child) {
                child = NewChild();
                child->ID = id;
            }
            // An id that the reply lists twice has both records applied to one child, but the
            // child enters met once. A second entry would make OrderChildren write more pointers
            // than there are items.
            if (child->metInReload_ != reload) {
                child->metInReload_ = reload;
                met.push_back(child);
            }
            child->ReadNodeRecord(reader, Recursive);
        }
        // Ordering and removal wait until the whole reply has been read: when a record fails
        // half-way, no child is freed just because the reading had not reached it.
        OrderChildren(met, byId);
    } catch (...) {
        if (lines) lines->EndUpdate();
        throw;
    }
    if (lines) lines->EndUpdate();
    // Set last, so a first load that fails leaves the node unloaded.
    FChildrenLoaded = true;
}

// Suppose the children have the ids 1, 2, 1, 3 and the reply lists 2, 1. Then met holds the second
// and the first child; the third joins them because its id is listed, and the fourth goes to gone.
// The new order is 2, 1, 1, 3 with kept = 3, and SetCount(3) drops the last.
void TMetaTreeNode::OrderChildren(std::vector<TMetaTreeNode*>& met, const TChildrenById& byId) {
    const int n = Count();
    // An empty reply offers no number to compare with. The tests on met.empty() below keep a child
    // whose mark happens to be 0 from passing for a met one.
    const uint32_t reload = met.empty() ? 0 : met.front()->metInReload_;
    std::vector<TGridNode*> order(met.begin(), met.end());
    order.reserve(static_cast<size_t>(n));
    // A child whose id an earlier child holds too was not met, yet the server lists its id: it
    // stays, after the others.
    std::vector<TGridNode*> gone;
    for (int i = 0; i < n; ++i) {
        TMetaTreeNode* child = Child(i);
        if (!met.empty() && child->metInReload_ == reload) continue;
        const TMetaTreeNode* first = byId.Find(child->ID);
        const bool listed = !met.empty() && first && first->metInReload_ == reload;
        (listed ? order : gone).push_back(child);
    }
    const int kept = static_cast<int>(order.size());
    order.insert(order.end(), gone.begin(), gone.end());
    // The pointers are written straight over the items, so order has to hold every current child
    // exactly once: one left out would be lost, one doubled would be owned twice. Those to be
    // freed stand last because SetCount cuts from the end.
    std::copy(order.begin(), order.end(), TypedItems<TGridNode*>());
    SetCount(kept);  // frees the children the server no longer lists
}

void TMetaTreeNode::Refresh(bool Recursive) {
    std::vector<uint8_t> info;
    Executor()._GetNodeInfo(ID, info, kRefreshFlags);
    // An empty answer, or one without tag 1, leaves the node unchanged.
    if (info.empty()) return;
    TMemoryTaggedReader reader(info.data(), info.size());
    for (TBinTag tag = reader.NextTag(); tag != 1; tag = reader.NextTag())
        if (tag == 0) return;
    // The id is known already; reading it moves the reader on to the first item, where ApplyRecord
    // expects it to stand.
    reader.GetDouble();
    ReadNodeRecord(reader, Recursive);
}

void TMetaTreeNode::ReadNodeRecord(TTaggedReader& reader, bool Recursive) {
    // A record that fails half-way leaves the node as it was.
    const TMetaTreeNodeData saved = *this;
    // The default action is saved apart because it does not belong to the TMetaTreeNodeData copied
    // above.
    const int32_t savedAction = fDefaultAction;
    TNodeAction* const savedActionRec = fDefaultActionRec;
    bool hasChildren = false;
    try {
        ApplyRecord(reader, hasChildren);
    } catch (...) {
        static_cast<TMetaTreeNodeData&>(*this) = saved;
        fDefaultAction = savedAction;
        fDefaultActionRec = savedActionRec;
        throw;
    }
    // Without a children item the node becomes loaded and empty. A collapsed node drops its
    // children and asks again when it is next expanded. An open, loaded one reloads at once if
    // Recursive is set and otherwise keeps the children it has. A reload that throws here does not
    // undo the record, which has been applied in full.
    if (!hasChildren) {
        RemoveAllChildren();
        FChildrenLoaded = true;
    } else if (!Expanded()) {
        RemoveAllChildren();
        FChildrenLoaded = false;
    } else if (FChildrenLoaded && Recursive) {
        ReloadChildren(true);
    }
    RecordApplied();
}

ComPtr<IInputStream> TMetaTreeNode::RequestChildren() { return Executor()._GetNodeChildrenInfo(ID, fChildrenFilter); }

// False means that the item was not read, and the caller must then skip it. True means that it was
// consumed; a case that returned true without reading or skipping would leave the ApplyRecord
// loops at the same tag.
bool TMetaTreeNode::ApplyCommonItem(TTaggedReader& reader, TBinTag tag, bool& hasChildren) {
    switch (tag) {
        case 4: Text = cp1251ToString(reader.GetAnsi()); return true;
        case 5: AclEntrys = ReadAclEntries(reader); return true;
        case 6: Size = reader.GetInt(); return true;
        // Only this item sets IsSymLink, which ApplyRecord clears beforehand. SymLinkID is not
        // cleared with it, so it means something only while IsSymLink is true.
        case 7:
            IsSymLink = true;
            SymLinkID = reader.GetDouble();
            return true;
        case 8: Style = reader.GetUint(); return true;
        // The mere presence of the item says that there are children; its content is not used.
        case 10:
            hasChildren = true;
            reader.Skip();
            return true;
        case 12: Description = cp1251ToString(reader.GetAnsi()); return true;
        case 13: Identifier = cp1251ToString(reader.GetAnsi()); return true;
        case 16: SetDefaultAction(reader.GetInt()); return true;
        case 18: AcsessMask = reader.GetUint(); return true;
        case 19: StrictSymLink = reader.GetBool(); return true;
        case 20: AclInherite = reader.GetBool(); return true;
        // Only the first item tagged 1 in the nested stream counts. GetCaption shows it in
        // brackets: the Text "A" with " b " here gives "A (b)".
        case 42: {
            std::unique_ptr<TMemoryTaggedReader> nested;
            reader.GetStream(nested);
            for (TBinTag t = nested->NextTag(); t != 0; t = nested->NextTag()) {
                if (t != 1) continue;
                TextExtended = Trim(cp1251ToString(nested->GetAnsi()));
                break;
            }
            return true;
        }
        case 46: NodeTime.creation = reader.GetTime(); return true;
        case 47: NodeTime.contentModification = reader.GetTime(); return true;
        case 48: NodeTime.attrsModification = reader.GetTime(); return true;
        case 49: NodeTime.lastAccess = reader.GetTime(); return true;
        case 53: PinID = reader.GetDouble(); return true;
        case 54: ModUserID = reader.GetDouble(); return true;
        case 57: nodeState = reader.GetInt(); return true;
        default: return false;
    }
}

void TMetaTreeNode::RemoveAllChildren() {
    // ReadNodeRecord comes here for each leaf it reads; the early return spares a tree position
    // update for each of them.
    if (Count() == 0) return;
    Clear();
    UpdateTreePosition();
}

// --- The tree around the node

TMetaTreeNode* TMetaTreeNode::GetByID(double Id) const {
    for (int i = 0; i < Count(); ++i)
        if (Child(i)->ID == Id) return Child(i);
    return nullptr;
}

TMetaTreeNode* TMetaTreeNode::GetByText(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Child(i)->Text == name) return Child(i);
    return nullptr;
}

// The node's own children are checked before any deeper level, after which the search goes depth
// first, branch by branch. Only loaded nodes are seen, so nil does not prove that the server has
// no such descendant.
TMetaTreeNode* TMetaTreeNode::Descendant(double DescendantID) {
    if (TMetaTreeNode* child = GetByID(DescendantID)) return child;
    for (int i = 0; i < Count(); ++i)
        if (TMetaTreeNode* found = Child(i)->Descendant(DescendantID)) return found;
    return nullptr;
}

void TMetaTreeNode::DeleteDescendants(double DescendantID) {
    // Going backwards keeps the indexes of the children still to be visited valid when Delete
    // removes one. A link to the deleted node stays in the tree and loses only the children shown
    // beneath it.
    for (int i = Count() - 1; i >= 0; --i) {
        TMetaTreeNode* child = Child(i);
        if (child->ID == DescendantID) {
            Delete(i);
            UpdateTreePosition();
        } else if (child->IsSymLink && child->SymLinkID == DescendantID) {
            child->RemoveAllChildren();
        } else {
            child->DeleteDescendants(DescendantID);
        }
    }
}

// The node itself does not count as its own ancestor; SetPrecedingNodeID depends on this when it
// climbs.
bool TMetaTreeNode::IsAncestor(const TGridNode* Ancestor) const {
    for (const TGridNode* p = TGridNode::Parent(); p; p = p->Parent())
        if (p == Ancestor) return true;
    return false;
}

bool TMetaTreeNode::IsAncestor(double Ancestor) const {
    for (TGridNode* p = TGridNode::Parent(); p; p = p->Parent()) {
        const TMetaTreeNode* node = OfThisKind(p);
        KIV_ASSERT_MSG(node, std::string(KindName()) + ".IsAncestor2: 1");
        if (node->ID == Ancestor) return true;
    }
    return false;
}

bool TMetaTreeNode::IsRelative(const TGridNode* Node) const { return TopOf(this) == TopOf(Node); }

// Looks at the direct parent only: a node inside a folder that lies in the trash gives false.
bool TMetaTreeNode::IsInTrash() const {
    const TMetaTreeNode* parent = ParentNode();
    return parent && parent->NodeTypeID == kTrashNodeType;
}

std::string TMetaTreeNode::Path() const {
    // Built from the inside out: for a node in folder b of folder a, "/" becomes "/b/" and then
    // "/a/b/". The walk stops at the node with id 0, which has no part in the path, so that node
    // and its direct children both give "/".
    std::string result = "/";
    if (ID != 0)
        for (const TMetaTreeNode* p = ParentNode(); p && p->ID != 0; p = p->ParentNode())
            result = "/" + p->Text + result;
    std::string path;
    IncludeTrailingSlash(result, path);
    return path;
}

std::string TMetaTreeNode::FullName() const { return ID != 0 ? Path() + Text : Path(); }

// --- Names

bool TMetaTreeNode::CleanUpNameString(const std::string& DirtyName, std::string& ClearName) {
    // Slashes are dropped because Path uses them as separators. The result reports only those, not
    // the trimmed blanks: " a/b " gives "ab" and true, " ab " gives "ab" and false.
    std::string kept;
    kept.reserve(DirtyName.size());
    bool removed = false;
    for (char c : DirtyName) {
        if (c == '/' || c == '\\')
            removed = true;
        else
            kept += c;
    }
    ClearName = Trim(kept);
    return removed;
}

std::string TMetaTreeNode::GenerateNewChildName(const std::string& LeftPart, const std::string& RightPart,
                                                const std::string& OldName) {
    // Names are compared with the loaded children only, so an unloaded folder has to be read first
    // or a taken name would look free.
    if (!FChildrenLoaded) ReloadChildren(false);
    std::string opening = " (", separator = " ", closing = ") ";
    if (LeftPart.empty()) {
        opening = "(";
        separator.clear();
    }
    if (RightPart.empty()) {
        closing = ")";
        separator.clear();
    }
    std::string candidate = LeftPart + separator + RightPart;
    // With "Report" and no right part the tries run "Report", "Report (2)", "Report (3)"; with "A"
    // and "B" they run "A B", "A (2) B". OldName is accepted although a child bears it, since that
    // child is the one being renamed.
    for (int counter = 1; GetByText(candidate) && candidate != OldName;)
        candidate = LeftPart + opening + std::to_string(++counter) + closing + RightPart;
    return candidate;
}

bool TMetaTreeNode::IsNewNameInvalid(const std::string& NewName, std::string& ClearNewName) {
    const bool invalid = CleanUpNameString(NewName, ClearNewName);
    if (!TGridNode::Parent()) {
        ClearNewName = Trim(ClearNewName);
    } else {
        TMetaTreeNode* parent = ParentNode();
        KIV_ASSERT_MSG(parent, std::string(KindName()) + ".IsNewNameInvalid: 1");
        // Passing Text as the old name lets a node keep its own: renaming "A" to "A/" gives "A"
        // and not "A (2)".
        ClearNewName = parent->GenerateNewChildName(ClearNewName, "", Text);
    }
    return invalid;
}

void TMetaTreeNode::Rename(const std::string& Value) {
    if (Value.empty()) return;
    std::string name;
    if (IsNewNameInvalid(Value, name)) AppUi::AlertError(kBadNodeNameText);
    TMemoryTaggedWriter body;
    PutAnsiName(body, 4, name);  // a name 1251 cannot hold is refused before anything is sent
    Executor()._ModifyNode(ID, body.Memory(), static_cast<int32_t>(body.MemorySize()));
    Text = name;
}

void TMetaTreeNode::SetEditText(int, int, const QString& Value) { Rename(Value.toStdString()); }

// --- Moving

TMetaTreeNode* TMetaTreeNode::GetPrecedingNode() const {
    const TGridNode* parent = TGridNode::Parent();
    if (!parent) return nullptr;
    const int i = parent->IndexOf(this);
    return i > 0 ? OfThisKind(parent->Items(i - 1)) : nullptr;
}

void TMetaTreeNode::SetPrecedingNodeID(TMetaTreeNode* Node) {
    if (!TGridNode::Parent()) return;
    TMetaTreeNode* parent = ParentNode();
    KIV_ASSERT_MSG(parent, std::string(KindName()) + ".SetPrecedingNodeID: 1");
    if (Node) KIV_ASSERT_MSG(IsRelative(Node), "Какой-то левый узел неизвестно откуда взялся...");
    TMetaTreeNode* newParent = parent;
    TMemoryTaggedWriter body;
    // The new folder is sent only when Node lies in another one. A nil Node keeps the folder and
    // sends 0 as the predecessor, which is how MoveUp asks for the first place.
    if (Node && Node->TGridNode::Parent() != parent) {
        newParent = Node->ParentNode();
        KIV_ASSERT_MSG(newParent, std::string(KindName()) + ".SetPrecedingNodeID: 1");
        body.PutDouble(3, newParent->ID);
    }
    body.PutDouble(21, Node ? Node->ID : 0);
    Executor()._ModifyNode(ID, body.Memory(), static_cast<int32_t>(body.MemorySize()));

    // Refresh the lowest node at or above the old folder that holds the new one.
    TMetaTreeNode* top = parent;
    while (top->ParentNode() && !newParent->IsAncestor(top)) top = top->ParentNode();
    // The reload can free this very node, as its old folder no longer lists it after a move
    // elsewhere. From here on only top may be used, and MoveUp and MoveDown touch no member after
    // the call either.
    top->Refresh(true);
    top->UpdateTreePosition();
}

bool TMetaTreeNode::MoveUp() {
    const TGridNode* parent = TGridNode::Parent();
    if (!parent) return false;
    const int i = parent->IndexOf(this);
    if (i <= 0) return false;
    // To go up one place the node must follow the one two places before it: from index 3 it is put
    // after index 1. From index 1 there is no such node, and nil makes it the first.
    SetPrecedingNodeID(i >= 2 ? OfThisKind(parent->Items(i - 2)) : nullptr);
    return false;
}

bool TMetaTreeNode::MoveDown() {
    const TGridNode* parent = TGridNode::Parent();
    if (!parent) return false;
    const int i = parent->IndexOf(this);
    if (i < 0 || i == parent->Count() - 1) return false;
    // Going down one place means following the next sibling. The last child was turned away above,
    // so i + 1 exists.
    SetPrecedingNodeID(OfThisKind(parent->Items(i + 1)));
    return false;
}

// --- Permissions and actions

bool TMetaTreeNode::CheckPermission(int32_t Action) {
    const bool hasParent = TGridNode::Parent() != nullptr;
    switch (Action) {
        case 1: return hasParent && (AcsessMask & kAccessRename);
        case 2: {
            // The trash and the types 6, 7 and 8 cannot be deleted, but a link can be, whatever
            // type it shows.
            const bool fixedType =
                NodeTypeID == kTrashNodeType || NodeTypeID == 6 || NodeTypeID == 7 || NodeTypeID == 8;
            return hasParent && (AcsessMask & kAccessDelete) && (IsSymLink || !fixedType);
        }
        case 3: {
            // A type that is not in the list counts as one that takes no children. Actions 4 and 5
            // need this same right and at least one page in ConstrPages.
            const TNodeTypeRec* type = NodeType();
            return type && !type->IsLeaf && (AcsessMask & kAccessInsert);
        }
        case 4:
        case 5: return IntfRec && IntfRec->ConstrPages && IntfRec->ConstrPages->Count() > 0 && CheckPermission(3);
        // The identifier, description, image, style and content: the properties half of the
        // rename-and-properties right, which the server checks again.
        case 6: return AcsessMask & kAccessRename;
        // Actions without a rule here are allowed.
        default: return true;
    }
}

// The action found is kept in fDefaultActionRec for later calls; a nil result is looked up anew
// each time. Of the values of fDefaultAction, -1 means none, 0 leaves the choice to the type and
// the user's settings, and any other is the command to look for among the type's actions.
TNodeAction* TMetaTreeNode::GetDefaultAction() {
    if (fDefaultActionRec) return fDefaultActionRec;
    const TNodeTypeRec* type = NodeType();
    if (!type || fDefaultAction == -1) return nullptr;
    auto firstWithCommand = [type](int32_t command) -> TNodeAction* {
        for (int i = 0; i < type->Actions->Count(); ++i)
            if (type->Actions->Get(i)->Command == command) return type->Actions->Get(i);
        return nullptr;
    };
    if (fDefaultAction == 0) {
        fDefaultActionRec = type->DefaultAction;
        // Command 5 or 3, by the editNode setting, takes precedence over the type's own default if
        // the type has it. IntfRec needs no test because NodeType finds a type only through it.
        if (TNodeAction* preferred = firstWithCommand(IntfRec->UserUiSettings.editNode ? 5 : 3))
            fDefaultActionRec = preferred;
    } else {
        fDefaultActionRec = firstWithCommand(fDefaultAction);
    }
    return fDefaultActionRec;
}

bool TMetaTreeNode::IsOneClickAvailable() {
    if (IsInTrash()) return false;
    // The root is left out of the folder rule and goes by its default action.
    if ((NodeTypeID == kFolderNodeType || NodeTypeID == kTrashNodeType) && TGridNode::Parent()) return HasChildren();
    return GetDefaultAction() != nullptr;
}

void TMetaTreeNode::ShowHint(bool& CanShow, THintInfo& HintInfo) {
    if (!(Style & kStyleDescriptionHint)) return;
    HintInfo.HintPos.setY(HintInfo.CursorRect.bottom());
    HintInfo.HintStr = QString::fromStdString(Description);
    CanShow = true;
}

void TMetaTreeNode::ShowImageHint(bool& CanShow, THintInfo& HintInfo) {
    ShowHint(CanShow, HintInfo);
    // A description shown by ShowHint wins over the action hint. CanShow is read as well as
    // written, so a caller that passes true gets no action hint.
    if (CanShow || !IsOneClickAvailable()) return;
    HintInfo.HintPos.setY(HintInfo.CursorRect.bottom());
    if ((NodeTypeID == kFolderNodeType || NodeTypeID == kTrashNodeType) && TGridNode::Parent() && HasChildren()) {
        HintInfo.HintStr = Expanded() ? QStringLiteral("Свернуть") : QStringLiteral("Развернуть");
        CanShow = true;
    } else if (const TNodeAction* action = GetDefaultAction()) {
        const TCommand* command = IntfRec->Commands ? IntfRec->Commands->GetByID(action->Command) : nullptr;
        HintInfo.HintStr = command ? QString::fromStdString(command->Title) : QString();
        CanShow = true;
    }
}

// --- Drawing

void TMetaTreeNode::AdjustFont(QFont* Font, QColor* Color) const {
    KIV_ASSERT(Font);
    // Each attribute is set either way, so that a bold or italic font already in the painter does
    // not carry over to this row.
    Font->setItalic(Style & kStyleItalic);
    Font->setBold(Style & kStyleBold);
    Font->setUnderline(Style & kStyleUnderline);
    Font->setStrikeOut(Style & kStyleStrikeOut);
    if (Color) *Color = (Style & kStyleColored) ? StyleColor(Style) : QColor(Qt::black);
}

int TMetaTreeNode::TextWidth(QPainter& Canvas) {
    const TSavedFont saved(Canvas);
    QFont font = Canvas.font();
    AdjustFont(&font);
    Canvas.setFont(font);
    return Canvas.fontMetrics().horizontalAdvance(GetCaption());
}

int TMetaTreeNode::CaptionWidth(QPainter& Canvas) { return TextWidth(Canvas) + 4; }

bool TMetaTreeNode::IsCaptionFitsInRect(QPainter& Canvas, const QRect& Rect) {
    // Two pixels are kept free on either side, as in CaptionWidth: a text 96 wide fits into a
    // rectangle of 100 but not of 99.
    return Rect.left() + 2 + TextWidth(Canvas) + 2 <= Rect.left() + Rect.width();
}

void TMetaTreeNode::DrawCaption(QPainter& Canvas, const QRect& Rect, TGridDrawState State) {
    const TSavedFont saved(Canvas);
    QFont font = Canvas.font();
    AdjustFont(&font);
    Canvas.setFont(font);
    // A selected row keeps the painter's own pen in place of the node's colour.
    if ((Style & kStyleColored) && !(State & gdSelected)) Canvas.setPen(StyleColor(Style));
    const QString caption = GetCaption();
    const int width = Canvas.fontMetrics().horizontalAdvance(caption);
    QRect r = Rect;
    r.setLeft(r.left() + 2);
    // Moving the left edge has already made r two narrower. In a row 200 wide a caption of 50 gets
    // 2 + 50 + 2 = 54; with LongLine the rest of the row is kept.
    if (!LongLine && r.left() + width < r.left() + r.width()) r.setWidth(2 + width + 2);
    DrawCaptionText(Canvas, r, caption, State);
}

void TMetaTreeNode::DrawImages(QPainter& Canvas, int x, int top, int32_t subType) {
    IImageManager* painter = IntfRec ? IntfRec->ImagePainter.Get() : nullptr;
    if (!painter) return;
    // A picture file that fails to load raises on its first draw; inside a paint it is logged and
    // the row goes on painting (the store does not read the file again).
    auto draw = [&](int32_t image) {
        try {
            painter->Draw(image, &Canvas, x, top, size16x16, true, true);
        } catch (const std::exception& e) {
            PutException(e);
        }
    };
    // All images go to the same spot, so the order of the calls is the order of the layers, with
    // the node's own image at the bottom.
    draw(Image);
    if (IsSymLink) {
        const TNodeTypeRec* link = IntfRec->NodeTypes ? IntfRec->NodeTypes->GetByID(kSymLinkNodeType) : nullptr;
        if (link) draw(link->Image);
        // The same condition under which SetExpanded refuses to open the link.
        if (IsAncestor(SymLinkID)) draw(ImageSLENA);
    }
    if (UserIsLocked) draw(kLockedOverlay);
    if (PinID != 0) draw(kPinnedOverlay);
    // The locked bit hides the marked one: a state of 0x101 draws only the lock.
    if (nodeState & kStateLocked)
        draw(kLockedOverlay);
    else if (nodeState & kStateMarked)
        draw(kStateOverlay);
    // Sub-types 1 to 4 map to the images 261 to 264; others get no overlay.
    if (subType >= 1 && subType <= 4) draw(kSubTypeOverlayBase + subType);
}

// --- TKivNode

TKivNode::TKivNode(QObject* AOwner) : TMetaTreeNode(AOwner) { childrenAclInherited = true; }

TKivNode::~TKivNode() { ReportLiveReferences(FRefCount, this); }

HRESULT TKivNode::QueryInterface(const GUID& iid, void** obj) noexcept {
    // Both ids get the same pointer, as COM expects of IUnknown. The reference added here is the
    // caller's to release.
    if (iid == IUnknown::IID || iid == IDragNodeIDContainer::IID) {
        *obj = static_cast<IDragNodeIDContainer*>(this);
        AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

void TKivNode::MustBeLoaded() {
    if (FChildrenLoaded) return;
    try {
        ReloadChildren(true);
    } catch (const std::exception& e) {
        PutException(e);
        // After a failure the node counts as loaded, so the same failing request is not repeated
        // on each call. A collapsed node is asked again once a new record announcing children
        // resets the flag.
        FChildrenLoaded = true;
    }
}

TMetaTreeNode* TKivNode::NewChild() {
    auto* child = new TKivNode();
    child->SetParent(this);
    child->IntfRec = IntfRec;
    child->ImageSLENA = ImageSLENA;
    child->SetChildrenFilter(fChildrenFilter);
    return child;
}

void TKivNode::ApplyRecord(TTaggedReader& reader, bool& hasChildren) {
    // ReadNodeRecord restores only the common data, so this class saves its own fields, with
    // childrenTypes apart from the rest.
    const TKivNodeData saved = *this;
    const std::vector<int32_t> savedTypes = childrenTypes;
    try {
        // The resets come first because an item may be absent from the record: a node that is no
        // longer a link would otherwise stay one. An Image of -1 lets the type's image in until
        // item 9 names another.
        Image = ID == 0 ? 1 : -1;
        IsSymLink = false;
        AclEntrys.clear();
        ReplId = -1;
        isInactive = false;
        ApplyItems(reader, hasChildren);
    } catch (...) {
        static_cast<TKivNodeData&>(*this) = saved;
        childrenTypes = savedTypes;
        throw;
    }
}

void TKivNode::ApplyItems(TTaggedReader& reader, bool& hasChildren) {
    for (TBinTag tag = reader.CurrentTag(); tag >= 2; tag = reader.CurrentTag()) {
        switch (tag) {
            case 2:
                NodeTypeID = reader.GetInt();
                if (Image == -1)
                    if (const TNodeTypeRec* type = NodeType()) Image = type->Image;
                break;
            case 9: Image = reader.GetInt(); break;
            case 17:
                // Fills both lists, whereas item 5 in ApplyCommonItem fills AclEntrys alone.
                AclEntrys = ReadAclEntries(reader);
                InheritedAclEntrys = AclEntrys;
                break;
            case 28: {
                std::unique_ptr<TMemoryTaggedReader> nested;
                reader.GetStream(nested);
                for (TBinTag t = nested->NextTag(); t != 0; t = nested->NextTag())
                    if (t == 2) subType = nested->GetInt();
                break;
            }
            case 29: ReplId = reader.GetDouble(); break;
            case 52:
                UserIsLocked = reader.GetBool();
                // Item 66 sets the flag too, and the two may come in either order: without the
                // "or", a false item 52 after it would clear the flag.
                isInactive = isInactive || UserIsLocked;
                break;
            case 56: auditEvents = reader.GetBool(); break;
            case 63: childrenTypes = SetBits(reader.GetBytes()); break;
            case 64: childrenAclEntrys = ReadAclEntries(reader); break;
            case 65: childrenAclInherited = reader.GetBool(); break;
            case 66:
                isInactive = true;
                reader.Skip();
                break;
            default:
                if (!ApplyCommonItem(reader, tag, hasChildren)) reader.Skip();
                break;
        }
    }
}

// Every loaded descendant asks its parent for the children types again.
void TKivNode::RecordApplied() {
    for (int i = 0; i < Count(); ++i) {
        TKivNode* child = Child(i);
        ++child->parentChangeNo;
        child->RecordApplied();
    }
}

// Types of the node's own are returned as they are. A node without any takes its parent's, which
// may in turn come from further up. Remembering the change number keeps an empty answer from being
// asked for again until RecordApplied raises the number.
std::vector<int32_t> TKivNode::GetChildrenTypes() {
    if (parentChangeNo != lastParentChangeNo && childrenTypes.empty()) {
        if (TKivNode* parent = KivParent()) childrenTypes = parent->GetChildrenTypes();
        lastParentChangeNo = parentChangeNo;
    }
    return childrenTypes;
}

void TKivNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    // Centred and then one pixel up: in a row 20 high the image starts (20 - 16) / 2 - 1 = 1 below
    // the top. The swap below touches only the two standard folder images, so a folder with an
    // image of its own keeps it.
    const int top = Rect.top() + (Rect.height() - kImageSize) / 2 - 1;
    if (NodeTypeID == kFolderNodeType && (Image == kClosedFolderImage || Image == kOpenFolderImage))
        Image = Expanded() ? kOpenFolderImage : kClosedFolderImage;
    DrawImages(Canvas, Rect.left(), top, subType);
}

// --- TCopiedKivNode

TCopiedKivNode::TCopiedKivNode(QObject* AOwner, IAsyncExecutor* Executor, IKivoraKernel* Kernel)
    : TKivNode(AOwner), fKernel(Kernel), fExecutor(Executor) {
    if (fExecutor && fKernel)
        fKernel->RegisterReguestCompletion(
            fExecutor.Get(), TReguestCompletionEvent::Of<&TCopiedKivNode::RequestCompletionHandler>(this));
}

TCopiedKivNode::~TCopiedKivNode() {
    // The same condition and the same handler as in the constructor, so that the kernel holds no
    // event for a deleted node. This can run while RequestCompletionHandler is still active, since
    // the refresh there may free the node.
    if (fExecutor && fKernel)
        fKernel->UnregisterReguestCompletion(
            fExecutor.Get(), TReguestCompletionEvent::Of<&TCopiedKivNode::RequestCompletionHandler>(this));
}

void TCopiedKivNode::RequestCompletionHandler(IAsyncExecutor*) {
    // The parent's reload frees this placeholder, whose id the server does not list: nothing of
    // this object may be touched after the refresh.
    if (TKivNode* parent = KivParent()) parent->Refresh(true);
}

QStringList NodeIdentificationRows(const TKivNode& node) {
    QStringList rows{QStringLiteral("node-id: ") + QString::fromStdString(FormatID(node.ID))};
    if (node.IsSymLink) rows << QStringLiteral("ref-id: ") + QString::fromStdString(FormatID(node.SymLinkID));
    // The mask is padded to eight hexadecimal digits, 0x1F as 0000001F; toUpper applies to the
    // number alone and leaves the label in lower case.
    rows << QStringLiteral("node-type: %1").arg(node.NodeTypeID)
         << QStringLiteral("access-mask: ") +
                QStringLiteral("%1").arg(node.AcsessMask, 8, 16, QLatin1Char('0')).toUpper();
    return rows;
}

}  // namespace kiv
