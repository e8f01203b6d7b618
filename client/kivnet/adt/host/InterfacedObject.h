// The reference-counted bases of every object the library hands to the host as an interface. The
// three slots every interface starts with live here, with a count that catches misuse: an object
// destroyed while references remain is logged, and so is a Release without a reference (nothing
// throws across an interface). Counts are atomic.
//
// A class puts one of the bases first and its interfaces after it; ADT_INTERFACED_IUNKNOWN makes
// the interfaces' three slots forward to the base.
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/adt/memory/Heap.h"
#include "rtl/intf/ComBase.h"

namespace adt {

class _InterfacedObject {
public:
    _InterfacedObject() noexcept = default;
    _InterfacedObject(const _InterfacedObject&) = delete;
    _InterfacedObject& operator=(const _InterfacedObject&) = delete;

    // The base offers no interface: *out = nil, E_NOINTERFACE.
    virtual kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept;
    virtual uint32_t AddRef() noexcept;
    // Count - 1; at 0 Destroy. Without a reference the count stays 0, the misuse is logged with
    // the caller's stack, and the object lives on.
    virtual uint32_t Release() noexcept;
    // Logs a count that is not 0: "<base> has <n> reference(s)".
    virtual ~_InterfacedObject();

    uint32_t RefCount() const noexcept { return static_cast<uint32_t>(count_.load(std::memory_order_acquire)); }

protected:
    // The end of life at count 0; a bare base does nothing.
    virtual void Destroy() noexcept {}

    std::atomic<int32_t> count_{0};
};

// Frees itself on its last Release.
class InterfacedObject : public _InterfacedObject, public HeapObject {
protected:
    void Destroy() noexcept override { delete this; }
};

// A part embedded in a larger object: its first reference takes one on the owner and its last
// releases it, so holding the part keeps the owner alive. The owner frees the part.
class InterfacedObjectPart : public _InterfacedObject {
public:
    explicit InterfacedObjectPart(kiv::IUnknown* owner) noexcept : owner_(owner) {}

    uint32_t AddRef() noexcept override;

protected:
    void Destroy() noexcept override;

    kiv::IUnknown* owner_;
};

}  // namespace adt

// Inside a class deriving from one of the bases and from interfaces: the interfaces' three slots
// answer through the base.
#define ADT_INTERFACED_IUNKNOWN(Base)                                                 \
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override { \
        return Base::QueryInterface(iid, out);                                        \
    }                                                                                 \
    uint32_t AddRef() noexcept override { return Base::AddRef(); }                    \
    uint32_t Release() noexcept override { return Base::Release(); }
