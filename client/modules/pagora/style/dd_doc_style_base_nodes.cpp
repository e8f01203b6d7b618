/*
 * Holds a tree of style nodes in which a parent owns its children, and reads, writes, copies and
 * edits it. A load runs through ReadTree: ReadItem and ReadChild call each other down the record,
 * then links look up their targets by id, and only then does EndLoading let changes be reported.
 * AddNode, AddSymLink, DelNode and PasteBytes do nothing on a read-only node; otherwise they
 * change the tree, tell the view held by the top node and end in SetModified. The id counter is
 * shared by all trees, while the counts that limit a reading or a link search belong to the
 * thread.
 */
#include "modules/pagora/style/dd_doc_style_base_nodes.h"

#include <QBuffer>
#include <QString>
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"

namespace pagora::style {

namespace {

// Record items of a node.
constexpr kiv::TBinTag kTagChild = 1, kTagProps = 2, kTagId = 3, kTagText = 4, kTagRefer = 5;

constexpr const char* kCopyPrefix = "Копия ";

// One counter for every library of the program.
int32_t gNextId = 1;

// The nodes read by the reading that runs now (a reading starts at ReadTree's outermost call).
thread_local size_t tReadNodes = 0;
thread_local int tReadings = 0;
// The links a provider search passes through now.
thread_local int tLinksPassed = 0;

size_t NodesIn(const TAbstractNode& node) {
    size_t n = 1;
    for (size_t i = 0; i < node.Count(); ++i) n += NodesIn(node.Child(i));
    return n;
}

std::string Quoted(int32_t n) { return "\"" + std::to_string(n) + "\""; }

[[noreturn]] void UnknownType(int32_t type) {
    throw kiv::Exception("Встретился контент узла стиля неизвестного типа " + Quoted(type));
}

// "Добавить " and the type name whose final а is у.
std::string AddCaption(std::string name) {
    static const std::string a = "а", u = "у";
    // The letter takes two bytes in UTF-8, so the comparison and the replacement cover a.size()
    // bytes, not one: "папка" gives "Добавить папку".
    if (name.size() >= a.size() && name.compare(name.size() - a.size(), a.size(), a) == 0)
        name.replace(name.size() - a.size(), a.size(), u);
    return "Добавить " + name;
}

uint32_t ClipboardFormat() { return kiv::RegisterClipboardFormat(kStyleNodeClipboardFormat); }

}  // namespace

TAbstractNode::TAbstractNode() = default;
TAbstractNode::~TAbstractNode() = default;

// A link with id 7 and no description answers "ссылка7". Write stores this answer, so after a
// reload it is the node's real description.
std::string TAbstractNode::Text() const {
    return f_Descript.empty() ? TypeName() + std::to_string(f_Id) : f_Descript;
}

void TAbstractNode::SetDescription(const std::string& text) {
    if (text == f_Descript) return;
    f_Descript = text;
    SetModified();
}

int TAbstractNode::IndexOf(const TAbstractNode* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

TAbstractNode& TAbstractNode::Top() {
    TAbstractNode* n = this;
    while (n->parent_) n = n->parent_;
    return *n;
}

int TAbstractNode::Level() const {
    int level = 0;
    for (const TAbstractNode* n = parent_; n; n = n->parent_) ++level;
    return level;
}

void TAbstractNode::ReadItem(kiv::TTaggedReader& reader, bool copy) {
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case kTagId: {
                // The id is read even for a copy, to move the reader past it. The copy's f_Id then
                // stays 0, by which ReadChild knows to give it a new one.
                const int32_t id = reader.GetInt();
                if (!copy) SetId(id);
                break;
            }
            case kTagText:
                f_Descript = reader.GetString();
                if (copy) f_Descript = kCopyPrefix + f_Descript;
                break;
            case kTagChild: ReadChild(reader, reader.GetInt(), copy); break;
            case kTagProps: {
                std::unique_ptr<kiv::TMemoryTaggedReader> props;
                reader.GetStream(props);
                // Properties lie in a stream of their own because their tags overlap the record's:
                // 1 is a child in the record but FontName among the properties.
                for (kiv::TBinTag p = props->NextTag(); p != 0; p = props->NextTag()) ReadProperty(*props);
                break;
            }
            default: ReadRecordItem(tag, reader); break;
        }
    }
}

// An item no class claims must still be consumed, or the reader would not stand at the next tag.
void TAbstractNode::ReadRecordItem(kiv::TBinTag, kiv::TTaggedReader& reader) { reader.Skip(); }

void TAbstractNode::ReadChild(kiv::TTaggedReader& reader, int32_t type, bool copy) {
    if (!Admits(type)) UnknownType(type);
    if (++tReadNodes > kMaxStyleNodes) throw kiv::TaggedReaderException("Too many style nodes");
    std::unique_ptr<TAbstractNode> child = NewNode(type);
    if (!child) UnknownType(type);
    child->parent_ = this;
    child->f_Images = f_Images;
    // Level can be asked only because parent_ is already set, though the child is not yet in
    // children_. Level 64 below the top is still accepted; 65 raises.
    if (child->Level() > kMaxStyleDepth) throw kiv::TaggedReaderException("Style nodes nested too deep");
    // The child's record follows when it is not empty.
    if (reader.NextTag() == kiv::TagStream) {
        std::unique_ptr<kiv::TMemoryTaggedReader> record;
        reader.GetStream(record);
        child->ReadItem(*record, copy);
    } else {
        // The tag just read belongs to the parent's next item; handing it back lets the loop in
        // ReadItem see it.
        reader.TagBack();
    }
    // The id is still 0 for a copy or for a record that stored none.
    if (child->f_Id == 0) child->f_Id = TakeNewId();
    Append(std::move(child));
}

void TAbstractNode::ReadProperty(kiv::TTaggedReader& reader) { reader.Skip(); }

int32_t TAbstractNode::Write(kiv::TTaggedWriter& writer, bool copy) {
    if (!copy) writer.PutInt(kTagId, f_Id);
    writer.PutString(kTagText, Text());
    for (const auto& child : children_) {
        writer.PutInt(kTagChild, child->NodeType());
        kiv::TMemoryTaggedWriter record;
        // Only the outermost node of a copy leaves its id out. Descendants are written with
        // theirs, and reading as a copy drops them.
        child->Write(record, false);
        if (!record.IsEmpty()) writer.PutStream(record);
    }
    kiv::TMemoryTaggedWriter props;
    WriteProperties(props);
    if (!props.IsEmpty()) writer.PutStream(kTagProps, props);
    return NodeType();
}

void TAbstractNode::WriteProperties(kiv::TTaggedWriter&) {}

std::vector<int32_t> TAbstractNode::AvailableChildTypes() const { return {}; }

// The question climbs to the top, where this base answers read-only, so a tree can be edited only
// below a node whose override answers false.
bool TAbstractNode::ReadOnly() const { return !parent_ || parent_->ReadOnly(); }

void TAbstractNode::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"NodeID", "Узел"});
}

void TAbstractNode::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    // An empty name stands for the node as a whole, whose text can be edited only where a rename
    // is allowed.
    if (propName.empty()) {
        if (!CanPerformAction(kActionRename)) options.flags |= kOptionReadOnly;
    } else if (propName == "Name" || propName == "Tag") {
        options.flags |= kOptionHidden;
    } else if (propName == "ID") {
        options.flags |= kOptionReadOnly;
    }
    options.image_index = f_ImageIndex;
}

QObject* TAbstractNode::GetPropObject(const std::string&) { return nullptr; }

void TAbstractNode::ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) {
    if (!menu || ReadOnly()) return;
    for (int32_t type : AvailableChildTypes()) {
        // The sample exists only to be asked its type name and is freed at the end of the step;
        // the command makes its own node through AddNode.
        const std::unique_ptr<TAbstractNode> sample = NewNode(type);
        if (!sample) continue;
        // The command holds a bare pointer to this node, so it must not run once the node is
        // freed.
        menu->AddMenuItem(AddCaption(sample->TypeName()), [this, type](QObject*) { AddNode(type); }, -type);
    }
    auto command = [this](int32_t action) { return [this, action](QObject*) { PerformAction(action); }; };
    if (CanPerformAction(kActionRename)) {
        menu->AddSeparator();
        menu->AddMenuItem("Переименовать\tF2", command(kActionRename), -1);
    }
    menu->AddSeparator();
    if (CanPerformAction(kActionCopy)) menu->AddMenuItem("Копировать\tCtrl+C", command(kActionCopy), kImageCopy);
    if (CanPerformAction(kActionPaste)) menu->AddMenuItem("Вставить\tCtrl+V", command(kActionPaste), kImagePaste);
    if (CanPerformAction(kActionDelete))
        menu->AddMenuItem("Удалить стиль\tCtrl+Del", command(kActionDelete), kImageDelete);
}

bool TAbstractNode::CanPerformAction(int32_t action) {
    switch (action) {
        case kActionCopy: return NodeType() != kSymLinkType && parent_;
        case kActionPaste: {
            if (ReadOnly()) return false;
            int32_t type = 0;
            // Only the leading type is fetched, enough to decide whether the node would fit here
            // without reading its record.
            return kiv::GetClipboardMemoryBuffer(ClipboardFormat(), &type, sizeof type) && Admits(type);
        }
        case kActionDelete:
        case kActionRename: return !ReadOnly() && parent_;
        default: return false;
    }
}

void TAbstractNode::PerformAction(int32_t action) {
    // Checked again because the clipboard or the read-only state may have changed since a menu
    // offered the command.
    if (!CanPerformAction(action)) return;
    switch (action) {
        case kActionCopy: {
            const std::vector<uint8_t> bytes = ClipboardBytes();
            kiv::ReplaceClipboardMemory(ClipboardFormat(), bytes.data(), bytes.size());
            break;
        }
        case kActionPaste: {
            QBuffer data;
            kiv::GetClipboardMemoryStream(ClipboardFormat(), data);
            const QByteArray& held = data.data();
            PasteBytes(std::vector<uint8_t>(held.begin(), held.end()));
            break;
        }
        case kActionDelete: {
            const std::string question = "Удалить стиль \"" + Text() + "\"?";
            // The reference points into the top node, which outlives the deletion: a node without
            // a parent never gets this far.
            auto& confirm = Top().ConfirmDelete;
            const bool yes = confirm ? confirm(question) : kiv::AppUi::ConfirmDelete(QString::fromStdString(question));
            if (yes) parent_->DelNode(this);  // frees this node
            break;
        }
        case kActionRename:
            if (IStyleTreeView* view = View()) {
                view->Select(*this);
                view->EditText(*this);
            }
            break;
        default: break;
    }
}

// The call climbs first, so the top hears of the change before the nodes below it repaint. A node
// still loading stops it, which keeps a read from counting as an edit.
void TAbstractNode::SetModified() {
    if (f_Loading) return;
    if (parent_) parent_->SetModified();
    if (IStyleTreeView* view = View()) view->Repaint(*this);
}

bool TAbstractNode::DragAccept(const TAbstractNode& node) const { return Admits(node.NodeType()); }

// A node that lacks the interface passes the question to its parent, so a style may be supplied by
// any ancestor.
TAbstractNode* TAbstractNode::FindStyleProvider(const kiv::GUID& iid) {
    if (Implements(iid)) return this;
    return parent_ ? parent_->FindStyleProvider(iid) : nullptr;
}

// The request climbs until an override knows the type; at the top this base gives up with nullptr.
// A node therefore needs its parent_ before it can read children other than links.
std::unique_ptr<TAbstractNode> TAbstractNode::NewNode(int32_t type) const {
    if (type == kSymLinkType) return std::make_unique<TSymLinkNode>();
    return parent_ ? parent_->NewNode(type) : nullptr;
}

TAbstractNode* TAbstractNode::AddNode(int32_t type) {
    if (ReadOnly()) return nullptr;
    // A link without a target is refused here: the null child fails the assertion, and AddSymLink
    // is the way to make one.
    std::unique_ptr<TAbstractNode> child = type == kSymLinkType ? nullptr : NewNode(type);
    KIV_ASSERT_MSG(child && Admits(type), "Не могу создать узел стилей с типом " + Quoted(type));
    child->f_Id = TakeNewId();
    TAbstractNode& added = Append(std::move(child));
    Added(added);
    return &added;
}

TAbstractNode* TAbstractNode::AddSymLink(TAbstractNode& target) {
    if (ReadOnly()) return nullptr;
    KIV_ASSERT_MSG(Admits(target.NodeType()), "Не могу создать ссылку на узел стилей с типом " + Quoted(target.NodeType()));
    auto link = std::make_unique<TSymLinkNode>();
    // The new link still counts as loading, so SetRefer does not report a change; Added does that
    // once the link is in the tree.
    link->SetRefer(&target);
    // The target's text is copied now and does not follow a later rename.
    link->f_Descript = "ссылка на " + target.Text();
    link->f_Id = TakeNewId();
    TAbstractNode& added = Append(std::move(link));
    Added(added);
    return &added;
}

void TAbstractNode::DelNode(TAbstractNode* child) {
    const int index = IndexOf(child);
    if (ReadOnly() || index < 0) return;
    // Links elsewhere in the library lose a target that goes: the nodes going, then one walk.
    std::unordered_set<const TAbstractNode*> going;
    std::function<void(const TAbstractNode&)> collect = [&](const TAbstractNode& n) {
        going.insert(&n);
        for (const auto& c : n.children_) collect(*c);
    };
    collect(*child);
    std::function<void(TAbstractNode&)> unlink = [&](TAbstractNode& n) {
        if (going.contains(&n)) return;
        // Clearing the target also clears the stored id, so the link is not saved with the id of a
        // node that is gone. This must come before the erase, while the pointers in going still
        // name living nodes.
        if (auto* link = dynamic_cast<TSymLinkNode*>(&n); link && going.contains(link->Refer())) link->SetRefer(nullptr);
        for (const auto& c : n.children_) unlink(*c);
    };
    unlink(Top());
    // Frees the child and all below it; the parameter must not be used from here on.
    children_.erase(children_.begin() + index);
    // Removing index 2 selects index 1; removing index 0 selects the node that moved into its
    // place, or this node when no child is left.
    TAbstractNode* selected = this;
    if (index > 0)
        selected = children_[static_cast<size_t>(index) - 1].get();
    else if (!children_.empty())
        selected = children_.front().get();
    if (IStyleTreeView* view = View()) {
        view->StructureChanged(*this);
        view->Select(*selected);
    }
    SetModified();
}

// Compares the nodes below this one but not this one itself, so a link cannot find the top of the
// tree by id.
TAbstractNode* TAbstractNode::FindNode(int32_t id) {
    for (const auto& child : children_) {
        if (child->f_Id == id) return child.get();
        if (TAbstractNode* found = child->FindNode(id)) return found;
    }
    return nullptr;
}

void TAbstractNode::ReadTree(kiv::TTaggedReader& reader, bool copy) {
    if (tReadings++ == 0) tReadNodes = 0;
    struct TEnd {
        ~TEnd() { --tReadings; }
    } end;
    ReadItem(reader, copy);
    // The search starts at the top, since a target may lie outside the part just read. Links are
    // set while the nodes still count as loading, so nothing is reported as modified.
    ResolveLinks(Top());
    EndLoading();
}

std::vector<uint8_t> TAbstractNode::ClipboardBytes() {
    kiv::TMemoryTaggedWriter record;
    const int32_t type = Write(record, true);
    std::vector<uint8_t> bytes(sizeof type);
    // The type goes first in the machine's byte order; on a little-endian one, type 2 gives the
    // bytes 2, 0, 0, 0, and the record follows.
    std::memcpy(bytes.data(), &type, sizeof type);
    const std::vector<uint8_t> data = record.ToByteArray();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

TAbstractNode* TAbstractNode::PasteBytes(const std::vector<uint8_t>& bytes) {
    if (ReadOnly()) return nullptr;
    int32_t type = 0;
    if (bytes.size() < sizeof type) throw kiv::TaggedReaderException("No style node on the clipboard");
    std::memcpy(&type, bytes.data(), sizeof type);
    if (!Admits(type) || type == kSymLinkType) UnknownType(type);
    std::unique_ptr<TAbstractNode> child = NewNode(type);
    if (!child) UnknownType(type);
    // Set before the reading: NewNode must reach the library's root through it, and Level must
    // count from there rather than from the pasted node.
    child->parent_ = this;
    child->f_Images = f_Images;
    kiv::TMemoryTaggedReader reader(std::vector<uint8_t>(bytes.begin() + sizeof type, bytes.end()));
    // The library with the pasted nodes stays within what a load of it accepts.
    if (tReadings++ == 0) tReadNodes = NodesIn(Top());
    {
        struct TEnd {
            ~TEnd() { --tReadings; }
        } end;
        // The child joins the tree only after its whole record is read; if this raises, the child
        // is freed and the tree stays as it was.
        child->ReadItem(reader, true);
    }
    child->f_Id = TakeNewId();
    TAbstractNode& added = Append(std::move(child));
    // Pasted nodes have new ids while their links still hold the stored ones, so a link finds the
    // node that has that id in this library, not the copy pasted beside it.
    added.ResolveLinks(Top());
    added.EndLoading();
    if (IStyleTreeView* view = View()) {
        view->StructureChanged(*this);
        view->Select(added);
    }
    SetModified();
    return &added;
}

IStyleTreeView* TAbstractNode::View() { return Top().view_; }

void TAbstractNode::ResolveLinks(TAbstractNode& top) {
    for (const auto& child : children_) child->ResolveLinks(top);
}

void TAbstractNode::EndLoading() {
    for (const auto& child : children_) child->EndLoading();
    f_Loading = false;
}

void TAbstractNode::ReplaceChildren(TAbstractNode& other) {
    // The assignment frees this node's former children. The nodes taken over stay at their
    // addresses, so links among them remain valid.
    children_ = std::move(other.children_);
    other.children_.clear();
    // Images are handed to every level, but parent_ changes only for the direct children, as
    // deeper nodes keep their parents. Neither the view nor SetModified is called; that is left to
    // the caller.
    std::function<void(TAbstractNode&)> adopt = [&adopt, this](TAbstractNode& node) {
        node.f_Images = f_Images;
        for (const auto& child : node.children_) adopt(*child);
    };
    for (const auto& child : children_) {
        child->parent_ = this;
        adopt(*child);
    }
}

bool TAbstractNode::Admits(int32_t type) const {
    if (type == kSymLinkType) return true;
    const std::vector<int32_t> types = AvailableChildTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Keeps the counter above the ids read: with the counter at 10, id 41 moves it to 42, while id 5
// leaves it alone.
void TAbstractNode::SetId(int32_t id) {
    f_Id = id;
    // The counter stops at the largest id rather than wrap round to ids in use.
    if (id >= gNextId) gNextId = id == std::numeric_limits<int32_t>::max() ? id : id + 1;
}

int32_t TAbstractNode::TakeNewId() { return gNextId == std::numeric_limits<int32_t>::max() ? gNextId : gNextId++; }

TAbstractNode& TAbstractNode::Append(std::unique_ptr<TAbstractNode> child) {
    child->parent_ = this;
    child->f_Images = f_Images;
    children_.push_back(std::move(child));
    // The reference is to the node on the heap, not to its slot, so it survives later growth of
    // children_.
    return *children_.back();
}

void TAbstractNode::Added(TAbstractNode& child) {
    // Loading ends before the view is told, so that edits made from the view are reported.
    child.EndLoading();
    if (IStyleTreeView* view = View()) {
        view->StructureChanged(*this);
        view->Select(child);
    }
    SetModified();
}

// IStyleProvider is asked for through its two derived interfaces: a node implementing both holds
// that base twice, and a direct dynamic_cast to it would be ambiguous and give null.
bool TAbstractNode::Implements(const kiv::GUID& iid) {
    if (iid == IFontStyleProvider::IID) return dynamic_cast<IFontStyleProvider*>(this) != nullptr;
    if (iid == IParaStyleProvider::IID) return dynamic_cast<IParaStyleProvider*>(this) != nullptr;
    if (iid == IStyleProvider::IID)
        return dynamic_cast<IFontStyleProvider*>(this) != nullptr || dynamic_cast<IParaStyleProvider*>(this) != nullptr;
    return false;
}

// --- TSymLinkNode

TSymLinkNode::TSymLinkNode() { f_ImageIndex = kSymLinkImage; }

void TSymLinkNode::SetRefer(TAbstractNode* node) {
    f_Refer = node;
    // The id is kept in step with the pointer, since Write falls back on it when there is no
    // target.
    f_RefId = node ? node->ID() : 0;
    if (!f_Loading) SetModified();
}

void TSymLinkNode::ReadRecordItem(kiv::TBinTag tag, kiv::TTaggedReader& reader) {
    if (tag == kTagRefer)
        f_RefId = reader.GetInt();
    else
        reader.Skip();
}

int32_t TSymLinkNode::Write(kiv::TTaggedWriter& writer, bool copy) {
    TAbstractNode::Write(writer, copy);
    // A link whose target was not found keeps the id it was read with, so saving does not lose it.
    writer.PutIntIf(kTagRefer, f_Refer ? f_Refer->ID() : f_RefId, 0);
    return NodeType();
}

void TSymLinkNode::GetTranslations(kiv::TTranslationArray& translations) {
    TAbstractNode::GetTranslations(translations);
    translations.push_back({"Refer", "Ссылается на"});
}

TAbstractNode* TSymLinkNode::FindStyleProvider(const kiv::GUID& iid) {
    // Links of outside data may lead round in a circle (a link to itself, two links to each
    // other): a search that passes more links than a library holds levels finds nothing.
    if (tLinksPassed >= kMaxStyleDepth) return nullptr;
    // Counts the links nested in the search now, not those met in total; TLeave lowers it on every
    // way out, so each new search starts again from 0.
    ++tLinksPassed;
    struct TLeave {
        ~TLeave() { --tLinksPassed; }
    } leave;
    if (f_Refer)
        if (TAbstractNode* found = f_Refer->FindStyleProvider(iid)) return found;
    // Reached when the link has no target or the target and its ancestors offer nothing: the
    // link's own ancestors are asked next.
    return TAbstractNode::FindStyleProvider(iid);
}

void TSymLinkNode::ResolveLinks(TAbstractNode& top) {
    // Every link by id once the whole library is read: a target may stand later in the tree.
    f_Refer = f_RefId != 0 ? top.FindNode(f_RefId) : nullptr;
    // Any node admits links as children, a link included, so the walk goes on below this one.
    TAbstractNode::ResolveLinks(top);
}

}  // namespace pagora::style
