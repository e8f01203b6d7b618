#include "rtl/tools/objects/ZvSystem.h"

#include <mutex>
#include <unordered_map>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// The part of every base's QueryInterface: only IUnknown itself.
HRESULT AnswerUnknown(IUnknown* self, const GUID& iid, void** out) noexcept {
    if (iid == IUnknown::IID) {
        *out = self;
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

struct LiveObjects {
    std::mutex mutex;
    std::unordered_map<const void*, const char*> classes;
};

// Never destroyed: objects of static storage leave it after every other static is gone.
LiveObjects& Live() {
    static auto* live = new LiveObjects;
    return *live;
}

}  // namespace

void RegisterLiveObject(const void* object, const char* className) noexcept {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    try {
        live.classes[object] = className;
    } catch (...) {
        // Out of memory: the object is only unknown to the diagnostics.
    }
}

void UnregisterLiveObject(const void* object) noexcept {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    live.classes.erase(object);
}

bool IsLiveObject(const void* object) noexcept {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    return live.classes.count(object) != 0;
}

std::string LiveObjectClassName(const void* object) {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    auto it = live.classes.find(object);
    return it == live.classes.end() ? std::string() : std::string(it->second);
}

void ReportLiveReferences(int count, std::string_view objectDescription) noexcept {
    try {
        AssertNoRefs(count, objectDescription);
    } catch (const std::exception& e) {
        PutException(e);
    } catch (...) {
        PutException();
    }
}

bool CheckRelease(int32_t count) noexcept {
    try {
        KIV_ASSERT_MSG(count > 0, "Release without a reference (FRefCount > 0)");
        return true;
    } catch (const std::exception& e) {
        PutException(e);
    } catch (...) {
        PutException();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TInterfacedObject

TInterfacedObject::TInterfacedObject() { RegisterLiveObject(this, "TInterfacedObject"); }

TInterfacedObject::~TInterfacedObject() {
    UnregisterLiveObject(this);
    ReportLiveReferences(RefCount(), this);
}

HRESULT TInterfacedObject::QueryInterface(const GUID& iid, void** out) noexcept {
    return AnswerUnknown(this, iid, out);
}

uint32_t TInterfacedObject::AddRef() noexcept { return FRefCount.Increment(); }

uint32_t TInterfacedObject::Release() noexcept {
    uint32_t n = FRefCount.Decrement();
    if (n == 0) delete this;
    return n;
}

void TInterfacedObject::Free() {
    AssertNoRefs(RefCount(), this);
    delete this;
}

// ---------------------------------------------------------------------------------------------
// TPersistentWithInterface

TPersistentWithInterface::TPersistentWithInterface() { RegisterLiveObject(this, "TPersistentWithInterface"); }

TPersistentWithInterface::~TPersistentWithInterface() {
    UnregisterLiveObject(this);
    ReportLiveReferences(FRefCount, this);
}

HRESULT TPersistentWithInterface::QueryInterface(const GUID& iid, void** out) noexcept {
    return AnswerUnknown(this, iid, out);
}

uint32_t TPersistentWithInterface::AddRef() noexcept { return static_cast<uint32_t>(++FRefCount); }

uint32_t TPersistentWithInterface::Release() noexcept {
    if (CheckRelease(FRefCount)) --FRefCount;
    return static_cast<uint32_t>(FRefCount);
}

void TPersistentWithInterface::Free() {
    AssertNoRefs(FRefCount, this);
    delete this;
}

// ---------------------------------------------------------------------------------------------
// TInterfacedObjectPart

TInterfacedObjectPart::TInterfacedObjectPart(IUnknown* owner) : FOwnerIntf(owner) {
    KIV_ASSERT_MSG(owner != nullptr, "the owner of an interfaced part must implement IUnknown");
    RegisterLiveObject(this, "TInterfacedObjectPart");
}

TInterfacedObjectPart::~TInterfacedObjectPart() {
    UnregisterLiveObject(this);
    ReportLiveReferences(FRefCount, this);
}

HRESULT TInterfacedObjectPart::QueryInterface(const GUID& iid, void** out) noexcept {
    return AnswerUnknown(this, iid, out);
}

uint32_t TInterfacedObjectPart::AddRef() noexcept {
    if (FRefCount == 0) FOwnerIntf->AddRef();
    return static_cast<uint32_t>(++FRefCount);
}

uint32_t TInterfacedObjectPart::Release() noexcept {
    if (!CheckRelease(FRefCount)) return 0;
    int32_t n = --FRefCount;
    // The owner's last reference may free the owner and this part with it: touch nothing after.
    if (n == 0) FOwnerIntf->Release();
    return static_cast<uint32_t>(n);
}

void TInterfacedObjectPart::Free() {
    AssertNoRefs(FRefCount, this);
    delete this;
}

// ---------------------------------------------------------------------------------------------
// TComponentWithInterface

TComponentWithInterface::TComponentWithInterface(QObject* owner) : QObject(owner) {
    RegisterLiveObject(this, "TComponentWithInterface");
}

TComponentWithInterface::~TComponentWithInterface() {
    UnregisterLiveObject(this);
    ReportLiveReferences(FRefCount, static_cast<const QObject*>(this));
}

HRESULT TComponentWithInterface::QueryInterface(const GUID& iid, void** out) noexcept {
    return AnswerUnknown(this, iid, out);
}

uint32_t TComponentWithInterface::AddRef() noexcept {
    ++FRefCount;
    return static_cast<uint32_t>(-1);
}

uint32_t TComponentWithInterface::Release() noexcept {
    if (CheckRelease(FRefCount)) --FRefCount;
    return static_cast<uint32_t>(-1);
}

void TComponentWithInterface::Free() {
    AssertNoRefs(FRefCount, static_cast<const QObject*>(this));
    delete this;
}

}  // namespace kiv
