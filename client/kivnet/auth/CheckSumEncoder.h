// What the host's checksum encoders share: no identity of their own (QueryInterface answers
// E_NOINTERFACE), one reference when made, the digest handed out through the host's byte arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/memory/Heap.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class CheckSumEncoder : public kiv::ICheckSumEncoder, public adt::HeapObject {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept final;
    uint32_t AddRef() noexcept final;
    uint32_t Release() noexcept final;

protected:
    CheckSumEncoder() noexcept = default;
    virtual ~CheckSumEncoder() = default;
    // Through the host's byte-array manager when there is one.
    static void HandOut(std::vector<uint8_t>& digest, const uint8_t* bytes, int32_t size) noexcept;

private:
    uint32_t refCount_ = 1;
};

}  // namespace kivnet
