// The small growable output stream handed to the host's callbacks (the global constants resolver)
// so that they write their bytes into the library. Reference counted; no identity of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "rtl/intf/net/Streams_intf.h"

namespace kivnet {

class OutStream final : public kiv::IOutputStream {
public:
    // Count 1, the creator's.
    OutStream() = default;
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;

    // Clears the out-pointer and answers E_NOINTERFACE for every identity.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    // Deletes the stream at 0.
    uint32_t Release() noexcept override;
    // Appends the bytes, the capacity growing to max(2 x capacity + 256, needed).
    bool Write(const void* data, int32_t size) noexcept override;
    bool Close() noexcept override { return true; }
    virtual ~OutStream() = default;

    const adt::MemoryBuffer& Bytes() const noexcept { return bytes_; }

private:
    adt::MemoryBuffer bytes_;
    std::atomic<uint32_t> count_{1};
};

}  // namespace kivnet
