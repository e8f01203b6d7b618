/*
 * Carries out the tree's editing commands: clipboard copy and paste, copy, move, delete, creation
 * of nodes and links, reordering, refresh and drag and drop. Execute receives a command number and
 * calls the matching method, which works on the current row or, for a drop, on the pressed and
 * destination rows that TreeDragDrop stored earlier. Requests go out through the request executor,
 * the tree manipulator or the nodes storage, and the rows are brought up to date where children
 * change. A refresh can free rows, so an id is kept and the row looked up again. Questions,
 * messages and waiting go through replaceable function members.
 */
#include "kiv/tree/operations/TreeOperations.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QThread>
#include <cstring>
#include <memory>
#include <set>

#include "kiv/startup/cvar.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "platform/clip/Clipboard.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace clip = platform::clip;

namespace {

constexpr uint32_t kCopyWithChildren = 32;
// States of an asynchronous request.
constexpr int32_t kRunning = 1, kDone = 2, kFailed = 3, kCancelled = 4;
constexpr int kPollMs = 100, kPolls = 10;
constexpr int32_t kReadChunk = 100;

// The tags nest: record and properties stand at the top of the block, the name and the references
// inside the properties, and the single reference with its text inside the references. Each level
// has its own reading loop and gives meaning only to its own tags.
constexpr TBinTag kTagRecord = 1, kTagProperties = 2, kTagName = 3, kTagReferences = 14, kTagReference = 20,
                  kTagReferenceText = 23;

// Looks only at the rows the parent holds now, so after a node is made the parent has to be
// reloaded before its row can be found here.
TKivNode* ChildWithID(TKivNode* parent, double id) {
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Child(i)->ID == id) return parent->Child(i);
    return nullptr;
}

// Loads the children first, since an unloaded parent would look as if no name were in use. The
// comparison is exact, letter case included.
bool HasChildNamed(TKivNode* parent, const std::string& name) {
    parent->MustBeLoaded();
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Child(i)->Text == name) return true;
    return false;
}

// Re-reads the children of each trash folder met on the way down. A branch that is not loaded is
// passed over, so the walk does not fetch the whole tree.
void ReloadTrashFolders(TKivNode* node) {
    if (node->NodeTypeID == kTrashNodeType) {
        node->ReloadChildren(false);
        return;
    }
    if (!node->ChildrenLoaded()) return;
    for (int i = 0; i < node->Count(); ++i) ReloadTrashFolders(node->Child(i));
}

}  // namespace

// The shared flag alive_ is a sign of life: callbacks that can outlast this object hold a weak
// pointer to it and do nothing once it has expired. They test the expiry, not the value.
TTreeOperations::TTreeOperations(TMetaTreeFrame& frame) : frame_(frame), alive_(std::make_shared<bool>(true)) {
    ConfirmYes = [](const QString& text) { return AppUi::ConfirmYes(text); };
    ConfirmDelete = [](const QString& text) { return AppUi::ConfirmDelete(text); };
    ShowError = [this](const QString& text) { frame_.ShowError(text); };
    SetBusy = [](bool busy) {
        // Qt keeps override cursors on a stack, so each call with true needs one with false, or
        // the wait cursor stays.
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

// The menu also has the frame as its parent. Deleting a QObject takes it off its parent's list of
// children, so the frame does not delete it a second time.
TTreeOperations::~TTreeOperations() { delete fDragDropPopupMenu; }

TRequestExecutor& TTreeOperations::Executor() const {
    KIV_ASSERT(frame_.IntfRec && frame_.IntfRec->TreeManipulator);
    return *frame_.IntfRec->TreeManipulator;
}

ITreeManipulator& TTreeOperations::Manipulator() const {
    ITreeManipulator* manipulator = frame_.TreeManipulator();
    if (!manipulator) throw EMetatreeError("Ошибка при запросе ITreeManipulator");
    return *manipulator;
}

bool TTreeOperations::LowSpeed() const { return server.low_speed.int_val != 0; }

// The low-speed setting chooses the narrower ReloadChildren. Child rows may be replaced either
// way, so callers look the new child up by id afterwards.
void TTreeOperations::RefreshOrReload(TKivNode* node) {
    if (LowSpeed())
        node->ReloadChildren(false);
    else
        node->Refresh(true);
}

void TTreeOperations::SelectChild(TKivNode* parent, double id) {
    if (TKivNode* child = ChildWithID(parent, id)) frame_.TreeGrid()->SetSelectedNode(child);
}

// Gives nil when the tree has no root or no row is found for the id; Paste then falls back to a
// move by id alone.
TKivNode* TTreeOperations::LoadedNode(double id) {
    TKivNode* root = frame_.GetRootNode();
    if (!root) return nullptr;
    return root->ID == id ? root : root->Descendant(id);
}

// The name is kept while it is free among the target's children. Once it is taken, a new one is
// generated: a second shortcut to "A" passes the prefix "Ярлык" and the base "для A".
std::string TTreeOperations::UniqueChildName(TKivNode* target, const std::string& name, const std::string& prefix,
                                             const std::string& base) {
    return HasChildNamed(target, name) ? target->GenerateNewChildName(prefix, base, {}) : name;
}

TNodeDescriptor TTreeOperations::Descriptor(double id, int32_t type, const std::string& name, uint32_t mask) const {
    TNodeDescriptor d;
    d.NodeID = id;
    d.NodeType = type;
    d.Name = name;
    d.AccessMask = mask;
    return d;
}

// Written into the clipboard header on copying and compared on pasting, so both ends must build it
// the same way. Unequal names send Paste down the whole-node route.
std::string TTreeOperations::GetSourceDatabaseName() const {
    return SourceDatabaseName(server.name.strVal, frame_.Kernel ? frame_.Kernel->GetDatabaseName() : std::string());
}

bool TTreeOperations::HasConstructorForType(int32_t typeID) const {
    const TNodeConstructorList* list = frame_.IntfRec ? frame_.IntfRec->Constructors : nullptr;
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetByIndex(i)->NodeType == typeID) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The dispatcher

void TTreeOperations::Execute(int command) {
    TKivNode* n = frame_.GetCurrentNode();
    TKivNode* pressed = fPressedNode;
    TKivNode* dest = fDestNode;
    // The drop commands need both rows and do nothing when either is missing.
    const bool dropped = pressed && dest;
    switch (command) {
        case tree_cmd::Cut: CopyToClipboard(kClipCut, 0); break;
        case tree_cmd::Copy: CopyToClipboard(kClipCopy, 0); break;
        case tree_cmd::Paste: Paste(false); break;
        case tree_cmd::PasteWithChild: Paste(true); break;
        case tree_cmd::Delete: Delete(); break;
        case tree_cmd::NewNode:
            if (n)
                if (TKivNode* made = NewNode(n)) frame_.TreeGrid()->SetSelectedNode(made);
            break;
        case tree_cmd::NewFolder:
            if (n) NewFolder(n);
            break;
        case tree_cmd::Refresh: RefreshCurrent(); break;
        case tree_cmd::ReloadTree: ReloadTree(); break;
        case tree_cmd::CopyVersion:
            if (n) CopyVersion(n->ID);
            break;
        case tree_cmd::MoveTo:
            if (dropped) MoveNode(pressed, dest);
            break;
        case tree_cmd::CopyTo:
            if (dropped) CopyNode(dest, false, 0, pressed->ID);
            break;
        case tree_cmd::ReplaceContent:
            if (dropped) ReplaceContent(pressed->ID, dest->ID);
            break;
        case tree_cmd::CreateLaunchNode:
            if (dropped) CreateLaunchNode(dest, pressed);
            break;
        case tree_cmd::CreateShortcut:
            if (dropped) CreateShortcut(dest, pressed);
            break;
        case tree_cmd::PlaceBefore:
            if (dropped) PlaceBefore();
            break;
        case tree_cmd::PlaceAfter:
            if (dropped) PlaceAfter();
            break;
        default: break;
    }
    if (command == tree_cmd::MoveTo || (command >= tree_cmd::ReplaceContent && command <= tree_cmd::PlaceAfter) ||
        command == tree_cmd::CreateLaunchNode) {
        // A later refresh may free these rows, so the finished command must not leave them behind.
        fPressedNode = nullptr;
        fDestNode = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TTreeOperations::CopyToClipboard(int32_t mode, double versionID) {
    TKivNode* n = frame_.GetCurrentNode();
    if (!n) return;
    clip::TClipSession session;
    std::string error;
    if (!session.Open(false, error)) return;
    session.Empty();
    // Four forms are offered: plain text, the bare id, the whole node rendered only on demand, and
    // the header that tells a later paste what to do.
    session.Put(clip::CF_UNICODETEXT, UnicodeBytes(NodeClipboardText(n->ID, n->Text)));
    session.Put(NodeIdFormat(), NodeIdBytes(n->ID));
    // The callback can run long after this method, when the row may be gone, so it captures the id
    // and not the row.
    const double id = n->ID;
    std::weak_ptr<bool> alive = alive_;
    session.PutDelayed(WholeNodeFormat(), [this, alive, id](uint32_t, QByteArray& data) {
        if (alive.expired()) return false;
        try {
            data = RenderWholeNode(id);
            return true;
        } catch (const std::exception& e) {
            // Asked for from inside the clipboard's reading: the user hears of it once the
            // reading is over.
            PutException(e);
            QMetaObject::invokeMethod(
                &frame_,
                [this, alive] {
                    if (!alive.expired()) ShowError(QString::fromUtf8(kReadNodeDataErrorText));
                },
                Qt::QueuedConnection);
            return false;
        }
    });
    // The mode makes Paste move or copy, and the source name tells it whether the id belongs to
    // the database at hand. A versionID of 0 is passed when no particular version was chosen.
    TNodeClipboardHeader header;
    header.mode = mode;
    header.nodeID = n->ID;
    header.flags = n->HasChildren() ? kClipHasChildren : 0;
    header.versionID = versionID;
    header.source = GetSourceDatabaseName();
    session.Put(NodeDataFormat(), EncodeNodeClipboardHeader(header));
    if (!session.Close(error)) {
        Put(TLogLevel::WARN, "the clipboard did not take the copied node: " + error);
    }
}

bool TTreeOperations::CanPaste(TKivNode* node, bool withChildren) {
    if (!node) return false;
    const TNodeClipboardOffer offer = ReadNodeClipboardOffer();
    const double cut = offer.header.nodeID;
    // True for the cut node itself and for rows below it, where a move would put the node inside
    // itself. hasNodeData is tested first, because the header's id means nothing without it.
    const bool cutOrBelow = offer.hasNodeData && (node->ID == cut || node->IsAncestor(cut));
    return CanPasteOffer(offer, withChildren, cutOrBelow);
}

void TTreeOperations::Paste(bool withChildren) {
    TKivNode* target = frame_.GetCurrentNode();
    if (!target || !target->CheckPermission(3)) return;
    const TNodeClipboardOffer offer = ReadNodeClipboardOffer();
    // Files take precedence when the clipboard offers both files and node data.
    if (!offer.files.isEmpty()) {
        frame_.LoadDroppedFiles(offer.files);
        return;
    }
    if (!offer.hasNodeData) return;
    const TNodeClipboardHeader& h = offer.header;
    // Ids belong to one database: id 7 may name a different node in another. The content itself is
    // then carried over instead of a request to copy or move by id.
    if (h.source != GetSourceDatabaseName()) {
        PasteWholeNode(target);
        return;
    }
    if (h.mode == kClipCut) {
        // A cut is pasted once.
        clip::TClipSession session;
        std::string error;
        // The clipboard is emptied before the move starts; if it cannot be opened, the move goes
        // on all the same.
        if (session.Open(false, error)) {
            session.Empty();
            session.Close(error);
        }
        // A loaded row is moved by MoveNode, with its checks and its question. Otherwise only the
        // request is sent, and the target must be refreshed before the new child can be found and
        // selected.
        if (TKivNode* node = LoadedNode(h.nodeID); node && node != frame_.GetRootNode()) {
            MoveNode(node, target);
        } else if (MoveNodeByID(h.nodeID, target->ID)) {
            target->Refresh(true);
            target->SetExpanded(true);
            SelectChild(target, h.nodeID);
        }
    } else if (h.mode == kClipCopy) {
        CopyNode(target, withChildren, h.versionID, h.nodeID);
    }
}

// ---------------------------------------------------------------------------------------------
// The whole-node block

std::vector<uint8_t> TTreeOperations::ReadNodeContent(double id) {
    ComPtr<IInputStream> stream = Executor()._ReadNodeContent(id);
    std::vector<uint8_t> bytes;
    if (!stream) return bytes;
    uint8_t chunk[kReadChunk];
    for (;;) {
        // Read may return fewer bytes than asked for: 250 bytes can arrive as 100, 100 and 50.
        // Only 0 ends the stream. A negative count throws, so that content cut short is not passed
        // on as whole.
        const int32_t n = stream->Read(chunk, kReadChunk);
        if (n < 0) throw Exception(kReadNodeDataErrorText);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

void TTreeOperations::WriteNodeContent(const std::vector<uint8_t>& bytes, double id) {
    Executor()._WriteNodeContent(id, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Appends the node's own content and then that of its children, depth first. A parent thus stands
// before its children, which UploadWholeNode needs to find each new parent. For A with children B
// and C, and D under B, the order is A, B, D, C.
void TTreeOperations::CollectWholeNode(TKivNode& node, QByteArray& block) {
    const std::vector<uint8_t> content = ReadNodeContent(node.ID);
    block.append(reinterpret_cast<const char*>(content.data()), qsizetype(content.size()));
    // A link's children are its target's, which the copy does not own (and a link to an
    // ancestor would never end).
    if (node.IsSymLink) return;
    node.ReloadChildren(false);
    for (int i = 0; i < node.Count(); ++i) CollectWholeNode(*node.Child(i), block);
}

QByteArray TTreeOperations::RenderWholeNode(double id) {
    // A node of its own, so that the walk neither follows nor disturbs what the tree shows.
    TKivNode top;
    // This node hangs in no tree, so it is given the service record and the id by hand before
    // Refresh uses them.
    top.IntfRec = frame_.IntfRec;
    top.ID = id;
    top.Refresh(false);
    QByteArray block;
    CollectWholeNode(top, block);
    return block;
}

// A failed lookup counts as "not a target", so that one unreadable reference does not abort the
// whole paste.
bool TTreeOperations::IsReferenceTarget(double id) {
    TKivNodeInfo info;
    try {
        return Manipulator().GetNodeInfo(id, info, 0) && info.NodeTypeID == kRefTargetNodeType;
    } catch (const std::exception& e) {
        PutException(e);
        return false;
    }
}

// Copies the reference list tag by tag. A reference keeps its id only if that id names a node of
// the expected type here; otherwise 0 is written in its place, so the number and order of entries
// stay as they were. Reference texts are emptied, and other tags pass through unchanged.
std::vector<uint8_t> TTreeOperations::RewriteReferences(const std::vector<uint8_t>& refs) {
    TMemoryTaggedReader reader(refs.data(), refs.size());
    TMemoryTaggedWriter out;
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == kTagReference) {
            const std::vector<uint8_t> bytes = reader.GetBytes();
            double id = 0;
            // Bytes of any length but 8 leave the id at 0, so a partial id is never looked up.
            if (bytes.size() == sizeof id) std::memcpy(&id, bytes.data(), sizeof id);
            out.PutDouble(kTagReference, id != 0 && IsReferenceTarget(id) ? id : 0);
        } else if (tag == kTagReferenceText) {
            reader.Skip();
            out.PutEmpty(kTagReferenceText);
        } else {
            reader.TransferTag(out);
        }
    }
    return out.ToByteArray();
}

// Copies the properties and hands the name back through the last parameter, which is left
// untouched if there is no name tag. References are rewritten only in a node of the reference
// holder type; in other types the same tag is copied as it is.
std::vector<uint8_t> TTreeOperations::RewriteProperties(const std::vector<uint8_t>& properties, int32_t typeID,
                                                        std::string& name) {
    TMemoryTaggedReader reader(properties.data(), properties.size());
    TMemoryTaggedWriter out;
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == kTagName) {
            name = reader.GetAnsi();
            out.PutAnsi(kTagName, name);
        } else if (tag == kTagReferences && typeID == kRefHolderNodeType) {
            const std::vector<uint8_t> inner = RewriteReferences(reader.GetBytes());
            out.PutRaw(kTagReferences, inner.data(), inner.size());
        } else {
            reader.TransferTag(out);
        }
    }
    return out.ToByteArray();
}

std::vector<TWholeNodeRecord> TTreeOperations::ReadWholeNodeBlock(const QByteArray& block) {
    std::vector<TWholeNodeRecord> records;
    TMemoryTaggedReader reader(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()));
    std::string name = "UploadedNode";  // 8-bit, as the block carries names
    name = StringToAnsi(name);
    std::unique_ptr<TMemoryTaggedWriter> content;
    // A record's content is complete only when the next record begins or the block ends, so this
    // is called at both points. Before the first record it does nothing.
    auto finish = [&] {
        if (records.empty()) return;
        records.back().name = name;
        records.back().content = content->ToByteArray();
    };
    for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
        if (tag == kTagRecord) {
            finish();
            // The head holds the old id in bytes 0 to 7, the old parent's id in 8 to 15 and the
            // type in 16 to 19; the last four bytes are read but not used. The numbers are copied
            // out with memcpy because a byte buffer promises no alignment for a double.
            reader.CheckTagSize(24);
            uint8_t head[24];
            reader.GetRaw(head, sizeof head);
            TWholeNodeRecord record;
            std::memcpy(&record.oldID, head, 8);
            std::memcpy(&record.oldParentID, head + 8, 8);
            std::memcpy(&record.typeID, head + 16, 4);
            records.push_back(record);
            content = std::make_unique<TMemoryTaggedWriter>();
            continue;
        }
        // The content writer is null until the first record tag, so a block that starts with
        // another tag has to be refused here.
        if (records.empty()) throw TaggedReaderException("the whole-node block does not begin with a node record");
        if (tag == kTagProperties) {
            const std::vector<uint8_t> props = RewriteProperties(reader.GetBytes(), records.back().typeID, name);
            content->PutRaw(kTagProperties, props.data(), props.size());
        } else {
            reader.TransferTag(*content);
        }
    }
    finish();
    return records;
}

double TTreeOperations::UploadWholeNode(const QByteArray& block, TKivNode* target) {
    // The whole block is read and checked before anything is made.
    const std::vector<TWholeNodeRecord> records = ReadWholeNodeBlock(block);
    // Maps each old id to the node made for it. A record whose old parent is not in the map, such
    // as the top one, goes under the target. If record 5 has parent 2 and record 8 has parent 5,
    // then 5 is made under the target, say as 91, and 8 under 91.
    std::map<double, double> newIDs;
    double result = 0;
    size_t made = 0;
    try {
        for (const TWholeNodeRecord& r : records) {
            auto parent = newIDs.find(r.oldParentID);
            const double parentID = parent != newIDs.end() ? parent->second : target->ID;
            const double id = Manipulator().CreateNode(parentID, r.typeID, AnsiToString(r.name), nullptr);
            // Counted before the content is written, since the node exists from here on even if
            // the write fails.
            ++made;
            newIDs[r.oldID] = id;
            WriteNodeContent(r.content, id);
            result = id;
        }
    } catch (const std::exception&) {
        // Nodes already made are not removed. The user is told how far it got, for instance 3 of
        // 8, and the exception goes on to the caller. A failure before the first node needs no
        // such message.
        if (made > 0)
            ShowError(QStringLiteral("Вставка прервана: создано узлов %1 из %2.").arg(made).arg(records.size()));
        throw;
    }
    return result;
}

void TTreeOperations::PasteWholeNode(TKivNode* target) {
    QByteArray block;
    if (clip::ReadFormat(WholeNodeFormat(), block) != clip::TReadResult::Ok || block.isEmpty()) return;
    const double id = UploadWholeNode(block, target);
    target->Refresh(true);
    // The id is 0 when the block held no records, and there is then nothing to show.
    if (id != 0) frame_.ShowNode(id, false);
}

// ---------------------------------------------------------------------------------------------
// Copy, move, place

void TTreeOperations::CopyNode(TKivNode* target, bool withChildren, double versionID, double sourceID) {
    if (!target) return;
    if (target->NodeTypeID == kTrashNodeType) {
        ShowError(QString::fromUtf8(kCopyToTrashText));
        return;
    }
    std::string name;
    {
        TKivNode source;
        source.IntfRec = frame_.IntfRec;
        source.ID = sourceID;
        // Only the name is wanted, read through a temporary node that leaves the tree alone. If it
        // cannot be read, the copy is still requested, with an empty name.
        try {
            source.Refresh(false);
            name = source.Text;
        } catch (const std::exception& e) {
            PutException(e);
        }
    }
    if (HasChildNamed(target, name)) name = target->GenerateNewChildName("Копия", name, {});
    ComPtr<IAsyncExecutor> request =
        Executor()._CopyNode(target->ID, sourceID, name, versionID, withChildren ? kCopyWithChildren : 0);
    // Fetches the outcome of a failed request. Both pointers come back with a reference that must
    // be given up: the result is released, and the error goes into a ComPtr by Attach, which adds
    // no reference of its own.
    auto raise = [&request] {
        IUnknown* result = nullptr;
        IError* error = nullptr;
        request->GetResult(&result, &error);
        if (result) result->Release();
        CheckError(ComPtr<IError>::Attach(error));
    };
    Sleep(kPollMs);
    int32_t state = request->GetState();
    if (state == kFailed) raise();
    if (state == kRunning) {
        // The polling blocks this thread, so it is bounded and the wait cursor is shown meanwhile.
        SetBusy(true);
        for (int i = 0; i < kPolls && state == kRunning; ++i) {
            Sleep(kPollMs);
            state = request->GetState();
        }
        SetBusy(false);
        if (state == kFailed) raise();
    }
    if (state == kRunning) {
        // Longer than a second: a placeholder row takes over until the copy is done.
        auto* placeholder = new TCopiedKivNode(nullptr, request.Get(), frame_.Kernel.Get());
        placeholder->IntfRec = frame_.IntfRec;
        // An id no node has: the selection's refresh of the row finds nothing to read.
        placeholder->ID = -1;
        placeholder->Text = name;
        placeholder->Image = frame_.CopiedImage();
        target->AddChild(placeholder);
        target->SetExpanded(true);
        frame_.TreeGrid()->SetSelectedNode(placeholder);
        return;
    }
    // A failed request also ends here if raise returned without throwing.
    if (state != kDone) return;  // cancelled
    IUnknown* result = nullptr;
    IError* error = nullptr;
    request->GetResult(&result, &error);
    if (error) error->Release();
    // Attach takes over the reference that GetResult returned. The stream carries the new node's
    // id under tag 1, by which the copy is selected after the refresh.
    ComPtr<IInputStream> stream = ComPtr<IInputStream>::Attach(static_cast<IInputStream*>(result));
    TTaggedInputStream reader(stream);
    const double id = reader.GetDouble(1);
    target->Refresh(true);
    target->SetExpanded(true);
    SelectChild(target, id);
}

// Sends a small record with the new parent id and touches no rows, so callers update the tree
// themselves. False means that nothing was sent; an exception from the request passes through.
bool TTreeOperations::MoveNodeByID(double nodeID, double parentID) {
    // Id 0 is the root, which never moves.
    if (nodeID == 0) return false;
    TMemoryTaggedWriter body;
    body.PutDouble(3, parentID);
    body.PutEmpty(25);
    Executor()._ModifyNode(nodeID, body.Memory(), static_cast<int32_t>(body.MemorySize()));
    return true;
}

// The request goes out before the rows change, so an exception from it leaves the tree as it was.
// The root has no parent and cannot be moved, and nothing can be moved to a place inside the
// trash. A move onto the trash folder itself becomes a deletion.
bool TTreeOperations::MoveNode(TKivNode* node, TKivNode* target) {
    if (!target || !node || !node->KivParent() || target->IsInTrash()) return false;
    if (target->NodeTypeID == kTrashNodeType) {
        DeleteNode(node);
        return true;
    }
    if (!ConfirmFirstLevelFolder(node, "перемещен")) return false;
    // Read now, because SetParent changes it.
    TKivNode* oldParent = node->KivParent();
    if (!MoveNodeByID(node->ID, target->ID)) return false;
    const double id = node->ID;
    node->SetParent(target);
    target->SetExpanded(true);
    // SetParent has already moved the row, so a slow connection can do without these two
    // refreshes.
    if (!LowSpeed()) {
        oldParent->Refresh(true);
        target->Refresh(true);
    }
    frame_.TreeGrid()->viewport()->update();
    SelectChild(target, id);
    return true;
}

// Returns true when there is nothing to ask: only a non-empty folder that is the root or lies
// directly below it calls for the question. The verb is a stem that the text completes, so
// "перемещен" becomes "перемещена" and "перемещение".
bool TTreeOperations::ConfirmFirstLevelFolder(TKivNode* node, const std::string& verb) {
    TKivNode* root = frame_.GetRootNode();
    if (!node || node->NodeTypeID != kFolderNodeType) return true;
    if (node != root && node->KivParent() != root) return true;
    // Loaded first, or an unopened folder would count as empty and skip the question.
    node->MustBeLoaded();
    if (node->Count() == 0) return true;
    // Both values go into one arg call, which replaces %1 and %2 in a single pass, so a "%1"
    // inside a node's name is left alone.
    const QString v = QString::fromStdString(verb);
    return ConfirmYes(QStringLiteral("Будет %1а папка 1-го уровня: \"%2\".\nПродолжить %1ие?")
                          .arg(v, QString::fromStdString(node->Text)));
}

// Places the pressed node before d by naming the node that shall precede it. With children A, B, C
// and d = C, that is B. With d = A there is none, and a null predecessor does not say which folder
// is meant, so the node must first become a child of this parent.
void TTreeOperations::PlaceBefore() {
    TKivNode* p = fPressedNode;
    TKivNode* d = fDestNode;
    TKivNode* parent = d->KivParent();
    if (!parent) return;
    // The reorder reloads the folders, which may free the row: only its id is kept.
    const double id = p->ID;
    if (parent->IndexOf(d) == 0) {
        if (p->KivParent() != parent && !MoveNode(p, parent)) return;
        p->SetPrecedingNodeID(nullptr);
    } else {
        // MoveNode is not called on this path, so its question about first-level folders is asked
        // here.
        if (p->KivParent() != parent && !ConfirmFirstLevelFolder(p, "перемещен")) return;
        p->SetPrecedingNodeID(d->GetPrecedingNode());
    }
    frame_.ShowNode(id, false);
}

// The destination row itself becomes the predecessor. It identifies the new folder too, so there
// is no separate move, and the first-level question is asked only when the parent changes.
void TTreeOperations::PlaceAfter() {
    TKivNode* p = fPressedNode;
    TKivNode* d = fDestNode;
    if (p->KivParent() != d->KivParent() && !ConfirmFirstLevelFolder(p, "перемещен")) return;
    const double id = p->ID;
    p->SetPrecedingNodeID(d);
    frame_.ShowNode(id, false);
}

// Reads the source's content in full and writes it to the target. Permission and equal node types
// are expected to be settled by then; FillDropMenu tests them before it enables the item.
void TTreeOperations::ReplaceContent(double sourceID, double targetID) {
    ComPtr<IKivoraSession> session = frame_.Kernel->GetKivoraSession();
    ComPtr<INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    if (!storage) throw EMetatreeError("Ошибка при запросе INodesStorage");
    int64_t stamp = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> bytes;
    IError* error = nullptr;
    if (!storage->GetContent(sourceID, stamp, bytes, &error, checksum)) CheckError(ComPtr<IError>::Attach(error));
    // An error object may come back even with success and must be released on that path; on
    // failure Attach takes it over. The pointer is then reset so that the second call starts
    // without the released object.
    if (error) error->Release();
    error = nullptr;
    int64_t targetStamp = 0;
    if (!storage->SetContent(targetID, targetStamp, bytes.data(), static_cast<uint32_t>(bytes.size()), &error))
        CheckError(ComPtr<IError>::Attach(error));
    if (error) error->Release();
}

// ---------------------------------------------------------------------------------------------
// Delete, new node, new folder, links

void TTreeOperations::Delete() {
    fPressedNode = nullptr;
    if (TKivNode* n = frame_.GetCurrentNode()) DeleteNode(n);
    frame_.UpdateActions();
}

// Asks up to two questions, sends the deletion and only then removes rows, so a refusal or an
// exception from the request leaves the tree unchanged.
void TTreeOperations::DeleteNode(TKivNode* node) {
    if (!node || !node->CheckPermission(2)) return;
    if (!ConfirmDelete(QStringLiteral("Удалить узел \"%1\"?").arg(QString::fromStdString(node->Text)))) return;
    if (!ConfirmFirstLevelFolder(node, "удален")) return;
    const double id = node->ID;
    // Finds a row that will outlive the deletion. The same id can occur again further up the path,
    // so the loop goes on to the top and ends with the parent of the highest match. On the path
    // root, 5, 8, 5 it gives the root.
    TKivNode* remaining = node->KivParent();
    for (TKivNode* p = node->KivParent(); p; p = p->KivParent())
        if (p->ID == id) remaining = p->KivParent();
    Executor()._DeleteNode(id);
    // The rows of the node go now, the pressed one among them.
    fPressedNode = fDestNode = nullptr;
    frame_.ClearPressedNode();
    TKivNode* root = frame_.GetRootNode();
    // Rows with this id go here, so node may no longer be used; only id and remaining are.
    root->DeleteDescendants(id);
    ReloadTrashFolders(root);
    if (remaining && remaining->Count() == 0) remaining->SetExpanded(false);
    frame_.TreeGrid()->viewport()->update();
}

// The name is cleaned and made unique before the node is created, and the children are reloaded
// before the constructor's action starts. Nil means that permission, a callback or the user's
// choice was lacking, in which case no node was made, or that the new row was not found after the
// reload.
TKivNode* TTreeOperations::NewNode(TKivNode* parent) {
    if (!parent || !parent->CheckPermission(3) || !ChooseConstructor) return nullptr;
    std::string name;
    TNodeConstructor constructor;
    if (!ChooseConstructor(parent, name, constructor)) return nullptr;
    std::string clean;
    // A name that needed cleaning is reported but does not stop the creation; the cleaned form is
    // used.
    if (TMetaTreeNode::CleanUpNameString(name, clean)) ShowError(QString::fromUtf8(kBadNodeNameText));
    clean = parent->GenerateNewChildName(clean, {}, {});
    double id = 0;
    if (constructor.NodeType == kSymLinkNodeType) {
        double target = 0;
        std::string linkName = clean;
        if (!ChooseLinkTarget || !ChooseLinkTarget(parent, target, linkName)) return nullptr;
        // The link callback may have changed the name, which then has to be cleaned and made
        // unique again.
        if (linkName != clean) {
            TMetaTreeNode::CleanUpNameString(linkName, clean);
            clean = parent->GenerateNewChildName(clean, {}, {});
        }
        id = Manipulator().CreateSymLink(parent->ID, target, clean);
    } else {
        id = Manipulator().CreateNode(parent->ID, constructor.NodeType, clean, nullptr);
    }
    parent->ReloadChildren(false);
    parent->SetExpanded(true);
    frame_.InvokeNodeAction(constructor.Module, constructor.Command,
                            Descriptor(id, constructor.NodeType, clean, parent->AcsessMask));
    return ChildWithID(parent, id);
}

// Builds the node record itself and sends it through the executor, so no constructor has to be
// chosen. Tag 2 carries the type, 3 the parent's id and 4 the name.
void TTreeOperations::NewFolder(TKivNode* parent) {
    if (!parent || !parent->CheckPermission(3)) return;
    TMemoryTaggedWriter body;
    body.PutInt(2, kFolderNodeType);
    body.PutDouble(3, parent->ID);
    PutAnsiName(body, 4, parent->GenerateNewChildName("Новая папка", {}, {}));
    const double id = Executor()._AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    RefreshOrReload(parent);
    parent->SetExpanded(true);
    TKivNode* folder = ChildWithID(parent, id);
    if (!folder) return;
    frame_.TreeGrid()->SetSelectedNode(folder);
    // The name is edited at once, where the keyboard is.
    frame_.TreeGrid()->setFocus();
    frame_.TreeGrid()->SetEditorMode(true);
}

// The link takes the cleaned name of its source, or a generated one if that is in use. The module
// action runs before the reload, so the rows are read after whatever it has changed.
void TTreeOperations::CreateShortcut(TKivNode* target, TKivNode* source) {
    std::string name;
    TMetaTreeNode::CleanUpNameString(source->Text, name);
    name = UniqueChildName(target, name, "Ярлык", "для " + name);
    const double id = Manipulator().CreateSymLink(target->ID, source->ID, name);
    frame_.InvokeNodeAction("metabase", 2, Descriptor(id, kSymLinkNodeType, name, source->AcsessMask));
    RefreshOrReload(target);
    target->SetExpanded(true);
    SelectChild(target, id);
}

void TTreeOperations::CreateLaunchNode(TKivNode* target, TKivNode* source) {
    // Asked before the node is made, so that a missing constructor leaves no empty node behind.
    ComPtr<INodeConstructor> constructor = GetKernelModule<INodeConstructor>(frame_.Kernel.Get(), "database");
    if (!constructor) throw EMetatreeError("Ошибка при запросе INodeConstructor");
    std::string name;
    TMetaTreeNode::CleanUpNameString(source->Text, name);
    name = UniqueChildName(target, name, "Узел запуска ", "для " + name);
    const double id = Manipulator().CreateNode(target->ID, kLaunchNodeType, name, nullptr);
    // The source is described by value, with its path added, so the constructor does not need the
    // row.
    TNodeDescriptor from = Descriptor(source->ID, source->NodeTypeID, source->Text, source->AcsessMask);
    from.Path = source->Path();
    constructor->Construct(7, Descriptor(id, kLaunchNodeType, name, 0), from);
    RefreshOrReload(target);
    target->SetExpanded(true);
    SelectChild(target, id);
}

void TTreeOperations::CopyVersion(double nodeID) {
    double versionID = 0;
    // An unset callback or a cancelled choice leaves the clipboard as it was.
    if (!ChooseVersion || !ChooseVersion(nodeID, versionID)) return;
    CopyToClipboard(kClipCopy, versionID);
}

// ---------------------------------------------------------------------------------------------
// Refresh and reload

void TTreeOperations::RefreshCurrent() {
    // The cache is invalidated before the refresh, which could otherwise be given old node data
    // from it. A null cache is skipped.
    if (ComPtr<INodeInfoCache> cache = Manipulator().GetNodeInfoCache()) cache->Invalidate();
    if (TKivNode* n = frame_.GetCurrentNode()) n->Refresh(true);
}

void TTreeOperations::ReloadTree() {
    if (ComPtr<INodeInfoCache> cache = Manipulator().GetNodeInfoCache()) cache->Invalidate();
    TKivNode* root = frame_.GetRootNode();
    if (!root) return;
    // The rows below the root are about to be deleted, so the stored pointers are cleared first.
    // Each deletion must take the row out of its parent, as the loop ends only when Count reaches
    // 0.
    fPressedNode = fDestNode = nullptr;
    frame_.ClearPressedNode();
    while (root->Count() > 0) delete root->Child(root->Count() - 1);
    root->Refresh(true);
    root->SetExpanded(true);
}

// ---------------------------------------------------------------------------------------------
// The drop

QMenu* TTreeOperations::TreeDragDrop(TKivNode* pressed, TKivNode* target, QPoint globalPos) {
    // Nil tells the caller to show no menu: the drop is not possible or, on the trash folder, has
    // already been handled as a deletion.
    if (!pressed || !target || target->IsInTrash() || target == pressed) return nullptr;
    if (target->NodeTypeID == kTrashNodeType) {
        if (pressed->CheckPermission(2)) DeleteNode(pressed);
        return nullptr;
    }
    // Both rows are kept until the chosen item's command reaches Execute.
    fPressedNode = pressed;
    fDestNode = target;
    if (!fDragDropPopupMenu) fDragDropPopupMenu = new QMenu(&frame_);
    // One menu serves all drops. Clearing it deletes the actions it owns, and their connections
    // with them, so items do not pile up.
    fDragDropPopupMenu->clear();
    FillDropMenu(fDragDropPopupMenu, pressed, target);
    fDragDropPopupMenu->move(globalPos);
    return fDragDropPopupMenu;
}

// Items that do not apply to this pair of rows are mostly shown disabled, not left out. Several of
// these conditions are not tested again by the methods behind the items, so a change in a method's
// needs must be reflected here.
void TTreeOperations::FillDropMenu(QMenu* menu, TKivNode* p, TKivNode* d) {
    // False when d lies below p, since p would then be placed inside itself.
    const bool ok = !d->IsAncestor(p);
    const bool moves = p->KivParent() != d;
    const bool mayDelete = p->CheckPermission(2), mayReceive = d->CheckPermission(3);
    auto add = [this, menu](int command, const char* caption, bool enabled) {
        QAction* item = menu->addAction(QString::fromUtf8(caption));
        item->setProperty("command", command);
        item->setEnabled(enabled);
        // The command is captured by value because the lambda outlives this call. With the frame
        // as context, the connection ends when the frame is destroyed.
        QObject::connect(item, &QAction::triggered, &frame_, [this, command] { frame_.WMCommand(command); });
    };
    add(tree_cmd::MoveTo, "Перенести", mayDelete && mayReceive && moves && ok);
    add(tree_cmd::CopyTo, "Копировать", mayReceive && ok && HasConstructorForType(p->NodeTypeID));
    add(tree_cmd::ReplaceContent, "Заместить содержимое",
        d->CheckPermission(6) && moves && ok && d->NodeTypeID == p->NodeTypeID);
    menu->addSeparator();
    // The launch node's content comes from the module "database"; without it the item cannot act.
    if (frame_.HasRunAbility(p->NodeTypeID) && GetKernelModule<INodeConstructor>(frame_.Kernel.Get(), "database"))
        add(tree_cmd::CreateLaunchNode, "Создать узел запуска", mayReceive && HasConstructorForType(kLaunchNodeType));
    add(tree_cmd::CreateShortcut, "Создать ярлык", mayReceive && HasConstructorForType(kSymLinkNodeType));
    menu->addSeparator();
    TKivNode* parent = d->KivParent();
    // The node is placed in d's parent, so there is no place beside the root, which has none.
    const bool place = ok && parent && mayDelete && mayReceive;
    // Each item is disabled when p already stands where it would put it. In the order p, d the
    // predecessor of d is p, so "before" would change nothing; in the order d, p the same holds
    // for "after".
    add(tree_cmd::PlaceBefore, "Поместить перед", place && d->GetPrecedingNode() != p);
    add(tree_cmd::PlaceAfter, "Поместить после", place && p->GetPrecedingNode() != d);
}

}  // namespace kiv
