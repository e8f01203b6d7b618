/*
 * Keeps the quick-access tree of folders and node references, and turns it into tagged bytes and
 * back. Edits call Changed, which climbs the parents until the root TFastAccessNode sets its
 * modified mark; at a savepoint StoreIfModified writes the topic if that mark is set. Loading goes
 * the other way: ForcedReload fetches the bytes, LoadFrom parses them into a scratch folder, and
 * the finished nodes move under the favourites folder or the root. The history node hangs in the
 * same tree but has its own records and its own mark.
 */
#include "kiv/tree/quickaccess/Favourites.h"

#include <QPainter>
#include <algorithm>
#include <memory>

#include "kiv/tree/quickaccess/LastRunned.h"
#include "platform/ui/ImageList.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// Tags 1 and 2 each wrap a nested stream filled by a node's Store. The values are part of stored
// topics and clipboard bytes, so changing one makes existing data unreadable.
constexpr TBinTag kTagReference = 1;
constexpr TBinTag kTagFolder = 2;
// A folder inside "Избранное": stored apart from the root's folders so that it comes back where
// it stood. Older clients skip the tag.
constexpr TBinTag kTagFavouritesFolder = 3;
// These tags stand inside a node's own stream. Name serves references and folders alike, expanded
// counts by its mere presence, and command is written only when it is not 0.
constexpr TBinTag kTagName = 10;
constexpr TBinTag kTagExpanded = 11;
constexpr TBinTag kTagCommand = 12;
// Folders nest no deeper than this in stored data; deeper data is taken as damaged.
constexpr int kMaxFolderDepth = 32;

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Appends what the node stores, nested under its tag (a folder's under folderTag), unless empty.
void PutChild(TTaggedWriter& writer, TAbstractFavNode* child, TBinTag folderTag = kTagFolder) {
    // The content goes to a scratch writer first because the tag comes from Store's result, and
    // because an empty node must leave no tag behind. The fixed favourites folder writes nothing,
    // so this is also what keeps it out of the root's children.
    TMemoryTaggedWriter scratch;
    const TBinTag tag = child->Store(scratch);
    if (scratch.MemorySize() == 0) return;
    // Only a folder's tag is replaced: with folderTag 3 a folder goes out under 3, while a
    // reference keeps 1.
    writer.PutStream(tag == kTagFolder ? folderTag : tag, scratch);
}

}  // namespace

// The images are drawn in list order, so a mark must come after the image it covers.
void DrawQuickAccessImages(const platform::TImageList* images, QPainter& canvas, const QRect& rect,
                           std::initializer_list<int32_t> indices) {
    if (!images) return;
    // With a row 20 high and images 16 high this gives rect.top() + 2 - 1, one pixel below the
    // row's top.
    const int top = rect.top() + (rect.height() - images->Height()) / 2 - 1;
    for (int32_t index : indices) images->Draw(canvas, rect.left(), top, index, true);
}

// --- TAbstractFANode, TAbstractFavNode

TAbstractFANode::TAbstractFANode(QObject* AOwner, const platform::TImageList* AImages)
    : TGridNode(AOwner), _images(AImages) {}

// Without an image list the width is 0, matching DrawQuickAccessImages, which then draws nothing.
int TAbstractFANode::GetImageSize(QPainter&, TGridDrawState) { return _images ? _images->Width() : 0; }

TAbstractFavNode::TAbstractFavNode(QObject* AOwner, const platform::TImageList* AImages, ITreeManipulator* ATreeMan)
    : TAbstractFANode(AOwner, AImages), _treeMan(ATreeMan) {}

// Passes the notice up parent by parent until TFastAccessNode's override sets the mark. In a
// detached or scratch tree the chain ends without reaching a root, so building nodes there marks
// nothing.
void TAbstractFavNode::Changed() {
    if (auto* parent = dynamic_cast<TAbstractFavNode*>(Parent())) parent->Changed();
}

// The result has the form PasteFromClipboard reads, a list of tagged items with one entry. Store
// must run before MakeTag, since it supplies the tag. A reference always writes its id and so
// never comes out empty; a folder does when it is nameless, collapsed and has no stored children.
std::vector<uint8_t> TAbstractFavNode::CopyToClipboard() {
    TMemoryTaggedWriter writer;
    const TBinTag tag = Store(writer);
    if (writer.MemorySize() == 0) return {};
    return MakeTag(tag, writer.Memory(), writer.MemorySize());
}

void TAbstractFavNode::SetName(const std::string& name) {
    _name = name;
    Changed();
}

bool TAbstractFavNode::CanEditShow(int, int) { return !Fixed(); }

void TAbstractFavNode::SetEditText(int, int, const QString& Value) { SetName(Value.toStdString()); }

// The mark is set before the move and whatever the base call returns, so the order of siblings is
// stored at the next savepoint.
bool TAbstractFavNode::MoveUp() {
    Changed();
    return TAbstractFANode::MoveUp();
}

bool TAbstractFavNode::MoveDown() {
    Changed();
    return TAbstractFANode::MoveDown();
}

// --- TFavNodeRef

TFavNodeRef::TFavNodeRef(QObject* AOwner, const platform::TImageList* AImages, ITreeManipulator* ATreeMan, double id)
    : TAbstractFavNode(AOwner, AImages, ATreeMan), _id(id) {}

// The command is part of the stored reference, hence the notice to the root.
void TFavNodeRef::SetCommand(int32_t command) {
    _command = command;
    Changed();
}

// Fills _nodeInfo, _intrash and _accessDenied together. The record is kept until _id differs from
// the id it was read for, which happens when Load sets another id. A failed read is remembered
// too, so a missing node is not asked for again at each repaint.
void TFavNodeRef::ReadNodeInfo() {
    if (_infoRead && _nodeInfo.NodeID == _id) return;
    _infoRead = true;
    _nodeInfo = {};
    bool read = false;
    // A node that is gone or out of the user's sight is no error to show: the reference marks it.
    try {
        read = _treeMan && _treeMan->GetNodeInfo(_id, _nodeInfo, 0);
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "favourite reference to node %.0f: its record is not read (%s)", _id, e.what());
    }
    if (!read) {
        // The failed call may have filled part of the record, so it is emptied again. NodeID is
        // still set to _id, because the check at the top compares the two.
        _nodeInfo = {};
        _nodeInfo.NodeID = _id;
        _intrash = true;
        _accessDenied = false;
        return;
    }
    _nodeInfo.NodeID = _id;
    // A record directly under node 1, or one flagged inactive, gets the same mark as a node that
    // could not be read.
    _intrash = _nodeInfo.ParentID == 1 || _nodeInfo.isInactive;
    // Both bits are required: a mask of 0x80000000 has export but not running, so the reference
    // counts as denied.
    _accessDenied = (_nodeInfo.accessMask & (kFavExportBit | kFavRunBit)) != (kFavExportBit | kFavRunBit);
}

const TKivNodeInfo& TFavNodeRef::NodeInfo() {
    ReadNodeInfo();
    return _nodeInfo;
}

bool TFavNodeRef::InTrash() {
    ReadNodeInfo();
    return _intrash;
}

bool TFavNodeRef::AccessDenied() {
    ReadNodeInfo();
    return _accessDenied;
}

bool TFavNodeRef::IsAllowExport() { return (NodeInfo().accessMask & kFavExportBit) != 0; }

// A name given by the user wins; an empty one falls back to the text of the node's record, which
// may trigger the read.
QString TFavNodeRef::GetCaption() {
    if (!_name.empty()) return QString::fromStdString(_name);
    return QString::fromStdString(NodeInfo().Text);
}

QString TFavNodeRef::TypedName() { return QStringLiteral("ссылку на ") + Quoted(GetCaption()); }

void TFavNodeRef::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    // NodeInfo() has to come first: it is what fills _intrash and _accessDenied, which are then
    // read directly. The trash mark takes precedence over the denied one.
    const int32_t image = NodeInfo().ImageID;
    if (_intrash)
        DrawQuickAccessImages(_images, Canvas, Rect, {image, fav_image::kReference, fav_image::kInTrash});
    else if (_accessDenied)
        DrawQuickAccessImages(_images, Canvas, Rect, {image, fav_image::kReference, fav_image::kDenied});
    else
        DrawQuickAccessImages(_images, Canvas, Rect, {image, fav_image::kReference});
}

// Tag 0 ends the stream. Unknown tags are skipped, so data with additional items still loads.
// Fields whose tags are absent keep the values they had.
void TFavNodeRef::Load(TTaggedReader& Reader) {
    for (TBinTag tag = Reader.NextTag(); tag != 0; tag = Reader.NextTag()) {
        if (tag == kTagName)
            _name = Reader.GetString();
        else if (tag == TagNodeRef)
            _id = Reader.GetDouble();
        else if (tag == kTagCommand)
            _command = Reader.GetInt();
        else
            Reader.Skip();
    }
}

// An empty name and a zero command are left out, and Load restores them through the members'
// defaults. The id is written unconditionally.
TBinTag TFavNodeRef::Store(TTaggedWriter& Writer) {
    Writer.PutStringIf(kTagName, _name, "");
    Writer.PutNodeRef(_id);
    Writer.PutIntIf(kTagCommand, _command, 0);
    return kTagReference;
}

// --- TFavFolder

TFavNodeRef* TFavFolder::FindNode(double id) {
    // Looks at direct children only and compares ids exactly, so the same node may also be
    // referenced from another folder.
    for (int i = 0; i < Count(); ++i)
        if (auto* ref = dynamic_cast<TFavNodeRef*>(GetItem(i)); ref && ref->ID() == id) return ref;
    return nullptr;
}

// Keeps one reference per node in this folder: an existing one is moved, with its name and
// command, instead of a second being made. A negative idx leaves an existing reference where it is
// and appends a new one.
TFavNodeRef* TFavFolder::AddNode(double id, int idx) {
    TFavNodeRef* ref = FindNode(id);
    if (ref) {
        // The place must be taken before the reference is detached, after which IndexOf no longer
        // finds it.
        if (idx < 0) idx = IndexOf(ref);
        ref->SetParent(nullptr);
    } else {
        ref = new TFavNodeRef(nullptr, _images, _treeMan, id);
    }
    // idx counts places without the detached reference. For A, B, C and AddNode(A, 2) the list is
    // B, C by now, and A goes in at 2, giving B, C, A.
    if (idx < 0 || idx > Count())
        AddChild(ref);
    else
        AddChildAt(ref, idx);
    Changed();
    return ref;
}

// Deletes the first direct reference with this id, if there is one; the tree is marked changed in
// either case.
void TFavFolder::DelNode(double id) {
    if (TFavNodeRef* ref = FindNode(id)) Delete(IndexOf(ref));
    Changed();
}

void TFavFolder::DelNode(TGridNode* node) {
    // A node that is not a direct child gives a negative index; nothing is deleted and nothing
    // marked.
    const int at = IndexOf(node);
    if (at < 0) return;
    Delete(at);
    Changed();
}

// The name is set directly rather than through SetName, because the folder has no parent yet; the
// single notice after AddChild covers both.
TFavFolder* TFavFolder::NewFolder() {
    auto* folder = new TFavFolder(nullptr, _images, _treeMan);
    folder->_name = "Новая папка";
    AddChild(folder);
    Changed();
    return folder;
}

bool TFavFolder::PasteFromClipboard(std::span<const uint8_t> ClipboardData) {
    // Read apart first, so that damaged bytes add nothing.
    TFavFolder scratch(nullptr, _images, _treeMan);
    try {
        TMemoryTaggedReader reader(ClipboardData.data(), ClipboardData.size());
        // Load treats the bytes as the content of a folder, so each copied reference or folder
        // becomes a child of scratch, ready to be moved over.
        scratch.Load(reader);
    } catch (const Exception& e) {
        PutFmt(TLogLevel::WARN, "quick-access paste: damaged data of %zu bytes (%s)", ClipboardData.size(), e.what());
        return false;
    }
    while (scratch.Count() > 0) AddChild(scratch.GetItem(0));
    Changed();
    return true;
}

// The expanded state is stored, so a real change marks the tree; setting the same value again does
// not.
void TFavFolder::SetExpanded(bool Value) {
    const bool before = Expanded();
    TAbstractFavNode::SetExpanded(Value);
    if (Expanded() != before) Changed();
}

// Collects subfolders' ids in place, in display order. A node referenced from two folders appears
// twice.
TNodeIDDynArray TFavFolder::Leafs() {
    TNodeIDDynArray ids;
    for (int i = 0; i < Count(); ++i)
        if (auto* node = dynamic_cast<TAbstractFavNode*>(GetItem(i))) {
            const TNodeIDDynArray below = node->Leafs();
            ids.insert(ids.end(), below.begin(), below.end());
        }
    return ids;
}

QString TFavFolder::TypedName() { return QStringLiteral("папку ") + Quoted(QString::fromStdString(_name)); }

void TFavFolder::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    DrawQuickAccessImages(_images, Canvas, Rect, {fav_image::kFolder, fav_image::kFolderMark});
}

void TFavFolder::Load(TTaggedReader& Reader) { LoadAt(Reader, 0); }

void TFavFolder::LoadAt(TTaggedReader& Reader, int depth) {
    // The content of the topic or paste is depth 0 and a folder in it depth 1, so 32 nested
    // folders load and a 33rd throws. This bounds the recursion through AddFolderFrom.
    if (depth > kMaxFolderDepth) throw TaggedReaderException("quick-access folders nest too deep");
    for (TBinTag tag = Reader.NextTag(); tag != 0; tag = Reader.NextTag())
        if (!LoadItem(tag, Reader, depth)) Reader.Skip();
}

TFavFolder* TFavFolder::AddFolderFrom(TTaggedReader& Reader, int depth) {
    std::unique_ptr<TMemoryTaggedReader> stream;
    Reader.GetStream(stream);
    auto* folder = new TFavFolder(nullptr, _images, _treeMan);
    // The folder is attached before its content is read, so if LoadAt throws it belongs to the
    // tree being read and goes with it.
    AddChild(folder);
    folder->LoadAt(*stream, depth + 1);
    return folder;
}

// Consumes the item's value whenever it returns true. On false nothing has been read, and the
// caller must skip the item before asking for the next tag.
bool TFavFolder::LoadItem(TBinTag tag, TTaggedReader& Reader, int depth) {
    switch (tag) {
        case kTagName: _name = Reader.GetString(); return true;
        // The tag has no value to read; its presence alone means expanded.
        case kTagExpanded:
            Reader.Skip();
            SetExpanded(true);
            return true;
        case kTagReference: {
            std::unique_ptr<TMemoryTaggedReader> stream;
            Reader.GetStream(stream);
            auto* ref = new TFavNodeRef(nullptr, _images, _treeMan);
            AddChild(ref);
            ref->Load(*stream);
            return true;
        }
        case kTagFolder: AddFolderFrom(Reader, depth); return true;
        // A bare id adds a reference only if this folder has none for it. StoredBytes writes such
        // ids after the full references, so they add nothing on reading back.
        case TagNodeRef: {
            const double id = Reader.GetDouble();
            if (!FindNode(id)) AddChild(new TFavNodeRef(nullptr, _images, _treeMan, id));
            return true;
        }
        default: return false;
    }
}

void TFavFolder::StoreChildren(TTaggedWriter& Writer) {
    for (int i = 0; i < Count(); ++i)
        if (auto* child = dynamic_cast<TAbstractFavNode*>(GetItem(i))) PutChild(Writer, child);
}

// Defaults are left out, so a nameless, collapsed folder without stored children writes nothing
// and PutChild drops it.
TBinTag TFavFolder::Store(TTaggedWriter& Writer) {
    Writer.PutStringIf(kTagName, _name, "");
    StoreChildren(Writer);
    Writer.PutEmptyIf(kTagExpanded, Expanded());
    return kTagFolder;
}

void TFavouritesNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    DrawQuickAccessImages(_images, Canvas, Rect, {fav_image::kFavourites});
}

// --- TFastAccessNode

TFastAccessNode::TFastAccessNode(QObject* AOwner, IKivoraKernel* AKernel, bool ALastRunned, TNowClock clock)
    : TFavFolder(AOwner, QuickAccessImages(AKernel), nullptr), _kernel(AKernel) {
    // The base class was given a null tree manipulator, so _treeMan has to be set before any
    // favourites node is made with it.
    ComPtr<ITreeManipulator> treeMan = MetabaseTreeManipulator(AKernel);
    // The module lives as long as the kernel; the nodes keep a plain pointer as the frame's do.
    _treeMan = treeMan.Get();
    if (ALastRunned) {
        _lrNode = new TLastRunnedNode(AKernel, std::move(clock));
        AddChild(_lrNode);
    }
    _favNode = new TFavouritesNode(nullptr, _images, _treeMan);
    AddChild(_favNode);
    // Needs _favNode, which LoadFrom clears and fills. The listener is registered afterwards, so
    // no savepoint reaches a half-built tree.
    ForcedReload();
    if (_kernel) _kernel->RegisterSavepointListener(TSavepointListener::Of<&TFastAccessNode::OnSavepoint>(this));
}

TFastAccessNode::~TFastAccessNode() {
    // The listener refers to this object by plain pointer, so it must be gone before the object
    // is.
    if (_kernel) _kernel->UnregisterSavepointListener(TSavepointListener::Of<&TFastAccessNode::OnSavepoint>(this));
}

void TFastAccessNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    DrawQuickAccessImages(_images, Canvas, Rect, {fav_image::kFavourites});
}

void TFastAccessNode::ClearContent() {
    _favNode->Clear();
    // Runs backwards because Delete shifts the later children down. The history and the favourites
    // folder themselves stay, as the members point to them.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetItem(i) != _lrNode && GetItem(i) != _favNode) Delete(i);
}

namespace {

// The root's reading: a folder under tag 3 belongs to the favourites folder, and the root's own
// expanded flag is the favourites folder's.
class TRootReading : public TFavFolder {
public:
    using TFavFolder::TFavFolder;
    // Plain pointers used only to recognise nodes; the tree holds the folders, and moving them to
    // another parent leaves the pointers usable.
    std::vector<TGridNode*> favouriteFolders;
    bool expanded = false;

    void ReadTopic(TTaggedReader& reader) {
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == kTagFavouritesFolder) {
                favouriteFolders.push_back(AddFolderFrom(reader, 0));
            } else if (tag == kTagExpanded) {
                // The flag is kept aside instead of expanding this scratch root; LoadFrom hands it
                // to the favourites folder.
                reader.Skip();
                expanded = true;
            } else if (!LoadItem(tag, reader, 0)) {
                reader.Skip();
            }
        }
    }
    bool IsFavouriteFolder(TGridNode* node) const {
        return std::find(favouriteFolders.begin(), favouriteFolders.end(), node) != favouriteFolders.end();
    }
};

}  // namespace

void TFastAccessNode::LoadFrom(std::span<const uint8_t> topic) {
    ClearContent();
    // Read into a scratch folder first, so that a damaged topic leaves no half-built tree.
    TRootReading reading(nullptr, _images, _treeMan);
    try {
        TMemoryTaggedReader reader(topic.data(), topic.size());
        reading.ReadTopic(reader);
    } catch (const Exception& e) {
        PutFmt(TLogLevel::WARN, "%s: damaged topic of %zu bytes (%s), the favourites start empty", kFavouritesTopic,
               topic.size(), e.what());
        SetExpanded(true);
        // Left unmarked, so the unreadable topic is not replaced by an empty one until something
        // changes in the tree.
        _modified = false;
        return;
    }
    // References at the top and the favourites' own folders go into "Избранное", in their order.
    while (reading.Count() > 0) {
        TGridNode* node = reading.GetItem(0);
        if (dynamic_cast<TFavNodeRef*>(node) || reading.IsFavouriteFolder(node))
            _favNode->AddChild(node);
        else
            AddChild(node);
    }
    // Both SetExpanded calls can set the mark through Changed, so it is cleared after them;
    // otherwise a plain load would be stored again.
    _favNode->SetExpanded(reading.expanded);
    SetExpanded(true);
    _modified = false;
}

void TFastAccessNode::ForcedReload() {
    if (_lrNode) _lrNode->ForcedReload();
    std::vector<uint8_t> topic;
    try {
        if (ComPtr<IConfiguration> config = _kernel ? _kernel->CreateConfiguration() : nullptr) {
            config->Load(configMetatreeFavNodes);
            topic = config->GetTopic(kFavouritesTopic);
        }
        if (topic.empty() && _kernel) {
            // Older clients kept the favourites in the tree's own configuration.
            if (ComPtr<IConfiguration> old = _kernel->CreateConfiguration()) {
                old->Load(configMetatree);
                topic = old->GetTopic(kFavouritesTopic);
            }
        }
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "%s: not read (%s), the favourites start empty", kFavouritesTopic, e.what());
        // Drops whatever was fetched before the failure, so LoadFrom gets an empty topic and
        // clears the tree.
        topic.clear();
    }
    LoadFrom(topic);
}

// Writes the favourites' children first, folders under tag 3, then the root's own folders under
// tag 2, the flag, and last the bare ids. The full references must precede the bare ids: LoadItem
// checks for duplicates only on a bare id, so the reverse order would load each reference twice.
std::vector<uint8_t> TFastAccessNode::StoredBytes() {
    TMemoryTaggedWriter writer;
    for (int i = 0; i < _favNode->Count(); ++i)
        if (auto* child = dynamic_cast<TAbstractFavNode*>(_favNode->GetItem(i)))
            PutChild(writer, child, kTagFavouritesFolder);
    // The root's own folder form, with the favourites' expanded flag for its own.
    StoreChildren(writer);
    writer.PutEmptyIf(kTagExpanded, _favNode->Expanded());
    for (int i = 0; i < _favNode->Count(); ++i)
        if (auto* ref = dynamic_cast<TFavNodeRef*>(_favNode->GetItem(i))) writer.PutNodeRef(ref->ID());
    return writer.ToByteArray();
}

// The history goes first and by its own mark, so a run is stored even when the favourites are
// unchanged. Without a metatree configuration it keeps its mark for a later call.
void TFastAccessNode::StoreIfModified() {
    ComPtr<IConfiguration> metatree = MetatreeConfiguration ? MetatreeConfiguration() : nullptr;
    if (_lrNode && metatree) _lrNode->StoreIfModified(metatree.Get());
    if (!_modified) return;
    // A failure leaves the mark, so that the next savepoint tries again. The configuration is
    // loaded afresh, so that its other topics stay as the server has them.
    std::vector<uint8_t> bytes = StoredBytes();
    // This copy is only set here, not stored. It must come before the bytes are moved into the
    // other configuration.
    if (metatree) metatree->SetTopic(kFavouritesTopic, bytes);
    if (ComPtr<IConfiguration> config = _kernel ? _kernel->CreateConfiguration() : nullptr) {
        config->Load(configMetatreeFavNodes);
        config->SetTopic(kFavouritesTopic, std::move(bytes));
        config->StoreIfModified();
    }
    _modified = false;
}

void TFastAccessNode::OnSavepoint() {
    // The kernel drops a listener that raises: the failure is logged and the mark stays, so the
    // next savepoint tries again.
    try {
        StoreIfModified();
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "%s: not stored at the savepoint (%s)", kFavouritesTopic, e.what());
    }
}

// Leaves the favourites' mark alone; the history node marks itself.
void TFastAccessNode::AddLastRunnedNode(double id) {
    if (_lrNode) _lrNode->Add(id);
}

// --- Drops

TFavDropPlace FavDropPlace(const std::function<TGridNode*(int row)>& rowNode, int rowCount, int row, TFavFolder* root) {
    TGridNode* at = row >= 0 && row < rowCount ? rowNode(row) : nullptr;
    if (auto* ref = dynamic_cast<TFavNodeRef*>(at))
        if (auto* parent = dynamic_cast<TFavFolder*>(ref->Parent())) return {parent, parent->IndexOf(ref)};
    if (auto* folder = dynamic_cast<TFavFolder*>(at)) return {folder, -1};
    // The first row is never searched: it is the root, the last resort anyway.
    for (int r = std::min(row, rowCount) - 1; r >= 1; --r)
        if (auto* folder = dynamic_cast<TFavFolder*>(rowNode(r))) return {folder, -1};
    for (int r = row + 1; r < rowCount; ++r)
        if (auto* folder = dynamic_cast<TFavFolder*>(rowNode(r))) return {folder, -1};
    return {root, -1};
}

}  // namespace kiv
