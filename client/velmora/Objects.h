// The base of the library's objects: counted, allocated on the host's manager, and known to
// TryGetClassName by an identity of the library's own.
#pragma once

#include <atomic>
#include <cstdint>

#include "rtl/script/velmora_intf.h"
#include "velmora/Heap.h"

namespace velmora {

using namespace kiv;

// Asked by the library only: it answers the object's TOwnObject.
inline constexpr GUID kOwnObjectIID = MakeGuid("{6A0C3E51-7D2B-4F0E-9B8A-51C0F3D2A7E4}");

class TOwnObject : public THeapObject {
public:
    virtual ~TOwnObject() = default;
    virtual const char* ClassName() const noexcept = 0;
};

// The library's object behind an interface it handed out; nil for any other object.
TOwnObject* OwnObjectOf(IUnknown* object) noexcept;

// The identity QueryInterface answers I for: its own, the one the host asks for the engine's
// script values, or none (IUnknown's).
template <class I>
inline constexpr GUID kIdentityOf = I::IID;
template <>
inline constexpr GUID kIdentityOf<IScriptObject> = kScriptObjectIdentity;
template <>
inline constexpr GUID kIdentityOf<IScriptFunction> = kScriptFunctionIdentity;

// Counted implementation of one interface I. QueryInterface answers IUnknown, I by its identity,
// and the library's own identity.
template <class I>
class TCounted : public TOwnObject, public I {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (!out) return E_POINTER;
        if (iid == kOwnObjectIID) {
            *out = static_cast<TOwnObject*>(this);  // no reference: the library's own use
            return S_OK;
        }
        if (iid == IUnknown::IID || (!(kIdentityOf<I> == IUnknown::IID) && iid == kIdentityOf<I>)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() noexcept override {
        const uint32_t n = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete this;
        return n;
    }

protected:
    ~TCounted() override = default;

private:
    std::atomic<uint32_t> count_{0};
};

// The same with the engine's internal operation, for the IScriptInternal family.
template <class I>
class TInternal : public TCounted<I> {
public:
    void* GetInternal() noexcept override { return static_cast<TOwnObject*>(this); }
};

}  // namespace velmora
