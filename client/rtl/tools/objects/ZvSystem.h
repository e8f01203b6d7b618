// The base classes through which objects answer interfaces. Only TInterfacedObject lives by its
// count: it frees itself on its last release. The others belong to their owners and count
// references only so that destroying one while references remain is caught.
//
// Destroying an object that still has references: Free() raises AssertNoRefsException and
// leaves the object alive; a destruction that cannot raise (an owner or parent deleting it, the
// end of a scope) writes that exception to the log instead.
//
// An object answers more interfaces than its base through TImplements:
//   class TKernel : public TImplements<TInterfacedObject, IKernel, IKernelEvents> { ... };
#pragma once

#include <QObject>

#include "rtl/intf/ComBase.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// For a destruction that cannot raise: the no-references assertion for the references left,
// written to the log instead of raised.
void ReportLiveReferences(int count, std::string_view objectDescription) noexcept;
template <class T>
void ReportLiveReferences(int count, const T* object) noexcept {
    if (count != 0) ReportLiveReferences(count, ObjectDescription(object));
}

// Base plus the interfaces listed, each answered by QueryInterface (an interface that is not
// listed is not answered, even when a listed one derives from it). Reference counting is the
// base's.
template <class Base, class... Interfaces>
class TImplements : public Base, public Interfaces... {
public:
    using Base::Base;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (((iid == Interfaces::IID && (*out = static_cast<Interfaces*>(this), true)) || ...)) {
            AddRef();
            return S_OK;
        }
        return Base::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return Base::AddRef(); }
    uint32_t Release() noexcept override { return Base::Release(); }
};

// The live objects of these bases, by address and base class name, in one process-wide set that
// any thread may ask: diagnostics tell a live object from any other address without reading it.
void RegisterLiveObject(const void* object, const char* className) noexcept;
void UnregisterLiveObject(const void* object) noexcept;
bool IsLiveObject(const void* object) noexcept;
// The base class name it was registered with; empty for an address that holds no live object.
std::string LiveObjectClassName(const void* object);

// Whether a Release finds a reference to drop. One that finds none is the caller's bug: it cannot
// raise through the interface, so the failed assertion is logged and the count is to stay at 0.
bool CheckRelease(int32_t count) noexcept;

// Counted atomically; frees itself when the last reference goes.
class TInterfacedObject : public IUnknown {
public:
    TInterfacedObject();
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    int RefCount() const noexcept { return static_cast<int>(FRefCount.Value()); }
    // Frees an object that nobody references (raises AssertNoRefsException otherwise).
    void Free();

protected:
    virtual ~TInterfacedObject();

private:
    ::kiv::RefCount FRefCount;
};

// Owned by its owner (a member, a unique_ptr); the count only tracks references handed out.
class TPersistentWithInterface : public IUnknown {
public:
    TPersistentWithInterface();
    TPersistentWithInterface(const TPersistentWithInterface&) = delete;
    TPersistentWithInterface& operator=(const TPersistentWithInterface&) = delete;
    virtual ~TPersistentWithInterface();

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    // Never frees; a release without a reference is an assertion failure, logged (it cannot
    // raise through the interface), and leaves the count at 0.
    uint32_t Release() noexcept override;

    int RefCount() const noexcept { return FRefCount; }
    // Deletes a heap object that nobody references (raises AssertNoRefsException otherwise).
    void Free();

private:
    int32_t FRefCount = 0;
};

// Lives inside an owner object and keeps the owner alive while the part is referenced: the part
// holds one reference on its owner from its first AddRef to its last Release. The owner frees
// the part.
class TInterfacedObjectPart : public IUnknown {
public:
    explicit TInterfacedObjectPart(IUnknown* owner);  // owner held without a reference
    TInterfacedObjectPart(const TInterfacedObjectPart&) = delete;
    TInterfacedObjectPart& operator=(const TInterfacedObjectPart&) = delete;
    virtual ~TInterfacedObjectPart();

    // The part's own interfaces, not the owner's.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    int RefCount() const noexcept { return FRefCount; }
    void Free();

private:
    IUnknown* FOwnerIntf;
    int32_t FRefCount = 0;
};

// A component (owned by its parent) that answers interfaces. AddRef and Release answer -1, as a
// component without an automation wrapper does.
class TComponentWithInterface : public QObject, public IUnknown {
    Q_OBJECT
public:
    explicit TComponentWithInterface(QObject* owner = nullptr);
    ~TComponentWithInterface() override;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    int RefCount() const noexcept { return FRefCount; }
    void Free();

private:
    int32_t FRefCount = 0;
};

// An action component that answers interfaces; counted as TComponentWithInterface.
class TCustomActionWithInterface : public TComponentWithInterface {
    Q_OBJECT
public:
    using TComponentWithInterface::TComponentWithInterface;
};

}  // namespace kiv
