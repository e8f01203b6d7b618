/*
 * Gives server-task components their identity, packs one component into a tagged block for the
 * clipboard, and records undo steps for inspected objects as whole stored forms. WriteBlock is the
 * single writer of the block, and ReadSSComponentBlock expects its two items in the same order.
 * For undo, BeforePropertyChanged must run before the change, as the action takes its snapshot
 * while it is being constructed. Undo and Redo then both go through Restore, which depends on
 * SetDefaults, Load and Store of the derived class agreeing with each other.
 */
#include "rtl/core/servertask/ss_component.h"

#include <bit>
#include <cstring>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

// The header goes to the clipboard as its bytes: 7 little-endian 32-bit fields.
static_assert(std::endian::native == std::endian::little && sizeof(TagComponentHeader) == 28);

TServerTaskComponent::TServerTaskComponent(QObject* owner) : TImplements(owner) {}

void TServerTaskComponent::Init(IKivoraKernel* AKernel, int32_t AID) {
    FKernel = ComPtr<IKivoraKernel>(AKernel);
    FID = AID;
}

void TServerTaskComponent::SetDefaults() { setObjectName(QString()); }

void TServerTaskComponent::SetName(const std::string& name) {
    // Check throws before the name is set, which is what keeps the old name. FParent is the
    // container the component is placed in, while parent() is its QObject owner; the two may
    // differ.
    if (!name.empty() && FParent) TComponentNameChecker(name).Check(FParent, parent(), this);
    setObjectName(QString::fromStdString(name));
}

void TServerTaskComponent::EqualizeID() {
    ComPtr<ICommonDesigner> designer = QueryObject<ICommonDesigner>(parent());
    if (!designer) return;
    // The number changes under whoever remembered the old one, so users have to ask GetID again.
    // Once set, _equalized is not cleared by this class.
    FID = designer->GenerateID();
    _equalized = true;
}

void TComponentNameChecker::Check(QObject* container, QObject* root, const QObject* self) const {
    const QString name = QString::fromStdString(FName);
    auto check = [&](const QObject* child) {
        // Skipping self lets a component be given the name it already has.
        if (child != self && child->objectName() == name) throw Exception("Имя " + FName + " уже используется");
    };
    // A component may be placed in the container yet be a QObject child of root, so the
    // container's own children do not cover it. A child found by both loops is merely compared
    // twice.
    if (root) {
        for (QObject* child : root->children()) {
            ComPtr<ISSComponent> component = QueryObject<ISSComponent>(child);
            if (component && component->GetComponentParent() == container) check(child);
        }
    }
    for (QObject* child : container->children()) check(child);
}

uint32_t CF_ServerTaskComponents() {
    static const uint32_t format = RegisterClipboardFormat(kServerTaskComponentsFormat);
    return format;
}

namespace {
void WriteBlock(IDesignComponent& component, TMemoryTaggedWriter& block) {
    // Zeroed first, so fields that StoreComponent leaves alone go out as zeros and not as stray
    // memory.
    TagComponentHeader header{};
    TMemoryTaggedWriter content;
    // Fills the header and the content together, so it has to run before either item is written.
    component.StoreComponent(header, content);
    block.PutRaw(1, &header, sizeof header);
    block.PutRaw(2, content.Memory(), content.MemorySize());
}
}  // namespace

std::vector<uint8_t> StoreSSComponentBlock(IDesignComponent& component) {
    TMemoryTaggedWriter block;
    WriteBlock(component, block);
    return block.ToByteArray();
}

void CopySSComponentToClipboard(IDesignComponent* component) {
    if (!component) return;
    TMemoryTaggedWriter block;
    WriteBlock(*component, block);
    block.SetClipboard(CF_ServerTaskComponents());
}

TSSComponentBlock ReadSSComponentBlock(std::span<const uint8_t> bytes) {
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    TSSComponentBlock block;
    reader.NextTag();
    reader.GetRaw(1, &block.header, sizeof block.header);
    reader.NextTag();
    block.content = reader.GetBytes(2);
    return block;
}

// ---------------------------------------------------------------------------------------------

TInspectableSnapshortObject::TInspectableSnapshortObject(ISSComponentContainerHolder* holder, QObject* owner)
    : TImplements(owner), _holder(holder) {}

void TInspectableSnapshortObject::StoreAs(TBinTag tag, TTaggedWriter& writer) {
    TMemoryTaggedWriter stream;
    Store(stream);
    writer.PutNonEmptyStreamAs(tag, stream);
}

bool TInspectableSnapshortObject::BeforePropertyChanged(const std::string&, TUndoBuffer* undoBuffer) noexcept {
    try {
        InsertUndoAction(undoBuffer);
    } catch (const std::exception& e) {
        // An exception must not leave a noexcept method, so it is reported here. The result is
        // true in either case: the change goes ahead even when no undo step could be recorded.
        PutException(e);
    }
    return true;
}

void TInspectableSnapshortObject::InsertUndoAction(TUndoBuffer* buf) {
    // A buffer passed in wins; the holder is asked only without one.
    if (!buf && _holder) {
        ComPtr<IUndoBufferHolder> holder = ComPtr<IUnknown>(_holder).As<IUndoBufferHolder>();
        if (holder) buf = holder->GetUndoBuffer();
    }
    if (buf) buf->InsertAction(std::make_unique<TISSOUndoAction>(this));
}

std::vector<uint8_t> TInspectableSnapshortObject::Snapshot() {
    TMemoryTaggedWriter writer;
    Store(writer);
    return writer.ToByteArray();
}

void TInspectableSnapshortObject::Restore(std::span<const uint8_t> snapshot) {
    // Stored forms leave out empty values and some loaders append, so loading over the current
    // state would mix old and new.
    SetDefaults();
    TMemoryTaggedReader reader(snapshot.data(), snapshot.size());
    Load(reader);
}

TInspectableSnapshortChild::TInspectableSnapshortChild(TInspectableSnapshortObject* isso, QObject* owner)
    : TImplements(owner), _isso(isso) {}

bool TInspectableSnapshortChild::BeforePropertyChanged(const std::string& propertyName,
                                                       TUndoBuffer* undoBuffer) noexcept {
    // The child has no stored form of its own here, so the step is recorded for the owning object.
    return _isso->BeforePropertyChanged(propertyName, undoBuffer);
}

// Keeps a plain pointer, so the object must outlive the undo steps made for it.
TISSOUndoAction::TISSOUndoAction(TInspectableSnapshortObject* isso) : _isso(isso), _undoSnapshot(isso->Snapshot()) {}

void TISSOUndoAction::UpdateRedo() {
    if (_redoAssigned) return;
    _redoSnapshot = _isso->Snapshot();
    _redoAssigned = true;
}

void TISSOUndoAction::Undo() {
    // Has to come before Restore, which overwrites the current form. After a change from A to B
    // the undo snapshot is A; the first Undo saves B, then loads A, and Redo loads B. Later undos
    // keep the B saved first.
    UpdateRedo();
    _isso->Restore(_undoSnapshot);
}

void TISSOUndoAction::Redo() {
    TUndoAction::Redo();
    _isso->Restore(_redoSnapshot);
}

}  // namespace kiv
