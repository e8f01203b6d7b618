// A reference-counted double of an interface without an identity of its own (no IID), such as the
// rows and rowsets of the network library: QueryInterface answers IUnknown alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "rtl/intf/ComBase.h"

namespace kiv::test {

template <class I>
class CountedDouble : public I {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IUnknown::IID) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++refs_; }
    uint32_t Release() noexcept override {
        const uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    virtual ~CountedDouble() = default;

private:
    std::atomic<uint32_t> refs_{0};
};

}  // namespace kiv::test
