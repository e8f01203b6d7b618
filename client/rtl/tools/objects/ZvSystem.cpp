#include "rtl/tools/objects/ZvSystem.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <mutex>
#include <vector>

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

// Every component of a loaded form or report is registered, so the set is an open-addressing table
// of addresses (linear probing, deletion by shifting back) that neither allocates nor frees per
// object: a node per registration was a good part of what making and freeing a form cost.
class LiveObjectTable {
public:
    // Growing may throw std::bad_alloc; the table is unchanged then.
    void Insert(const void* object, const char* className) {
        if (!object) return;
        if ((_count + 1) * 4 > _slots.size() * 3) Grow();
        Slot& slot = _slots[Find(object)];
        if (!slot.object) ++_count;
        slot = {object, className};
    }
    void Erase(const void* object) noexcept {
        if (_slots.empty()) return;
        size_t hole = Find(object);
        if (!_slots[hole].object) return;
        --_count;
        // Later entries of the same probe run move into the hole, so every lookup still ends at
        // the first empty slot.
        for (size_t next = (hole + 1) & Mask(); _slots[next].object; next = (next + 1) & Mask()) {
            const size_t home = Home(_slots[next].object);
            if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
                _slots[hole] = _slots[next];
                hole = next;
            }
        }
        _slots[hole] = {};
    }
    struct Slot {
        const void* object = nullptr;
        const char* className = nullptr;
    };
    // The object's entry, nil when the address is not registered.
    const Slot* Lookup(const void* object) const noexcept {
        if (_slots.empty()) return nullptr;
        const Slot& slot = _slots[Find(object)];
        return slot.object ? &slot : nullptr;
    }

private:
    size_t Mask() const noexcept { return _slots.size() - 1; }
    size_t Home(const void* object) const noexcept {
        // Fibonacci hashing: the high bits of the product spread neighbouring addresses.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull) >> _shift);
    }
    // The slot holding the object, or the empty slot that ends its probe run.
    size_t Find(const void* object) const noexcept {
        size_t i = Home(object);
        while (_slots[i].object && _slots[i].object != object) i = (i + 1) & Mask();
        return i;
    }
    void Grow() {
        std::vector<Slot> old(std::max<size_t>(64, _slots.size() * 2));
        old.swap(_slots);
        _shift = 64 - std::countr_zero(_slots.size());
        for (const Slot& slot : old)
            if (slot.object) _slots[Find(slot.object)] = slot;
    }
    std::vector<Slot> _slots;
    size_t _count = 0;
    int _shift = 64;
};

struct LiveObjects {
    std::mutex mutex;
    LiveObjectTable table;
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
        live.table.Insert(object, className);
    } catch (...) {
        // Out of memory: the object is only unknown to the diagnostics.
    }
}

void UnregisterLiveObject(const void* object) noexcept {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    live.table.Erase(object);
}

bool IsLiveObject(const void* object) noexcept {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    return live.table.Lookup(object) != nullptr;
}

std::string LiveObjectClassName(const void* object) {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    const auto* slot = live.table.Lookup(object);
    return slot ? std::string(slot->className) : std::string();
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
