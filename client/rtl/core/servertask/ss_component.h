// The common base of server-task components, the clipboard block they are copied in, and the
// snapshot undo of objects edited in the object inspector: an undo step reloads the object's
// whole stored form from before the change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/modules/ss_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/undo/UndoSupport.h"

namespace kiv {

class IKivoraKernel;

// A component of a server task. Its interface references are counted only: the owner frees it.
class TServerTaskComponent : public TImplements<TComponentWithInterface, IDesignEqualizableComponent, ISSComponent> {
    Q_OBJECT
public:
    explicit TServerTaskComponent(QObject* owner);

    virtual void Init(IKivoraKernel* AKernel, int32_t AID);
    int32_t GetRefCount() const { return RefCount(); }
    IKivoraKernel* Kernel() const { return FKernel.Get(); }

    // The component name (UTF-8). A name another child of the parent container holds raises
    // "Имя %s уже используется" and leaves the name as it was; an empty name is never checked.
    std::string Name() const { return objectName().toStdString(); }
    void SetName(const std::string& name);

    bool IsEqualized() override { return _equalized; }
    void SetComponentParent(QObject* parent) override { FParent = parent; }
    QObject* GetComponentParent() override { return FParent; }
    void SetDefaults() override;
    void LoadPersistentComponent(const TCreationEnv& env) override = 0;
    void SetComponentSpace(TSSComponentSpace) override {}
    int32_t GetID() override { return FID; }
    int32_t GetComponentTypeID() override = 0;
    // The designer that owns the component gives it a new number; without one nothing changes.
    void EqualizeID() override;

private:
    ComPtr<IKivoraKernel> FKernel;
    int32_t FID = 0;
    QObject* FParent = nullptr;
    bool _equalized = false;
};

// Looks for a name among the children of a container.
class TComponentNameChecker {
public:
    explicit TComponentNameChecker(std::string name) : FName(std::move(name)) {}
    // The children of the container: the components of root placed in it and its own children.
    // Raises the name error at the first that holds the name (exact, case-sensitive).
    void Check(QObject* container, QObject* root, const QObject* self) const;

private:
    std::string FName;
};

// The clipboard block of one copied component: item 1 its 28-byte header, item 2 its own items.
inline constexpr std::string_view kServerTaskComponentsFormat = "ServerTaskComponents";
// The format's number for this process, registered on the first call.
uint32_t CF_ServerTaskComponents();
// Nothing for none.
void CopySSComponentToClipboard(IDesignComponent* component);

struct TSSComponentBlock {
    TagComponentHeader header;
    std::vector<uint8_t> content;
};
// The block as it goes on the clipboard.
std::vector<uint8_t> StoreSSComponentBlock(IDesignComponent& component);
// Reads a block from any program: item 1 must be exactly 28 bytes and item 2 must follow, else a
// TaggedReaderException.
TSSComponentBlock ReadSSComponentBlock(std::span<const uint8_t> bytes);

// An object edited in the inspector whose every change is undone by reloading the stored form it
// had before. Its SetDefaults must bring it back to the empty state Load expects.
class TInspectableSnapshortObject : public TImplements<TInspectableObject, ICustomUndo> {
    Q_OBJECT
public:
    explicit TInspectableSnapshortObject(ISSComponentContainerHolder* holder, QObject* owner = nullptr);

    virtual void SetDefaults() = 0;
    virtual void Load(TTaggedReader& reader) = 0;
    virtual void Store(TTaggedWriter& writer) = 0;
    // An empty item of tag, then the stored form as a nested stream; nothing when that is empty.
    virtual void StoreAs(TBinTag tag, TTaggedWriter& writer);

    bool BeforePropertyChanged(const std::string& propertyName, TUndoBuffer* undoBuffer) noexcept override;
    // Into buf, else into the buffer of the holder's IUndoBufferHolder; nothing without either.
    void InsertUndoAction(TUndoBuffer* buf);
    // The whole stored form now.
    std::vector<uint8_t> Snapshot();
    // Back to the defaults, then the stored form loaded.
    void Restore(std::span<const uint8_t> snapshot);

protected:
    ISSComponentContainerHolder* Holder() const { return _holder; }

private:
    ISSComponentContainerHolder* _holder;
};

// A part of a snapshot object: its changes record a snapshot of the whole object.
class TInspectableSnapshortChild : public TImplements<TInspectableObject, ICustomUndo> {
    Q_OBJECT
public:
    explicit TInspectableSnapshortChild(TInspectableSnapshortObject* isso, QObject* owner = nullptr);
    bool BeforePropertyChanged(const std::string& propertyName, TUndoBuffer* undoBuffer) noexcept override;
    TInspectableSnapshortObject* Object() const { return _isso; }

private:
    TInspectableSnapshortObject* _isso;
};

class TISSOUndoAction : public TUndoAction {
public:
    explicit TISSOUndoAction(TInspectableSnapshortObject* isso);
    void Undo() override;
    void Redo() override;
    // The first time only: the object's form now is what a redo restores.
    void UpdateRedo();

private:
    TInspectableSnapshortObject* _isso;
    bool _redoAssigned = false;
    std::vector<uint8_t> _undoSnapshot;
    std::vector<uint8_t> _redoSnapshot;
};

}  // namespace kiv
